#pragma once
// Asynchronous HTTP through libcurl. Every transfer runs on one transfer
// thread on one curl multi handle, so connections kept open by a server and
// the answers of name look-ups are reused by later transfers. A name look-up
// runs on a thread of libcurl's own and holds up neither other transfers nor
// the program's exit. Proxies come from the environment as the curl command
// takes them (http_proxy, https_proxy or HTTPS_PROXY, all_proxy, no_proxy;
// an upper-case HTTP_PROXY is ignored, as curl ignores it). Every report
// (progress, finished, failed) is posted to the main run loop.
//
// A transfer reports exactly one of finished or failed. cancel() - also from
// inside another transfer's callback, and implicitly when the last owner of
// the HttpTransfer drops it - guarantees that no report of that transfer
// arrives afterwards.
//
// Only http and https are allowed, and at most 10 redirects are followed;
// TLS peer and host verification are always on. A transfer fails when it is
// not connected (name look-up, connection, TLS handshake) within the
// inactivity time-out (10 s by default), or when afterwards it moves fewer
// than 100 bytes a second for that long: a server that stalls, and one that
// trickles a byte now and then. libcurl bounds the reply's heads (interim
// 1xx replies included) in size. There is no retry.
//
// Replies have size limits: a form post's reply body at most
// HttpClient::kMaxReplyBytes, a download at most HttpClient::maxDownloadBytes()
// and the free space of its disk less HttpClient::kFreeSpaceMargin. A transfer
// past its limit fails (an announced Content-Length fails it before the body
// is read) and keeps neither the reply nor any file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HttpTransfer {
public:
    enum class Kind { FormPost, Get, Download };

    // Reports, delivered on the main run loop.
    std::function<void(HttpTransfer&)> onFinished;
    std::function<void(HttpTransfer&)> onFailed;
    // Bytes received so far and the content length (-1 when unknown).
    // Reports are coalesced; received only grows, and a transfer that
    // finishes gets a last progress with all its bytes before onFinished.
    std::function<void(HttpTransfer&, int64_t received, int64_t total)> onProgress;

    // A form POST of `body`, sent as it is with the header
    // "Content-Type: application/x-www-form-urlencoded". The reply body is
    // handed over whatever the HTTP status; a reply body larger than
    // HttpClient::kMaxReplyBytes fails the transfer instead.
    static std::shared_ptr<HttpTransfer> formPost(std::string url, std::string body);
    // A POST of `body` with another content type ("application/json; charset=utf-8"...).
    // A content type holding control characters is replaced by the form type.
    static std::shared_ptr<HttpTransfer> post(std::string url, std::string body, std::string contentType);

    // A GET of `url` whose reply body is kept like a form post's: handed over
    // whatever the HTTP status, and failing the transfer past
    // HttpClient::kMaxReplyBytes.
    static std::shared_ptr<HttpTransfer> get(std::string url);

    // A download into `destination`: written to a temporary name beside it
    // and renamed only when it completed with a 2xx status. Any other status,
    // a transport error or a cancel removes the partial file (and reports
    // failure, except after a cancel). A file already at the destination is
    // only replaced by a complete one. The temporary is named
    // "<destination>.XXXXXX.part"; missing parent folders are created.
    // Its size limit is fixed by start(): the smaller of
    // HttpClient::maxDownloadBytes() and the free space of the destination's
    // disk (its nearest existing folder) less HttpClient::kFreeSpaceMargin.
    static std::shared_ptr<HttpTransfer> download(std::string url, std::filesystem::path destination);

    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Hands the transfer to the worker (once; nothing after a cancel).
    void start();
    // Main thread. After it returns no report of this transfer arrives and no
    // partial file remains. A download whose file was already moved into
    // place (its report still on its way) keeps that complete file.
    void cancel();

    Kind kind() const { return m_kind; }
    const std::string& url() const { return m_url; }
    const std::string& requestBody() const { return m_body; }
    const std::filesystem::path& destination() const { return m_destination; }

    // Valid once a report arrived.
    int statusCode() const { return m_status; }              // 0 when no HTTP reply came
    const std::string& responseData() const { return m_response; }  // form posts and GETs
    const std::string& errorDescription() const { return m_error; }  // empty on success
    bool isFinished() const { return m_done; }  // true once onFinished or onFailed came

    struct Impl;

private:
    HttpTransfer(Kind kind, std::string url, std::string body, std::filesystem::path destination);

    Kind m_kind;
    std::string m_url;
    std::string m_body;
    std::filesystem::path m_destination;
    int m_status = 0;
    std::string m_response;
    std::string m_error;
    bool m_done = false;
    std::shared_ptr<Impl> m_impl;
};

namespace HttpClient {
// Seconds a transfer may take to connect, and over which it must move at
// least 100 bytes a second afterwards (default 10; after the connection in
// whole seconds, at least 2).
void setInactivityTimeout(double seconds);
double inactivityTimeout();

// Largest reply body of a form post, post() or get(): 16 MB.
inline constexpr uint64_t kMaxReplyBytes = 16ull * 1024 * 1024;
// Free space a download leaves on the disk of its destination.
inline constexpr uint64_t kFreeSpaceMargin = 64ull * 1024 * 1024;

// Largest download in bytes (default 4 GB; 0 restores the default). Read by
// HttpTransfer::start(): transfers already started keep their limit.
void setMaxDownloadBytes(uint64_t bytes);
uint64_t maxDownloadBytes();

// Starts the transfer thread (and libcurl's set-up on it) ahead of the first
// transfer: the program's start calls it first thing so that this happens
// beside the rest of the start-up. `thenOnThread`, when given to the call
// that starts the thread, runs there once libcurl (and OpenSSL under it) is
// set up, before any transfer.
void warmUp(std::function<void()> thenOnThread = {});

// Main thread. Transfers started and not yet over: a transfer counts from
// start() until its report is delivered - it no longer counts when its
// onFinished or onFailed runs, so a callback that starts another transfer
// sees the count go up again - or until it is cancelled or destroyed.
int transfersInFlight();

// For tests: replaces the free-space query of downloads (the bytes available
// in `folder`, or nullopt when unknown). An empty function restores statvfs.
using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::filesystem::path& folder)>;
void setFreeSpaceQuery(FreeSpaceQuery query);
}  // namespace HttpClient
