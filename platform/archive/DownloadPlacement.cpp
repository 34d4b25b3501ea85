/*
 * Places a downloaded file from the store into its content folder beside it, using the names
 * DownloadName gives. A file that is not ".rar" or ".zip" is either left beside a freshly emptied
 * folder or copied into a staging folder. An archive is unpacked by ArchiveUnpacker into the
 * staging folder's descriptor. The staging folder is committed only after the copy or unpacking
 * succeeded, so a failure keeps the previous content whole.
 */
#include "platform/archive/DownloadPlacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/DownloadName.h"
#include "platform/archive/StagedFolder.h"
#include "platform/kit/RegularFile.h"

namespace fs = std::filesystem;

namespace {

// The failure `p` came to. The content folder stays as it was: the old
// content, when there was one, is still whole (the new one was filled
// beside it and is removed with its staging folder).
DownloadPlacement failed(DownloadPlacement p, DownloadPlacement::Outcome outcome, std::string error) {
    p.outcome = outcome;
    p.error = std::move(error);
    return p;
}

// Copies the downloaded file `from` as `name` into the folder open at `dirFd`,
// the reason on failure.
std::string copyInto(const fs::path& from, int dirFd, const std::string& name) {
    std::string error;
    const int in = RegularFile::openForReading(from, &error, false);
    if (in < 0) return error;
    // O_EXCL makes the open fail instead of writing into an entry that already has this name.
    const int out = RegularFile::openForWritingAt(dirFd, name, O_EXCL, 0644, &error);
    if (out < 0) {
        ::close(in);
        return error;
    }
    ::fchmod(out, 0644);
    std::unique_ptr<char[]> buffer(new char[256 * 1024]);
    for (;;) {
        ssize_t n = ::read(in, buffer.get(), 256 * 1024);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + from.string() + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = "cannot write " + name + ": " + std::strerror(errno);
                // This break leaves only the write loop; the check after it then ends the read
                // loop.
                break;
            }
            done += w;
        }
        if (!error.empty()) break;
    }
    ::close(in);
    // A failing close can report a write that failed late, so it is kept when no earlier error was
    // recorded.
    if (::close(out) != 0 && error.empty()) error = "cannot write " + name + ": " + std::strerror(errno);
    return error;
}

}  // namespace

DownloadPlacement DownloadPlacement::place(const fs::path& store, const fs::path& destination,
                                           const std::function<void()>& unpacking, OtherFiles others,
                                           const UnpackLimits& limits) {
    DownloadPlacement p;
    const auto name = DownloadName::fromAddress(destination.string());
    // An unusable name returns the placement as default-constructed, with no folder set.
    if (!name) return p;
    const fs::path file = store / name->fileName;
    std::error_code ec;
    // symlink_status does not follow a link, so a link in place of the file, or a missing file,
    // ends here.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return p;
    const fs::path folder = store / name->folderName;

    if (name->kind() == DownloadName::Kind::Other && others == OtherFiles::LeftBeside) {
        // Without staging, the old content is removed first; if it cannot be, create_directories
        // finds the folder still there, returns false, and the placement ends with no folder set.
        fs::remove_all(folder, ec);
        if (!fs::create_directories(folder, ec)) return p;
        p.folder = folder;
        p.outcome = Outcome::LeftBeside;
        return p;
    }

    std::string error;
    auto staged = StagedFolder::make(folder, &error);
    if (!staged) {
        p.error = error;
        return p;
    }
    p.folder = folder;

    if (name->kind() == DownloadName::Kind::Other) {
        error = copyInto(file, staged->fd(), name->fileName);
        if (!error.empty()) return failed(p, Outcome::CopyFailed, "cannot copy " + file.string() + ": " + error);
        if (!staged->commit(&error)) return failed(p, Outcome::CopyFailed, error);
        p.outcome = Outcome::Placed;
        return p;
    }

    // The callback runs only for archives, just before the unpacking starts.
    if (unpacking) unpacking();
    const bool rar = name->kind() == DownloadName::Kind::Rar;
    const UnpackResult result = rar ? ArchiveUnpacker::unpackRar(file, staged->fd(), limits)
                                    : ArchiveUnpacker::unpackZip(file, staged->fd(), limits);
    if (!result.ok())
        return failed(p, result.couldNotOpen() && !rar ? Outcome::ZipCannotOpen : Outcome::UnpackFailed, result.error);
    if (!staged->commit(&error)) return failed(p, Outcome::UnpackFailed, error);
    p.outcome = Outcome::Unpacked;
    return p;
}

void DownloadPlacement::removeStaleTemporaries(const fs::path& store) { StagedFolder::removeStale(store); }
