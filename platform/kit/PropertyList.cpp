#include "platform/kit/PropertyList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <plist/plist.h>

#include "platform/kit/RegularFile.h"

namespace PropertyList {
namespace {

// libplist aborts the process (an assert in plist_get_string_val and
// plist_get_key_val) when a string or key it parsed holds a NUL character, and
// cuts other such strings short without a word. Texts whose strings may hold
// NUL are therefore refused before libplist sees them:
// - XML: a NUL byte anywhere (XML allows none; libplist keeps a raw one, also
//   inside CDATA, and itself refuses the references "&#0;", "&#x0;");
// - binary: every string object of the offset table is looked at, ASCII
//   (0x5n) for a zero byte and UTF-16 (0x6n) for a zero unit, wherever libplist
//   could read one (keys are string objects too).

bool xmlIsClean(const std::string& text) { return text.find('\0') == std::string::npos; }

// A big-endian unsigned field of `n` bytes read as libplist reads it: fields
// longer than 8 bytes count by their last 8.
uint64_t bigEndian(const unsigned char* p, uint64_t n) {
    if (n > 8) {
        p += n - 8;
        n = 8;
    }
    uint64_t v = 0;
    for (uint64_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool binaryIsClean(const std::string& text) {
    constexpr uint64_t kHeader = 8, kTrailer = 32;
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const uint64_t size = text.size();
    if (size < kHeader + kTrailer) return true;  // libplist refuses it
    const unsigned char* trailer = d + size - kTrailer;
    const uint64_t offsetSize = trailer[6];
    const uint64_t objects = bigEndian(trailer + 8, 8);
    const uint64_t table = bigEndian(trailer + 24, 8);
    // Layouts libplist refuses as a whole: no objects, or an offset table
    // that does not end before the text does (it may reach into the trailer).
    if (offsetSize == 0 || objects == 0 || table >= size) return true;
    if (objects > (size - 1 - table) / offsetSize) return true;
    // No list is written with wider offsets: damaged rather than a guess at
    // how libplist reads them.
    if (offsetSize > 8) return false;

    // Every object the offset table names, wherever it lies in the text
    // (libplist takes objects from offset 0 on, the header's bytes included).
    // A string that would run past the end of the text counts as damaged.
    for (uint64_t i = 0; i < objects; ++i) {
        const uint64_t at = bigEndian(d + table + i * offsetSize, offsetSize);
        if (at >= size) continue;  // libplist refuses the object
        const unsigned type = d[at] & 0xF0;
        if (type != 0x50 && type != 0x60) continue;
        uint64_t length = d[at] & 0x0F;
        uint64_t p = at + 1;
        if (length == 0x0F) {  // the length follows as an integer object
            if (p >= size || (d[p] & 0xF0) != 0x10) continue;
            const uint64_t bytes = uint64_t{1} << (d[p] & 0x0F);
            ++p;
            if (bytes > size - p) return false;
            length = bigEndian(d + p, bytes);
            p += bytes;
        }
        if (type == 0x50) {
            if (length > size - p) return false;
            if (std::memchr(d + p, 0, length)) return false;
        } else {
            if (length > (size - p) / 2) return false;
            for (uint64_t k = 0; k < length; ++k)
                if (d[p + 2 * k] == 0 && d[p + 2 * k + 1] == 0) return false;
        }
    }
    return true;
}

// True when a string or key of `v` holds a NUL byte: libplist takes C strings,
// so it would be written cut short.
bool holdsNul(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::object:
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key().find('\0') != std::string::npos || holdsNul(it.value())) return true;
        return false;
    case nlohmann::json::value_t::array:
        for (auto& e : v)
            if (holdsNul(e)) return true;
        return false;
    case nlohmann::json::value_t::string:
        return v.get_ref<const std::string&>().find('\0') != std::string::npos;
    default:
        return false;
    }
}

// `damaged` is set when a string's stored length and its C string disagree (it
// holds a NUL); the text checks above keep such strings out, this is the last
// guard for string values.
nlohmann::json toJson(plist_t node, bool& damaged, int depth = 0) {
    if (!node || depth > 64) return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        nlohmann::json obj = nlohmann::json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                free(key);
                break;
            }
            if (key) obj[key] = toJson(val, damaged, depth + 1);
            free(key);
        }
        free(it);
        return obj;
    }
    case PLIST_ARRAY: {
        nlohmann::json arr = nlohmann::json::array();
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) arr.push_back(toJson(plist_array_get_item(node, i), damaged, depth + 1));
        return arr;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        if (!s) return std::string();
        if (std::strlen(s) != length) {
            damaged = true;
            return nullptr;
        }
        return std::string(s, length);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // libplist keeps negative integers as their two's complement.
        return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    default:
        return nullptr;
    }
}

plist_t fromJson(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::object: {
        plist_t d = plist_new_dict();
        for (auto it = v.begin(); it != v.end(); ++it) plist_dict_set_item(d, it.key().c_str(), fromJson(it.value()));
        return d;
    }
    case nlohmann::json::value_t::array: {
        plist_t a = plist_new_array();
        for (auto& e : v) plist_array_append_item(a, fromJson(e));
        return a;
    }
    case nlohmann::json::value_t::string:
        return plist_new_string(v.get_ref<const std::string&>().c_str());
    case nlohmann::json::value_t::boolean:
        return plist_new_bool(v.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
        return plist_new_uint(static_cast<uint64_t>(v.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
        return plist_new_uint(v.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
        return plist_new_real(v.get<double>());
    default:
        return plist_new_string("");
    }
}

// writeFile writes to "<file name>.tmp<decimal 32-bit random number>" in the
// same folder, then renames it over the file.
constexpr const char* kTemporaryMark = ".tmp";

// True when `name` is one of writeFile's temporaries of the file named `target`.
bool isTemporaryOf(std::string_view name, std::string_view target) {
    const std::string_view mark = kTemporaryMark;
    if (name.size() <= target.size() + mark.size() || name.substr(0, target.size()) != target ||
        name.substr(target.size(), mark.size()) != mark)
        return false;
    const std::string_view digits = name.substr(target.size() + mark.size());
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v <= UINT32_MAX;
}

// Removes the temporaries of `file` that writes killed before their rename
// left behind. A write holds a lock on its temporary until the rename (the
// lock goes with the process), so only regular files of that naming that no
// one has locked are removed.
void removeStaleTemporaries(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string target = file.filename().string();
    if (target.empty()) return;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isTemporaryOf(name, target)) names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(dir, name.c_str(), 0);
        ::close(fd);
    }
    ::close(dir);
}

}  // namespace

std::optional<nlohmann::json> parse(const std::string& text) {
    if (text.empty() || text.size() > UINT32_MAX) return std::nullopt;
    plist_t root = nullptr;
    if (text.compare(0, 6, "bplist") == 0) {
        if (!binaryIsClean(text)) return std::nullopt;
        plist_from_bin(text.data(), static_cast<uint32_t>(text.size()), &root);
    } else {
        if (!xmlIsClean(text)) return std::nullopt;
        plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
    }
    if (!root) return std::nullopt;
    bool damaged = false;
    nlohmann::json out = toJson(root, damaged);
    plist_free(root);
    if (damaged) return std::nullopt;
    return out;
}

std::string toXml(const nlohmann::json& value) {
    if (holdsNul(value)) return std::string();
    plist_t root = fromJson(value);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    std::string out = xml ? std::string(xml, len) : std::string();
    if (xml) plist_to_xml_free(xml);
    plist_free(root);
    return out;
}

std::optional<nlohmann::json> readFile(const std::filesystem::path& file) {
    // Only a regular file, opened without waiting (a FIFO at the name).
    auto text = RegularFile::read(file, UINT32_MAX);
    if (!text) return std::nullopt;
    return parse(*text);
}

bool writeFile(const std::filesystem::path& file, const nlohmann::json& value) {
    const std::string xml = toXml(value);
    if (xml.empty()) return false;
    removeStaleTemporaries(file);
    std::random_device rd;
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        tmp = file;
        tmp += kTemporaryMark + std::to_string(rd());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // Locked until the rename, so that another write's clean-up leaves it
        // alone. A clean-up that took the file before the lock has removed it:
        // the name then no longer leads to this file and a new one is made.
        struct stat mine {}, named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 || ::lstat(tmp.c_str(), &named) != 0 ||
            mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return false;
    size_t off = 0;
    bool ok = true;
    while (off < xml.size()) {
        ssize_t n = ::write(fd, xml.data() + off, xml.size() - off);
        if (n <= 0) {
            ok = false;
            break;
        }
        off += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    ::close(fd);  // after the rename: the lock is held up to it; the data is synced
    return ok;
}

}  // namespace PropertyList
