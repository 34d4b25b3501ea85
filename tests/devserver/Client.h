#pragma once
// A tiny client for the devserver tests, with its own codec on OpenSSL (it
// shares nothing with the application's net/ code nor with the server's).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dsclient {

using json = nlohmann::json;

std::string urlEncode(const std::string& text);  // only A-Z a-z 0-9 - _ ~ stay
std::string aes(const std::string& plain, const std::string& key);  // zero-filled ECB, Base64
std::optional<std::string> unaes(const std::string& base64, const std::string& key);
std::string md5(const std::string& text);

struct Keys {
    std::string account, valueAdded, appId, sign, constant;
    static Keys shipped();  // from the settings file the tests use
};

class Client {
public:
    explicit Client(int port);

    // Raw POST; returns the reply body ("" on a transport failure).
    std::string post(const std::string& path, const std::string& body);
    // GET of a URL path (already escaped); the status, body and Content-Length.
    struct Fetched {
        int status = 0;
        std::string body;
        std::string contentLength;
    };
    Fetched get(const std::string& path);

    // Account server: outer object around the inner one; "&password=" when given.
    json account(const std::string& method, const json& inner, const std::optional<std::string>& password);
    // Value-added server: every value encrypted; the reply with "JSON" decrypted into "result".
    json valueAdded(const std::string& method, const json& plainParams, const std::string& appId = "TuShuZengZhiAPP");
    // Learning server: "time" and "auth" added (auth replaced when given).
    json learning(json params, const std::optional<std::string>& forgedAuth = std::nullopt);

    const Keys& keys() const { return m_keys; }

private:
    int m_port;
    Keys m_keys;
};

std::string nowLearning();                    // "yyyy-MM-dd HH:mm:ss"
std::string nowAccount(bool minutesWithoutZero);  // "yyyy/M/d H:mm:ss" / "yyyy/M/d H:m:ss"

}  // namespace dsclient
