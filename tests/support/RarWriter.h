#pragma once
// Writes RAR archives of the 1.5-4.x format (the one RAR 2.9 to 4 write) with
// stored entries only (method 0x30): the marker block, the main archive
// header, one file header per entry followed by its bytes, and the end block.
// Each header carries its HEAD_CRC (the low 16 bits of the CRC32 of the header
// from HEAD_TYPE on) and each file its CRC32. No RAR writer is installed here;
// libarchive reads what this writes.
//
// Entries may be made hostile on purpose: names are stored byte for byte, and
// the declared sizes, the CRC, the host system and the attributes can be set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RarEntry {
    enum class Kind { File, Folder, Symlink };

    // Stored byte for byte ("/" or "\" as written); a name with bytes past
    // ASCII and no NUL is flagged as UTF-8.
    std::string name;
    std::string data;  // a file's bytes, or a link's target
    Kind kind = Kind::File;
    // 3 Unix (attributes are st_mode), 2 Win32 (attributes are FILE_ATTRIBUTE_*).
    uint8_t hostOs = 3;
    // Left unset: 0100644, 040755 or 0120777 on Unix; 0x20 or 0x10 on Win32.
    std::optional<uint32_t> attributes;
    // Sizes written into the header instead of the real ones; values past
    // 32 bits set the large-file flag and the HIGH_ fields.
    std::optional<uint64_t> declaredUnpackedSize;
    std::optional<uint64_t> declaredPackedSize;
    // A CRC32 written instead of the data's.
    std::optional<uint32_t> declaredCrc;
};

// The archive's bytes.
std::string makeRar(const std::vector<RarEntry>& entries);

// Regular files (name -> bytes), in the order given.
std::string makeStoredRar(const std::vector<std::pair<std::string, std::string>>& entries);

// The CRC32 (IEEE, as ZIP and RAR use it) of `bytes`.
uint32_t crc32(const std::string& bytes);

}  // namespace testsupport
