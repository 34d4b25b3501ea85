#pragma once
// The ways every record and request reads a value of a server reply, kept in
// one place:
//  - as received: the JSON value unchanged (sent back to the server in the
//    kind it arrived in), or as a text for display;
//  - as an integer: a number's integer part, a text's leading decimal integer,
//    0 otherwise;
//  - as a list: the array's elements in order, each filled into a new record;
//  - as a flag ("buy").
// A value of an unexpected JSON kind reads as missing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ReplyValue {

using json = nlohmann::json;

// The value under `key` of an object; null when `d` is no object or lacks it.
const json& received(const json& d, const char* key);

// The value as a text: a string as it is, a number or boolean as its JSON text;
// absent for a missing key, null, an object or an array.
std::optional<std::string> text(const json& value);
std::optional<std::string> text(const json& d, const char* key);

// A JSON number's integer part (toward zero), a string's leading decimal
// integer (white space, optional sign, digits), 0 for anything else. Values
// beyond the 32-bit range are held at its ends.
int32_t integer(const json& value);
int32_t integer(const json& d, const char* key);
// The same rule on a text (0 when absent).
int32_t integer(const std::optional<std::string>& text);

// True for JSON true, a non-zero number, or a string that after white space,
// an optional sign and leading zeros begins with 1-9, Y, y, T or t.
bool flag(const json& value);
bool flag(const json& d, const char* key);

// The object under `key`, or an empty object when it is missing or no object.
const json& object(const json& d, const char* key);
// The array under `key`, or an empty array when it is missing or no array.
const json& array(const json& d, const char* key);

// One new record per element of the array under `key`, filled by its parse().
template <class Record>
std::vector<std::shared_ptr<Record>> list(const json& d, const char* key) {
    std::vector<std::shared_ptr<Record>> out;
    for (const auto& e : array(d, key)) {
        auto r = std::make_shared<Record>();
        r->parse(e);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace ReplyValue
