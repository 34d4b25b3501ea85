/*
 * Gathers the addresses a page or a style sheet may refer to by scanning text, not parsing it: the
 * values of address-naming attributes in any tag, and url(...) and @import strings anywhere. Each
 * token is resolved against the page's address and every <base href>, both as written and with
 * character references decoded. Its fragment is cut off before it goes into m_addresses.
 * contains() strips a fragment the same way, so it matches the stored form.
 */
#include "platform/web/host/PageReferences.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/web/host/PageProtocol.h"
#include "platform/web/host/WebAddress.h"

namespace web {
namespace {

// Only these five bytes count as space; any other byte, a vertical tab included, is part of a
// word.
bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// `word` must be given in lower case, since only the text is lowered; `at` must not be past the
// end, or s.size() - at wraps.
bool startsNoCase(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

void appendUtf8(std::string& out, uint32_t cp) {
    // Zero, values past the last code point and surrogates become U+FFFD, so the output is always
    // well-formed UTF-8.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// An attribute's text with the character references addresses use decoded
// (the named ones of markup, numeric ones).
std::string decoded(std::string_view s) {
    // "amp;" comes before "amp" so that "&amp;" takes its semicolon along; no other name is
    // recognised without one.
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp;", "&"}, {"amp", "&"}, {"quot;", "\""}, {"apos;", "'"}, {"lt;", "<"}, {"gt;", ">"}, {"nbsp;", "\xC2\xA0"}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        bool done = false;
        if (i + 1 < s.size() && s[i + 1] == '#') {
            size_t j = i + 2;
            const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
            if (hex) ++j;
            uint32_t cp = 0;
            const size_t digits = j;
            while (j < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[j])) : std::isdigit(static_cast<unsigned char>(s[j])))) {
                // Digits stop adding once cp reaches 0x110000, so a long run cannot overflow 32
                // bits; cp stays out of range and appendUtf8 makes it U+FFFD.
                if (cp < 0x110000) cp = cp * (hex ? 16 : 10) + uint32_t(std::isdigit(static_cast<unsigned char>(s[j])) ? s[j] - '0' : (std::tolower(s[j]) - 'a' + 10));
                ++j;
            }
            if (j > digits) {
                appendUtf8(out, cp);
                // The ';' is optional: i lands on it or on the last digit, and the loop's ++i
                // steps past it, so "&#65x" gives "Ax". "&#" with no digits is kept as written.
                i = (j < s.size() && s[j] == ';') ? j : j - 1;
                done = true;
            }
        } else {
            for (const auto& [name, text] : kNamed)
                if (s.substr(i + 1, name.size()) == name) {
                    out += text;
                    // Skips the name, its ';' included when the matched name has one.
                    i += name.size();
                    done = true;
                    break;
                }
        }
        // An unknown or malformed reference keeps its '&' and the text after it as written.
        if (!done) out += '&';
    }
    return out;
}

// Texts of url(...) and @import "..." in `text`.
void cssTokens(std::string_view text, std::vector<std::string>& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        size_t p;
        bool import = false;
        // Matches anywhere in the text, case-insensitively, so the same scan serves both style
        // sheets and markup.
        if ((text[i] == 'u' || text[i] == 'U') && startsNoCase(text, i, "url(")) {
            p = i + 4;
        } else if (text[i] == '@' && startsNoCase(text, i, "@import")) {
            p = i + 7;
            import = true;
        } else {
            continue;
        }
        while (p < text.size() && space(text[p])) ++p;
        // Only spaces are left, so no later url( or @import can follow.
        if (p >= text.size()) break;
        std::string token;
        if (text[p] == '"' || text[p] == '\'') {
            const size_t end = text.find(text[p], p + 1);
            // An unclosed quote skips only this occurrence, and the scan goes on from the next
            // byte. Quoted tokens end at the next matching quote, with no escapes.
            if (end == std::string_view::npos) continue;
            token = text.substr(p + 1, end - p - 1);
        } else if (!import) {
            const size_t end = text.find(')', p);
            if (end == std::string_view::npos) continue;
            // Leading spaces were skipped, but trailing ones stay in the token: "url( a.png )"
            // gives "a.png ".
            token = text.substr(p, end - p);
        } else {
            continue;  // @import url(...) is read as url(...)
        }
        out.push_back(std::move(token));
    }
}

// Values of the attributes that name addresses, and of every <base href>.
void htmlTokens(std::string_view html, std::vector<std::string>& out, std::vector<std::string>& bases) {
    static const std::string_view kNames[] = {"src", "href", "background", "data", "poster", "lowsrc"};
    size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        ++i;
        // Only a '<' followed by a letter starts a tag, so "</a>", "<!--" and "< " are passed
        // over, and the search resumes just after that '<'.
        if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
        const size_t nameStart = i;
        while (i < html.size() && !space(html[i]) && html[i] != '>' && html[i] != '/') ++i;
        const bool base = i - nameStart == 4 && startsNoCase(html, nameStart, "base");
        // Attributes up to the tag's end.
        while (i < html.size() && html[i] != '>' && html[i] != '<') {
            if (space(html[i]) || html[i] == '/') {
                ++i;
                continue;
            }
            const size_t a = i;
            while (i < html.size() && !space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
            const std::string_view name = html.substr(a, i - a);
            while (i < html.size() && space(html[i])) ++i;
            // An attribute without '=' has no value; the scan moves on to the next one.
            if (i >= html.size() || html[i] != '=') continue;
            ++i;
            while (i < html.size() && space(html[i])) ++i;
            if (i >= html.size()) break;
            std::string_view value;
            if (html[i] == '"' || html[i] == '\'') {
                const size_t end = html.find(html[i], i + 1);
                // An unclosed quoted value ends the whole scan, so nothing after it in the page is
                // collected.
                if (end == std::string_view::npos) return;
                value = html.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const size_t v = i;
                while (i < html.size() && !space(html[i]) && html[i] != '>') ++i;
                value = html.substr(v, i - v);
            }
            bool named = false;
            for (std::string_view n : kNames)
                named = named || (name.size() == n.size() && startsNoCase(name, 0, n));
            if (!named) continue;
            out.emplace_back(value);
            // A <base href> is also kept as a token, so it is resolved like any other address.
            if (base && name.size() == 4 && startsNoCase(name, 0, "href")) bases.emplace_back(value);
        }
    }
}

}  // namespace

void PageReferences::addPage(std::string_view html, const std::string& address) {
    std::vector<std::string> tokens, baseTokens;
    htmlTokens(html, tokens, baseTokens);
    cssTokens(html, tokens);
    // Style attributes are read with their character references decoded.
    if (html.find('&') != std::string_view::npos) cssTokens(decoded(html), tokens);
    // The page's own address is always a base. Each <base href> is tried as written and decoded
    // against it, and one that fails to resolve is dropped.
    std::vector<std::string> bases{address};
    for (const std::string& b : baseTokens)
        for (const std::string& form : {b, decoded(b)})
            if (auto resolved = resolveWebAddress(address, form)) bases.push_back(*resolved);
    // Duplicate bases are removed, so each token is resolved once per distinct base.
    std::sort(bases.begin(), bases.end());
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    for (const std::string& token : tokens) {
        // Tokens longer than kMaxAddressBytes are skipped before any decoding is done.
        if (token.size() > kMaxAddressBytes) continue;
        const std::string plain = decoded(token);
        for (const std::string& base : bases)
            for (const std::string* form : {&token, &plain}) {
                // A token with no references is not resolved a second time.
                if (form == &plain && plain == token) continue;
                if (auto resolved = resolveWebAddress(base, *form)) {
                    // Cuts at '#' if there is one; otherwise find gives npos, min gives the size,
                    // and nothing is erased. For example, "a.html#top" becomes "a.html".
                    resolved->erase(std::min(resolved->find('#'), resolved->size()));
                    m_addresses.insert(std::move(*resolved));
                }
            }
    }
}

// Unlike addPage, this resolves only against the sheet's own address and never decodes references.
void PageReferences::addSheet(std::string_view css, const std::string& address) {
    std::vector<std::string> tokens;
    cssTokens(css, tokens);
    for (const std::string& token : tokens) {
        if (token.size() > kMaxAddressBytes) continue;
        if (auto resolved = resolveWebAddress(address, token)) {
            resolved->erase(std::min(resolved->find('#'), resolved->size()));
            m_addresses.insert(std::move(*resolved));
        }
    }
}

bool PageReferences::contains(const std::string& address) const {
    // The fragment is stripped here as it is when stored, so "x.png#a" matches "x.png"; without a
    // '#', substr keeps the whole address.
    return m_addresses.count(address.substr(0, address.find('#'))) > 0;
}

}  // namespace web
