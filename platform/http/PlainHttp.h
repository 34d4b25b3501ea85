#pragma once
// The parts of HTTP/1.1 over plain TCP that the HTTP client speaks itself:
// "http://" addresses, the request it sends and an incremental reader of the
// reply. Addresses with "https://" go to libcurl instead (HttpClient.cpp),
// so the program loads no TLS library for servers it reaches in the clear.
//
// The reader takes whatever a server sends: a head larger than kMaxHeadBytes,
// a malformed status line, header, length or chunk, and a connection that
// closes before the announced body are errors, never a short reply taken for
// a whole one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plainhttp {

// An "http://" address taken apart. The scheme is matched without regard to
// case; a fragment is dropped. Refused (nullopt): other schemes, user
// names or passwords, an empty host, a port outside 1-65535, and any byte
// below 0x21 or 0x7f anywhere (no header can be smuggled in). Bytes of 0x80
// and above in the path and query are sent percent-encoded.
struct Address {
    std::string host;        // without the brackets of an IPv6 literal
    uint16_t port = 80;
    std::string hostHeader;  // "host", "host:port", "[v6]:port"
    std::string target;      // "/path?query", at least "/"
};
std::optional<Address> parseAddress(const std::string& url);

// The scheme of an address in lower case ("http", "https", "file"...), empty
// when it has none.
std::string schemeOf(const std::string& url);

// The address a Location header names, relative to the address it came from
// (absolute, scheme-relative "//host/x", absolute path or relative path).
std::string resolveLocation(const std::string& base, const std::string& location);

// The request's bytes: a GET, or a POST of `body` with `contentType`.
std::string request(const Address& address, bool post, const std::string& contentType, const std::string& body);

inline constexpr size_t kMaxHeadBytes = 64 * 1024;

class ReplyReader {
public:
    enum class State { Reading, Done, Failed };

    // Called once the final head (not a 1xx) is read; false stops reading
    // (state Done, nothing more is passed on).
    std::function<bool()> onHead;
    // Called with each piece of the body; false stops reading (Failed with
    // no error of its own: the caller knows why).
    std::function<bool(const char* data, size_t len)> onBody;

    // Takes the next bytes of the connection. Bytes after the end of the
    // reply are ignored.
    State feed(const char* data, size_t len);
    // The connection closed: Done when the body ran to the close, otherwise
    // Failed.
    State closed();

    State state() const { return m_state; }
    int status() const { return m_status; }
    // The announced length of the body, -1 when unknown (chunked, or to the
    // close). 0 for replies that have no body (204, 304).
    int64_t contentLength() const { return m_length; }
    const std::string& location() const { return m_location; }
    const std::string& error() const { return m_error; }

private:
    enum class Part { Head, Body, ToClose, ChunkSize, ChunkData, ChunkEnd, Trailer, End };

    State fail(std::string why);
    bool startsLikeAStatusLine() const;
    bool headLine(std::string_view line);
    bool headDone();
    bool body(const char* data, size_t len);

    State m_state = State::Reading;
    Part m_part = Part::Head;
    std::string m_line;  // the line being read (head, chunk size, trailer)
    size_t m_headBytes = 0;
    bool m_statusRead = false;
    int m_status = 0;
    bool m_chunked = false;
    bool m_otherCoding = false;
    int64_t m_length = -1;
    uint64_t m_left = 0;  // of the body or the chunk
    std::string m_location;
    std::string m_error;
};

}  // namespace plainhttp
