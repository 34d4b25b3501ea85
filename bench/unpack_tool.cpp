// A small unpacking program around ArchiveUnpacker, the peer of unzip and
// bsdtar in archive_bench (which times it as a whole process):
//
//   unpack_tool ARCHIVE FOLDER
//
// Unpacks ARCHIVE (a ZIP with minizip when its name ends in ".zip", else a RAR
// with libarchive) into FOLDER, which is made when missing, with the
// unpacker's default limits and checks. Prints nothing on success; exits 1
// with the unpacker's error on stderr when the extraction fails, 2 on wrong
// arguments.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/archive/ArchiveUnpacker.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unpack_tool ARCHIVE FOLDER\n");
        return 2;
    }
    const fs::path archive = argv[1];
    const fs::path folder = argv[2];
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "unpack_tool: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    std::string ext = archive.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const UnpackResult r =
        ext == ".zip" ? ArchiveUnpacker::unpackZip(archive, folder) : ArchiveUnpacker::unpackRar(archive, folder);
    if (!r.ok()) {
        std::fprintf(stderr, "unpack_tool: %s\n", r.error.c_str());
        return 1;
    }
    return 0;
}
