// The plain-http client's pure parts: addresses, the request's bytes and
// the reply reader, fed whole and byte by byte.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/PlainHttp.h"

using plainhttp::ReplyReader;

namespace {

// Each URL either yields host, Host header value, request target and port, or parseAddress returns
// an empty optional. Accepted forms show the scheme matched without case, port 80 and target "/"
// filled in when absent, the fragment dropped, a bare query given a leading "/", and brackets kept
// only in the Host value of an IPv6 host. Non-ASCII bytes are percent-encoded in uppercase hex. In
// these cases the Host value carries ":port" only when the port is not 80, so "example.com:80"
// gives plain "example.com".
TEST(PlainHttp, AddressesAreTakenApartOrRefused) {
    struct Case {
        std::string url;
        bool ok;
        std::string host, hostHeader, target;
        int port;
    };
    // Refused forms: other schemes, a missing "//" or empty host, user info, port 0 or above
    // 65535, a port with trailing letters or leading zeros, a zone id, a percent sign in the host,
    // unbalanced or trailing bracket text, and spaces, CR, LF or DEL in the target, which would
    // otherwise end up inside the request line.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8640/api/x?a=1&b=2", true, "127.0.0.1", "127.0.0.1:8640", "/api/x?a=1&b=2", 8640},
        {"HTTP://Example.com", true, "Example.com", "Example.com", "/", 80},
        {"http://example.com:80/a#frag", true, "example.com", "example.com", "/a", 80},
        {"http://example.com?q=1", true, "example.com", "example.com", "/?q=1", 80},
        {"http://[::1]:9000/p", true, "::1", "[::1]:9000", "/p", 9000},
        {"http://h/\xE4\xB9\xA6.pdf", true, "h", "h", "/%E4%B9%A6.pdf", 80},
        {"http://h/\x7e\x80", true, "h", "h", "/~%80", 80},
        {"http://h:65535/", true, "h", "h:65535", "/", 65535},
        {"https://h/", false, "", "", "", 0},
        {"file:///etc/passwd", false, "", "", "", 0},
        {"http:/h/", false, "", "", "", 0},
        {"http:///p", false, "", "", "", 0},
        {"http:xxh/", false, "", "", "", 0},
        {"http://user:pw@h/", false, "", "", "", 0},
        {"http://h:0/", false, "", "", "", 0},
        {"http://h:65536/", false, "", "", "", 0},
        {"http://h:80x/", false, "", "", "", 0},
        {"http://h:000080/", false, "", "", "", 0},
        {"http://[fe80::1%251]/", false, "", "", "", 0},
        {"http://h/a b", false, "", "", "", 0},
        {"http://h/a\r\nX-Injected: 1", false, "", "", "", 0},
        {"http://h/\x7f", false, "", "", "", 0},
        {"http://h%2fx/", false, "", "", "", 0},
        {"http://[::1/", false, "", "", "", 0},
        {"http://[::1]x/", false, "", "", "", 0},
    };
    for (const Case& c : cases) {
        // All cases share the same assertions, so the URL is attached to any failure raised in
        // this iteration.
        SCOPED_TRACE(c.url);
        const auto a = plainhttp::parseAddress(c.url);
        // ASSERT returns from the whole test body, so a wrong accept or refuse ends the test
        // rather than only this case.
        ASSERT_EQ(a.has_value(), c.ok);
        if (!a) continue;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->hostHeader, c.hostHeader);
        EXPECT_EQ(a->target, c.target);
        EXPECT_EQ(a->port, c.port);
    }
}

// Absolute locations of any scheme come back unchanged apart from trimmed spaces, so resolution
// does not filter schemes; parseAddress refuses "file:" results. "//other:9/z" borrows only the
// base scheme, "/root" keeps host and port, and "d" replaces the last segment, turning "/a/b/c"
// into "/a/b/d". "?y=2" swaps only the query, and an empty location gives the base without its
// query. "1a:b" is treated as a path because a scheme cannot begin with a digit.
TEST(PlainHttp, LocationsAreResolvedAgainstTheAddressTheyCameFrom) {
    const std::string base = "http://h:81/a/b/c?x=1";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://other/z", "http://other/z"},
        {"  https://other/z ", "https://other/z"},
        {"//other:9/z", "http://other:9/z"},
        {"/root?y=2", "http://h:81/root?y=2"},
        {"d", "http://h:81/a/b/d"},
        {"?y=2", "http://h:81/a/b/c?y=2"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"", "http://h:81/a/b/c"},
        {"1a:b", "http://h:81/a/b/1a:b"},
    };
    for (const auto& [location, expected] : cases) EXPECT_EQ(plainhttp::resolveLocation(base, location), expected);
    // A base without a path resolves against "/", so "x" becomes "/x".
    EXPECT_EQ(plainhttp::resolveLocation("http://h", "x"), "http://h/x");
}

// The request head is built byte for byte: method from the bool, the parsed target, Host from
// hostHeader, fixed Accept and Connection lines. A POST adds Content-Type and a Content-Length
// counted from the body, here 15 bytes. A GET leaves out both and ignores the type and body it is
// given.
TEST(PlainHttp, RequestsCarryTheHostTheTypeAndTheExactBody) {
    const auto a = plainhttp::parseAddress("http://127.0.0.1:8640/api?x=1");
    ASSERT_TRUE(a);
    EXPECT_EQ(plainhttp::request(*a, true, "application/x-www-form-urlencoded", "jsonData=%7B%7D"),
              "POST /api?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8640\r\nAccept: */*\r\nConnection: close\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 15\r\n\r\njsonData=%7B%7D");
    EXPECT_EQ(plainhttp::request(*a, false, "ignored", "ignored"),
              "GET /api?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8640\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

// What a reader made of a reply: fed in one piece or `step` bytes at a time,
// then told the connection closed when `close` says so.
struct Read {
    // Every field except heads is copied from the reader after the last feed, or after closed()
    // when that is called.
    ReplyReader::State state;
    int status;
    int64_t length;
    std::string body;
    std::string error;
    std::string location;
    // Counts onHead calls; interim 1xx heads must not add to it.
    int heads = 0;
};

// Feeding stops once the state leaves Reading, so bytes after a complete or failed reply are never
// offered. std::min trims the last piece: a 10-byte reply in steps of 7 is fed as 7 then 3.
// closed() is called only when asked, so replies whose end follows from a length or chunks must
// reach Done without it.
Read readReply(const std::string& reply, size_t step, bool close) {
    ReplyReader r;
    Read out{};
    r.onHead = [&] {
        ++out.heads;
        return true;
    };
    r.onBody = [&](const char* d, size_t n) {
        out.body.append(d, n);
        return true;
    };
    for (size_t i = 0; i < reply.size() && r.state() == ReplyReader::State::Reading; i += step)
        r.feed(reply.data() + i, std::min(step, reply.size() - i));
    if (close) r.closed();
    out.state = r.state();
    out.status = r.status();
    out.length = r.contentLength();
    out.error = r.error();
    out.location = r.location();
    return out;
}

// Each reply is fed whole, byte by byte and in 7-byte pieces, so every parse step also meets its
// input split at arbitrary points, including inside a CRLF.
TEST(PlainHttp, RepliesAreReadWhateverHowTheyArriveInPieces) {
    struct Case {
        const char* name;
        std::string reply;
        bool close;  // the server closes after sending it
        int status;
        // -1 when the body is chunked or runs to the close; 0 for 204 and 304 whatever
        // Content-Length says.
        int64_t length;
        std::string body;
    };
    // Bytes past the declared length or the last chunk are dropped. Identical repeated lengths are
    // accepted, and chunked, when it is the last coding, overrides Content-Length. Chunk sizes are
    // hex ("B" is the 11 bytes " 0123456789"), extensions and trailers are skipped, and 1xx heads
    // are discarded with their headers. Blank lines before the status line and a folded header
    // line are tolerated.
    const std::vector<Case> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, 200, 5, "hello"},
        {"bare line ends", "HTTP/1.1 200 OK\nContent-length:3\n\nabc", false, 200, 3, "abc"},
        {"same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", false, 200, 2, "ab"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n"
                    "5;ext=1\r\nhello\r\nB\r\n 0123456789\r\n0\r\nTrailer: x\r\n\r\nEXTRA",
         false, 200, -1, "hello 0123456789"},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, 200, -1, "all of it"},
        {"interim replies", "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\nLocation: /x\r\n\r\n"
                            "HTTP/1.1 103 Early\r\nLink: x\r\n\r\n"
                            "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false, 201, 2, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, 204, 0, ""},
        {"not modified", "HTTP/1.1 304 Not Modified\r\n\r\n", false, 304, 0, ""},
        {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, 200, 0, ""},
        {"error page", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail", false, 500, 4, "fail"},
        {"blank lines first", "\r\n\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 200, 2, "ok"},
        {"folded header", "HTTP/1.1 200 OK\r\nX-A: a\r\n\tmore\r\nContent-Length: 2\r\n\r\nok", false, 200, 2, "ok"},
        {"chunked last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false,
         200, -1, "ok"},
        // Another coding last: the length says nothing, the body runs to the close.
        {"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nabcd", true, 200, -1,
         "abcd"},
        // Head and trailer each have their own 64 KB.
        {"large head and trailer",
         "HTTP/1.1 200 OK\r\nX: " + std::string(40000, 'h') + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nT: " +
             std::string(40000, 't') + "\r\n\r\n",
         false, 200, -1, "ok"},
    };
    for (const Case& c : cases) {
        for (size_t step : {c.reply.size(), size_t(1), size_t(7)}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(step));
            const Read r = readReply(c.reply, step, c.close);
            // The reader's error is streamed so that a failure shows why it stopped.
            EXPECT_EQ(r.state, ReplyReader::State::Done) << r.error;
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.length, c.length);
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.heads, 1);
            // Empty even in the interim case, whose 100 head carried a Location that must not
            // carry over.
            EXPECT_EQ(r.location, "");
        }
    }
}

// Every reply is followed by closed(), and the reader must end Failed. rfind(prefix, 0) == 0
// checks that the error starts with the expected text.
TEST(PlainHttp, BrokenOrCutRepliesFailInsteadOfPassingForWholeOnes) {
    // The header value alone is kMaxHeadBytes long, so the head is certain to exceed the limit.
    const std::string bigHead = "HTTP/1.1 200 OK\r\nX: " + std::string(plainhttp::kMaxHeadBytes, 'a') + "\r\n\r\n";
    struct Case {
        const char* name;
        std::string reply;
        std::string error;  // the start of the reader's error
    };
    // Status 099 parses but is below 100, while four digits are not a status line. The zero-size
    // chunk and the blank line after the trailer are both required. A comma list fails even where
    // two equal header lines pass, and 101 is refused outright.
    const std::vector<Case> cases = {
        {"nothing", "", "The server closed the connection without replying"},
        {"not http", "SSH-2.0-OpenSSH\r\n", "Malformed reply: not an HTTP/1 status line"},
        {"http/2 preface", "HTTP/2 200\r\n\r\n", "Malformed reply: not an HTTP/1 status line"},
        {"status 099", "HTTP/1.1 099 Low\r\n\r\n", "Malformed reply: status 99"},
        {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\n", "Malformed reply: not an HTTP/1 status line"},
        {"head cut", "HTTP/1.1 200 OK\r\nContent-Le", "The connection closed before the reply was complete"},
        {"body cut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", "The connection closed before"},
        {"chunk cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "The connection closed before"},
        {"trailer cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n",
         "The connection closed before"},
        {"chunk line past 1 KB", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(2000, 'x'),
         "Malformed reply: a chunk size line is too long"},
        {"last chunk missing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         "The connection closed before"},
        {"no name", "HTTP/1.1 200 OK\r\n: x\r\n\r\n", "Malformed reply: a header line without a name"},
        {"no colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", "Malformed reply: a header line without a name"},
        {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "Malformed reply: a bad Content-Length"},
        {"length list", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\n", "Malformed reply: a bad Content-Length"},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 9999999999999999999\r\n\r\n",
         "Malformed reply: a bad Content-Length"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
         "Malformed reply: two different Content-Lengths"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "Malformed reply: a bad chunk size"},
        {"chunk size overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n",
         "Malformed reply: a bad chunk size"},
        {"chunk too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         "Malformed reply: a chunk is longer than its size"},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", "Malformed reply: an unasked protocol switch"},
        {"head past 64 KB", bigHead, "Malformed reply: its head is larger than 64 KB"},
    };
    for (const Case& c : cases) {
        for (size_t step : {std::max<size_t>(c.reply.size(), 1), size_t(1)}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(step));
            const Read r = readReply(c.reply, step, true);
            EXPECT_EQ(r.state, ReplyReader::State::Failed);
            EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        }
    }
}

// onHead returning false ends the reader Done right after the head, with the location kept and no
// body delivered. onBody returning false ends it Failed with an empty error, which tells a
// caller's stop apart from a malformed reply. closed() afterwards leaves that state unchanged.
TEST(PlainHttp, AHeadOrBodyCallbackStopsTheReader) {
    const std::string reply = "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 4\r\n\r\nbody";
    ReplyReader head;
    bool bodySeen = false;
    head.onHead = [] { return false; };
    head.onBody = [&](const char*, size_t) { return bodySeen = true; };
    EXPECT_EQ(head.feed(reply.data(), reply.size()), ReplyReader::State::Done);
    EXPECT_EQ(head.location(), "/next");
    EXPECT_FALSE(bodySeen);

    ReplyReader body;
    body.onBody = [](const char*, size_t) { return false; };
    EXPECT_EQ(body.feed(reply.data(), reply.size()), ReplyReader::State::Failed);
    EXPECT_TRUE(body.error().empty());
    EXPECT_EQ(body.closed(), ReplyReader::State::Failed);
}

}  // namespace
