// Downloaded archives as the unpacker reads them: the first byte chooses ZIP
// or RAR, the rest is the archive. Whatever it holds, nothing may appear
// beside the content folder and no link inside it.

#include <fstream>

#include "fuzz/FuzzSupport.h"
#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/FolderListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    namespace fs = std::filesystem;
    static const fs::path root = fuzzsupport::documents().parent_path() / "archive";
    const fs::path archive = root / "a.bin", content = root / "content", sentinel = root / "sentinel";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(content);
    fs::create_directories(sentinel);
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const UnpackLimits limits{.maxUnpackedBytes = 1 << 20, .maxEntries = 1000};
    UnpackResult r = data[0] % 2 ? ArchiveUnpacker::unpackRar(archive, content, limits)
                                 : ArchiveUnpacker::unpackZip(archive, content, limits);
    if (r.bytes > limits.maxUnpackedBytes || (!r.ok() && r.error.empty())) __builtin_trap();
    if (!fs::is_empty(sentinel)) __builtin_trap();
    size_t top = 0;
    for (const auto& e : fs::directory_iterator(root)) (void)e, ++top;
    if (top != 3) __builtin_trap();
    for (const auto& e : listFolderRecursively(content))
        if (e.type == FolderEntry::Type::Link || e.type == FolderEntry::Type::Other) __builtin_trap();
    return 0;
}
