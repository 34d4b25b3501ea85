#pragma once
// Requests of the account server ("/api.aspx"): login (own account, or the
// QQ form "third_login"), check login and registration. Neither the body nor
// the reply is logged: both carry the user's credentials and account data.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/NetWork.h"

// The account server's request shape: "date=" + the URL-encoded outer object
// {"Method", "Json", "AppId", "Sign"}, and for some methods "&password=".
class NetWorkAccount : public NetWork {
public:
    std::string GetUrl() const override;
    void SendMessage() override;

    // AES of a text with the account key (the absent text gives "").
    static std::string encrypt(const std::optional<std::string>& plain);
    // Decryption with the account key; an absent text gives "".
    static std::optional<std::string> decrypt(const std::optional<std::string>& base64);

protected:
    virtual std::string method() const = 0;
    // The inner object, built at the moment `time` (local time).
    virtual nlohmann::json inner(const std::tm& time) const = 0;
    // The plain password appended as "&password=", for the methods that send it.
    virtual std::optional<std::string> passwordField() const { return std::nullopt; }
    // The text whose presence in "State" means success.
    virtual std::string successText() const { return "成功"; }
    // Runs after a successful reply.
    virtual void applySuccess(const nlohmann::json&) {}

    void requestFinished(HttpTransfer& request) override;
    // Reads a reply: "State", then on success what the request takes from it.
    void readReply(const std::string& text);

    // Fills UserMgr from the reply's "Json" after a login or check login:
    // signed in, avatar and points; the user name is `name`.
    static void fillUser(const nlohmann::json& reply, const std::optional<std::string>& name);
};

// "login" with user name and password, or "third_login" when openID is set.
class NetWorkLogin : public NetWorkAccount {
public:
    std::optional<std::string> userName;
    std::optional<std::string> password;
    std::optional<std::string> openID;

protected:
    std::string method() const override;
    nlohmann::json inner(const std::tm& time) const override;
    std::optional<std::string> passwordField() const override;
    void applySuccess(const nlohmann::json& reply) override;
};

// "check_login": re-validates the stored user name.
class NetWorkCheckLogin : public NetWorkAccount {
public:
    std::optional<std::string> userName;

protected:
    std::string method() const override { return "check_login"; }
    nlohmann::json inner(const std::tm& time) const override;
    std::string successText() const override { return "登录中"; }
    void applySuccess(const nlohmann::json& reply) override;
};

// "register": a new account; registering does not sign in.
class NetWorkRegist : public NetWorkAccount {
public:
    std::optional<std::string> email;
    std::optional<std::string> userName;
    std::optional<std::string> password;

protected:
    std::string method() const override { return "register"; }
    nlohmann::json inner(const std::tm& time) const override;
    std::optional<std::string> passwordField() const override { return password.value_or(""); }
};
