/*
 * Reads the payment application's result from a query text in one of two shapes. parse trims it
 * and drops one leading '?'. Text starting with '{' goes through a nesting-depth check and a
 * non-throwing JSON parse into fromJson; any other text is split into key=value pairs by
 * fromPairs. Both look keys up ignoring case and read the status through statusFrom, so a missing
 * or malformed status gives no result at all rather than a partial one.
 */
#include "platform/clients/PaymentResultParser.h"

#include <cctype>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kit/JsonNesting.h"

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// "{9000}" and "\"9000\"" lose their wrapping.
std::string unwrap(std::string s) {
    s = trim(s);
    if (s.size() >= 2 && ((s.front() == '{' && s.back() == '}') || (s.front() == '"' && s.back() == '"')))
        s = trim(s.substr(1, s.size() - 2));
    return s;
}

std::optional<int> statusFrom(const std::string& text) {
    std::string t = unwrap(text);
    // Nine digits at most keeps the value at or below 999999999, inside int, so stoi cannot throw;
    // "{}" unwraps to empty and gives nothing.
    if (t.empty() || t.size() > 9) return std::nullopt;
    for (unsigned char c : t)
        if (!std::isdigit(c)) return std::nullopt;
    return std::stoi(t);
}

std::optional<int> statusFrom(const nlohmann::json& v) {
    // Only a non-negative JSON integer passes here: -1 or 9000.5 fall through to nullopt, while
    // the string "9000" takes the text path.
    if (v.is_number_unsigned()) {
        auto n = v.get<uint64_t>();
        if (n > 999999999) return std::nullopt;
        return static_cast<int>(n);
    }
    if (v.is_string()) return statusFrom(v.get<std::string>());
    return std::nullopt;
}

std::string textOf(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    // Objects, arrays, numbers and booleans are kept as their JSON text, e.g. {"a":1} becomes the
    // string {"a":1}.
    return v.dump();
}

// The member of `o` whose key matches `key` ignoring case.
const nlohmann::json* member(const nlohmann::json& o, const std::string& key) {
    if (!o.is_object()) return nullptr;
    // When several keys differ only in case, the first one in the object's iteration order is the
    // one used.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (lower(it.key()) == key) return &it.value();
    return nullptr;
}

std::optional<PaymentResult> fromJson(const nlohmann::json& j) {
    const nlohmann::json* memo = member(j, "memo");
    const nlohmann::json* holder = nullptr;
    // A nested memo object holding the status wins over the top level; a memo that is plain text
    // leaves the top level as holder.
    if (memo && memo->is_object() && member(*memo, "resultstatus")) holder = memo;
    else if (member(j, "resultstatus")) holder = &j;
    if (!holder) return std::nullopt;
    auto status = statusFrom(*member(*holder, "resultstatus"));
    if (!status) return std::nullopt;
    PaymentResult r;
    r.statusCode = *status;
    // Only a non-object memo in the holder becomes the message, so with the nested shape the inner
    // text "memo" is read, not the wrapper.
    if (auto m = member(*holder, "memo"); m && !m->is_object()) r.statusMessage = textOf(*m);
    if (auto res = member(*holder, "result")) r.resultString = textOf(*res);
    return r;
}

// Splits at `;` or `&` outside braces.
std::vector<std::string> pairs(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : s) {
        // Braces are counted so "memo={a;b}" stays one pair; a stray '}' at depth 0 is ignored
        // rather than driving the depth negative.
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
        if ((c == ';' || c == '&') && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last piece is kept even when empty, as after a trailing ';'; pieces without '=' are
    // skipped by the caller.
    out.push_back(cur);
    return out;
}

std::optional<PaymentResult> fromPairs(const std::string& s) {
    std::optional<int> status;
    PaymentResult r;
    for (const std::string& p : pairs(s)) {
        size_t eq = p.find('=');
        if (eq == std::string::npos) continue;
        std::string key = lower(trim(p.substr(0, eq)));
        std::string value = p.substr(eq + 1);
        if (key == "resultstatus") {
            // A repeated resultStatus replaces the earlier one, and a malformed one rejects the
            // whole text even if a good one came before.
            status = statusFrom(value);
            if (!status) return std::nullopt;
        } else if (key == "memo") {
            r.statusMessage = unwrap(value);
        } else if (key == "result") {
            r.resultString = unwrap(value);
        }
    }
    if (!status) return std::nullopt;
    r.statusCode = *status;
    return r;
}

}  // namespace

namespace PaymentResultParser {

std::optional<PaymentResult> parse(const std::string& query) {
    std::string text = trim(query);
    if (!text.empty() && text.front() == '?') text.erase(0, 1);
    if (text.empty()) return std::nullopt;
    if (text.front() == '{') {
        // Reading the memo as text writes it out again: a value nested
        // thousands deep would overflow the stack.
        if (!JsonNesting::within(text)) return std::nullopt;
        // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return std::nullopt;
        return fromJson(j);
    }
    return fromPairs(text);
}

}  // namespace PaymentResultParser
