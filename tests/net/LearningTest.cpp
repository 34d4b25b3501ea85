// Learning requests against a server of the test's own: each member's method
// and parameters with their JSON kinds, its results, its cache key, and the
// device members that read no reply.
#include <functional>

#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestSupport.h"

using nlohmann::json;
using nettest::Recorder;
using nettest::ReplyServer;

namespace {

// Each test gets its own ReplyServer, and settings that send all three servers to it.
class Learning : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        // Held by pointer so the settings are installed after DocumentsTest::SetUp and restored in
        // TearDown before DocumentsTest::TearDown runs.
        settings = std::make_unique<nettest::ServerSettings>(server.url());
    }
    void TearDown() override {
        settings.reset();
        DocumentsTest::TearDown();
    }
    // The parameters of the last body without "time" and "auth".
    json sent() {
        // "time" and "auth" change with each call. They are checked for presence, then removed so
        // the rest can be compared exactly.
        json p = nettest::learningParams(server.lastBody());
        EXPECT_TRUE(p.contains("time"));
        EXPECT_TRUE(p.contains("auth"));
        p.erase("time");
        p.erase("auth");
        return p;
    }
    template <class R>
    void send(R& r, const std::string& reply = R"({"error":"0","data":[]})") {
        server.setReply(reply);
        Recorder rec;
        // An ASSERT failure here returns only from send. The calling test goes on with its next
        // step.
        ASSERT_TRUE(nettest::sendAndWait(r, rec));
    }

    ReplyServer server;
    std::unique_ptr<nettest::ServerSettings> settings;
};

// Builds a record carrying only an ID, which is all the members that send an ID need.
std::shared_ptr<TingInfo> ting(int id) {
    auto t = std::make_shared<TingInfo>();
    t->ID = id;
    return t;
}
std::shared_ptr<BookStoreInfo> book(int id) {
    auto b = std::make_shared<BookStoreInfo>();
    b->ID = id;
    return b;
}

// ID, type and result are written as JSON text, with two answers, and the "title" is an object
// holding text and images.
const json kQuestion = {{"id", "1001"},
                        {"title", {{"text", "题干"}, {"images", json::array()}}},
                        {"answer", {{{"text", "A"}}, {{"text", "B"}}}},
                        {"result", "1"},
                        {"type", "3"},
                        {"explain", "解析"}};
// Every numeric field is JSON text. The list tests check that "id" and "point" read back as the
// integers 57 and 30.
const json kTing = {{"id", "57"}, {"title", "听力"}, {"audio", "a.zip"}, {"subtitle", "s"}, {"point", "30"}, {"down", "9"}};
const json kBook = {{"id", "12"}, {"bookname", "书"}, {"point", "20"}};

}  // namespace

// The expected parameters also fix each value's JSON kind. "qid" and a category "type" keep the
// kind they were parsed with ("1001" as text, 2002 as a number). A question's type "3" goes out as
// the number 3, and record IDs go out as text ("57"). "num" is "index*count,count": index 3 with
// count 12 gives "36,12".
TEST_F(Learning, EachMemberSendsItsMethodAndParameterKinds) {
    UserMgr::sharedMgr().userName = "demo";
    // The role is set to 2; the add-device case expects "type" "2".
    RunTimeState::sharedRun().nRole = 2;
    auto test = std::make_shared<TestInfo>();
    test->parse(kQuestion);
    auto numericTest = std::make_shared<TestInfo>();
    // A numeric id and type, parsed to show that these kinds carry through to the sent parameters.
    numericTest->parse({{"id", 2002}, {"type", 5}});
    auto category = std::make_shared<BookStoreCategory>();
    category->parse({{"type", "3"}});
    auto numericCategory = std::make_shared<BookStoreCategory>();
    numericCategory->parse({{"type", 3}});

    struct Case {
        std::function<std::unique_ptr<NetWork>()> make;
        json expected;
    };
    // Sets the paging fields on any member type and hands the same pointer back, so it can wrap
    // make_unique inline.
    auto page = [](auto r, int index, int count) {
        r->index = index;
        r->count = count;
        return r;
    };
    // The listen detail always sends "0,100". The paged members take index and count from the page
    // helper: index 1, count 8 gives "8,8"; index 2, count 10 gives "20,10".
    std::vector<Case> cases = {
        {[] { auto r = std::make_unique<NetWorkGetRandomTest>(); r->type = 2; r->num = 1; return r; },
         {{"method", "getTestRandom"}, {"type", 2}, {"num", 1}}},
        {[] { return std::make_unique<NetWorkGetUserTestPoint>(); }, {{"method", "getUserPoint"}, {"uid", "demo"}}},
        {[] { auto r = std::make_unique<NetWorkSetUserTestPoint>(); r->point = 7; return r; },
         {{"method", "setUserPoint"}, {"uid", "demo"}, {"point", 7}}},
        {[&] { auto r = std::make_unique<NetWorkAddWrongTest>(); r->info = test; return r; },
         {{"method", "addNotebook"}, {"uid", "demo"}, {"qid", "1001"}, {"type", 3}}},
        {[&] { auto r = std::make_unique<NetWorkAddWrongTest>(); r->info = numericTest; return r; },
         {{"method", "addNotebook"}, {"uid", "demo"}, {"qid", 2002}, {"type", 5}}},
        {[&] { auto r = page(std::make_unique<NetWorkMyTestList>(), 3, 12); r->type = 3; return r; },
         {{"method", "getUserNotebookList"}, {"uid", "demo"}, {"type", 3}, {"num", "36,12"}}},
        {[&] { return page(std::make_unique<NetWorkGetTingList>(), 0, 10); },
         {{"method", "getIlistenList"}, {"num", "0,10"}}},
        {[] { auto r = std::make_unique<NetWorkGetTingIsBuy>(); r->tingInfo = ting(57); return r; },
         {{"method", "checkIlistenStatus"}, {"uid", "demo"}, {"idstr", "57"}}},
        {[] { auto r = std::make_unique<NetWorkBuyTing>(); r->tingInfo = ting(57); return r; },
         {{"method", "buyIlisten"}, {"uid", "demo"}, {"listenid", "57"}}},
        {[] { auto r = std::make_unique<NetWorkGetTingDetail>(); r->tingInfo = ting(57); return r; },
         {{"method", "getIlistenQuestion"}, {"num", "0,100"}, {"listenid", "57"}}},
        {[&] { return page(std::make_unique<NetWorkGetTingResultList>(), 2, 10); },
         {{"method", "getUserResulRecord"}, {"uid", "demo"}, {"num", "20,10"}}},
        {[&] { return page(std::make_unique<NetWorkMyTingList>(), 1, 12); },
         {{"method", "getUserIlistenList"}, {"uid", "demo"}, {"num", "12,12"}}},
        {[&] { auto r = page(std::make_unique<NetWorkTingSearch>(), 0, 10); r->strkey = "英语 听力"; return r; },
         {{"method", "getIlistenSearch"}, {"keyword", "英语 听力"}, {"num", "0,10"}}},
        {[] { return std::make_unique<NetWorkGetBookStoreIndex>(); }, {{"method", "getIbookIndex"}}},
        {[&] { auto r = page(std::make_unique<NetWorkGetBookStoreList>(), 1, 8); r->bookStoreCategory = category; return r; },
         {{"method", "getIbookList"}, {"type", "3"}, {"num", "8,8"}}},
        {[&] { auto r = page(std::make_unique<NetWorkGetBookStoreList>(), 0, 8); r->bookStoreCategory = numericCategory; return r; },
         {{"method", "getIbookList"}, {"type", 3}, {"num", "0,8"}}},
        {[] { auto r = std::make_unique<NetWorkGetBookStoreIsBuy>(); r->bookStoreInfo = book(12); return r; },
         {{"method", "checkIbookStatus"}, {"uid", "demo"}, {"idstr", "12"}}},
        {[] { auto r = std::make_unique<NetWorkBuyBookStore>(); r->bookStoreInfo = book(12); return r; },
         {{"method", "buyIbook"}, {"uid", "demo"}, {"bookid", "12"}}},
        {[] { auto r = std::make_unique<NetWorkGetBookStoreDetail>(); r->bookStoreInfo = book(12); return r; },
         {{"method", "getIbookShow"}, {"bookid", "12"}}},
        {[&] { return page(std::make_unique<NetWorkMyBookList>(), 0, 1000); },
         {{"method", "getUserIbookList"}, {"uid", "demo"}, {"num", "0,1000"}}},
        {[&] { auto r = page(std::make_unique<NetWorkBookSearch>(), 0, 10); r->strkey = "数学"; return r; },
         {{"method", "getIbookSearch"}, {"keyword", "数学"}, {"num", "0,10"}}},
        {[] { auto r = std::make_unique<NetWorkAddDeviceId>(); r->uuid = "dev-1"; return r; },
         {{"method", "addUserImei"}, {"imei", "dev-1"}, {"username", ""}, {"type", "2"}}},
        {[] { auto r = std::make_unique<NetWorkRemoveDeviceId>(); r->uuid = "dev-1"; return r; },
         {{"method", "delUserImei"}, {"imei", "dev-1"}}},
    };
    // Comparing the whole parameter object means an extra or a missing key fails the case as well
    // as a wrong value.
    for (auto& c : cases) {
        auto r = c.make();
        // The reply's content does not matter here. Only the body the request sent is checked.
        server.setReply(R"({"error":"0"})");
        Recorder rec;
        r->delegate = &rec;
        r->SendMessage();
        ASSERT_TRUE(rec.wait()) << c.expected["method"];
        EXPECT_EQ(sent(), c.expected);
    }
}

// Nothing is set: no user name, no record, no keyword, no category. Texts go out as "" and the
// question type goes out as 0.
TEST_F(Learning, AbsentValuesAreSentAsEmptyTexts) {
    // Nobody signed in, no records, no keyword: nothing crashes, "" goes out.
    NetWorkGetTingIsBuy isBuy;
    send(isBuy, R"({"error":"请先登录"})");
    EXPECT_EQ(sent(), json({{"method", "checkIlistenStatus"}, {"uid", ""}, {"idstr", ""}}));
    // A non-"0" error text gives rCode 0 and is kept as the request's error.
    EXPECT_EQ(isBuy.rCode, 0);
    EXPECT_EQ(isBuy.error, "请先登录");

    NetWorkAddWrongTest add;
    send(add);
    // With no question record, "qid" is an empty text but "type" is the number 0.
    EXPECT_EQ(sent(), json({{"method", "addNotebook"}, {"uid", ""}, {"qid", ""}, {"type", 0}}));
    NetWorkBookSearch search;
    send(search);
    EXPECT_EQ(sent()["keyword"], "");
    NetWorkGetBookStoreList list;
    send(list);
    EXPECT_EQ(sent()["type"], "");
    NetWorkGetTingDetail detail;  // no record: nothing to complete, nothing cached
    send(detail, json({{"error", "0"}, {"data", {{"captions", "c"}}}}).dump());
    // With no record to complete, the detail still counts as a success.
    EXPECT_EQ(detail.rCode, 1);
}

TEST_F(Learning, ListsAndResults) {
    NetWorkGetRandomTest random;
    send(random, json({{"error", "0"}, {"data", {kQuestion}}}).dump());
    // One question in "data" gives one parsed test, with its two answers.
    ASSERT_EQ(random.datas.size(), 1u);
    EXPECT_EQ(random.datas[0]->answers.size(), 2u);

    NetWorkGetUserTestPoint point;
    // The point arrives as the text "8" and is read as the integer 8.
    send(point, R"({"error":"0","data":{"point":"8"}})");
    EXPECT_EQ(point.point, 8);

    NetWorkGetTingList tings;
    send(tings, json({{"error", "0"}, {"data", {kTing, kTing}}}).dump());
    ASSERT_EQ(tings.datas.size(), 2u);
    // The "id" text "57" and the "point" text "30" of kTing read back as integers.
    EXPECT_EQ(tings.datas[0]->ID, 57);
    EXPECT_EQ(tings.datas[0]->point, 30);

    NetWorkGetTingResultList results;
    send(results, R"({"error":"0","data":[{"title":"t","listenid":"57","count":"5","rightnum":"3"}]})");
    ASSERT_EQ(results.datas.size(), 1u);
    // "rightnum" "3" reads as the integer 3.
    EXPECT_EQ(results.datas[0]->rightnum, 3);

    // The index: categories in "data", the banner in the top-level "adv".
    NetWorkGetBookStoreIndex index;
    // One category in "data" holding one book, and two banner books in the top-level "adv".
    send(index, json({{"error", "0"},
                      {"data", {{{"type", "1"}, {"typename", "教辅"}, {"book", {kBook}}}}},
                      {"adv", {kBook, kBook}}})
                    .dump());
    ASSERT_EQ(index.datas.size(), 1u);
    EXPECT_EQ(index.datas[0]->bookStoreInfos.size(), 1u);
    EXPECT_EQ(index.arrayAdv.size(), 2u);
    // An "adv" list inside "data" is not read as the banner, so arrayAdv stays empty.
    NetWorkGetBookStoreIndex inside;
    send(inside, json({{"error", "0"}, {"data", {{"adv", {kBook}}}}}).dump());
    EXPECT_TRUE(inside.arrayAdv.empty());

    NetWorkBookSearch search;
    send(search, json({{"error", "0"}, {"data", {kBook}}}).dump());
    ASSERT_EQ(search.datas.size(), 1u);
    EXPECT_EQ(search.datas[0]->ID, 12);

    // "data" of an unexpected kind reads as missing.
    NetWorkGetTingList odd;
    // An object where a list is expected still counts as success, but yields no items.
    send(odd, R"({"error":"0","data":{"id":1}})");
    EXPECT_EQ(odd.rCode, 1);
    EXPECT_TRUE(odd.datas.empty());
    NetWorkGetUserTestPoint oddPoint;
    // A list where an object is expected leaves the point at 0.
    send(oddPoint, R"({"error":"0","data":[{"point":5}]})");
    EXPECT_EQ(oddPoint.point, 0);
}

TEST_F(Learning, PurchaseChecksAndPurchases) {
    auto t = ting(57);
    t->point = 10;
    NetWorkGetTingIsBuy empty;
    empty.tingInfo = t;
    // An empty "data" list means not bought, and the price stays at 10.
    send(empty, R"({"error":"0","data":[]})");
    EXPECT_EQ(empty.rCode, 1);
    EXPECT_FALSE(empty.bBuy);
    EXPECT_EQ(t->point, 10);

    NetWorkGetTingIsBuy owned;
    owned.tingInfo = t;
    // "buy" "1" counts as bought. The price "30" is written into the shared record t, not into a
    // copy.
    send(owned, R"({"error":"0","data":[{"buy":"1","point":"30"}]})");
    EXPECT_TRUE(owned.bBuy);
    EXPECT_EQ(t->point, 30);  // the shared record shows the current price

    // An element without "point" reads the price as an integer of nothing: 0.
    NetWorkGetTingIsBuy unpriced;
    unpriced.tingInfo = t;
    // "buy" "0" counts as not bought.
    send(unpriced, R"({"error":"0","data":[{"buy":"0"}]})");
    EXPECT_EQ(unpriced.rCode, 1);
    EXPECT_FALSE(unpriced.bBuy);
    EXPECT_EQ(t->point, 0);

    NetWorkBuyTing refused;
    refused.tingInfo = t;
    // A refusal gives rCode 0 with its text as the error, and bBuy stays false.
    send(refused, R"({"error":"积分不足"})");
    EXPECT_FALSE(refused.bBuy);
    EXPECT_EQ(refused.rCode, 0);
    EXPECT_EQ(refused.error, "积分不足");
    NetWorkBuyTing bought;
    bought.tingInfo = t;
    send(bought, R"({"error":"0"})");
    EXPECT_TRUE(bought.bBuy);

    auto b = book(12);
    b->point = 20;
    NetWorkGetBookStoreIsBuy bookOwned;
    bookOwned.bookStoreInfo = b;
    // "buy" given as JSON true also counts as bought. Unlike the listen check, the "point" of 99
    // is not copied.
    send(bookOwned, R"({"error":"0","data":[{"buy":true,"point":"99"}]})");
    EXPECT_TRUE(bookOwned.bBuy);
    EXPECT_EQ(b->point, 20);  // the e-book check leaves the price
    NetWorkBuyBookStore buyBook;
    buyBook.bookStoreInfo = b;
    send(buyBook, R"({"error":"0"})");
    EXPECT_TRUE(buyBook.bBuy);
}

TEST_F(Learning, DetailsCompleteTheSharedRecords) {
    auto t = ting(57);
    t->title = "听力";
    NetWorkGetTingDetail detail;
    detail.tingInfo = t;
    // "captions" fills the subtitle, "audio" the package address and "question" the tests. The
    // title set beforehand stays.
    send(detail, json({{"error", "0"}, {"data", {{"captions", "字幕"}, {"audio", "p.zip"}, {"question", {kQuestion}}}}}).dump());
    EXPECT_EQ(t->subtitle, "字幕");
    EXPECT_EQ(t->audio, "p.zip");
    EXPECT_EQ(t->testInfos.size(), 1u);
    EXPECT_EQ(t->title, "听力");

    // The detail sets the package address: one without "audio" clears the
    // address the list gave, as it clears the subtitle.
    auto listed = std::make_shared<TingInfo>();
    // Parsed from kTing, so audio, subtitle, point and title are all set before the detail
    // arrives.
    listed->parse(kTing);
    NetWorkGetTingDetail bare;
    bare.tingInfo = listed;
    send(bare, json({{"error", "0"}, {"data", {{"question", {kQuestion}}}}}).dump());
    EXPECT_EQ(bare.rCode, 1);
    EXPECT_FALSE(listed->audio);
    EXPECT_FALSE(listed->subtitle);
    EXPECT_EQ(listed->testInfos.size(), 1u);
    EXPECT_EQ(listed->point, 30);  // the list's fields stay
    EXPECT_EQ(listed->title, "听力");

    auto b = book(12);
    b->bookurl = "http://h/12.pdf";
    b->bookname = "书";
    NetWorkGetBookStoreDetail bookDetail;
    bookDetail.bookStoreInfo = b;
    // "down" "5" reads as 5. The record keeps its bookname, and keeps its bookurl even though the
    // reply carries "@@".
    send(bookDetail, R"({"error":"0","data":{"intro":"简介","down":"5","bookurl":"@@"}})");
    EXPECT_EQ(b->intro, "简介");
    EXPECT_EQ(b->down, 5);
    EXPECT_EQ(b->bookname, "书");
    EXPECT_EQ(b->bookurl, "http://h/12.pdf");
}

// The cache key is the class name plus a part from the request. For the test notebook that part is
// the type, then the index (type 3, index 0 gives "NetWorkMyTestList30"). For the listen and
// e-book lists it is the index, and for details it is the record ID (57, 12).
TEST_F(Learning, CachedMembersStoreUnderTheirKeysAndReplay) {
    UserMgr::sharedMgr().userName = "demo";
    const std::string testReply = json({{"error", "0"}, {"data", {kQuestion}}}).dump();
    const std::string tingReply = json({{"error", "0"}, {"data", {kTing}}}).dump();
    const std::string bookReply = json({{"error", "0"}, {"data", {kBook}}}).dump();
    const std::string tingDetail = json({{"error", "0"}, {"data", {{"captions", "c"}, {"question", {kQuestion}}}}}).dump();
    const std::string bookDetail = json({{"error", "0"}, {"data", {{"intro", "i"}}}}).dump();

    struct Case {
        std::function<std::unique_ptr<NetWork>()> make;
        std::string key, reply;
        // Checks on the replayed request that the cached reply was built into results.
        std::function<bool(NetWork*)> hasResults;
    };
    std::vector<Case> cases = {
        {[] { auto r = std::make_unique<NetWorkMyTestList>(); r->type = 3; r->index = 0; r->count = 12; return r; },
         "NetWorkMyTestList30", testReply,
         [](NetWork* r) { return static_cast<NetWorkMyTestList*>(r)->datas.size() == 1; }},
        {[] { auto r = std::make_unique<NetWorkMyTingList>(); r->index = 1; r->count = 12; return r; },
         "NetWorkMyTingList1", tingReply,
         [](NetWork* r) { return static_cast<NetWorkMyTingList*>(r)->datas.size() == 1; }},
        {[] { auto r = std::make_unique<NetWorkGetTingDetail>(); r->tingInfo = ting(57); return r; },
         "NetWorkGetTingDetail57", tingDetail,
         [](NetWork* r) { return static_cast<NetWorkGetTingDetail*>(r)->tingInfo->testInfos.size() == 1; }},
        {[] { auto r = std::make_unique<NetWorkMyBookList>(); r->index = 0; r->count = 1000; return r; },
         "NetWorkMyBookList0", bookReply,
         [](NetWork* r) { return static_cast<NetWorkMyBookList*>(r)->datas.size() == 1; }},
        {[] { auto r = std::make_unique<NetWorkGetBookStoreDetail>(); r->bookStoreInfo = book(12); return r; },
         "NetWorkGetBookStoreDetail12", bookDetail,
         [](NetWork* r) { return static_cast<NetWorkGetBookStoreDetail*>(r)->bookStoreInfo->intro == "i"; }},
    };
    // The address is taken once, so every offline phase uses the same closed port.
    const std::string closed = nettest::closedAddress();
    for (auto& c : cases) {
        {
            nettest::ServerSettings offline(closed);
            auto r = c.make();
            Recorder rec;
            r->delegate = &rec;
            r->SendMessage();
            ASSERT_TRUE(rec.wait()) << c.key;
            EXPECT_EQ(r->rCode, -1) << c.key;
            EXPECT_EQ(r->error, "网络连接失败");
        }
        auto live = c.make();
        server.setReply(c.reply);
        Recorder rl;
        live->delegate = &rl;
        live->SendMessage();
        ASSERT_TRUE(rl.wait()) << c.key;
        // A successful live reply is stored as its exact text under the case's key.
        EXPECT_EQ(Utility::getNetWorkData(c.key), c.reply);

        // Offline again: the stored reply is replayed as a success and built into results.
        nettest::ServerSettings offline(closed);
        auto replay = c.make();
        Recorder rr;
        replay->delegate = &rr;
        replay->SendMessage();
        ASSERT_TRUE(rr.wait()) << c.key;
        EXPECT_EQ(replay->rCode, 1) << c.key;
        EXPECT_TRUE(c.hasResults(replay.get())) << c.key;
    }
    // Uncached members report the failure.
    nettest::ServerSettings offline(closed);
    NetWorkGetTingList list;
    Recorder rec;
    ASSERT_TRUE(nettest::sendAndWait(list, rec));
    EXPECT_EQ(list.rCode, -1);
}

TEST_F(Learning, DeviceMembersReadNoReply) {
    // The role is set to 1 here.
    RunTimeState::sharedRun().nRole = 1;
    for (std::string reply : {R"({"error":"0"})", R"({"error":"设备已存在"})", "garbage"}) {
        NetWorkAddDeviceId add;
        add.uuid = "dev";
        Log::Capture log;
        send(add, reply);
        // For success, refusal and unparseable text alike, rCode stays 0 and the error stays
        // empty. The log still records the raw reply after "requestFinished ".
        EXPECT_EQ(add.rCode, 0) << reply;
        EXPECT_FALSE(add.error) << reply;
        EXPECT_TRUE(log.contains("requestFinished " + reply));
    }
    // Without a delegate, as the home screen sends them.
    NetWorkRemoveDeviceId remove;
    remove.uuid = "dev";
    server.setReply(R"({"error":"0"})");
    remove.SendMessage();
    // With no delegate, the loop runs until the transfer ends.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !remove.isSending(); }, 30));
    EXPECT_EQ(remove.rCode, 0);
}

TEST_F(Learning, LoggedBodiesMaskTheSignature) {
    UserMgr::sharedMgr().userName = "demo";
    NetWorkGetUserTestPoint r;
    Log::Capture log;
    send(r, R"({"error":"0","data":{"point":3}})");
    json params = nettest::learningParams(server.lastBody());
    const std::string auth = params["auth"];
    // Neither the signature nor the signing constant appears anywhere in the log.
    EXPECT_FALSE(log.contains(auth));
    EXPECT_FALSE(log.contains(Settings::shared().signingConstant));
    EXPECT_TRUE(log.contains("jsonData="));
    // The logged body shows the auth value replaced by "********", quoted and URL-encoded as it
    // appears inside the form body.
    EXPECT_TRUE(log.contains(Utility::URLencodestringEncoding("\"********\"")));
    // The reply is logged verbatim after "requestFinished ".
    EXPECT_TRUE(log.contains(R"(requestFinished {"error":"0","data":{"point":3}})"));
}
