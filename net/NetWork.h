#pragma once
// The request frame shared by every exchange with the account, value-added
// and learning servers.
//
// A screen owns each request in a std::unique_ptr, sets its parameters and
// itself as delegate, calls SendMessage() once and is told once, through
// NetWorkDelegate::NetWorkFinished(), that rCode, error and the results can be
// read. Destroying a request cancels its transfer: no callback arrives
// afterwards. A request forgets its transfer before it calls the delegate, so
// the delegate may destroy or replace the request inside NetWorkFinished().

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class HttpTransfer;
class NetWork;

class NetWorkDelegate {
public:
    virtual ~NetWorkDelegate() = default;
    virtual void NetWorkFinished(NetWork* request) = 0;
};

class NetWork {
public:
    NetWork() = default;
    virtual ~NetWork();
    NetWork(const NetWork&) = delete;
    NetWork& operator=(const NetWork&) = delete;

    // The full address the request posts to.
    virtual std::string GetUrl() const = 0;
    // Builds the body and starts the transfer; returns at once. Sent once.
    virtual void SendMessage() = 0;

    // 1 success; 0 nothing read yet, refused by the server or reply
    // unreadable; -1 transport failure with nothing cached.
    int32_t rCode = 0;
    // The server's status text ("<br/>" turned into line breaks), or
    // "网络连接失败" after a transport failure.
    std::optional<std::string> error;
    NetWorkDelegate* delegate = nullptr;  // not owned

    // True while a callback of the transfer is still to come.
    bool isSending() const { return m_request != nullptr; }

    // The local time requests put into their bodies ("time", "Date", the
    // account times): the wall clock's, or the test source's while one is set.
    static std::tm currentTime();
    // Replaces the wall clock for tests; nullptr restores it. A test that sets
    // it resets it when it ends (main thread only).
    static void setTimeSourceForTesting(std::function<std::tm()> source);
    // Formats with the date-pattern letters yyyy, MM, M, dd, d, HH, H, mm, m,
    // ss; any other character is copied.
    static std::string formatTime(const std::tm& time, const std::string& pattern);

    static constexpr const char* kNetworkFailed = "网络连接失败";

protected:
    // The transfer's reports (on the main loop).
    virtual void requestFinished(HttpTransfer& request) = 0;
    virtual void requestFailed(HttpTransfer& request);

    // Starts the form POST of `body` to GetUrl(), with this request as the
    // transfer's delegate.
    void startPost(const std::string& body);
    // Forgets the transfer, then calls the delegate. The request may be gone
    // when this returns: nothing may touch it afterwards.
    void finish();

    // A status value as text: a string with each "<br/>" turned into a line
    // break, a number as its decimal text, absent for null or a missing key.
    static std::optional<std::string> statusText(const nlohmann::json& reply, const char* key);
    // The text parsed as JSON when it is an object; nothing otherwise, also
    // when it nests deeper than JsonNesting::kMaxDepth (reading its status as
    // text, or sending a value of it back, would overflow the stack).
    static std::optional<nlohmann::json> parseObject(const std::string& text);

    std::shared_ptr<HttpTransfer> m_request;
};

// Base of the value-added and learning requests: the learning server's signed
// body, the two servers' status fields, and the reply cache.
class NetWorkSelf : public NetWork {
public:
    // Adds "time" and "auth" to the parameters and returns the whole body
    // "jsonData=" + the URL-encoded JSON text.
    std::string GetPostData(nlohmann::json& params);

    // Learning reply: "error", success when "0" or missing. Returns the reply
    // object; an unreadable reply (or one that is no object) changes nothing.
    std::optional<nlohmann::json> ParseMessage(const std::string& text);
    // Value-added reply: "statusCode", success when "200" or missing.
    std::optional<nlohmann::json> ParseMessageMoChuan(const std::string& text);

    // The body as it may be logged: the signature replaced by asterisks.
    static std::string bodyForLog(const nlohmann::json& signedParams);

protected:
    // The status reading of the request's server.
    virtual std::optional<nlohmann::json> readStatus(const std::string& text) = 0;
    // Builds the results from a reply whose status was success.
    virtual void buildResults(const nlohmann::json& reply) = 0;
    // The reply-cache key of requests that replay their last good reply.
    virtual std::optional<std::string> cacheKey() const { return std::nullopt; }
    // Reads a reply: its status, then on success its results. False when the
    // text is no JSON object (nothing is read).
    bool readReply(const std::string& text);

    // Logs the reply, reads the status, stores the reply under the cache key
    // on success, builds the results and calls the delegate.
    void requestFinished(HttpTransfer& request) override;
    // With a cache key: replays the stored reply, or reports the failure.
    void requestFailed(HttpTransfer& request) override;
};
