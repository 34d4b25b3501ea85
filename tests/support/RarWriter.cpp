#include "tests/support/RarWriter.h"

#include <zlib.h>

#include <algorithm>

namespace testsupport {
namespace {

// Block types and flags of the RAR 1.5-4.x format.
constexpr uint8_t kMainHead = 0x73;
constexpr uint8_t kFileHead = 0x74;
constexpr uint8_t kEndArchive = 0x7B;
constexpr uint16_t kLongBlock = 0x8000;   // ADD_SIZE (the packed size) follows the header
constexpr uint16_t kLargeFile = 0x0100;   // HIGH_PACK_SIZE and HIGH_UNP_SIZE present
constexpr uint16_t kDirectory = 0x00E0;   // dictionary bits 111: a folder
constexpr uint16_t kUnicodeName = 0x0200; // the name is UTF-8 (when it holds no NUL)
constexpr uint16_t kEndFlags = 0x4000;    // the end block's usual flags
constexpr uint8_t kStored = 0x30;
constexpr uint8_t kUnpackVersion = 20;    // 2.0: any RAR reader may extract it
constexpr uint32_t kDosTime = (44u << 25) | (6u << 21) | (15u << 16) | (12u << 11);  // 2024-06-15 12:00

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A block: HEAD_CRC, then `body` (from HEAD_TYPE on) whose HEAD_SIZE field, at
// offset 3 of the block, is filled in here.
std::string block(std::string body) {
    const uint32_t size = static_cast<uint32_t>(body.size() + 2);
    body[3] = static_cast<char>(size & 0xFF);
    body[4] = static_cast<char>((size >> 8) & 0xFF);
    std::string out;
    put16(out, crc32(body) & 0xFFFF);
    return out + body;
}

std::string head(uint8_t type, uint16_t flags) {
    std::string h;
    h += static_cast<char>(type);
    put16(h, flags);
    put16(h, 0);  // HEAD_SIZE, set by block()
    return h;
}

uint32_t defaultAttributes(const RarEntry& e) {
    if (e.hostOs == 3) {
        switch (e.kind) {
        case RarEntry::Kind::Folder: return 040755;
        case RarEntry::Kind::Symlink: return 0120777;
        default: return 0100644;
        }
    }
    return e.kind == RarEntry::Kind::Folder ? 0x10 : 0x20;
}

}  // namespace

uint32_t crc32(const std::string& bytes) {
    return static_cast<uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string makeRar(const std::vector<RarEntry>& entries) {
    std::string out("Rar!\x1A\x07\x00", 7);  // marker block
    std::string main = head(kMainHead, 0);
    put16(main, 0);  // RESERVED1
    put32(main, 0);  // RESERVED2
    out += block(main);

    for (const RarEntry& e : entries) {
        const std::string& data = e.kind == RarEntry::Kind::Folder ? std::string() : e.data;
        const uint64_t packed = e.declaredPackedSize.value_or(data.size());
        const uint64_t unpacked = e.declaredUnpackedSize.value_or(data.size());
        const bool large = packed > 0xFFFFFFFFu || unpacked > 0xFFFFFFFFu;
        uint16_t flags = kLongBlock;
        if (large) flags |= kLargeFile;
        if (e.kind == RarEntry::Kind::Folder) flags |= kDirectory;
        const bool ascii = std::all_of(e.name.begin(), e.name.end(), [](char c) { return (c & 0x80) == 0; });
        if (!ascii && e.name.find('\0') == std::string::npos) flags |= kUnicodeName;

        std::string h = head(kFileHead, flags);
        put32(h, static_cast<uint32_t>(packed));
        put32(h, static_cast<uint32_t>(unpacked));
        h += static_cast<char>(e.hostOs);
        put32(h, e.declaredCrc.value_or(crc32(data)));
        put32(h, kDosTime);
        h += static_cast<char>(kUnpackVersion);
        h += static_cast<char>(kStored);
        put16(h, static_cast<uint32_t>(e.name.size()));
        put32(h, e.attributes.value_or(defaultAttributes(e)));
        if (large) {
            put32(h, static_cast<uint32_t>(packed >> 32));
            put32(h, static_cast<uint32_t>(unpacked >> 32));
        }
        h += e.name;
        out += block(h);
        out += data;
    }
    return out + block(head(kEndArchive, kEndFlags));
}

std::string makeStoredRar(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<RarEntry> list;
    list.reserve(entries.size());
    for (const auto& [name, bytes] : entries) list.push_back(RarEntry{name, bytes});
    return makeRar(list);
}

}  // namespace testsupport
