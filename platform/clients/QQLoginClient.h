#pragma once
// The QQ open-platform login client. A screen makes one with the QQ
// application identifier and itself as delegate, asks it to authorise with a
// permission list and hears the outcome through one of three callbacks; after
// tencentDidLogin the access token and the open id can be read.
//
// The authorisation ends when the QQ application (or the browser) hands a URL
// back under the scheme "tencent<appid>": the application delegate asks
// CanHandleOpenURL and passes claimed URLs to HandleOpenURL, which completes
// the authorisation waiting for them. A handed-back URL carries, in its query
// or fragment, either "access_token" and "openid" (success) or "error"
// ("cancel" / "user_cancel" when the user gave up, "network" without a
// network, anything else a failure).
//
// Whether QQ is installed is a setting handed to configure() (off unless
// configured). Tests script the outcome of every authorisation; each
// authorisation is recorded with its permissions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class NSURL;

class QQLoginClientDelegate {
public:
    virtual ~QQLoginClientDelegate() = default;
    virtual void tencentDidLogin() = 0;
    // The authorisation ended without a login; `cancelled` when the user gave up.
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
};

class QQLoginClient {
public:
    struct Config {
        std::string appId;         // the QQ application identifier
        bool qqInstalled = false;  // whether the QQ application is present
    };
    static void configure(Config config);
    static const Config& config();

    // initWithAppId:andDelegate:
    QQLoginClient(std::string appId, QQLoginClientDelegate* delegate);
    ~QQLoginClient();
    QQLoginClient(const QQLoginClient&) = delete;
    QQLoginClient& operator=(const QQLoginClient&) = delete;

    // Starts the authorisation with the permissions. Without the QQ
    // application it runs in the browser only when `inSafari` allows it;
    // otherwise nothing starts and the answer is false. A newer authorisation
    // (of any client) replaces a waiting one, which hears nothing more.
    bool authorizeinSafari(const std::vector<std::string>& permissions, bool inSafari);

    // Valid after tencentDidLogin; empty before.
    const std::string& accessToken() const { return m_accessToken; }
    const std::string& openId() const { return m_openId; }
    // Seconds of validity the grant named (0 when unknown).
    int64_t expiresIn() const { return m_expiresIn; }

    const std::string& appId() const { return m_appId; }
    QQLoginClientDelegate* delegate() const { return m_delegate; }
    void setDelegate(QQLoginClientDelegate* d) { m_delegate = d; }

    static bool iphoneQQInstalled();
    // The scheme of handed-back URLs: "tencent" + the application identifier.
    static std::string urlScheme(const std::string& appId);
    // Whether the URL comes back to the QQ login client (its scheme is that of
    // the configured identifier or of the waiting authorisation's).
    static bool CanHandleOpenURL(const std::string& url);
    static bool CanHandleOpenURL(const NSURL& url);
    // Hands a claimed URL to the waiting authorisation; false for a URL that
    // is not claimed. A claimed URL with nobody waiting is swallowed (true).
    static bool HandleOpenURL(const std::string& url);
    static bool HandleOpenURL(const NSURL& url);

    // Tests.
    enum class Outcome { Success, Cancelled, Failed, NoNetwork };
    struct Script {
        Outcome outcome = Outcome::Success;
        std::string accessToken = "scripted-access-token";
        std::string openId = "scripted-open-id";
    };
    // When set, every authorisation ends with this outcome on the main loop
    // (instead of waiting for a handed-back URL).
    static void setScriptedOutcome(std::optional<Script> script);
    struct Authorization {
        std::string appId;
        std::vector<std::string> permissions;
        bool inSafari = false;
    };
    static const std::vector<Authorization>& authorizations();
    static const std::vector<std::string>& handedURLs();
    static void reset();

private:
    void complete(Outcome outcome, std::string token, std::string openId, int64_t expiresIn);

    std::string m_appId;
    QQLoginClientDelegate* m_delegate;
    std::string m_accessToken;
    std::string m_openId;
    int64_t m_expiresIn = 0;
    uint64_t m_serial;
};
