#include "platform/kit/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <plist/plist.h>

namespace PropertyList {
namespace {

nlohmann::json toJson(plist_t node, int depth = 0) {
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
            if (key) obj[key] = toJson(val, depth + 1);
            free(key);
        }
        free(it);
        return obj;
    }
    case PLIST_ARRAY: {
        nlohmann::json arr = nlohmann::json::array();
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) arr.push_back(toJson(plist_array_get_item(node, i), depth + 1));
        return arr;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        std::string out = s ? s : "";
        free(s);
        return out;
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
    if (text.compare(0, 6, "bplist") == 0)
        plist_from_bin(text.data(), static_cast<uint32_t>(text.size()), &root);
    else
        plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
    if (!root) return std::nullopt;
    nlohmann::json out = toJson(root);
    plist_free(root);
    return out;
}

std::string toXml(const nlohmann::json& value) {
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
