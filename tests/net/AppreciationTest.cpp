// Value-added requests against a server of the test's own: encrypted
// parameters, reading of the decrypted result, the per-class list rules, the
// cache of "我的增值" and what is logged.
#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAppreciation.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestSupport.h"

using nlohmann::json;
using nettest::Recorder;
using nettest::ReplyServer;

namespace {

const std::string& key() {
    // Both the request parameters and the reply result use this key.
    return Settings::shared().valueAddedAesKey;
}
std::string dec(const json& v) {
    // A value that fails to decrypt reads as "<bad>".
    return Utility::AES_Block_DecryptByKey(v.get<std::string>(), key()).value_or("<bad>");
}
// A successful reply carrying `result` encrypted.
std::string okReply(const std::string& result) {
    return json({{"statusCode", "200"}, {"JSON", Utility::AES_Block_EncryptByKey(result, key())}}).dump();
}

class Appreciation : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        settings = std::make_unique<nettest::ServerSettings>(server.url());
    }
    void TearDown() override {
        settings.reset();
        DocumentsTest::TearDown();
    }
    // The parameter object of the last body, decrypted.
    json params() {
        // Keys of the JSON field are plain, and each value is encrypted on its own. This replaces
        // each value with its decryption.
        json p = json::parse(nettest::formField(server.lastBody(), "JSON"));
        for (auto it = p.begin(); it != p.end(); ++it) *it = dec(*it);
        return p;
    }
    std::string method() { return nettest::formField(server.lastBody(), "Method"); }

    ReplyServer server;
    std::unique_ptr<nettest::ServerSettings> settings;
};

}  // namespace

TEST_F(Appreciation, SubjectsAndProvincesSortedByOrder) {
    // LB 1 marks a subject and LB 2 a province; LB 0 goes into neither list. BZ, sent as text,
    // sets the order.
    server.setReply(okReply(json::array({
                                    {{"MC", "英语"}, {"LB", "1"}, {"BZ", "3"}},
                                    {{"MC", "北京"}, {"LB", "2"}, {"BZ", "1"}},
                                    {{"MC", "语文"}, {"LB", "1"}, {"BZ", "1"}},
                                    {{"MC", "其他"}, {"LB", "0"}, {"BZ", "0"}},
                                    {{"MC", "数学"}, {"LB", "1"}, {"BZ", "2"}},
                                    {{"MC", "物理"}, {"LB", "1"}, {"BZ", "2"}},
                                })
                                .dump()));
    nettest::FixedClock clock(2026, 3, 5, 9, 4, 7);  // one-digit month, day and hour
    NetWorkGetXueKeAndShengFen r;
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(r, rec));
    EXPECT_EQ(method(), "GetXueKeAndShengFen");
    EXPECT_EQ(nettest::formField(server.lastBody(), "AppId"), "TuShuZengZhiAPP");
    json p = params();
    ASSERT_EQ(p.size(), 1u);
    // The only parameter is Date as year-month-day, zero-padded, unlike the account times.
    EXPECT_EQ(p["Date"], "2026-03-05");

    EXPECT_EQ(r.rCode, 1);
    std::vector<std::string> subjects, provinces;
    for (auto& x : r.xuekes) subjects.push_back(*x->MC);
    for (auto& x : r.shenfens) provinces.push_back(*x->MC);
    EXPECT_EQ(subjects, (std::vector<std::string>{"语文", "数学", "物理", "英语"}));  // equal BZ keep their order
    EXPECT_EQ(provinces, (std::vector<std::string>{"北京"}));
}

TEST_F(Appreciation, BookListParametersFollowTheRoleAndKey) {
    struct Case {
        int role;
        std::optional<std::string> key;
        json expected;
    } cases[] = {
        {-1, std::nullopt, {{"PageIndex", "1"}, {"PageSize", "10"}}},
        {1, "语文", {{"PageIndex", "1"}, {"PageSize", "10"}, {"Key", "语文"}, {"KSLX", "中考"}}},
        {2, "", {{"PageIndex", "1"}, {"PageSize", "10"}, {"Key", ""}, {"KSLX", "高考"}}},
    };
    for (auto& c : cases) {
        // nRole is shared runtime state read while the body is built, so it is set before each
        // request.
        RunTimeState::sharedRun().nRole = c.role;
        server.setReply(okReply("[]"));
        NetWorkGetAppreciationBook r;
        r.PageIndex = 1;
        r.PageSize = 10;
        r.key = c.key;
        Recorder rec;
        ASSERT_TRUE(nettest::sendAndWait(r, rec));
        EXPECT_EQ(method(), "GetAllZengZhiTuShuByWhere");
        // The page numbers are sent as text.
        EXPECT_EQ(params(), c.expected) << c.role;
        EXPECT_EQ(r.rCode, 1);
        EXPECT_TRUE(r.datas.empty());
    }
}

TEST_F(Appreciation, ResultIsTheFirstCompleteValueOfTheDecryptedText) {
    // A title holding "}]" and stray characters after the array.
    const std::string result =
        R"([{"ID":"1","TSMC":"练习}]册","SYSF":"北京,上海","TSFM":"c/1.png"},{"ID":"2","TSMC":"第二本"}]}]xx)";
    server.setReply(okReply(result));
    NetWorkGetAppreciationBook r;
    Recorder rec;
    Log::Capture log;
    ASSERT_TRUE(nettest::sendAndWait(r, rec));
    ASSERT_EQ(r.datas.size(), 2u);
    EXPECT_EQ(r.datas[0]->TSMC, "练习}]册");
    EXPECT_EQ(r.datas[0]->SYSF.size(), 2u);
    EXPECT_EQ(r.datas[0]->TSFM, Settings::shared().imageBaseAddress + "c/1.png");
    EXPECT_EQ(r.datas[1]->TSID, "2");

    // Logged: the body, the reply and the decrypted text; never the key.
    EXPECT_TRUE(log.contains("JSON="));
    EXPECT_TRUE(log.contains("requestFinished {"));
    EXPECT_TRUE(log.contains(result));
    // Neither the body, the reply nor the decrypted text may contain the key.
    EXPECT_FALSE(log.contains(key()));
}

TEST_F(Appreciation, UnusableResultsGiveSuccessWithoutRecords) {
    // An empty array, text that is not JSON, an object instead of an array, an undecryptable JSON
    // field and a missing JSON field all give rCode 1 and no records. Success rests on statusCode
    // alone.
    for (std::string reply : {okReply("[]"), okReply("not json"), okReply(R"({"a":1})"),
                              std::string(R"({"statusCode":"200","JSON":"@@@"})"),
                              std::string(R"({"statusCode":"200"})")}) {
        server.setReply(reply);
        NetWorkGetAppreciationContent r;
        Recorder rec;
        ASSERT_TRUE(nettest::sendAndWait(r, rec));
        EXPECT_EQ(r.rCode, 1) << reply;
        EXPECT_TRUE(r.datas.empty()) << reply;
    }
    // A statusCode other than "200" is a refusal, and its text becomes the error.
    server.setReply(R"({"statusCode":"参数错误","JSON":""})");
    NetWorkGetAppreciationContent refused;
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(refused, rec));
    EXPECT_EQ(refused.rCode, 0);
    EXPECT_EQ(refused.error, "参数错误");
}

TEST_F(Appreciation, ServiceCategoriesWithoutTrialCards) {
    server.setReply(okReply(json::array({
                                    {{"TSID", "1"}, {"FWXID", "101"}, {"FWXMC", "课件下载"}, {"FWNRSL", "4"}},
                                    {{"TSID", "1"}, {"FWXID", "102"}, {"FWXMC", "免费体验卡"}},
                                    {{"TSID", "1"}, {"FWXID", "103"}},
                                    {{"TSID", "1"}, {"FWXID", "104"}, {"FWXMC", "同步听力"}, {"TPLJ", "t.png"}},
                                })
                                .dump()));
    NetWorkGetAppreciationServiceByBook r;
    r.info = std::make_shared<AppreciationBookInfo>();
    r.info->TSID = "1";
    r.XK = "语文";
    r.SF = "北京";
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(r, rec));
    EXPECT_EQ(method(), "GetTuShuZengZhiFuWuXiangByID");
    EXPECT_EQ(params(), json({{"TSID", "1"}, {"XK", "语文"}, {"SF", "北京"}}));
    ASSERT_EQ(r.datas.size(), 2u);
    EXPECT_EQ(r.datas[0]->FWXID, "101");
    EXPECT_EQ(r.datas[0]->FWNRSL, 4);
    EXPECT_EQ(r.datas[1]->FWXID, "104");

    // Absent values go out as the empty text.
    NetWorkGetAppreciationServiceByBook bare;
    Recorder rb;
    ASSERT_TRUE(nettest::sendAndWait(bare, rb));
    // bare has no info, so TSID is sent empty along with XK and SF.
    EXPECT_EQ(params(), json({{"TSID", ""}, {"XK", ""}, {"SF", ""}}));
}

TEST_F(Appreciation, ContentsOfACategory) {
    server.setReply(okReply(json::array({
                                    {{"NRID", "1"}, {"LJDZ", "http://h/a b.zip"}, {"XH", "101005"}, {"STMC", "听力"}},
                                })
                                .dump()));
    NetWorkGetAppreciationContent r;
    r.PageIndex = 2;
    r.PageSize = 15;
    r.info = std::make_shared<AppreciationServiceInfo>();
    r.info->TSID = "1";
    r.info->FWXID = "104";
    r.XK = "英语";
    r.SF = "全国";
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(r, rec));
    EXPECT_EQ(method(), "GetTuShuZengZhiNeiRongByWhere");
    // For this method SF is sent under the key SYSF.
    EXPECT_EQ(params(), json({{"PageIndex", "2"},
                              {"PageSize", "15"},
                              {"TSID", "1"},
                              {"FWXID", "104"},
                              {"XK", "英语"},
                              {"SYSF", "全国"}}));
    ASSERT_EQ(r.datas.size(), 1u);
    // Records get the model's own parsing: the escaped link, and iTingID 101005 - 101000 = 5.
    EXPECT_EQ(r.datas[0]->LJDZ, "http://h/a%20b.zip");
    EXPECT_EQ(r.datas[0]->iTingID, 5);
}

TEST_F(Appreciation, MyBooksAreCachedAndReplayed) {
    // The stored user name is sent as the UserName parameter.
    UserMgr::sharedMgr().userName = "demo";
    const std::string reply = okReply(json::array({{{"TSID", "1"}, {"TSMC", "书"}, {"XK", "语文"}, {"SF", "北京"}}}).dump());
    server.setReply(reply);
    NetWorkGetMyAppreciationBook live;
    Recorder rl;
    ASSERT_TRUE(nettest::sendAndWait(live, rl));
    EXPECT_EQ(method(), "GetUserZengZhiTuShuByWhere");
    EXPECT_EQ(params(), json({{"UserName", "demo"}}));
    ASSERT_EQ(live.datas.size(), 1u);
    // The raw reply text is cached under the name NetWorkGetMyAppreciationBook.
    EXPECT_EQ(Utility::getNetWorkData("NetWorkGetMyAppreciationBook"), reply);

    // With the server unreachable, the cached reply is parsed instead, giving rCode 1 and the same
    // record.
    nettest::ServerSettings closed(nettest::closedAddress());
    NetWorkGetMyAppreciationBook offline;
    Recorder ro;
    ASSERT_TRUE(nettest::sendAndWait(offline, ro));
    EXPECT_EQ(offline.rCode, 1);
    ASSERT_EQ(offline.datas.size(), 1u);
    EXPECT_EQ(offline.datas[0]->SF, "北京");

    // After a logout the next user does not see them.
    UserMgr::LogOut();
    NetWorkGetMyAppreciationBook next;
    Recorder rn;
    ASSERT_TRUE(nettest::sendAndWait(next, rn));
    // After LogOut the cached reply is not used, so the unreachable server yields the transport
    // failure.
    EXPECT_EQ(next.rCode, -1);
    EXPECT_EQ(next.error, "网络连接失败");
    EXPECT_TRUE(next.datas.empty());
}
