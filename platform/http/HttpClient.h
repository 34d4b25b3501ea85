#pragma once
// Asynchronous HTTP on libcurl. Transfers run on one worker thread; every
// report (progress, finished, failed) is posted to the main run loop.
//
// A transfer reports exactly one of finished or failed. cancel() - also from
// inside another transfer's callback, and implicitly when the last owner of
// the HttpTransfer drops it - guarantees that no report of that transfer
// arrives afterwards.
//
// Only http and https are allowed (redirects included); TLS peer and host
// verification are always on. A transfer with no activity for the inactivity
// time-out (10 s by default) fails. There is no retry.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class HttpTransfer {
public:
    enum class Kind { FormPost, Download };

    // Reports, delivered on the main run loop.
    std::function<void(HttpTransfer&)> onFinished;
    std::function<void(HttpTransfer&)> onFailed;
    // Bytes received so far and the content length (-1 when unknown).
    // Reports are coalesced; received only grows, and a transfer that
    // finishes gets a last progress with all its bytes before onFinished.
    std::function<void(HttpTransfer&, int64_t received, int64_t total)> onProgress;

    // A form POST of `body`, sent as it is with the header
    // "Content-Type: application/x-www-form-urlencoded". The reply body is
    // handed over whatever the HTTP status.
    static std::shared_ptr<HttpTransfer> formPost(std::string url, std::string body);
    // A POST of `body` with another content type ("application/json; charset=utf-8"...).
    // A content type holding control characters is replaced by the form type.
    static std::shared_ptr<HttpTransfer> post(std::string url, std::string body, std::string contentType);

    // A download into `destination`: written to a temporary name beside it
    // and renamed only when it completed with a 2xx status. Any other status,
    // a transport error or a cancel removes the partial file (and reports
    // failure, except after a cancel). A file already at the destination is
    // only replaced by a complete one. The temporary is named
    // "<destination>.XXXXXX.part"; missing parent folders are created.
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
    const std::string& responseData() const { return m_response; }  // form posts only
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
// Seconds without any byte moving before a transfer fails (default 10).
void setInactivityTimeout(double seconds);
double inactivityTimeout();
}  // namespace HttpClient
