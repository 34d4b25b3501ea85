/*
 * Resolves a reference against a base address following RFC 3986 section 5.2.2, and returns a
 * result only when it is an http or https address with an authority. Url splits each string into
 * five parts. removeDotSegments normalises paths, and resolveWebAddress takes each part from the
 * reference or the base before joining them. The scheme is lowercased, an empty path becomes "/",
 * and a fragment, even an empty one, is kept.
 */
#include "platform/web/host/WebAddress.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace web {
namespace {

// An address split as RFC 3986 reads it: scheme, authority, path, query,
// fragment (each empty when absent).
struct Url {
    std::string scheme, authority, path, query, fragment;
    explicit Url(std::string s) {
        // A scheme is taken only when every character before the first colon is ASCII alphanumeric
        // or one of + - . For "a/b:c", the '/' rules out a scheme, so all of it stays as the path.
        const size_t colon = s.find(':');
        if (colon != std::string::npos) {
            bool valid = true;
            for (size_t i = 0; i < colon && valid; ++i) {
                const auto c = static_cast<unsigned char>(s[i]);
                valid = c < 0x80 && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
            }
            if (valid) {
                scheme = s.substr(0, colon);
                s.erase(0, colon + 1);
            }
        }
        if (s.size() >= 2 && s[0] == '/' && s[1] == '/') {
            s.erase(0, 2);
            // The authority runs up to the first '/', '?' or '#', or to the end.
            const size_t end = std::min(s.size(), s.find_first_of("/?#"));
            authority = s.substr(0, end);
            s.erase(0, end);
        }
        // The fragment is cut off before the query, so a '?' inside the fragment stays part of it.
        if (const size_t hash = s.find('#'); hash != std::string::npos) {
            fragment = s.substr(hash + 1);
            s.erase(hash);
        }
        if (const size_t q = s.find('?'); q != std::string::npos) {
            query = s.substr(q + 1);
            s.erase(q);
        }
        path = std::move(s);
    }
};

bool isHttpScheme(const std::string& scheme) {
    std::string s = scheme;
    // The comparison ignores case, so "HTTPS" counts.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s == "http" || s == "https";
}

// RFC 3986, 5.2.4: "." and ".." segments of a path resolved.
std::string removeDotSegments(const std::string& path) {
    // For example, "/a/b/../c/./" keeps a, drops b at "..", keeps c and skips ".", giving "/a/c/".
    // For "/a/.." only "/" is left.
    std::vector<std::string> out;
    size_t i = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) i = 1;
    bool trailingSlash = false;
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        const std::string segment = path.substr(i, slash - i);
        trailingSlash = slash < path.size() || segment == "." || segment == "..";
        if (segment == "..") {
            // A ".." above the root is dropped, so "/../x" becomes "/x".
            if (!out.empty()) out.pop_back();
        } else if (segment != ".") {
            out.push_back(segment);
        }
        if (slash == path.size()) break;
        i = slash + 1;
        if (i == path.size()) {
            trailingSlash = true;
            break;
        }
    }
    std::string result = absolute ? "/" : "";
    for (size_t k = 0; k < out.size(); ++k) {
        if (k) result += '/';
        result += out[k];
    }
    // The slash is added only after a non-empty last segment. "/a//" already ends in '/' through
    // its empty segment and gets no second one.
    if (trailingSlash && !out.empty() && !out.back().empty()) result += '/';
    return result;
}

}  // namespace

std::optional<std::string> resolveWebAddress(const std::string& base, const std::string& reference) {
    std::string ref = reference;
    // Blanks around an address in an attribute are not part of it.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!ref.empty() && blank(ref.front())) ref.erase(ref.begin());
    while (!ref.empty() && blank(ref.back())) ref.pop_back();
    // Bytes of 0x80 and above pass these checks; control characters and backslashes do not.
    if (ref.empty() || ref.size() > 64 * 1024) return std::nullopt;
    for (char c : ref)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return std::nullopt;
    const Url r(ref);
    const Url b(base);
    // RFC 3986, 5.2.2.
    std::string scheme, authority, path, query;
    // This is true only when a '?' comes before any '#'. With neither character, npos < npos is
    // false. It lets "page?" replace the base's query with an empty one.
    const bool hasQuery = ref.find('?') < ref.find('#');
    // A reference with its own scheme is used whole. If it has no authority, as with javascript:
    // or mailto:, it is refused below.
    if (!r.scheme.empty()) {
        scheme = r.scheme;
        authority = r.authority;
        path = removeDotSegments(r.path);
        query = r.query;
    } else {
        // A reference without a scheme needs an http(s) base that has an authority.
        if (!isHttpScheme(b.scheme) || b.authority.empty()) return std::nullopt;
        scheme = b.scheme;
        if (!r.authority.empty()) {
            authority = r.authority;
            path = removeDotSegments(r.path);
            query = r.query;
        } else {
            authority = b.authority;
            // An empty path keeps the base's path. "?x" replaces only the query, and "#top" keeps
            // both the path and the query.
            if (r.path.empty()) {
                path = b.path;
                query = hasQuery ? r.query : b.query;
            } else {
                if (r.path.front() == '/') {
                    path = removeDotSegments(r.path);
                } else {
                    const std::string& bp = b.path;
                    // The base's path up to its last slash is joined to the reference. For
                    // example, "/a/b.html" with "../c.css" gives "/a/../c.css", which becomes
                    // "/c.css". A base without a slash in its path uses "/".
                    const size_t slash = bp.rfind('/');
                    path = removeDotSegments((slash == std::string::npos ? std::string("/") : bp.substr(0, slash + 1)) +
                                             r.path);
                }
                query = r.query;
            }
        }
    }
    if (!isHttpScheme(scheme) || authority.empty()) return std::nullopt;
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string result = scheme + "://" + authority + (path.empty() ? "/" : path);
    if (!query.empty()) result += "?" + query;
    // An empty fragment ("#") stays: it is the top of the same page.
    if (!r.fragment.empty())
        result += "#" + r.fragment;
    else if (ref.find('#') != std::string::npos)
        result += "#";
    return result;
}

}  // namespace web
