#include "platform/http/PlainHttp.h"

#include <cstring>
#include <string_view>

namespace plainhttp {

namespace {

// Bounds the bytes kept for one chunk size line or chunk end line, so a peer that never sends a
// newline cannot grow m_line without limit.
constexpr size_t kMaxChunkLine = 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII only and independent of the locale: bytes of 0x80 and above pass through unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Strips only spaces and tabs, the white space allowed around header values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Host names and IPv4 addresses: letters, digits and "-._~" (no percent
// escapes, no characters a resolver or a header would read otherwise).
bool validHostName(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' ||
                        c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

// Checks only which characters appear (hex digits, ':' and '.' for an embedded IPv4 tail), not the
// shape of the address.
bool validIpv6(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const bool ok = isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The scheme and authority ("http://host:port") and the path of an address
// (without query or fragment).
void splitAddress(const std::string& url, std::string& origin, std::string& path) {
    const size_t slashes = url.find("://");
    const size_t authorityStart = slashes == std::string::npos ? 0 : slashes + 3;
    size_t pathStart = url.find_first_of("/?#", authorityStart);
    if (pathStart == std::string::npos) pathStart = url.size();
    origin = url.substr(0, pathStart);
    const size_t pathEnd = url.find_first_of("?#", pathStart);
    path = url.substr(pathStart, (pathEnd == std::string::npos ? url.size() : pathEnd) - pathStart);
    if (path.empty()) path = "/";
}

}  // namespace

std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const char c = lower(url[i]);
        const bool ok = (c >= 'a' && c <= 'z') || (i > 0 && (isDigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
        scheme += c;
    }
    return scheme;
}

// Any byte at or below 0x20 and DEL is refused outright, so neither the request line nor the Host
// header can ever carry a space, CR or LF.
std::optional<Address> parseAddress(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    if (schemeOf(url) != "http" || url.compare(4, 3, "://") != 0) return std::nullopt;
    std::string_view rest(url);
    rest.remove_prefix(7);
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view pathAndQuery = rest.substr(authorityEnd);
    // Any user information in the authority refuses the address.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    Address a;
    std::string_view port;
    bool ipv6 = false;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view host = authority.substr(1, close - 1);
        if (!validIpv6(host)) return std::nullopt;
        a.host = host;
        ipv6 = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // The last colon separates the port. With no colon, substr(0, npos) keeps the whole
        // authority as the host. "host:" leaves the port empty, so the Address keeps its default
        // port.
        const size_t colon = authority.rfind(':');
        const std::string_view host = authority.substr(0, colon);
        if (!validHostName(host)) return std::nullopt;
        a.host = host;
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (!port.empty()) {
        // More than five digits is refused before the loop, so value stays at most 99999 and
        // cannot overflow.
        if (port.size() > 5) return std::nullopt;
        unsigned value = 0;
        for (char c : port) {
            if (!isDigit(c)) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return std::nullopt;
        a.port = static_cast<uint16_t>(value);
    }
    a.hostHeader = ipv6 ? "[" + a.host + "]" : a.host;
    // The port is left out of the Host header only when it is 80.
    if (a.port != 80) a.hostHeader += ":" + std::to_string(a.port);

    static const char hex[] = "0123456789ABCDEF";
    if (pathAndQuery.empty() || pathAndQuery.front() != '/') a.target = "/";
    for (unsigned char c : pathAndQuery) {
        // ASCII bytes are copied as they are; each byte from 0x80 up becomes a percent escape in
        // upper-case hex, so 0xC3 gives "%C3".
        if (c < 0x80) {
            a.target += static_cast<char>(c);
        } else {
            a.target += '%';
            a.target += hex[c >> 4];
            a.target += hex[c & 15];
        }
    }
    return a;
}

std::string resolveLocation(const std::string& base, const std::string& location) {
    const std::string loc(trim(location));
    if (!schemeOf(loc).empty()) return loc;
    if (loc.rfind("//", 0) == 0) return schemeOf(base) + ":" + loc;
    std::string origin, path;
    splitAddress(base, origin, path);
    if (loc.empty()) return origin + path;
    if (loc.front() == '/') return origin + loc;
    if (loc.front() == '?') return origin + path + loc;
    return origin + path.substr(0, path.rfind('/') + 1) + loc;
}

// A GET carries neither a body nor Content-Length. For a POST, Content-Length is the body's byte
// count. "Connection: close" lets a reply without framing run to the close.
std::string request(const Address& address, bool post, const std::string& contentType, const std::string& body) {
    std::string r = post ? "POST " : "GET ";
    r += address.target;
    r += " HTTP/1.1\r\nHost: ";
    r += address.hostHeader;
    r += "\r\nAccept: */*\r\nConnection: close\r\n";
    if (post) {
        r += "Content-Type: " + contentType + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    r += "\r\n";
    if (post) r += body;
    return r;
}

// ---- ReplyReader ----------------------------------------------------------

ReplyReader::State ReplyReader::fail(std::string why) {
    // Moving to Part::End as well as Failed ends feed's loop and any later feed. Returning the
    // state lets callers write "return fail(...)".
    m_state = State::Failed;
    m_part = Part::End;
    m_error = std::move(why);
    return m_state;
}

ReplyReader::State ReplyReader::feed(const char* data, size_t len) {
    while (len > 0 && m_state == State::Reading) {
        switch (m_part) {
            case Part::Head:
            case Part::ChunkSize:
            case Part::ChunkEnd:
            case Part::Trailer: {
                // The line-based parts take bytes up to and including the next '\n', or everything
                // when there is none; a partial line waits in m_line for the next feed.
                const void* nl = std::memchr(data, '\n', len);
                const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) + 1 : len;
                // The head and the trailer each have a budget of kMaxHeadBytes. The count restarts
                // when the trailer begins and for each reply after an interim one.
                const bool inHead = m_part == Part::Head || m_part == Part::Trailer;
                if (inHead) {
                    m_headBytes += take;
                    if (m_headBytes > kMaxHeadBytes)
                        return fail(m_part == Part::Head ? "Malformed reply: its head is larger than 64 KB"
                                                         : "Malformed reply: its trailer is larger than 64 KB");
                } else if (m_line.size() + take > kMaxChunkLine) {
                    return fail("Malformed reply: a chunk size line is too long");
                }
                m_line.append(data, take);
                data += take;
                len -= take;
                // This runs on a partial line as well, so bytes that cannot begin "HTTP/1." fail
                // at once.
                if (m_part == Part::Head && !m_statusRead && !startsLikeAStatusLine())
                    return fail("Malformed reply: not an HTTP/1 status line");
                if (!nl) break;
                std::string_view line(m_line);
                // Drops the '\n' and an optional '\r', so both CRLF and a bare LF end a line.
                line.remove_suffix(1);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (m_part == Part::Head) {
                    const bool go = headLine(line);
                    // m_line is cleared before the result is checked, because headLine may already
                    // have changed the part or the state.
                    m_line.clear();
                    if (!go) return m_state;
                } else if (m_part == Part::ChunkSize) {
                    // Chunk extensions after ';' are ignored. At most 15 hex digits keeps the
                    // value below 2^60, so value * 16 cannot overflow.
                    const std::string_view size = trim(line.substr(0, line.find(';')));
                    if (size.empty() || size.size() > 15) return fail("Malformed reply: a bad chunk size");
                    uint64_t value = 0;
                    for (char c : size) {
                        const char l = lower(c);
                        if (!isDigit(l) && !(l >= 'a' && l <= 'f')) return fail("Malformed reply: a bad chunk size");
                        value = value * 16 + static_cast<uint64_t>(isDigit(l) ? l - '0' : l - 'a' + 10);
                    }
                    m_line.clear();
                    // The chunk of size 0 is the last one; the trailer follows and reuses the
                    // head's byte budget.
                    if (value == 0) {
                        m_part = Part::Trailer;
                        m_headBytes = 0;
                    } else {
                        m_left = value;
                        m_part = Part::ChunkData;
                    }
                } else if (m_part == Part::ChunkEnd) {
                    // The bytes after a chunk's data must be exactly an empty line.
                    if (!line.empty()) return fail("Malformed reply: a chunk is longer than its size");
                    m_line.clear();
                    m_part = Part::ChunkSize;
                } else {
                    // Trailer lines are read and dropped until the blank line that ends the reply.
                    const bool end = line.empty();
                    m_line.clear();
                    if (end) {
                        m_part = Part::End;
                        m_state = State::Done;
                    }
                }
                break;
            }
            case Part::Body:
            case Part::ChunkData: {
                // Never passes more than the current body or chunk still owes. The remaining bytes
                // are handled on the next pass of the loop as a chunk end line.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(len, m_left));
                if (!body(data, n)) return m_state;
                data += n;
                len -= n;
                m_left -= n;
                if (m_left == 0) {
                    if (m_part == Part::Body) {
                        m_part = Part::End;
                        m_state = State::Done;
                    } else {
                        m_part = Part::ChunkEnd;
                    }
                }
                break;
            }
            // A body without framing goes entirely to onBody; only closed() ends it.
            case Part::ToClose:
                if (!body(data, len)) return m_state;
                len = 0;
                break;
            case Part::End:
                len = 0;
                break;
        }
    }
    return m_state;
}

// Only a body that runs to the close completes here. Every other unfinished reply fails, with a
// separate message when nothing but blank lines came.
ReplyReader::State ReplyReader::closed() {
    if (m_state != State::Reading) return m_state;
    if (m_part == Part::ToClose) {
        m_part = Part::End;
        m_state = State::Done;
        return m_state;
    }
    if (m_part == Part::Head && !m_statusRead && m_line.empty())
        return fail("The server closed the connection without replying");
    return fail("The connection closed before the reply was complete");
}

// Whether the status line read so far can still be one: garbage fails at
// once instead of when a line end or the close comes.
bool ReplyReader::startsLikeAStatusLine() const {
    // Leading CR and LF are skipped because blank lines before the status line are allowed. Then
    // only the bytes received so far are compared, so "HT" passes and "HX" fails.
    std::string_view line(m_line);
    while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.remove_prefix(1);
    const std::string_view prefix = "HTTP/1.";
    const size_t n = std::min(line.size(), prefix.size());
    return line.substr(0, n) == prefix.substr(0, n);
}

bool ReplyReader::headLine(std::string_view line) {
    if (!m_statusRead) {
        if (line.empty()) return true;  // stray blank lines before a reply
        // "HTTP/1.x NNN reason"
        if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !isDigit(line[7]) || line[8] != ' ' ||
            !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) || (line.size() > 12 && line[12] != ' ')) {
            fail("Malformed reply: not an HTTP/1 status line");
            return false;
        }
        m_status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
        if (m_status < 100) {
            fail("Malformed reply: status " + std::to_string(m_status));
            return false;
        }
        m_statusRead = true;
        return true;
    }
    if (line.empty()) return headDone();
    if (line.front() == ' ' || line.front() == '\t') return true;  // a folded line: nothing we read
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        fail("Malformed reply: a header line without a name");
        return false;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "Content-Length")) {
        // At most 18 digits keeps n below 10^18, within int64_t. A repeated equal Content-Length
        // is accepted.
        if (value.empty() || value.size() > 18) {
            fail("Malformed reply: a bad Content-Length");
            return false;
        }
        int64_t n = 0;
        for (char c : value) {
            if (!isDigit(c)) {
                fail("Malformed reply: a bad Content-Length");
                return false;
            }
            n = n * 10 + (c - '0');
        }
        if (m_length >= 0 && m_length != n) {
            fail("Malformed reply: two different Content-Lengths");
            return false;
        }
        m_length = n;
    } else if (equalsNoCase(name, "Transfer-Encoding")) {
        // The last coding decides: chunked, or the body runs to the close.
        std::string_view last = value.substr(value.rfind(',') == std::string_view::npos ? 0 : value.rfind(',') + 1);
        m_chunked = equalsNoCase(trim(last), "chunked");
        m_otherCoding = !m_chunked;
    } else if (equalsNoCase(name, "Location")) {
        m_location = value;
    }
    return true;
}

bool ReplyReader::headDone() {
    // Interim replies other than 101 clear the per-reply state and read the next head; 101 fails.
    if (m_status < 200) {
        if (m_status == 101) {
            fail("Malformed reply: an unasked protocol switch");
            return false;
        }
        // An interim reply (100 Continue...): the real one follows.
        m_statusRead = false;
        m_headBytes = 0;
        m_length = -1;
        m_chunked = m_otherCoding = false;
        m_location.clear();
        return true;
    }
    // 204 and 304 have no body. Chunked framing wins over Content-Length, and another coding or a
    // missing length reads to the close.
    if (m_status == 204 || m_status == 304) {
        m_length = 0;
        m_part = Part::Body;
    } else if (m_chunked) {
        m_length = -1;
        m_part = Part::ChunkSize;
    } else if (m_otherCoding || m_length < 0) {
        m_length = -1;
        m_part = Part::ToClose;
    } else {
        m_part = Part::Body;
    }
    m_left = m_length > 0 ? static_cast<uint64_t>(m_length) : 0;
    // onHead runs once the framing is set. When it returns false, reading ends as Done with no
    // body; feed then returns, and the rest of the bytes are not read.
    if (onHead && !onHead()) {
        m_part = Part::End;
        m_state = State::Done;
        return false;
    }
    // A zero-length body completes at once, without waiting for further bytes.
    if (m_part == Part::Body && m_left == 0) {
        m_part = Part::End;
        m_state = State::Done;
        return false;
    }
    return true;
}

bool ReplyReader::body(const char* data, size_t len) {
    // Empty pieces never reach onBody, and without onBody the bytes are dropped. When onBody
    // refuses, the state becomes Failed and m_error is not set.
    if (len == 0 || !onBody || onBody(data, len)) return true;
    m_state = State::Failed;
    m_part = Part::End;
    return false;
}

}  // namespace plainhttp
