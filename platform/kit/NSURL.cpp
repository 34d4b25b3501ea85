/*
 * Parses and builds URL strings. URLWithString first checks every character and percent escape
 * over the whole text. It then splits off the scheme, drops any fragment and takes the query; when
 * the rest starts with "//" it also separates host, port and path. percentEscape and
 * stringByReplacingPercentEscapes convert between raw and escaped text, which fileURLWithPath and
 * filePath use in opposite directions.
 */
#include "platform/kit/NSURL.h"

#include <algorithm>
#include <cctype>

namespace {

// Accepts letters, digits, the unreserved and reserved URL punctuation and '%'; a space, a quote
// or a control byte fails the whole parse.
bool allowedChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    static const std::string extra = "-._~:/?#[]@!$&'()*+,;=%";
    return extra.find(static_cast<char>(c)) != std::string::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::shared_ptr<NSURL> NSURL::URLWithString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return nullptr;
    const std::string& s = *text;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!allowedChar(c)) return nullptr;
        if (c == '%') {
            // An escape needs two hex digits after it: "a:%4" is rejected while "a:%41" passes,
            // and the digits themselves pass the next rounds as alphanumerics.
            if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return nullptr;
        }
    }
    auto colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return nullptr;
    std::string scheme = s.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return nullptr;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return nullptr;
    auto url = std::make_shared<NSURL>();
    url->m_text = s;
    // Only the stored scheme is lowered; m_text keeps the text exactly as given.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    url->m_scheme = scheme;
    std::string rest = s.substr(colon + 1);
    auto hash = rest.find('#');
    if (hash != std::string::npos) rest = rest.substr(0, hash);
    auto q = rest.find('?');
    if (q != std::string::npos) {
        url->m_query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        auto slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        url->m_path = slash == std::string::npos ? "" : rest.substr(slash);
        auto at = authority.rfind('@');
        if (at != std::string::npos) authority = authority.substr(at + 1);
        // The port follows the last colon, past the brackets of an IPv6 host.
        auto pc = authority.rfind(':');
        auto bracket = authority.rfind(']');
        // For "[::1]:8080" the last ':' lies past ']', so the port is 8080; for "[::1]" it lies
        // inside the brackets and no port is taken.
        if (pc != std::string::npos && (bracket == std::string::npos || pc > bracket)) {
            std::string port = authority.substr(pc + 1);
            authority = authority.substr(0, pc);
            if (!port.empty()) {
                // At most five digits keeps stoi from overflowing; an empty port, as in "host:",
                // leaves the port absent.
                if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return nullptr;
                url->m_port = std::stoi(port);
            }
        }
        url->m_host = authority;
    } else {
        // Without "//" everything after the scheme is the path, e.g. "mailto:a@b" gives path "a@b"
        // and an empty host.
        url->m_path = rest;
    }
    return url;
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::filesystem::path& path) {
    return URLWithString("file://" + percentEscape(path.string(), "-._~/!$&'()*+,;=:@"));
}

std::filesystem::path NSURL::filePath() const {
    // A malformed escape falls back to the still-escaped path rather than failing.
    return stringByReplacingPercentEscapes(m_path).value_or(m_path);
}

std::optional<std::string> NSURL::stringByReplacingPercentEscapes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A '%' without two following hex digits makes the whole result absent; "a%2Fb" gives
        // "a/b".
        if (i + 2 >= text.size()) return std::nullopt;
        int h = hexValue(text[i + 1]), l = hexValue(text[i + 2]);
        if (h < 0 || l < 0) return std::nullopt;
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
    }
    return out;
}

std::string NSURL::percentEscape(const std::string& text, std::string_view kept) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          (c != 0 && kept.find(static_cast<char>(c)) != std::string_view::npos);
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}
