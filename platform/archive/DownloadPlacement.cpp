#include "platform/archive/DownloadPlacement.h"

#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/DownloadName.h"

namespace fs = std::filesystem;

DownloadPlacement DownloadPlacement::place(const fs::path& store, const fs::path& destination,
                                           const std::function<void()>& unpacking) {
    DownloadPlacement p;
    const auto name = DownloadName::fromAddress(destination.string());
    if (!name) return p;
    const fs::path file = store / name->fileName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return p;
    const fs::path folder = store / name->folderName;
    fs::remove_all(folder, ec);
    if (!fs::create_directories(folder, ec)) return p;
    p.folder = folder;

    if (name->kind() == DownloadName::Kind::Other) {
        fs::copy_file(file, folder / name->fileName, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            p.error = "cannot copy " + file.string() + ": " + ec.message();
            p.outcome = Outcome::CopyFailed;
            fs::remove_all(folder, ec);
        } else {
            p.outcome = Outcome::Placed;
        }
        return p;
    }

    if (unpacking) unpacking();
    const bool rar = name->kind() == DownloadName::Kind::Rar;
    const UnpackResult result = rar ? ArchiveUnpacker::unpackRar(file, folder) : ArchiveUnpacker::unpackZip(file, folder);
    if (result.ok()) {
        p.outcome = Outcome::Unpacked;
        return p;
    }
    p.error = result.error;
    p.outcome = result.couldNotOpen() && !rar ? Outcome::ZipCannotOpen : Outcome::UnpackFailed;
    fs::remove_all(folder, ec);
    return p;
}
