#include "platform/kit/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <plist/plist.h>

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
    // Layouts libplist refuses as a whole.
    if (offsetSize == 0 || objects == 0 || table < kHeader || table >= size - kTrailer) return true;
    if (objects > (size - kTrailer - table) / offsetSize) return true;

    for (uint64_t i = 0; i < objects; ++i) {
        const uint64_t at = bigEndian(d + table + i * offsetSize, offsetSize);
        if (at < kHeader || at >= table) continue;  // libplist refuses the object
        const unsigned type = d[at] & 0xF0;
        if (type != 0x50 && type != 0x60) continue;
        uint64_t length = d[at] & 0x0F;
        uint64_t p = at + 1;
        if (length == 0x0F) {  // the length follows as an integer object
            if (p >= size || (d[p] & 0xF0) != 0x10) continue;
            const uint64_t bytes = uint64_t{1} << (d[p] & 0x0F);
            ++p;
            if (p > table || bytes > table - p) continue;
            length = bigEndian(d + p, bytes);
            p += bytes;
        }
        if (type == 0x50) {
            if (length > table - p) continue;
            if (std::memchr(d + p, 0, length)) return false;
        } else {
            if (length > (table - p) / 2) continue;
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
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

bool writeFile(const std::filesystem::path& file, const nlohmann::json& value) {
    const std::string xml = toXml(value);
    if (xml.empty()) return false;
    std::random_device rd;
    std::filesystem::path tmp = file;
    tmp += ".tmp" + std::to_string(rd());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace PropertyList
