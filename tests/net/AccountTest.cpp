// Account server requests against a server of the test's own: the exact
// bodies (date patterns, tokens, AES fields, the password part), the reading
// of "State", UserMgr and "userinfo.plist", and what is (not) logged.
#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "platform/kit/PropertyList.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestSupport.h"

using nlohmann::json;
using nettest::Recorder;
using nettest::ReplyServer;

namespace {

// Encrypts with the account AES key, the form the account fields in login replies take.
std::string enc(const std::string& s) {
    return Utility::AES_Block_EncryptByKey(s, Settings::shared().accountAesKey);
}
std::string dec(const json& v) {
    // A field that fails to decrypt reads as "<bad>", so the assertion shows it instead of
    // throwing.
    return Utility::AES_Block_DecryptByKey(v.get<std::string>(), Settings::shared().accountAesKey).value_or("<bad>");
}

class Account : public testsupport::DocumentsTest {
protected:
    // Fixes the request clock so time fields and tokens are predictable, and points account
    // requests at the test server through ServerSettings.
    void SetUp() override {
        DocumentsTest::SetUp();
        std::tm tm{};
        tm.tm_year = 2015 - 1900;
        tm.tm_mon = 0;
        tm.tm_mday = 3;
        tm.tm_hour = 14;
        tm.tm_min = 7;
        tm.tm_sec = 9;
        // The lambda holds a copy of tm, so every request sees the same time until TearDown clears
        // the source.
        NetWork::setTimeSourceForTesting([tm] { return tm; });
        settings = std::make_unique<nettest::ServerSettings>(server.url());
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the server address first, then the clock, then the base
        // fixture.
        settings.reset();
        NetWork::setTimeSourceForTesting(nullptr);
        DocumentsTest::TearDown();
    }
    // The outer object of the last body.
    json outer() { return json::parse(nettest::formField(server.lastBody(), "date")); }
    json userFile() {
        // A missing or unreadable userinfo.plist gives null, which RegistrationDoesNotSignIn-style
        // checks rely on.
        return PropertyList::readFile(std::filesystem::path(Utility::documentPath()) / "userinfo.plist")
            .value_or(json());
    }
    // A successful login reply with encrypted fields. withName adds a UserName that the client
    // takes over the name it sent.
    static std::string loginReply(bool withName) {
        json j = {{"Headphoto", enc("http://img/a.png")}, {"UserPoint", enc("120")}, {"Nick", enc("x")}};
        if (withName) j["UserName"] = enc("服务器名");
        return json({{"State", "登录成功"}, {"Json", j}}).dump();
    }

    ReplyServer server;
    std::unique_ptr<nettest::ServerSettings> settings;
};

}  // namespace

TEST_F(Account, LoginBodyAndNothingLogged) {
    server.setReply(loginReply(false));
    NetWorkLogin login;
    login.userName = "小明";
    login.password = "p@ss word&1";
    Recorder rec;
    // Capture starts before sending so any line logged while the request runs is seen.
    Log::Capture log;
    ASSERT_TRUE(nettest::sendAndWait(login, rec));

    const std::string ip = Utility::deviceIdentifier();
    json o = outer();
    EXPECT_EQ(o["Method"], "login");
    EXPECT_EQ(o["AppId"], Settings::shared().accountAppId);
    EXPECT_EQ(o["Sign"], Settings::shared().accountSign);
    json in = o["Json"];
    ASSERT_TRUE(in.is_object());
    EXPECT_EQ(dec(in["Username"]), "小明");
    EXPECT_EQ(dec(in["Password"]), "p@ss word&1");
    // A username login pads minute and second to two digits, but not month, day or hour.
    EXPECT_EQ(in["Logintime"], "2015/1/3 14:07:09");
    EXPECT_EQ(in["Ip"], ip);
    // The token is the encryption of name, password, time and device identifier joined with no
    // separator.
    EXPECT_EQ(dec(in["Token"]), "小明p@ss word&12015/1/3 14:07:09" + ip);
    const std::string body = server.lastBody();
    const std::string tail = "&password=" + Utility::URLencodestringEncoding("p@ss word&1");
    // The password is also appended URL-encoded at the end of the body, after the leading date
    // field. Its space and & must be encoded, or they would split the form.
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
    EXPECT_EQ(body.rfind("date=", 0), 0u);

    EXPECT_EQ(login.rCode, 1);
    EXPECT_EQ(login.error, "登录成功");
    // No log lines at all, so neither the password nor the body reaches the log.
    EXPECT_TRUE(log.lines().empty()) << log.joined();

    UserMgr& u = UserMgr::sharedMgr();
    EXPECT_EQ(u.m_enProfileState, 1);
    EXPECT_EQ(u.userName, "小明");  // no "UserName" in the reply: the name sent
    EXPECT_EQ(u.face, "http://img/a.png");
    EXPECT_EQ(u.userPoint, "120");
    // The file keeps only the name and bAlert, never the password, face or points.
    EXPECT_EQ(userFile(), json({{"userName", "小明"}, {"bAlert", true}}));
}

TEST_F(Account, OtherMethodsBodies) {
    const std::string ip = Utility::deviceIdentifier();
    Recorder r1, r2, r3;

    NetWorkLogin qq;
    // Setting openID and no userName makes NetWorkLogin send third_login.
    qq.openID = "OPENID-1";
    server.setReply(loginReply(true));
    ASSERT_TRUE(nettest::sendAndWait(qq, r1));
    json o = outer();
    EXPECT_EQ(o["Method"], "third_login");
    EXPECT_EQ(dec(o["Json"]["OpenId"]), "OPENID-1");
    EXPECT_EQ(dec(o["Json"]["Type"]), "QQ");
    // The third-party login leaves the minute unpadded (7, not 07) but still pads the seconds.
    EXPECT_EQ(o["Json"]["Logintime"], "2015/1/3 14:7:09");
    EXPECT_EQ(dec(o["Json"]["Token"]), "OPENID-1QQ2015/1/3 14:7:09" + ip);
    EXPECT_EQ(server.lastBody().find("&password="), std::string::npos);
    EXPECT_EQ(UserMgr::sharedMgr().userName, "服务器名");  // taken from the reply

    NetWorkCheckLogin check;
    check.userName = "小明";
    server.setReply(R"({"State":"验证通过，登录中"})");
    ASSERT_TRUE(nettest::sendAndWait(check, r2));
    o = outer();
    EXPECT_EQ(o["Method"], "check_login");
    // check_login sends an empty Ip, and its token covers only name and time, without the device
    // identifier.
    EXPECT_EQ(o["Json"]["Ip"], "");
    EXPECT_EQ(o["Json"]["Checktime"], "2015/1/3 14:07:09");
    EXPECT_EQ(dec(o["Json"]["Token"]), "小明2015/1/3 14:07:09");
    EXPECT_EQ(server.lastBody().find("&password="), std::string::npos);

    NetWorkRegist reg;
    reg.email = "a@b.cn";
    reg.userName = "新用户";
    reg.password = "secret";
    server.setReply(R"({"State":"注册成功"})");
    ASSERT_TRUE(nettest::sendAndWait(reg, r3));
    o = outer();
    EXPECT_EQ(o["Method"], "register");
    EXPECT_EQ(dec(o["Json"]["Email"]), "a@b.cn");
    EXPECT_EQ(o["Json"]["Addtime"], "2015/1/3 14:07:09");
    // The registration token joins name, password, email, time and device identifier, in that
    // order.
    EXPECT_EQ(dec(o["Json"]["Token"]), "新用户secreta@b.cn2015/1/3 14:07:09" + ip);
    const std::string body = server.lastBody();
    // "&password=secret" is 16 characters, so the body must end with exactly that.
    EXPECT_EQ(body.substr(body.size() - 16), "&password=secret");
}

TEST_F(Account, TimesWithoutLeadingZeros) {
    // With a one-digit minute, every form pads minute and second, and only the third-party
    // Logintime leaves the minute as a single digit.
    nettest::FixedClock clock(2026, 3, 5, 9, 4, 7);
    struct Case {
        std::function<std::unique_ptr<NetWork>()> make;
        const char* field;
        std::string time;
    } cases[] = {
        {[] { auto r = std::make_unique<NetWorkLogin>(); r->userName = "u"; r->password = "p"; return r; },
         "Logintime", "2026/3/5 9:04:07"},
        {[] { auto r = std::make_unique<NetWorkLogin>(); r->openID = "OPENID-1"; return r; },
         "Logintime", "2026/3/5 9:4:07"},
        {[] { auto r = std::make_unique<NetWorkCheckLogin>(); r->userName = "u"; return r; },
         "Checktime", "2026/3/5 9:04:07"},
        {[] { auto r = std::make_unique<NetWorkRegist>(); r->userName = "u"; return r; },
         "Addtime", "2026/3/5 9:04:07"},
    };
    server.setReply(R"({"State":"失败"})");
    for (auto& c : cases) {
        auto r = c.make();
        Recorder rec;
        r->delegate = &rec;
        // Sent directly rather than through sendAndWait, because the request is held as a pointer
        // to the base NetWork.
        r->SendMessage();
        ASSERT_TRUE(rec.wait()) << c.field;
        EXPECT_EQ(outer()["Json"][c.field], c.time) << c.time;
    }
}

TEST_F(Account, StateDecidesTheOutcome) {
    struct Case {
        std::string reply;
        bool check;  // check_login instead of login
        int rCode;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"State":"用户名或密码错误"})", false, 0, "用户名或密码错误"},
        {R"({"State":"账号<br/>已停用"})", false, 0, "账号\n已停用"},
        {R"({"Json":{}})", false, 0, std::nullopt},
        {R"({"State":null})", false, 0, std::nullopt},
        {"<html>error</html>", false, 0, std::nullopt},
        {R"(["登录成功"])", false, 0, std::nullopt},
        {R"({"State":"登录成功"})", true, 0, "登录成功"},
        {R"({"State":"登录中"})", true, 1, "登录中"},
    };
    for (auto& c : cases) {
        // Starts each case from a fresh UserMgr so the previous case's profile state does not
        // carry over.
        UserMgr::discardShared();
        server.setReply(c.reply);
        Recorder rec;
        std::unique_ptr<NetWork> req;
        if (c.check) {
            auto r = std::make_unique<NetWorkCheckLogin>();
            r->userName = "u";
            req = std::move(r);
        } else {
            auto r = std::make_unique<NetWorkLogin>();
            r->userName = "u";
            r->password = "p";
            req = std::move(r);
        }
        req->delegate = &rec;
        req->SendMessage();
        ASSERT_TRUE(rec.wait()) << c.reply;
        EXPECT_EQ(req->rCode, c.rCode) << c.reply;
        EXPECT_EQ(req->error, c.error) << c.reply;
        // The stored profile state follows rCode in every case.
        EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, c.rCode) << c.reply;
    }
    // Neither a refusal nor a check login writes the file.
    EXPECT_TRUE(userFile().is_null());
}

TEST_F(Account, ACheckAnsweredAfterALogoutOrAnotherLoginSignsNobodyIn) {
    // The stored name when the reply arrives: emptied by a logout, another
    // user's, or still the one asked about.
    const std::pair<std::string, int> cases[] = {{"", 0}, {"别人", 0}, {"小明", 1}};
    for (const auto& [storedThen, signedIn] : cases) {
        UserMgr::discardShared();
        UserMgr::sharedMgr().userName = "小明";
        server.setReply(R"({"State":"验证通过，登录中"})");
        NetWorkCheckLogin check;
        check.userName = "小明";
        Recorder rec;
        check.delegate = &rec;
        check.SendMessage();
        // The stored name is changed after sending but before the reply is handled, so the reply
        // is compared with the name stored at that moment.
        UserMgr::sharedMgr().userName = storedThen;
        ASSERT_TRUE(rec.wait()) << storedThen;
        // rCode is 1 in each case. Only the signed-in state depends on the stored name still
        // matching the name checked, and that stored name is never rewritten.
        EXPECT_EQ(check.rCode, 1) << storedThen;
        EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, signedIn) << storedThen;
        EXPECT_EQ(UserMgr::sharedMgr().userName, storedThen);
    }
}

TEST_F(Account, RegistrationDoesNotSignIn) {
    server.setReply(R"({"State":"注册成功"})");
    NetWorkRegist reg;
    reg.userName = "n";
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(reg, rec));
    // Success here neither signs the user in nor stores a name.
    EXPECT_EQ(reg.rCode, 1);
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
    EXPECT_FALSE(UserMgr::sharedMgr().userName);
}

TEST_F(Account, LoginOfAnotherUserRemovesThePreviousUsersCache) {
    server.setReply(loginReply(false));
    auto login = [&](const std::string& name) {
        NetWorkLogin l;
        l.userName = name;
        l.password = "p";
        Recorder rec;
        ASSERT_TRUE(nettest::sendAndWait(l, rec));
        ASSERT_EQ(l.rCode, 1);
    };
    login("alice");
    // Cache entries written after alice's login. The first two belong to the user; the listening
    // detail does not.
    Utility::setNetWorkData("NetWorkMyBookList0", "{}");
    Utility::setNetWorkData("NetWorkGetMyAppreciationBook", "{}");
    Utility::setNetWorkData("NetWorkGetTingDetail3", "{}");

    UserMgr::discardShared();  // a new start: the stored name is read again
    // The same user signing in again after a restart keeps the cache.
    login("alice");
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkMyBookList0"));

    // A different name drops the user's cache entries but not the shared ones.
    login("bob");
    EXPECT_FALSE(Utility::getNetWorkData("NetWorkMyBookList0"));
    EXPECT_FALSE(Utility::getNetWorkData("NetWorkGetMyAppreciationBook"));
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkGetTingDetail3"));  // not the user's
}

TEST_F(Account, TransportFailure) {
    // Points requests at an address nothing listens on, until closed goes out of scope.
    // sendAndWait still succeeds because the delegate is told of the failure.
    nettest::ServerSettings closed(nettest::closedAddress());
    NetWorkCheckLogin check;
    check.userName = "u";
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(check, rec));
    // A transport failure gives rCode -1 and a fixed error text.
    EXPECT_EQ(check.rCode, -1);
    EXPECT_EQ(check.error, "网络连接失败");
}
