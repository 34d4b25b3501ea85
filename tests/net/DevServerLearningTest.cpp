// Learning requests over real HTTP against the in-process devserver, which
// checks "time" and "auth" of every body and keeps points, purchases, the
// notebook and results.
#include <gtest/gtest.h>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/DevServerFixture.h"

using nlohmann::json;
using nettest::Recorder;

namespace {

// Drives each learning request end to end against the devserver that the fixture starts. A test
// sets the signed-in name on the shared UserMgr, fills a request's fields and sends it through
// send(). It then checks both the reply fields and, through received(), the exact parameters the
// server got. List requests hand out TingInfo and BookStoreInfo records by shared_ptr, so a later
// detail, price or purchase request completes or rewrites the same object. Several tests also
// check that replies were stored locally under a key, and the offline test reads those keys back
// after the server stops.
class DevServerLearning : public testsupport::DevServerFixture {
protected:
    // A failed ASSERT inside this void helper only leaves the helper, so the calling test goes on
    // and must check the request's rCode itself.
    template <class R>
    void send(R& r) {
        Recorder rec;
        ASSERT_TRUE(nettest::sendAndWait(r, rec));
        ASSERT_EQ(rec.calls, 1);
    }
    // The parameters the server received last, without "time" and "auth".
    json received() {
        auto all = server().received();
        // With no body received yet this returns a null json, which compares unequal to any
        // expected object.
        if (all.empty()) return json();
        json p = all.back().params;
        // Every body must carry the signing pair. Both are stripped because the time changes on
        // each call and the auth digest depends on it, so the remaining fields can be compared
        // exactly.
        EXPECT_TRUE(p.contains("time"));
        EXPECT_TRUE(p.contains("auth"));
        p.erase("time");
        p.erase("auth");
        return p;
    }
    // Sets only the name on the shared user, with no login request; the learning requests take
    // their uid from it, as the "uid" fields below show.
    void signIn(const std::string& name) { UserMgr::sharedMgr().userName = name; }
};

// A bare record with only its ID set, for requests that fill in or price a listening item without
// listing it first.
std::shared_ptr<TingInfo> ting(int id) {
    auto t = std::make_shared<TingInfo>();
    t->ID = id;
    return t;
}

}  // namespace

TEST_F(DevServerLearning, PracticePointsAndNotebook) {
    signIn("demo");
    NetWorkGetRandomTest random;
    random.type = 2;
    random.num = 1;
    send(random);
    // ASSERT here because the later steps index into random.datas; the error text is streamed only
    // when the check fails.
    ASSERT_EQ(random.rCode, 1) << random.error.value_or("");
    EXPECT_EQ(received(), json({{"method", "getTestRandom"}, {"type", 2}, {"num", 1}}));
    ASSERT_EQ(random.datas.size(), 1u);
    auto question = random.datas[0];
    EXPECT_EQ(question->type, 2);
    EXPECT_FALSE(question->answers.empty());
    // The answer index in result must point inside answers.
    EXPECT_LT(question->result, static_cast<int32_t>(question->answers.size()));

    // Setting and then reading points for the same signed-in user shows that the server keeps the
    // value between requests.
    NetWorkSetUserTestPoint set;
    set.point = 7;
    send(set);
    EXPECT_EQ(set.rCode, 1) << set.error.value_or("");
    EXPECT_EQ(received(), json({{"method", "setUserPoint"}, {"uid", "demo"}, {"point", 7}}));
    NetWorkGetUserTestPoint get;
    send(get);
    EXPECT_EQ(get.rCode, 1);
    EXPECT_EQ(get.point, 7);

    NetWorkAddWrongTest add;
    add.info = question;
    send(add);
    EXPECT_EQ(add.rCode, 1) << add.error.value_or("");
    // Each received() call reads the server's last body again, and that body is still the add
    // request.
    EXPECT_EQ(received()["qid"], question->qID);  // in the kind it arrived in
    EXPECT_EQ(received()["type"], 2);

    NetWorkMyTestList notebook;
    notebook.type = 2;
    notebook.index = 0;
    notebook.count = 12;
    send(notebook);
    ASSERT_EQ(notebook.rCode, 1) << notebook.error.value_or("");
    // Index and count travel as one "index,count" text, so 0 and 12 give "0,12".
    EXPECT_EQ(received()["num"], "0,12");
    bool found = false;
    // The question added above must be among the notebook's entries, matched by qID.
    for (auto& q : notebook.datas) found = found || q->qID == question->qID;
    EXPECT_TRUE(found);
    // getNetWorkData yields a value only when a reply was stored under that key, so this checks
    // that the notebook reply was cached.
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkMyTestList20"));
}

TEST_F(DevServerLearning, ListeningCatalogueDetailAndResults) {
    signIn("demo");
    NetWorkGetTingList list;
    list.index = 0;
    list.count = 10;
    send(list);
    ASSERT_EQ(list.rCode, 1) << list.error.value_or("");
    EXPECT_EQ(received(), json({{"method", "getIlistenList"}, {"num", "0,10"}}));
    // The list asked for 10 entries and gets exactly 10 back.
    ASSERT_EQ(list.datas.size(), 10u);
    auto first = list.datas[0];
    EXPECT_GT(first->ID, 0);
    // A list entry has audio but no questions yet; testInfos is filled only by the detail request
    // below.
    EXPECT_TRUE(first->audio);
    EXPECT_TRUE(first->testInfos.empty());

    NetWorkGetTingDetail detail;
    detail.tingInfo = first;
    send(detail);
    ASSERT_EQ(detail.rCode, 1) << detail.error.value_or("");
    // The detail request sends "0,100" although no index or count is set on it, and it sends the
    // listening ID as text.
    EXPECT_EQ(received(), json({{"method", "getIlistenQuestion"}, {"num", "0,100"},
                                {"listenid", std::to_string(first->ID)}}));
    EXPECT_FALSE(first->testInfos.empty());  // the shared record is completed
    EXPECT_TRUE(first->subtitle);
    // The detail cache key is the class name followed by the listening ID, which is the key the
    // offline test depends on.
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkGetTingDetail" + std::to_string(first->ID)));

    NetWorkGetTingResultList results;
    results.index = 0;
    results.count = 12;
    send(results);
    ASSERT_EQ(results.rCode, 1);
    // Results and the user's own listening list both come back with the demo account's two
    // entries.
    EXPECT_EQ(results.datas.size(), 2u);

    NetWorkMyTingList mine;
    mine.index = 0;
    mine.count = 12;
    send(mine);
    ASSERT_EQ(mine.rCode, 1);
    EXPECT_EQ(mine.datas.size(), 2u);
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkMyTingList0"));

    NetWorkTingSearch search;
    search.index = 0;
    search.count = 10;
    search.strkey = "英语";
    send(search);
    ASSERT_EQ(search.rCode, 1);
    EXPECT_EQ(received(), json({{"method", "getIlistenSearch"}, {"keyword", "英语"}, {"num", "0,10"}}));
    ASSERT_FALSE(search.datas.empty());
    // Every search hit must contain the keyword in its title.
    for (auto& t : search.datas) EXPECT_NE(t->title->find("英语"), std::string::npos);
}

TEST_F(DevServerLearning, ListeningPurchase) {
    signIn("student");  // 30 points
    auto t = ting(4);
    NetWorkGetTingIsBuy check;
    check.tingInfo = t;
    send(check);
    ASSERT_EQ(check.rCode, 1) << check.error.value_or("");
    // The ID goes out as the text "idstr" next to the signed-in uid.
    EXPECT_EQ(received(), json({{"method", "checkIlistenStatus"}, {"uid", "student"}, {"idstr", "4"}}));
    EXPECT_FALSE(check.bBuy);
    EXPECT_EQ(t->point, 2);  // the current price, written into the shared record

    NetWorkBuyTing buy;
    buy.tingInfo = t;
    send(buy);
    EXPECT_EQ(buy.rCode, 1) << buy.error.value_or("");
    // A successful buy sets bBuy on the request itself, and the status check that follows confirms
    // that the server recorded the purchase.
    EXPECT_TRUE(buy.bBuy);
    NetWorkGetTingIsBuy again;
    again.tingInfo = t;
    send(again);
    EXPECT_TRUE(again.bBuy);

    // Not enough points: refused with the server's text.
    NetWorkBuyTing tooDear;
    tooDear.tingInfo = ting(12);  // 200 points
    send(tooDear);
    // rCode 0 marks a refusal that the server answered, unlike the -1 of a failed connection in
    // the offline test.
    EXPECT_EQ(tooDear.rCode, 0);
    EXPECT_FALSE(tooDear.bBuy);
    ASSERT_TRUE(tooDear.error);
    EXPECT_FALSE(tooDear.error->empty());
}

TEST_F(DevServerLearning, BookStore) {
    signIn("demo");
    NetWorkGetBookStoreIndex index;
    send(index);
    ASSERT_EQ(index.rCode, 1) << index.error.value_or("");
    EXPECT_EQ(received(), json({{"method", "getIbookIndex"}}));
    ASSERT_FALSE(index.datas.empty());
    EXPECT_FALSE(index.arrayAdv.empty());

    // Each category's code goes back in the kind it arrived in.
    bool sawNumber = false, sawText = false;
    // Each category is listed on its own, and the type the server receives must equal the stored
    // code, whether number or text.
    for (auto& category : index.datas) {
        sawNumber = sawNumber || category->code.is_number();
        sawText = sawText || category->code.is_string();
        NetWorkGetBookStoreList list;
        list.bookStoreCategory = category;
        list.index = 0;
        list.count = 8;
        send(list);
        // The category code is streamed into the failure message so that a failing list names its
        // category.
        ASSERT_EQ(list.rCode, 1) << category->code << " " << list.error.value_or("");
        EXPECT_EQ(received()["type"], category->code);
        EXPECT_EQ(received()["num"], "0,8");
        EXPECT_FALSE(list.datas.empty());
    }
    // The index must hold at least one numeric and one textual code, or the loop would not have
    // exercised both kinds.
    EXPECT_TRUE(sawNumber && sawText);

    // at(0) throws if the first category has no books, rather than reading past its end.
    auto book = index.datas[0]->bookStoreInfos.at(0);
    ASSERT_TRUE(book->bookurl);
    EXPECT_EQ(book->bookurl->rfind(baseUrl(), 0), 0u);  // decrypted into an address of the server
    // The address is copied before the detail request so it can be compared after the detail
    // rewrites the shared record.
    const std::string listUrl = *book->bookurl;
    NetWorkGetBookStoreDetail detail;
    detail.bookStoreInfo = book;
    send(detail);
    ASSERT_EQ(detail.rCode, 1) << detail.error.value_or("");
    EXPECT_EQ(received(), json({{"method", "getIbookShow"}, {"bookid", std::to_string(book->ID)}}));
    // The detail reply must leave the already decrypted bookurl unchanged.
    EXPECT_EQ(book->bookurl, listUrl);
    EXPECT_TRUE(book->intro);
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkGetBookStoreDetail" + std::to_string(book->ID)));

    NetWorkMyBookList shelf;
    shelf.index = 0;
    // A count of 1000 asks for the whole shelf in one page, and demo owns exactly one book.
    shelf.count = 1000;
    send(shelf);
    ASSERT_EQ(shelf.rCode, 1);
    EXPECT_EQ(received()["num"], "0,1000");
    ASSERT_EQ(shelf.datas.size(), 1u);
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkMyBookList0"));

    NetWorkGetBookStoreIsBuy owned;
    // The status check takes its book straight from the shelf, so it must report the book as
    // bought.
    owned.bookStoreInfo = shelf.datas[0];
    send(owned);
    EXPECT_EQ(owned.rCode, 1);
    EXPECT_TRUE(owned.bBuy);

    NetWorkBookSearch search;
    search.index = 0;
    search.count = 10;
    // Searching by the first book's own name must return at least one book.
    search.strkey = book->bookname.value_or("");
    send(search);
    ASSERT_EQ(search.rCode, 1);
    EXPECT_FALSE(search.datas.empty());
}

TEST_F(DevServerLearning, BookPurchaseRefusedWithoutPoints) {
    signIn("poor");
    NetWorkGetBookStoreIndex index;
    send(index);
    ASSERT_EQ(index.rCode, 1);
    std::shared_ptr<BookStoreInfo> priced;
    // Picks the first book with a positive price across all categories, because a free book cannot
    // show a refusal.
    for (auto& c : index.datas)
        for (auto& b : c->bookStoreInfos)
            if (!priced && b->point > 0) priced = b;
    ASSERT_TRUE(priced);
    NetWorkBuyBookStore buy;
    buy.bookStoreInfo = priced;
    send(buy);
    // uid comes from the signed-in name, and bookid is sent as text.
    EXPECT_EQ(received(), json({{"method", "buyIbook"}, {"uid", "poor"}, {"bookid", std::to_string(priced->ID)}}));
    EXPECT_EQ(buy.rCode, 0);
    EXPECT_FALSE(buy.bBuy);
    EXPECT_TRUE(buy.error);
}

TEST_F(DevServerLearning, AbsentUserIsRefusedByTheServer) {
    NetWorkGetUserTestPoint point;
    send(point);
    // With no signIn the uid goes out empty, and the server refuses it with a message rather than
    // failing the connection.
    EXPECT_EQ(received()["uid"], "");
    EXPECT_EQ(point.rCode, 0);
    ASSERT_TRUE(point.error);
    EXPECT_FALSE(point.error->empty());
}

TEST_F(DevServerLearning, CachedRepliesAfterTheServerIsGone) {
    signIn("demo");
    NetWorkMyTingList live;
    live.index = 0;
    live.count = 12;
    // Two live requests come first so that their replies are stored: demo's listening list and the
    // detail for listening 1.
    send(live);
    ASSERT_EQ(live.rCode, 1);
    NetWorkGetTingDetail liveDetail;
    liveDetail.tingInfo = ting(1);
    send(liveDetail);
    ASSERT_EQ(liveDetail.rCode, 1);

    // After stop() each request below cannot reach the server, so any success must come from what
    // was stored.
    server().stop();
    NetWorkMyTingList offline;
    offline.index = 0;
    offline.count = 12;
    send(offline);
    EXPECT_EQ(offline.rCode, 1);
    EXPECT_EQ(offline.datas.size(), live.datas.size());
    // A fresh record with the same ID is filled from the stored detail, so its question count
    // matches the live one.
    auto t = ting(1);
    NetWorkGetTingDetail offlineDetail;
    offlineDetail.tingInfo = t;
    send(offlineDetail);
    EXPECT_EQ(offlineDetail.rCode, 1);
    EXPECT_EQ(t->testInfos.size(), liveDetail.tingInfo->testInfos.size());

    NetWorkMyBookList never;  // nothing stored under its key
    never.index = 0;
    never.count = 1000;
    send(never);
    // With no stored reply the request reports -1 and the connection-failure text, not the 0 of a
    // server refusal.
    EXPECT_EQ(never.rCode, -1);
    EXPECT_EQ(never.error, "网络连接失败");
}

TEST_F(DevServerLearning, DeviceRegistration) {
    // nRole goes out as the text "type", and with no user signed in "username" is sent empty.
    RunTimeState::sharedRun().nRole = 2;
    NetWorkAddDeviceId add;
    add.uuid = Utility::deviceIdentifier();
    send(add);
    EXPECT_EQ(received(), json({{"method", "addUserImei"}, {"imei", *add.uuid}, {"username", ""}, {"type", "2"}}));
    EXPECT_EQ(add.rCode, 0);  // the reply is not read
    EXPECT_FALSE(add.error);

    NetWorkRemoveDeviceId remove;
    // Removal sends only the device id that registration used.
    remove.uuid = add.uuid;
    send(remove);
    EXPECT_EQ(received(), json({{"method", "delUserImei"}, {"imei", *add.uuid}}));
    EXPECT_EQ(remove.rCode, 0);
}
