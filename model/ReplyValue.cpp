/*
 * Implements the reply-reading rules: received looks up a key and falls back to one shared static
 * null, and text, integer, flag, object and array each interpret that value. Numbers are held in
 * the 32-bit range through long double, and strings go through leadingInteger's own scan.
 */
#include "model/ReplyValue.h"

#include <cmath>
#include <limits>

namespace ReplyValue {
namespace {

// A static null lets received() return a reference in every case, so callers can keep a const
// json& without it dangling.
const json& nullValue() {
    static const json v;
    return v;
}

// NaN gives 0, the ends saturate, and the rest truncate: 3.9 gives 3, -3.9 gives -3, 1e20 gives
// INT32_MAX.
int32_t clamp(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<long double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<long double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // toward zero
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "  -42abc" gives -42; "abc", "" and a lone "+" give 0; "99999999999" saturates to INT32_MAX and
// "-99999999999" to INT32_MIN.
int32_t leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Holding v at 2^32 keeps v * 10 from overflowing on any run of digits while still lying
        // beyond both 32-bit ends.
        if (v > int64_t(1) << 32) v = int64_t(1) << 32;  // saturates; clamped below
    }
    return clamp(static_cast<long double>(negative ? -v : v));
}

}  // namespace

const json& received(const json& d, const char* key) {
    if (!d.is_object()) return nullValue();
    auto it = d.find(key);
    return it == d.end() ? nullValue() : *it;
}

std::optional<std::string> text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    // 5 becomes "5", 1.5 becomes "1.5", true becomes "true".
    if (v.is_number() || v.is_boolean()) return v.dump();
    return std::nullopt;
}

std::optional<std::string> text(const json& d, const char* key) {
    return text(received(d, key));
}

int32_t integer(const json& v) {
    if (v.is_number_integer()) {
        // Unsigned values are read as uint64_t so that one above INT64_MAX is not read as
        // negative.
        if (v.is_number_unsigned()) return clamp(static_cast<long double>(v.get<uint64_t>()));
        return clamp(static_cast<long double>(v.get<int64_t>()));
    }
    if (v.is_number_float()) return clamp(static_cast<long double>(v.get<double>()));
    if (v.is_string()) return leadingInteger(v.get_ref<const std::string&>());
    return 0;
}

int32_t integer(const json& d, const char* key) {
    return integer(received(d, key));
}

int32_t integer(const std::optional<std::string>& t) {
    return t ? leadingInteger(*t) : 0;
}

bool flag(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<int64_t>() != 0 || v.get<uint64_t>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0;
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    // " -007x" skips space, sign and zeros and finds '7', so true; "0" and "0.5" give false; "yes"
    // gives true, "no" false.
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

bool flag(const json& d, const char* key) {
    return flag(received(d, key));
}

const json& object(const json& d, const char* key) {
    // A static empty value lets callers iterate the result with no check of its kind.
    static const json empty = json::object();
    const json& v = received(d, key);
    return v.is_object() ? v : empty;
}

const json& array(const json& d, const char* key) {
    static const json empty = json::array();
    const json& v = received(d, key);
    return v.is_array() ? v : empty;
}

}  // namespace ReplyValue
