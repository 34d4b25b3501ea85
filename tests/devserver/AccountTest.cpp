// The account server ("/api.aspx") over real HTTP.

#include <gtest/gtest.h>

#include "tests/devserver/Client.h"
#include "tests/support/DevServerFixture.h"

using dsclient::aes;
using dsclient::json;
using dsclient::unaes;

namespace {

// Calls the base SetUp before reading server().port(), then builds a Client that loads its keys
// from the settings file.
class AccountServer : public testsupport::DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        client = std::make_unique<dsclient::Client>(server().port());
    }
    // dec throws via at() when "Json" or the field is absent. An undecryptable value becomes a
    // placeholder, so EXPECT_EQ shows a readable mismatch.
    std::string enc(const std::string& s) { return aes(s, client->keys().account); }
    std::string dec(const json& reply, const char* key) {
        return unaes(reply.at("Json").at(key).get<std::string>(), client->keys().account).value_or("<undecryptable>");
    }

    // Username and password travel encrypted; time and ip travel plain. The token encrypts
    // name+tokenPassword+time+ip, so a tokenPassword that differs from password breaks only the
    // token. A caller-given password sent along with the token computed over that same password
    // breaks only the password check. The password is also sent as the form's "&password=".
    json login(const std::string& name, const std::string& password, const std::string& tokenPassword,
               std::string time = dsclient::nowAccount(false)) {
        const std::string ip = "device-0001";
        json inner = {{"Username", enc(name)},
                      {"Password", enc(password)},
                      {"Logintime", time},
                      {"Ip", ip},
                      {"Token", enc(name + tokenPassword + time + ip)}};
        return client->account("login", inner, password);
    }
    // The token covers openid+"QQ"+time+ip. With goodToken false, "other" replaces the ip in the
    // token only, so every other field still matches.
    json thirdLogin(const std::string& openid, const std::string& time, bool goodToken = true) {
        const std::string ip = "device-0001";
        json inner = {{"OpenId", enc(openid)},
                      {"Type", enc("QQ")},
                      {"Logintime", time},
                      {"Ip", ip},
                      {"Token", enc(openid + "QQ" + time + (goodToken ? ip : "other"))}};
        return client->account("third_login", inner, std::nullopt);
    }
    // The token covers name+time. A bad token uses a fixed old time inside the token while
    // Checktime stays current.
    json checkLogin(const std::string& name, bool goodToken = true) {
        std::string time = dsclient::nowAccount(false);
        json inner = {{"Username", enc(name)}, {"Checktime", time}, {"Ip", ""},
                      {"Token", enc(name + (goodToken ? time : "2000/1/1 0:00:00"))}};
        return client->account("check_login", inner, std::nullopt);
    }
    // The token covers every field: name+password+email+time+ip.
    json registration(const std::string& name, const std::string& password, const std::string& email) {
        std::string time = dsclient::nowAccount(false);
        const std::string ip = "device-0002";
        json inner = {{"Username", enc(name)}, {"Password", enc(password)}, {"Email", enc(email)},
                      {"Addtime", time},      {"Ip", ip},
                      {"Token", enc(name + password + email + time + ip)}};
        return client->account("register", inner, password);
    }

    std::unique_ptr<dsclient::Client> client;
};

std::string state(const json& reply) {
    return reply.is_object() ? reply.value("State", "<none>") : "<not json>";
}

// Besides the decrypted reply fields, the test checks what the server recorded: Username is logged
// decrypted, while the password appears only masked as "******".
TEST_F(AccountServer, LoginAnswersTheUserFieldsEncrypted) {
    json reply = login("demo", "demo123", "demo123");
    ASSERT_NE(state(reply).find("成功"), std::string::npos) << state(reply);
    EXPECT_EQ(dec(reply, "UserName"), "demo");
    EXPECT_EQ(dec(reply, "UserPoint"), "100");
    auto r = server().received().back();
    EXPECT_EQ(r.path, "/api.aspx");
    EXPECT_EQ(r.method, "login");
    EXPECT_EQ(r.params.at("Username"), "demo");
    EXPECT_NE(r.params.dump().find("******"), std::string::npos);  // the password is not kept decrypted
    EXPECT_EQ(r.params.dump().find("demo123"), std::string::npos);

    std::string avatar = dec(reply, "Headphoto");
    // rfind(prefix, 0) == 0 is a starts-with test. Stripping baseUrl() leaves a relative path that
    // is fetched to show the avatar is served.
    ASSERT_EQ(avatar.rfind(baseUrl() + "/images/", 0), 0u) << avatar;
    EXPECT_EQ(client->get(avatar.substr(baseUrl().size())).status, 200);
}

// The array initializer sends all four requests before any check. The wrong-password case keeps
// its token consistent with the wrong password, so it is the credentials, not the token, that are
// refused.
TEST_F(AccountServer, LoginRefusals) {
    struct Case {
        const char* what;
        json reply;
        const char* state;
    } cases[] = {
        {"wrong password", login("demo", "wrong-pass", "wrong-pass"), "用户名或密码错误"},
        {"unknown user", login("nobody", "demo123", "demo123"), "用户名或密码错误"},
        {"wrong token", login("demo", "demo123", "other"), "令牌校验失败"},
        {"stale time", login("demo", "demo123", "demo123", "2014/5/8 9:05:03"), "请求时间无效"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(state(c.reply).find(c.state), std::string::npos) << c.what << ": " << state(c.reply);
        EXPECT_EQ(state(c.reply).find("成功"), std::string::npos) << c.what;
        EXPECT_FALSE(c.reply.contains("Json")) << c.what;
    }
    // A body whose "&password=" differs from the encrypted one, and a wrong Sign.
    std::string time = dsclient::nowAccount(false);
    // Every encrypted field is valid here. Only the plain "&password=" differs below, and then
    // only the Sign.
    json inner = {{"Username", enc("demo")}, {"Password", enc("demo123")}, {"Logintime", time}, {"Ip", "d"},
                  {"Token", enc("demo" + std::string("demo123") + time + "d")}};
    EXPECT_EQ(state(client->account("login", inner, "other")).find("成功"), std::string::npos);
    // This is posted by hand because account() always sends the shipped Sign.
    json outer = {{"Method", "login"}, {"Json", inner}, {"AppId", client->keys().appId}, {"Sign", "forged"}};
    json forged = json::parse(client->post("/api.aspx", "date=" + dsclient::urlEncode(outer.dump()) +
                                                            "&password=demo123"));
    EXPECT_NE(state(forged).find("应用校验失败"), std::string::npos);
}

// Reads the stored hashes straight from the database. Differing 40-character prefixes show each
// user's salt differs.
TEST_F(AccountServer, PasswordsAreStoredSaltedAndHashed) {
    std::string a = server().queryText("SELECT password_hash FROM users WHERE username='demo'");
    std::string b = server().queryText("SELECT password_hash FROM users WHERE username='student'");
    EXPECT_EQ(a.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(a.find("demo123"), std::string::npos);
    EXPECT_NE(a.substr(0, 40), b.substr(0, 40));  // own salt per user
}

// Third-party logins use nowAccount(true), with minutes not zero-padded. An open id already linked
// finds its user. A new one creates a user with that qq_openid stored, and a repeat returns the
// same user.
TEST_F(AccountServer, ThirdLoginFindsOrMakesTheQQAccount) {
    json reply = thirdLogin("QQ-DEMO-OPENID-0001", dsclient::nowAccount(true));
    ASSERT_NE(state(reply).find("成功"), std::string::npos) << state(reply);
    EXPECT_EQ(dec(reply, "UserName"), "demo");

    json fresh = thirdLogin("QQ-NEW-OPENID", dsclient::nowAccount(true));
    ASSERT_NE(state(fresh).find("成功"), std::string::npos);
    std::string name = dec(fresh, "UserName");
    EXPECT_EQ(server().queryText("SELECT qq_openid FROM users WHERE username='" + name + "'"), "QQ-NEW-OPENID");
    // The same open id logs into the same account again.
    EXPECT_EQ(dec(thirdLogin("QQ-NEW-OPENID", dsclient::nowAccount(true)), "UserName"), name);

    EXPECT_NE(state(thirdLogin("QQ-DEMO-OPENID-0001", dsclient::nowAccount(true), false)).find("令牌校验失败"),
              std::string::npos);
}

// check_login answers with the points but no UserName. An unknown user and a bad token each get
// their own state.
TEST_F(AccountServer, CheckLoginSaysLoggingInForAKnownUser) {
    json reply = checkLogin("demo");
    EXPECT_NE(state(reply).find("登录中"), std::string::npos) << state(reply);
    EXPECT_EQ(dec(reply, "UserPoint"), "100");
    EXPECT_FALSE(reply.at("Json").contains("UserName"));
    EXPECT_NE(state(checkLogin("nobody")).find("用户不存在"), std::string::npos);
    EXPECT_NE(state(checkLogin("demo", false)).find("令牌校验失败"), std::string::npos);
}

// Each refused case names the field at fault through a fragment of the state: a taken name, a
// one-letter name, a name with a space, a three-character password, and an email without '@'.
TEST_F(AccountServer, RegisterThenLogin) {
    EXPECT_NE(state(registration("新同学", "secret88", "new@example.com")).find("注册成功"), std::string::npos);
    EXPECT_NE(state(login("新同学", "secret88", "secret88")).find("成功"), std::string::npos);

    struct Case {
        const char* name;
        const char* password;
        const char* email;
        const char* state;
    } refused[] = {
        {"demo", "secret88", "a@example.com", "已被注册"},
        {"x", "secret88", "a@example.com", "用户名"},
        {"has space", "secret88", "a@example.com", "用户名"},
        {"okname", "123", "a@example.com", "密码"},
        {"okname", "secret88", "not-an-address", "邮箱"},
    };
    for (const auto& c : refused) {
        std::string s = state(registration(c.name, c.password, c.email));
        EXPECT_NE(s.find(c.state), std::string::npos) << c.name << ": " << s;
        EXPECT_EQ(s.find("成功"), std::string::npos) << c.name;
    }
}

// With maxClockSkewSeconds at 0, the fixed past times below are accepted. That leaves only the
// time format under test.
class AccountServerAnyTime : public AccountServer {
protected:
    devserver::Options serverOptions() const override {
        auto o = AccountServer::serverOptions();
        o.maxClockSkewSeconds = 0;
        return o;
    }
};

// login accepts zero-padded minutes and refuses unpadded minutes and zero-padded month and day.
// third_login is the reverse: minutes must not be padded.
TEST_F(AccountServerAnyTime, TimesMustBeInTheMethodsPattern) {
    EXPECT_NE(state(login("demo", "demo123", "demo123", "2015/1/3 14:07:09")).find("成功"), std::string::npos);
    EXPECT_NE(state(login("demo", "demo123", "demo123", "2015/1/3 14:7:09")).find("时间"), std::string::npos);
    EXPECT_NE(state(login("demo", "demo123", "demo123", "2015/01/03 14:07:09")).find("时间"), std::string::npos);
    EXPECT_NE(state(thirdLogin("QQ-DEMO-OPENID-0001", "2015/1/3 14:7:09")).find("成功"), std::string::npos);
    EXPECT_NE(state(thirdLogin("QQ-DEMO-OPENID-0001", "2015/1/3 14:07:09")).find("时间"), std::string::npos);
}

}  // namespace
