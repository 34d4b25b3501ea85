#include "platform/archive/DownloadPlacement.h"

#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/DownloadName.h"
#include "platform/archive/StagedFolder.h"

namespace fs = std::filesystem;

namespace {

// The failure `p` came to: the folder, old or half made, goes.
DownloadPlacement failed(DownloadPlacement p, DownloadPlacement::Outcome outcome, std::string error) {
    std::error_code ec;
    fs::remove_all(p.folder, ec);
    p.outcome = outcome;
    p.error = std::move(error);
    return p;
}

}  // namespace

DownloadPlacement DownloadPlacement::place(const fs::path& store, const fs::path& destination,
                                           const std::function<void()>& unpacking, OtherFiles others) {
    DownloadPlacement p;
    const auto name = DownloadName::fromAddress(destination.string());
    if (!name) return p;
    const fs::path file = store / name->fileName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return p;
    const fs::path folder = store / name->folderName;

    if (name->kind() == DownloadName::Kind::Other && others == OtherFiles::LeftBeside) {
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
        fs::copy_file(file, staged->path() / name->fileName, ec);
        if (ec) return failed(p, Outcome::CopyFailed, "cannot copy " + file.string() + ": " + ec.message());
        if (!staged->commit(&error)) return failed(p, Outcome::CopyFailed, error);
        p.outcome = Outcome::Placed;
        return p;
    }

    if (unpacking) unpacking();
    const bool rar = name->kind() == DownloadName::Kind::Rar;
    const UnpackResult result =
        rar ? ArchiveUnpacker::unpackRar(file, staged->path()) : ArchiveUnpacker::unpackZip(file, staged->path());
    if (!result.ok())
        return failed(p, result.couldNotOpen() && !rar ? Outcome::ZipCannotOpen : Outcome::UnpackFailed, result.error);
    if (!staged->commit(&error)) return failed(p, Outcome::UnpackFailed, error);
    p.outcome = Outcome::Unpacked;
    return p;
}

void DownloadPlacement::removeStaleTemporaries(const fs::path& store) { StagedFolder::removeStale(store); }
