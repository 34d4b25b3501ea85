// The search screen against the in-process devserver: the empty keyword,
// each mode's request and rows per device, paging at the bottom, a failed
// or empty search, the purchase road of a listening exercise, the log-in
// question, the e-book detail, the value-added entry and the home screen
// opening the screen.

#include <gtest/gtest.h>

#include "core/Settings.h"
#include "platform/http/HttpClient.h"
#include "tests/support/ScreenHarness.h"
#include "ui/books/BookStoreListCell.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/books/QYSearchBookViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/listening/iTingListCell.h"
#include "ui/listening/iTingListCell4Pad.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"
#include "ui/valueadded/iZengZhiListCell.h"

#include "tests/ui/shell/HomeScreenFixture.h"

namespace {

// Exposes the home screen's search factory, which takes the mode.
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeSearchViewController;
};

// A label for SCOPED_TRACE.
const char* idiomName(UIUserInterfaceIdiom idiom) { return idiom == UIUserInterfaceIdiomPad ? "tablet" : "phone"; }

class SearchTest : public testsupport::ScreenTest {
protected:
    // Releases the screen and its navigation controller before the harness tears down, so neither
    // outlives it.
    void TearDown() override {
        screen.reset();
        nav.reset();
        ScreenTest::TearDown();
    }

    // The screen in `mode`, pushed above a first screen as the home screen does.
    void open(UIUserInterfaceIdiom idiom, int mode) {
        useDevice(idiom, 7);
        screen = QYSearchBookViewController::make(mode);
        nav = pushScreen(screen);
    }
    // Types the keyword in place of the field's text and presses Return.
    void search(const std::string& keyword) {
        field()->setText(keyword);
        pressReturn(field());
    }
    void searchAndWait(const std::string& keyword) {
        search(keyword);
        waitForTransfers();
    }
    // Unlike a bare pull, this also waits for any page it triggers.
    void pullAndSettle() {
        pullPastBottom(table(), 40);
        endDecelerating(table());
        waitForTransfers();
    }

    UITextField* field() const { return screen->textSearch.get(); }
    UITableView* table() const { return screen->tableView.get(); }
    UILabel* emptyLabel() const { return screen->lableshowsth.get(); }
    int rows() const { return table()->numberOfRowsInSection(0); }
    // The row is scrolled to the bottom first so the table has a cell for it.
    UITableViewCell* cellAt(int row) {
        auto path = NSIndexPath::indexPathForRowinSection(row, 0);
        table()->scrollToRowAtIndexPathatScrollPositionanimated(path, UITableViewScrollPositionBottom, false);
        settle();
        return table()->cellForRowAtIndexPath(path);
    }
    // The slot buttons of a grid row (none for a phone row of one item).
    static std::vector<UIButton*> slotButtons(UITableViewCell* cell) {
        if (auto* c = dynamic_cast<iTingListCell4Pad*>(cell))
            return {c->button1().get(), c->button2().get(), c->button3().get()};
        if (auto* c = dynamic_cast<iZengZhiListCell*>(cell); c && c->button1())
            return {c->button1().get(), c->button2().get()};
        std::vector<UIButton*> out;
        if (auto* c = dynamic_cast<BookStoreGridCell*>(cell))
            for (int k = 1; k <= c->slots(); ++k) out.push_back(c->button(k));
        return out;
    }
    // The tags of the shown slot buttons, row by row.
    std::vector<int> shownTags() {
        std::vector<int> tags;
        for (int r = 0; r < rows(); ++r)
            for (UIButton* b : slotButtons(cellAt(r)))
                if (!b->isHidden()) tags.push_back(b->tag());
        return tags;
    }
    // "" when there is no alert or it has no message.
    std::string alertMessage() const { return topAlert() ? topAlert()->message().value_or("") : ""; }
    UIViewController* top() const { return nav->topViewController(); }

    std::shared_ptr<QYSearchBookViewController> screen;
    std::shared_ptr<UINavigationController> nav;
};

}  // namespace

TEST_F(SearchTest, TheHomeScreenMakesItInTheModeOfItsTab) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiomName(idiom));
        useDevice(idiom, 7);
        OpeningHome home(idiom == UIUserInterfaceIdiomPad ? "QYMainViewController_iPad" : "QYMainViewController");
        // The mode given to the factory is kept as the screen's tagType, here 104.
        auto made = std::dynamic_pointer_cast<QYSearchBookViewController>(home.makeSearchViewController(104));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->tagType(), 104);
        EXPECT_EQ(made->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYSearchBookViewController_iPad"
                                                                   : "QYSearchBookViewController");
    }
}

TEST_F(SearchTest, AnEmptyKeywordIsAnsweredByAnAlertAndMode103FindsNothing) {
    // For modes 100, 101 and 104 an empty keyword gives a one-button alert with no delegate and
    // closes the keyboard, with no request and no overlay.
    for (int mode : {100, 101, 104}) {
        SCOPED_TRACE(mode);
        open(UIUserInterfaceIdiomPhone, mode);
        auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "墨川易搜");
        EXPECT_TRUE(field()->isFirstResponder());  // the keyboard opens at once
        search("");
        EXPECT_FALSE(field()->isFirstResponder());
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title().value_or(""), "提醒");
        EXPECT_EQ(alertMessage(), "请输入搜索的关键词~");
        EXPECT_EQ(topAlert()->buttonTitles(), std::vector<std::string>{"好"});
        EXPECT_EQ(topAlert()->delegate(), nullptr);
        answerAlert(0);
        // The alert stands in for the search; nothing went out.
        EXPECT_EQ(HttpClient::transfersInFlight(), 0);
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    }
    // Mode 103 makes no request at all: no alert, no rows, and even a pull at the bottom reaches
    // the server with nothing.
    open(UIUserInterfaceIdiomPad, 103);
    search("英语");
    waitForTransfers();
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_FALSE(field()->isFirstResponder());
    EXPECT_EQ(rows(), 0);
    pullAndSettle();
    EXPECT_TRUE(server().received().empty());
}

TEST_F(SearchTest, EachModeSendsItsRequestAndShowsItsRowsPerDevice) {
    struct Case {
        int mode;
        const char* keyword;
        const char* method;
        const char* keyParam;
        std::vector<std::pair<const char*, const char*>> page;
        UIUserInterfaceIdiom idiom;
        std::string cellClass;
        int rows;
        CGFloat rowHeight;
        bool tagsAreIds;  // grid slots carry the book's ID instead of the index
    };
    const auto phone = UIUserInterfaceIdiomPhone, pad = UIUserInterfaceIdiomPad;
    const std::vector<std::pair<const char*, const char*>> firstTen = {{"num", "0,10"}};
    const std::vector<std::pair<const char*, const char*>> pageOne = {{"PageIndex", "1"}, {"PageSize", "10"}};
    // Rows per device: listening is one per phone row and 3 per tablet row, ceil(7/3) = 3;
    // value-added books are 1 and 2, 8 and 4 rows; e-books are 3 and 4 per row, ceil(10/3) = 4 and
    // ceil(10/4) = 3.
    const Case cases[] = {
        // "th": listening 1, 2, 4, 5, 6, 7 and 8.
        {100, "th", "getIlistenSearch", "keyword", firstTen, phone, "iTingListCell", 7, 60, false},
        {100, "th", "getIlistenSearch", "keyword", firstTen, pad, "iTingListCell4Pad", 3, 205, false},
        // "中": eight value-added books.
        {101, "中", "GetAllZengZhiTuShuByWhere", "Key", pageOne, phone, "iZengZhiListCell", 8, 115, false},
        {101, "中", "GetAllZengZhiTuShuByWhere", "Key", pageOne, pad, "iZengZhiListCell", 4, 315, false},
        // "高": e-books 5 to 13 and 19, a whole page but never a second one.
        {104, "高", "getIbookSearch", "keyword", firstTen, phone, "BookStoreListCell", 4, 160, true},
        {104, "高", "getIbookSearch", "keyword", firstTen, pad, "BookStoreListCell4Pad", 3, 276, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + idiomName(c.idiom));
        server().clearReceived();
        open(c.idiom, c.mode);
        search(c.keyword);
        ASSERT_NE(overlayOn(screen->view().get()), nullptr);
        EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
        waitForTransfers();
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        auto sent = received(c.method);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].params.value(c.keyParam, ""), c.keyword);
        // Listening and e-book searches page with "num" as start,count; value-added searches with
        // PageIndex from 1 and PageSize.
        for (const auto& [name, value] : c.page) EXPECT_EQ(sent[0].params.value(name, ""), value) << name;

        // With results the empty label is hidden and the table shown.
        EXPECT_TRUE(emptyLabel()->isHidden());
        EXPECT_FALSE(table()->isHidden());
        ASSERT_EQ(rows(), c.rows);
        EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height,
                  c.rowHeight);
        EXPECT_EQ(cellAt(0)->className(), c.cellClass);
        // Grid rows show every item once, in order; empty slots are hidden.
        if (c.idiom == pad || c.mode == 104) {
            std::vector<int> expected;
            for (size_t i = 0; i < screen->items().size(); ++i)
                expected.push_back(c.tagsAreIds ? screen->itemAt<BookStoreInfo>(int(i))->ID : int(i));
            EXPECT_EQ(shownTags(), expected);
        }
        // Nothing more is asked at the bottom, and the footer stays still.
        pullAndSettle();
        EXPECT_EQ(received(c.method).size(), 1u);
        EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
    }
}

TEST_F(SearchTest, ValueAddedBooksPageAtTheBottomOnTheTablet) {
    // Three copies of "中" books make 11 hits: 10 on the first page and 1 on the second.
    server().exec("INSERT INTO va_books(id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK) SELECT id||'b',TSMC||'（二）',BBNF,SYNF,"
                  "TSFM,SYSF,KSLX,XK FROM va_books WHERE instr(TSMC,'中')>0 ORDER BY seq LIMIT 3");
    open(UIUserInterfaceIdiomPad, 101);
    searchAndWait("中");
    ASSERT_EQ(screen->items().size(), 10u);
    // Two value-added books per tablet row: 10 make 5 rows.
    EXPECT_EQ(rows(), 5);
    pullAndSettle();
    auto pages = received("GetAllZengZhiTuShuByWhere");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].params.value("PageIndex", ""), "2");
    EXPECT_EQ(pages[1].params.value("Key", ""), "中");
    ASSERT_EQ(screen->items().size(), 11u);
    // The eleventh item starts a sixth row on its own.
    EXPECT_EQ(rows(), 6);
    auto* last = dynamic_cast<iZengZhiListCell*>(cellAt(5));
    ASSERT_NE(last, nullptr);
    // The first slot carries index 10; the empty second slot is hidden with no action attached.
    EXPECT_EQ(last->button1()->tag(), 10);
    EXPECT_TRUE(last->button2()->isHidden());
    EXPECT_EQ(last->button2()->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 0);
    // The short page ended the list.
    pullAndSettle();
    EXPECT_EQ(received("GetAllZengZhiTuShuByWhere").size(), 2u);
}

TEST_F(SearchTest, TheSecondPageOfEachPagedModeOnBothDevices) {
    // "th" finds 14 listening exercises (7 and their copies), "中" 11 books
    // (8 and 3 copies): a whole first page of 10, then a short second one.
    server().exec("INSERT INTO listening(id,title,package,subtitle,captions,point,down,questions) SELECT id+1000,"
                  "title||'（续）',package,subtitle,captions,point,down,questions FROM listening "
                  "WHERE instr(title,'th')>0 OR instr(subtitle,'th')>0");
    // Eight plus three copies of "中" books make 11, as the case table expects.
    server().exec("INSERT INTO va_books(id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK) SELECT id||'b',TSMC||'（二）',BBNF,SYNF,"
                  "TSFM,SYSF,KSLX,XK FROM va_books WHERE instr(TSMC,'中')>0 ORDER BY seq LIMIT 3");
    struct Case {
        int mode;
        UIUserInterfaceIdiom idiom;
        const char* keyword;
        const char* method;
        const char* keyParam;
        std::vector<std::pair<const char*, const char*>> secondPage;
        size_t items;
        int rows;
    };
    const auto phone = UIUserInterfaceIdiomPhone, pad = UIUserInterfaceIdiomPad;
    const Case cases[] = {
        {100, phone, "th", "getIlistenSearch", "keyword", {{"num", "10,10"}}, 14, 14},
        {100, pad, "th", "getIlistenSearch", "keyword", {{"num", "10,10"}}, 14, 5},
        {101, phone, "中", "GetAllZengZhiTuShuByWhere", "Key", {{"PageIndex", "2"}, {"PageSize", "10"}}, 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + idiomName(c.idiom));
        server().clearReceived();
        open(c.idiom, c.mode);
        searchAndWait(c.keyword);
        // A full first page of 10 is what lets a pull ask for the next.
        ASSERT_EQ(screen->items().size(), 10u);
        pullAndSettle();
        auto pages = received(c.method);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1].params.value(c.keyParam, ""), c.keyword);
        for (const auto& [name, value] : c.secondPage) EXPECT_EQ(pages[1].params.value(name, ""), value) << name;
        // Appended after the first page, in the server's order.
        ASSERT_EQ(screen->items().size(), c.items);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
        // The short page ended the list.
        pullAndSettle();
        EXPECT_EQ(received(c.method).size(), 2u);
    }
}

TEST_F(SearchTest, AFailedSearchSaysSoAndAnEmptyOneShowsTheEmptyLabel) {
    struct Case {
        int mode;
        const char* found;  // a keyword with results
        // A member pointer, so each case can break the one server setting its mode uses.
        std::string Settings::*server;
    };
    const Case cases[] = {
        {100, "th", &Settings::learningServer},
        {101, "中", &Settings::valueAddedServer},
        {104, "高", &Settings::learningServer},
    };
    // The working settings, put back at the start of every case and after each failure.
    const Settings working = Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Settings::install(working);
        open(UIUserInterfaceIdiomPhone, c.mode);
        searchAndWait(c.found);
        ASSERT_GT(rows(), 0);

        // Nothing found: the empty label, no message.
        size_t toastsBefore = toastHistory().size();
        // No toast is shown for an empty result; only the label tells the user.
        searchAndWait("没有这个词");
        EXPECT_EQ(toastHistory().size(), toastsBefore);
        EXPECT_TRUE(screen->items().empty());
        EXPECT_FALSE(emptyLabel()->isHidden());
        EXPECT_TRUE(table()->isHidden());

        // A search that fails says so, once, and is not shown as an empty result.
        Settings unreachable = working;
        // Nothing listens on port 1 of the local host, so the request fails before reaching the
        // devserver.
        unreachable.*c.server = "http://127.0.0.1:1";
        Settings::install(unreachable);
        toastsBefore = toastHistory().size();
        searchAndWait(c.found);
        ASSERT_EQ(toastHistory().size(), toastsBefore + 1);
        EXPECT_EQ(toastHistory().back(), "网络连接失败");
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        // After a failure the earlier results are cleared but the empty label stays hidden, so the
        // failure is not shown as "nothing found".
        EXPECT_TRUE(screen->items().empty());
        EXPECT_TRUE(emptyLabel()->isHidden());

        // The next success replaces the list.
        Settings::install(working);
        // The next working search fills the list again and shows the table.
        searchAndWait(c.found);
        EXPECT_FALSE(screen->items().empty());
        EXPECT_TRUE(emptyLabel()->isHidden());
        EXPECT_FALSE(table()->isHidden());
    }
}

TEST_F(SearchTest, AFailedFurtherPageStopsTheSpinnerSaysSoAndIsAskedAgain) {
    server().exec("INSERT INTO va_books(id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK) SELECT id||'b',TSMC||'（二）',BBNF,SYNF,"
                  "TSFM,SYSF,KSLX,XK FROM va_books WHERE instr(TSMC,'中')>0 ORDER BY seq LIMIT 3");
    open(UIUserInterfaceIdiomPad, 101);
    searchAndWait("中");
    ASSERT_EQ(screen->items().size(), 10u);
    const Settings working = Settings::shared();
    Settings unreachable = working;
    unreachable.valueAddedServer = "http://127.0.0.1:1";
    Settings::install(unreachable);
    const size_t toastsBefore = toastHistory().size();
    // The second page fails: one toast, the spinner stops, and the ten items stay shown.
    pullAndSettle();
    EXPECT_EQ(toastHistory().size(), toastsBefore + 1);
    EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
    EXPECT_EQ(screen->items().size(), 10u);
    EXPECT_FALSE(table()->isHidden());
    EXPECT_TRUE(emptyLabel()->isHidden());

    Settings::install(working);
    // The page is asked for again with the same PageIndex 2, since the failure did not advance it.
    pullAndSettle();
    auto pages = received("GetAllZengZhiTuShuByWhere");
    ASSERT_EQ(pages.size(), 2u);  // the failed one never reached the server
    EXPECT_EQ(pages[1].params.value("PageIndex", ""), "2");
    EXPECT_EQ(screen->items().size(), 11u);
}

TEST_F(SearchTest, TheListeningPurchaseRoadOnThePhone) {
    open(UIUserInterfaceIdiomPhone, 100);
    searchAndWait("th");
    // Signing in after the search keeps the results; this user already owns listening 1 and 2.
    signIn("demo");  // owns listening 1 and 2
    const auto item = screen->itemAt<TingInfo>(2);
    // Row 2 is the third result, listening 4, which this user does not own.
    ASSERT_EQ(item->ID, 4);
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(2, 0));
    EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
    // While the ownership check runs, another selection is ignored and starts no second check.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));  // ignored: the check runs
    waitForTransfers();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    EXPECT_EQ(received("checkIlistenStatus")[0].params.value("idstr", ""), "4");
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->tag(), 102);
    EXPECT_FALSE(topAlert()->title().has_value());
    // The price of listening 4 is 2 points.
    EXPECT_EQ(alertMessage(), "购买需要扣除2点，是否继续？");
    EXPECT_EQ(topAlert()->buttonTitles(), (std::vector<std::string>{"取消", "购买"}));

    // Button 1 buys; cancelling would send nothing more.
    answerAlert(1);
    ASSERT_EQ(HttpClient::transfersInFlight(), 1);  // the purchase
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));  // ignored: the purchase runs
    EXPECT_EQ(HttpClient::transfersInFlight(), 1);
    waitForTransfers();
    EXPECT_EQ(received("checkIlistenStatus").size(), 1u);
    ASSERT_EQ(received("buyIlisten").size(), 1u);
    EXPECT_EQ(received("buyIlisten")[0].params.value("listenid", ""), "4");
    // The user's points drop by the 2 asked, to 98.
    EXPECT_EQ(server().queryText("SELECT points FROM users WHERE username = 'demo'"), "98");
    auto* ting = dynamic_cast<QYiTingViewController*>(top());
    ASSERT_NE(ting, nullptr);
    // The exercise screen gets the list's own record, not a reloaded copy.
    EXPECT_EQ(ting->info(), item);  // the list's own record

    // Back on the results: the list is kept and the keyboard stays closed;
    // an owned exercise opens without a question.
    nav->popViewControllerAnimated(false);
    settle();
    waitForTransfers();
    EXPECT_EQ(screen->items().size(), 7u);
    EXPECT_FALSE(field()->isFirstResponder());
    // Row 0 is listening 1, already owned: it opens without an alert or a purchase.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));
    waitForTransfers();
    EXPECT_EQ(topAlert(), nullptr);
    ting = dynamic_cast<QYiTingViewController*>(top());
    ASSERT_NE(ting, nullptr);
    EXPECT_EQ(ting->info()->ID, 1);
    EXPECT_EQ(received("buyIlisten").size(), 1u);
}

TEST_F(SearchTest, ARefusedPurchaseShowsTheServersTextAndNothingWithoutOne) {
    // A learning server in front of the devserver answers the purchase itself
    // where a case scripts it.
    hometest::ScriptedLearningServer learning(baseUrl());
    Settings scripted = Settings::shared();
    scripted.learningServer = learning.url();
    Settings::install(scripted);
    struct Case {
        const char* user;
        std::optional<std::string> reply;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {
        {"poor", std::nullopt, {"账户点数不足：需要2点，当前剩余0点。\n请充值后再购买。"}},
        {"demo", R"({"error":""})", {}},  // refused with an empty status text
        {"demo", "<html>busy</html>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value_or(c.user));
        if (c.reply)
            learning.script("buyIlisten", *c.reply);
        else
            learning.clear("buyIlisten");
        open(UIUserInterfaceIdiomPhone, 100);
        searchAndWait("th");
        signIn(c.user);
        const size_t before = toastHistory().size();
        table()->userSelectRow(NSIndexPath::indexPathForRowinSection(2, 0));
        waitForTransfers();
        ASSERT_TRUE(answerAlert(1));
        waitForTransfers();
        const auto all = toastHistory();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.toasts);
        // A refused purchase leaves the search screen on top.
        EXPECT_EQ(top(), screen.get());
    }
}

TEST_F(SearchTest, TabletListeningSlotsActOnlyForTheirOwnItems) {
    open(UIUserInterfaceIdiomPad, 100);
    searchAndWait("th");
    signIn("demo");
    // Seven listening items in rows of three leave the third row holding index 6 alone; its second
    // slot is hidden with no action.
    auto* last = dynamic_cast<iTingListCell4Pad*>(cellAt(2));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->button2()->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 0);
    // A hidden slot given a stale tag: of another row, then past the list.
    last->button2()->addTargetactionforControlEvents(static_cast<QYSearchBookViewController*>(screen.get()),
                                                     &QYSearchBookViewController::btOnTingCellPad,
                                                     UIControlEventTouchUpInside);
    // Tag 4 belongs to another row's item and 7 is past the end of the list of 7; neither starts a
    // check or an alert.
    for (int stale : {4, 7}) {
        last->button2()->setTag(stale);
        last->button2()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    EXPECT_TRUE(alerts().empty());
    // A row tap does nothing on the tablet; the slot asks for the purchase.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    ASSERT_TRUE(tap(last->button1().get()));
    waitForTransfers();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    // Slot 1 of the last row is index 6, listening 8, priced at 6 points.
    EXPECT_EQ(received("checkIlistenStatus")[0].params.value("idstr", ""), "8");
    EXPECT_EQ(alertMessage(), "购买需要扣除6点，是否继续？");
}

TEST_F(SearchTest, SignedOutTapsAskToLogInFirst) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        int mode;
        const char* keyword;
    };
    for (const Case& c : {Case{UIUserInterfaceIdiomPhone, 100, "th"}, Case{UIUserInterfaceIdiomPhone, 101, "中"},
                          Case{UIUserInterfaceIdiomPad, 100, "th"}, Case{UIUserInterfaceIdiomPad, 101, "中"}}) {
        const bool isPad = c.idiom == UIUserInterfaceIdiomPad;
        SCOPED_TRACE(std::to_string(c.mode) + " " + idiomName(c.idiom));
        open(c.idiom, c.mode);
        searchAndWait(c.keyword);
        server().clearReceived();
        auto tapItem = [&] {
            if (isPad) {
                ASSERT_TRUE(tap(slotButtons(cellAt(0))[1]));
            } else {
                table()->userSelectRow(NSIndexPath::indexPathForRowinSection(1, 0));
            }
        };
        tapItem();
        ASSERT_NE(topAlert(), nullptr);
        // Signed out, any item gives the log-in question, tagged 100, instead of a request.
        EXPECT_EQ(topAlert()->tag(), 100);
        EXPECT_FALSE(topAlert()->title().has_value());
        EXPECT_EQ(alertMessage(), "要先登录哦~");
        EXPECT_EQ(topAlert()->buttonTitles(), (std::vector<std::string>{"取消", "登录"}));
        answerAlert(0);
        // Cancelling presents nothing.
        EXPECT_TRUE(presented().empty());

        tapItem();
        answerAlert(1);
        settle();
        ASSERT_EQ(presented().size(), 1u);
        auto* loginNav = dynamic_cast<UINavigationController*>(presented()[0]);
        ASSERT_NE(loginNav, nullptr);
        EXPECT_EQ(loginNav->viewControllers().front()->nibName(),
                  isPad ? "QYLoginViewController_iPad" : "QYLoginViewController");
        EXPECT_EQ(loginNav->modalPresentationStyle() == UIModalPresentationFormSheet, isPad);
        if (isPad) {
            // On the tablet the log-in screen is a 515 × 471 form sheet; on the phone it is not a
            // form sheet.
            EXPECT_EQ(loginNav->view()->superview()->frame().size, CGSizeMake(515, 471));
        }
        // The search screen's loginEnd returns false for a successful login, and sends no request
        // after it.
        EXPECT_FALSE(screen->loginEnd(true));  // the login screen closes itself
        waitForTransfers();
        EXPECT_TRUE(server().received().empty());
        presented()[0]->dismissViewControllerAnimatedcompletion(false);
        settle();
    }
}

TEST_F(SearchTest, AnEbookSlotOpensTheBooksDetail) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiomName(idiom));
        open(idiom, 104);
        searchAndWait("高");
        auto buttons = slotButtons(cellAt(0));
        ASSERT_GE(buttons.size(), 3u);
        // A tag that names no book of the list opens nothing.
        buttons[1]->setTag(99);
        buttons[1]->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(top(), screen.get());
        // Signed out, the book opens at once: the detail asks for a login itself.
        table()->reloadData();
        buttons = slotButtons(cellAt(0));
        ASSERT_TRUE(tap(buttons[1]));
        settle();
        auto* detail = dynamic_cast<QYBookStoreDetailViewController*>(top());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->info(), screen->itemAt<BookStoreInfo>(1));
        // The second slot of the first row is e-book 6, opened with the list's own record.
        EXPECT_EQ(detail->info()->ID, 6);
        EXPECT_EQ(detail->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYBookStoreDetailViewController_iPad"
                                                                      : "QYBookStoreDetailViewController");
        // No log-in question is asked here even when signed out.
        EXPECT_TRUE(alerts().empty());
        waitForTransfers();
    }
}

TEST_F(SearchTest, AValueAddedBookOpensTheEntryScreen) {
    // Phone: pushed, without a navigation controller handed over.
    open(UIUserInterfaceIdiomPhone, 101);
    searchAndWait("中");
    signIn("demo");
    // On the phone the third result is pushed onto this navigation stack and not handed a
    // navigation controller.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(2, 0));
    settle();
    auto* entry = dynamic_cast<QYZengZhiYanZhengViewController*>(top());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nibName(), "QYZengZhiYanZhengViewController");
    EXPECT_EQ(entry->info(), screen->itemAt<AppreciationBookInfo>(2));
    EXPECT_EQ(entry->nav(), nullptr);
    EXPECT_TRUE(presented().empty());
    waitForTransfers();

    // Tablet: a 514 x 422 form sheet with its bar, centred on the screen,
    // handed the search screen's navigation controller.
    open(UIUserInterfaceIdiomPad, 101);
    searchAndWait("中");
    signIn("demo");  // signed in on its own, not through the phone half's user
    // On the tablet the second slot of the first row is item 1.
    ASSERT_TRUE(tap(slotButtons(cellAt(0))[1]));
    settle();
    ASSERT_EQ(presented().size(), 1u);
    auto* sheetNav = dynamic_cast<UINavigationController*>(presented()[0]);
    ASSERT_NE(sheetNav, nullptr);
    entry = dynamic_cast<QYZengZhiYanZhengViewController*>(sheetNav->viewControllers()[0].get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nibName(), "QYZengZhiYanZhengViewController_iPad");
    EXPECT_EQ(entry->info(), screen->itemAt<AppreciationBookInfo>(1));
    // The tablet entry screen is handed the search screen's navigation controller and presented
    // over it, so the search screen stays on top of the stack.
    EXPECT_EQ(entry->nav(), nav.get());
    EXPECT_EQ(top(), screen.get());
    EXPECT_FALSE(sheetNav->isNavigationBarHidden());
    EXPECT_EQ(sheetNav->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(sheetNav->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
    UIView* sheet = sheetNav->view()->superview();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame().size, CGSizeMake(514, 422));
    const CGRect b = screen->view()->bounds();
    // The sheet's centre matches the middle of the search view, converted into the sheet's
    // superview.
    EXPECT_EQ(sheet->center(), screen->view()->convertPointtoView(CGPointMake(b.size.width / 2, b.size.height / 2),
                                                                  sheet->superview()));
    waitForTransfers();
}
