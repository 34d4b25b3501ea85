// Account and value-added requests over real HTTP against the in-process
// devserver, which decodes and checks every encrypted field, token and time.
#include <gtest/gtest.h>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/NetWorkAppreciation.h"
#include "platform/kit/PropertyList.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/DevServerFixture.h"

using nlohmann::json;
using nettest::Recorder;

namespace {

// Exercises the account and value-added requests against the devserver that the fixture starts.
// Each test checks the server's record of what it received and the shared UserMgr and RunTimeState
// that the requests read and write. send() runs one request and waits for a single completion,
// last() returns the newest decoded body with its method and parameters, and userFile() reads the
// userinfo.plist that a password or open-id login writes to the document folder. Some tests reset
// the shared user with UserMgr::discardShared() between steps, so a refused request can be shown
// to sign nobody in. Two tests stop the server to read replies back from the local cache.
class DevServerRequests : public testsupport::DevServerFixture {
protected:
    // A failed ASSERT here ends only this helper, so the calling test still runs its own checks on
    // rCode.
    template <class R>
    void send(R& r) {
        Recorder rec;
        ASSERT_TRUE(nettest::sendAndWait(r, rec));
        ASSERT_EQ(rec.calls, 1);
    }
    // Returns a default-constructed Received when the server has seen no request yet.
    devserver::Received last() {
        auto all = server().received();
        return all.empty() ? devserver::Received{} : all.back();
    }
    // When readFile yields nothing the result is a null json, which the refused-login and
    // check-login tests expect.
    json userFile() {
        return PropertyList::readFile(std::filesystem::path(Utility::documentPath()) / "userinfo.plist")
            .value_or(json());
    }
    // Signs in through a real NetWorkLogin, and a failure is reported with the server's error
    // text.
    void login(const std::string& name, const std::string& password) {
        NetWorkLogin l;
        l.userName = name;
        l.password = password;
        send(l);
        ASSERT_EQ(l.rCode, 1) << l.error.value_or("");
    }
};

}  // namespace

TEST_F(DevServerRequests, LoginAcceptedFillsTheUser) {
    NetWorkLogin login;
    login.userName = "demo";
    login.password = "demo123";
    send(login);
    EXPECT_EQ(login.rCode, 1) << login.error.value_or("");
    EXPECT_EQ(last().method, "login");
    UserMgr& u = UserMgr::sharedMgr();
    EXPECT_EQ(u.m_enProfileState, 1);
    EXPECT_EQ(u.userName, "demo");
    // Points come back as text, "100" for demo.
    EXPECT_EQ(u.userPoint, "100");
    ASSERT_TRUE(u.face);
    EXPECT_FALSE(u.face->empty());
    // Only the name and the bAlert flag are written to the file, and the password is not.
    EXPECT_EQ(userFile(), json({{"userName", "demo"}, {"bAlert", true}}));
}

TEST_F(DevServerRequests, LoginRefused) {
    // A wrong password for a known name and a name the server does not know must both be refused
    // the same way.
    for (auto [name, password] : {std::pair{"demo", "wrong-password"}, std::pair{"nobody", "whatever1"}}) {
        NetWorkLogin login;
        login.userName = name;
        login.password = password;
        send(login);
        EXPECT_EQ(login.rCode, 0) << name;
        ASSERT_TRUE(login.error) << name;
        EXPECT_FALSE(login.error->empty());
        // Neither refusal may leave a profile state or a name behind on the shared user.
        EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
        EXPECT_FALSE(UserMgr::sharedMgr().userName);
    }
    // A refused login writes no file.
    EXPECT_TRUE(userFile().is_null());
}

TEST_F(DevServerRequests, QQLogin) {
    NetWorkLogin qq;
    // Setting only openID makes the same NetWorkLogin class send "third_login" instead of "login".
    qq.openID = "QQ-DEMO-OPENID-0001";
    send(qq);
    EXPECT_EQ(qq.rCode, 1) << qq.error.value_or("");
    EXPECT_EQ(last().method, "third_login");
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
    ASSERT_TRUE(UserMgr::sharedMgr().userName);
    EXPECT_FALSE(UserMgr::sharedMgr().userName->empty());
    // The name that the server gives for the open id is the one saved to the file.
    EXPECT_EQ(userFile()["userName"], *UserMgr::sharedMgr().userName);

    // Clears the shared user so the refused attempt starts signed out and the state check below
    // means something.
    UserMgr::discardShared();
    NetWorkLogin refused;
    refused.openID = std::string(200, 'x');  // no open id is that long
    send(refused);
    EXPECT_EQ(refused.rCode, 0);
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
}

TEST_F(DevServerRequests, CheckLogin) {
    NetWorkCheckLogin check;
    check.userName = "student";
    send(check);
    EXPECT_EQ(check.rCode, 1) << check.error.value_or("");
    // The check login signs the user in from the name alone, with no password, and loads the
    // user's points.
    EXPECT_EQ(last().method, "check_login");
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
    EXPECT_EQ(UserMgr::sharedMgr().userName, "student");
    EXPECT_EQ(UserMgr::sharedMgr().userPoint, "30");
    EXPECT_TRUE(userFile().is_null());  // a check login writes nothing

    UserMgr::discardShared();
    NetWorkCheckLogin unknown;
    unknown.userName = "nobody";
    send(unknown);
    EXPECT_EQ(unknown.rCode, 0);
    EXPECT_TRUE(unknown.error);
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
}

TEST_F(DevServerRequests, RegisterThenLogin) {
    NetWorkRegist reg;
    reg.email = "new@example.com";
    reg.userName = "新同学";
    reg.password = "secret123";
    send(reg);
    EXPECT_EQ(reg.rCode, 1) << reg.error.value_or("");
    EXPECT_EQ(last().method, "register");
    // Registering does not sign in; the profile state stays 0 until the login that follows.
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
    login("新同学", "secret123");

    // A second registration with the same name but a different email is refused.
    NetWorkRegist again;
    again.email = "other@example.com";
    again.userName = "新同学";
    again.password = "secret123";
    send(again);
    EXPECT_EQ(again.rCode, 0);
    EXPECT_TRUE(again.error);
}

TEST_F(DevServerRequests, SubjectsAndProvinces) {
    NetWorkGetXueKeAndShengFen r;
    send(r);
    ASSERT_EQ(r.rCode, 1) << r.error.value_or("");
    EXPECT_EQ(last().method, "GetXueKeAndShengFen");
    std::vector<std::string> subjects;
    for (auto& s : r.xuekes) subjects.push_back(s->MC.value_or(""));
    // The subjects come back in the server's order, and that order is compared exactly.
    EXPECT_EQ(subjects, (std::vector<std::string>{"语文", "数学", "英语", "物理", "化学", "生物", "地理", "历史", "政治"}));
    ASSERT_FALSE(r.shenfens.empty());
    // Provinces must come in non-decreasing BZ order.
    for (size_t i = 1; i < r.shenfens.size(); ++i) EXPECT_LE(r.shenfens[i - 1]->BZ, r.shenfens[i]->BZ);
    for (auto& list : {r.xuekes, r.shenfens})
        for (auto& s : list) EXPECT_NE(s->MC, "其他");  // neither subject nor province
}

TEST_F(DevServerRequests, BooksForTheRole) {
    // With nRole 1 the request sends KSLX and no Key. With nRole -1 and a key set, as below, it
    // sends Key and no KSLX.
    RunTimeState::sharedRun().nRole = 1;
    NetWorkGetAppreciationBook r;
    r.PageIndex = 1;
    r.PageSize = 10;
    send(r);
    ASSERT_EQ(r.rCode, 1) << r.error.value_or("");
    EXPECT_EQ(last().params["KSLX"], "中考");
    EXPECT_FALSE(last().params.contains("Key"));
    ASSERT_FALSE(r.datas.empty());
    auto first = r.datas[0];
    EXPECT_EQ(first->TSID, "1");
    ASSERT_TRUE(first->TSFM);
    // Cover addresses are made absolute, starting with the configured image base address.
    EXPECT_EQ(first->TSFM->rfind(Settings::shared().imageBaseAddress, 0), 0u);
    ASSERT_EQ(first->SYSF.size(), 3u);
    EXPECT_EQ(first->SYSF[2]->MC, "广东");

    RunTimeState::sharedRun().nRole = -1;
    NetWorkGetAppreciationBook search;
    search.PageIndex = 1;
    search.PageSize = 10;
    search.key = "英语";
    send(search);
    ASSERT_EQ(search.rCode, 1);
    EXPECT_FALSE(last().params.contains("KSLX"));
    EXPECT_EQ(last().params["Key"], "英语");
    ASSERT_FALSE(search.datas.empty());
    // Every title found must contain the key.
    for (auto& b : search.datas) EXPECT_NE(b->TSMC->find("英语"), std::string::npos);
}

TEST_F(DevServerRequests, ServicesAndContentsOfABook) {
    NetWorkGetAppreciationServiceByBook services;
    services.info = std::make_shared<AppreciationBookInfo>();
    // Only TSID is set on the book; the subject and province travel separately in XK and SF.
    services.info->TSID = "1";
    services.XK = "语文";
    services.SF = "北京";
    send(services);
    ASSERT_EQ(services.rCode, 1) << services.error.value_or("");
    ASSERT_FALSE(services.datas.empty());
    std::shared_ptr<AppreciationServiceInfo> listening, exercises;
    for (auto& s : services.datas) {
        EXPECT_EQ(s->FWXMC->find("体验卡"), std::string::npos);
        // The two services needed below are found by name, and the test stops if either one is
        // missing.
        if (s->FWXMC == "听力训练") listening = s;
        if (s->FWXMC == "同步练习") exercises = s;
    }
    ASSERT_TRUE(listening && exercises);
    ASSERT_TRUE(listening->TPLJ);
    EXPECT_EQ(listening->TPLJ->rfind(Settings::shared().imageBaseAddress, 0), 0u);

    NetWorkGetAppreciationContent tings;
    tings.PageIndex = 1;
    tings.PageSize = 15;
    tings.info = listening;
    tings.XK = "语文";
    tings.SF = "北京";
    send(tings);
    ASSERT_EQ(tings.rCode, 1) << tings.error.value_or("");
    // SF reaches the server under the name SYSF.
    EXPECT_EQ(last().params["SYSF"], "北京");
    ASSERT_EQ(tings.datas.size(), 2u);
    EXPECT_EQ(tings.datas[0]->iTingID, 3);
    EXPECT_EQ(tings.datas[1]->iTingID, 4);

    // A category of 16 contents comes in pages of 15; links are escaped.
    size_t total = 0;
    for (int page = 1; page <= 2; ++page) {
        NetWorkGetAppreciationContent c;
        c.PageIndex = page;
        c.PageSize = 15;
        c.info = exercises;
        c.XK = "语文";
        c.SF = "北京";
        send(c);
        ASSERT_EQ(c.rCode, 1) << c.error.value_or("");
        total += c.datas.size();
        if (page == 1) {
            // Page 1 must be full at 15, and page 2 holds the rest, so the two together reach at
            // least 16.
            EXPECT_EQ(c.datas.size(), 15u);
        }
        for (auto& item : c.datas) {
            ASSERT_TRUE(item->LJDZ);
            EXPECT_EQ(item->LJDZ->find(' '), std::string::npos);
            // Exercise contents carry no listening ID, so iTingID stays 0.
            EXPECT_EQ(item->iTingID, 0);
        }
    }
    EXPECT_GE(total, 16u);
}

TEST_F(DevServerRequests, MyBooksCachedPerSignedInUser) {
    login("demo", "demo123");
    NetWorkGetMyAppreciationBook mine;
    send(mine);
    ASSERT_EQ(mine.rCode, 1) << mine.error.value_or("");
    // UserName is taken from the shared user that the login filled in.
    EXPECT_EQ(last().params["UserName"], "demo");
    ASSERT_EQ(mine.datas.size(), 2u);
    EXPECT_EQ(mine.datas[0]->TSID, "1");
    EXPECT_EQ(mine.datas[0]->XK, "语文");
    EXPECT_EQ(mine.datas[0]->SF, "北京");

    // Offline: the same books again.
    server().stop();
    NetWorkGetMyAppreciationBook offline;
    send(offline);
    EXPECT_EQ(offline.rCode, 1);
    ASSERT_EQ(offline.datas.size(), 2u);
    // The cached copy keeps the server's order, with TSID 1 first and 2 second.
    EXPECT_EQ(offline.datas[1]->TSID, "2");
}

TEST_F(DevServerRequests, MyBooksRefusedWithoutAUser) {
    NetWorkGetMyAppreciationBook mine;
    send(mine);
    EXPECT_EQ(mine.rCode, 0);
    EXPECT_TRUE(mine.error);
    EXPECT_TRUE(mine.datas.empty());
    // A refused reply is not cached under the class name, so a later offline read would find
    // nothing.
    EXPECT_FALSE(Utility::getNetWorkData("NetWorkGetMyAppreciationBook"));
}
