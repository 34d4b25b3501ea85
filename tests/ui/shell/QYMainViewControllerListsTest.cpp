// The home screen's list tabs: paging, rows per device, grid slots of reused
// cells, item taps, the purchase road and the reply dispatcher.

#include "tests/ui/shell/HomeScreenFixture.h"

#include "platform/http/HttpClient.h"

#include "ui/listening/iTingListCell4Pad.h"
#include "ui/valueadded/iZengZhiListCell.h"

using namespace hometest;

namespace {

// Drives the real home screen from the shared fixture; the helpers read its table, its footer
// spinner and the requests recorded for each method name.
class HomeListsTest : public HomeScreenTest {
protected:
    // The phone or tablet home screen on the listening tab with its first page.
    void startOnTing(UIUserInterfaceIdiom idiom) {
        start(idiom);
        waitForReplies();
        if (idiom == UIUserInterfaceIdiomPhone) {
            // The phone reaches the listening tab (tag 100) through the panel, while the tablet
            // taps the button btipad(3) instead.
            chooseInPanel(100);
        } else {
            tapCentre(btipad(3));
        }
        waitForReplies();
        // Every test built on this helper starts from a confirmed listening tab, so later steps
        // act on its list and not on the start-up one.
        ASSERT_EQ(home->tagType(), 100);
    }

    // The user pulls the list past its bottom, then lets it settle at `bottomGap`
    // points above the bottom (0: exactly at the bottom).
    void pullAndSettle(double bottomGap = 0) {
        UITableView* t = tableview();
        // Pulling 40 points past the bottom starts the spinner; a nonzero gap then drags back so
        // deceleration ends above the bottom.
        pullPastBottom(t, 40);
        if (bottomGap != 0) dragTo(t, CGPointMake(0, t->maximumContentOffset().y - bottomGap));
        // Paging decides only when deceleration ends: it asks for a page just when the offset
        // equals maximumContentOffset and the spinner is turning.
        endDecelerating(t);
    }

    bool spinning() const { return home->footer()->activityIndicatorView()->isAnimating(); }

    // Gives the "num" parameter of each getIlistenList request in order, with "" where it is
    // missing; "0,10" then "10,10" are the start and count of each page.
    std::vector<std::string> nums() {
        std::vector<std::string> out;
        for (const auto& r : received("getIlistenList")) out.push_back(r.params.value("num", ""));
        return out;
    }

    template <class Cell>
    Cell* cellAt(int row) {
        // Null when row `row` of section 0 has no cell on screen or when its cell is of another
        // class.
        return dynamic_cast<Cell*>(tableview()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0)));
    }
};

}  // namespace

TEST_F(HomeListsTest, FullPageThenShortPageEndsTheList) {
    startOnTing(UIUserInterfaceIdiomPhone);
    // Showing the tab makes exactly one request, for items 0 to 9.
    EXPECT_EQ(nums(), std::vector<std::string>{"0,10"});
    EXPECT_EQ(home->items().size(), 10u);
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 10);
    EXPECT_EQ(tableview()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 60);

    pullAndSettle();
    // The single running transfer is the page the pull asked for.
    ASSERT_EQ(HttpClient::transfersInFlight(), 1);
    EXPECT_TRUE(spinning());
    waitForReplies();
    EXPECT_EQ(nums(), (std::vector<std::string>{"0,10", "10,10"}));
    EXPECT_FALSE(spinning());
    // The second page is appended to the first.
    EXPECT_EQ(home->items().size(), 12u);
    EXPECT_EQ(home->tingAt(0)->ID, 1);
    // IDs 1 to 12 in order show that the second page was added after the first rather than
    // replacing it.
    EXPECT_EQ(home->tingAt(11)->ID, 12);
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 12);

    // At the end the pull no longer turns the spinner nor asks again.
    pullAndSettle();
    EXPECT_FALSE(spinning());
    waitForReplies();
    // The ended list makes no third request.
    EXPECT_EQ(nums().size(), 2u);
}

TEST_F(HomeListsTest, ValueAddedSecondPageAsksForPageTwo) {
    start(UIUserInterfaceIdiomPhone, -1);  // no role: every book, 12 in all
    waitForReplies();
    EXPECT_EQ(home->items().size(), 10u);
    pullAndSettle();
    waitForReplies();
    auto pages = received("GetAllZengZhiTuShuByWhere");
    ASSERT_EQ(pages.size(), 2u);
    // Value-added pages are counted from 1, so the second is PageIndex "2" with PageSize "10",
    // unlike the listening list's "start,count" form.
    EXPECT_EQ(pages[1].params.value("PageIndex", ""), "2");
    EXPECT_EQ(pages[1].params.value("PageSize", ""), "10");
    EXPECT_EQ(home->items().size(), 12u);
    // Value-added phone rows are 115 points high, against 60 for listening rows.
    EXPECT_EQ(tableview()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 115);
    // The short second page ended the list.
    pullAndSettle();
    EXPECT_FALSE(spinning());
}

TEST_F(HomeListsTest, ChoosingTheShownTabAgainStartsItFromItsFirstPage) {
    startOnTing(UIUserInterfaceIdiomPhone);
    pullAndSettle();
    waitForReplies();
    ASSERT_EQ(home->items().size(), 12u);
    // The same tab chosen again: emptied, its first page asked for anew and
    // shown alone, not appended to the two already shown.
    chooseInPanel(100);
    waitForReplies();
    // Choosing the tab again goes back to "0,10", and its ten items replace the twelve that were
    // shown.
    EXPECT_EQ(nums(), (std::vector<std::string>{"0,10", "10,10", "0,10"}));
    EXPECT_EQ(home->items().size(), 10u);
    EXPECT_EQ(home->tingAt(0)->ID, 1);
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 10);
}

TEST_F(HomeListsTest, ShortAndEmptyFirstPages) {
    // With nine records the first page is short, so the list ends at once and the pull neither
    // spins nor asks.
    server().exec("DELETE FROM listening WHERE id > 9");
    startOnTing(UIUserInterfaceIdiomPhone);
    EXPECT_EQ(home->items().size(), 9u);
    pullAndSettle();
    EXPECT_FALSE(spinning());
    EXPECT_EQ(nums().size(), 1u);

    // With the table emptied the tab is chosen again; the second counted request is that refetch,
    // and the pull adds none.
    server().exec("DELETE FROM listening");
    chooseInPanel(100);
    waitForReplies();
    EXPECT_TRUE(home->items().empty());
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 0);
    pullAndSettle();
    EXPECT_FALSE(spinning());
    EXPECT_EQ(nums().size(), 2u);
}

TEST_F(HomeListsTest, DecelerationOnePointShortOfTheBottomAsksForNothing) {
    startOnTing(UIUserInterfaceIdiomPhone);
    // A gap of 1 leaves the list one point above the bottom.
    pullAndSettle(1);
    EXPECT_TRUE(spinning());  // the pull started it
    // The spinner turns, yet being near the bottom does not ask; only the first page has been
    // requested.
    EXPECT_EQ(nums().size(), 1u);
    // Exactly at the bottom with the spinner turning: the next page.
    pullAndSettle();
    waitForReplies();
    EXPECT_EQ(nums(), (std::vector<std::string>{"0,10", "10,10"}));
}

TEST_F(HomeListsTest, DecelerationAtTheBottomWithoutTheSpinnerAsksForNothing) {
    startOnTing(UIUserInterfaceIdiomPhone);
    UITableView* t = tableview();
    // The offset reaches the bottom, but without a pull past it the spinner never started, so the
    // deceleration end asks nothing.
    t->setContentOffset(t->maximumContentOffset());  // scrolled there without pulling past
    t->userEndDecelerating();
    EXPECT_FALSE(spinning());
    EXPECT_EQ(nums().size(), 1u);
}

TEST_F(HomeListsTest, FailedPageKeepsTheListAndIsAskedAgain) {
    startOnTing(UIUserInterfaceIdiomPhone);
    auto& learning = scriptLearning();
    const Settings scripted = Settings::shared();
    // Two failures in turn: "" points the learning server at a port where nothing listens, giving
    // a transport failure; the JSON scripts a refusal that carries its own error text.
    for (const char* failure : {"", R"({"error":"服务器忙"})"}) {
        SCOPED_TRACE(failure);
        Settings s = scripted;
        if (*failure)
            learning.script("getIlistenList", failure);  // refused by the server
        else
            s.learningServer = "http://127.0.0.1:1";  // nobody listens there
        Settings::install(s);
        const size_t toastsBefore = toastHistory().size();
        pullAndSettle();
        waitForReplies();
        ASSERT_EQ(toastHistory().size(), toastsBefore + 1);
        // A refusal shows the server's text, and a transport failure shows the fixed network
        // message.
        EXPECT_EQ(toastHistory().back(), *failure ? "服务器忙" : "网络连接失败");
        EXPECT_EQ(home->items().size(), 10u);
        EXPECT_FALSE(spinning());  // stopped by the failure
        // No progress overlay is left on the view after the failure.
        EXPECT_EQ(ProgressOverlay::topOn(home->view().get()), nullptr);
    }

    // The next pull asks for the same page again, and it is appended to the
    // list that was kept.
    learning.clear("getIlistenList");
    Settings::install(scripted);
    pullAndSettle();
    waitForReplies();
    // The failed attempts add nothing to the received requests, and the retry asks for the same
    // "10,10" page because nothing was added.
    EXPECT_EQ(nums(), (std::vector<std::string>{"0,10", "10,10"}));
    // The retried page is added after the ten that were kept, which gives 12.
    EXPECT_EQ(home->items().size(), 12u);
    EXPECT_EQ(home->tingAt(0)->ID, 1);
}

TEST_F(HomeListsTest, FailedFirstPageStillReplacesOnTheNextSuccess) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    // The listening tab's first page is refused, so its list stays empty rather than showing the
    // tab it came from.
    scriptLearning().script("getIlistenList", R"({"error":"服务器忙"})");
    chooseInPanel(100);
    waitForReplies();
    EXPECT_EQ(toastHistory(), std::vector<std::string>{"服务器忙"});
    EXPECT_TRUE(home->items().empty());
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 0);

    scriptLearning().clear("getIlistenList");
    // A direct request after the failure still counts as the first page, so ten items starting at
    // ID 1 are shown.
    home->ReqiTing();
    waitForReplies();
    EXPECT_EQ(home->items().size(), 10u);
    EXPECT_EQ(home->tingAt(0)->ID, 1);
}

TEST_F(HomeListsTest, SwitchingTabsCancelsTheOtherTabsPage) {
    start(UIUserInterfaceIdiomPhone);
    // The value-added first page is still in flight when the tab is switched, so it is dropped
    // before it arrives.
    ASSERT_GT(HttpClient::transfersInFlight(), 0);
    chooseInPanel(100);  // before the value-added page arrived
    waitForReplies();
    ASSERT_EQ(home->items().size(), 10u);
    // Every shown item is a listening record, so none of the dropped books got mixed in, and no
    // toast was raised.
    for (int i = 0; i < 10; ++i) EXPECT_NE(home->tingAt(i), nullptr) << i;
    EXPECT_TRUE(Toast::history().empty());

    // Leaving for the test tab while a page loads hides its overlay.
    chooseInPanel(101);
    // Tab 101 starts loading and shows its overlay, and switching to 103 takes it down.
    ASSERT_NE(ProgressOverlay::topOn(home->view().get()), nullptr);
    chooseInPanel(103);
    EXPECT_EQ(ProgressOverlay::topOn(home->view().get()), nullptr);
    waitForReplies();
    EXPECT_TRUE(Toast::history().empty());
}

TEST_F(HomeListsTest, LatePageOfAnotherTabIsDropped) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    // The listening page answers late; the user is back on the value-added
    // list before it could arrive.
    scriptLearning().script("getIlistenList", R"({"error":"0","data":[{"id":"99","title":"迟到的一页"}]})", 0.3);
    chooseInPanel(100);
    chooseInPanel(101);
    waitForReplies();
    // The six items are books: the late listening page neither replaces nor adds to them, and its
    // title appears in no label.
    ASSERT_EQ(home->items().size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NE(home->bookAt(i), nullptr) << i;
    EXPECT_EQ(labelWithText("迟到的一页"), nullptr);
    EXPECT_TRUE(Toast::history().empty());
}

TEST_F(HomeListsTest, FailureWithoutStatusTextShowsNoToast) {
    startOnTing(UIUserInterfaceIdiomPhone);
    // Signing in lets a row tap reach the status check; signed out it would only ask for log-in.
    signIn("demo");
    // An unreadable reply and a refusal with an empty text.
    for (const char* reply : {"<html>busy</html>", R"({"error":""})"}) {
        scriptLearning().script("checkIlistenStatus", reply);
        tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
        waitForReplies();
    }
    EXPECT_TRUE(Toast::history().empty());
    EXPECT_TRUE(home->openings.empty());
    EXPECT_EQ(Modals::topAlert(), nullptr);
}

TEST_F(HomeListsTest, TabletListeningGridRowsAndEmptySlotsOfReusedCells) {
    startOnTing(UIUserInterfaceIdiomPad);
    ASSERT_EQ(home->items().size(), 10u);
    // The tablet listening grid holds three items per row: ten items need ceil(10 / 3) = 4 rows of
    // 205 points, and each slot's tag is its item index.
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(tableview()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 205);
    auto* full = cellAt<iTingListCell4Pad>(0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->button1()->tag(), 0);
    EXPECT_EQ(full->button2()->tag(), 1);
    EXPECT_EQ(full->button3()->tag(), 2);

    // Seven items: the third row holds one item; its cell is a reused one.
    server().exec("DELETE FROM listening WHERE id > 7");
    tapCentre(btipad(3));
    waitForReplies();
    ASSERT_EQ(home->items().size(), 7u);
    // Seven items give three rows; the last row's only item is index 3 * 2 + 0 = 6, so button1 has
    // tag 6.
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 3);
    auto* last = cellAt<iTingListCell4Pad>(2);
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->button1()->isHidden());
    EXPECT_EQ(last->button1()->tag(), 6);
    // The reused cell hides the unused slots and removes their actions, so they show 0 actions
    // against button1's 1.
    EXPECT_TRUE(last->button2()->isHidden());
    EXPECT_TRUE(last->button3()->isHidden());
    EXPECT_EQ(last->button1()->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 1);
    EXPECT_EQ(last->button2()->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 0);

    // Signed out, the item's slot asks the log-in question; empty slots and
    // stale tags open nothing.
    tapCentre(last->button1().get());
    ASSERT_NE(Modals::topAlert(), nullptr);
    // A signed-out slot tap asks for log-in; button 0 closes the question.
    EXPECT_EQ(alertMessage(), "要先登录哦~");
    Modals::topAlert()->clickButtonAtIndex(0);
    signIn("demo");
    const size_t shown = Modals::alertHistory().size();
    // The action is attached by hand here, so only the handler's own checks stop the taps: tag 4
    // belongs to another row and tag 7 lies past the seven items.
    last->button2()->setTag(4);  // a tag of another row
    last->button2()->addTargetactionforControlEvents(static_cast<QYMainViewController*>(home.get()), &QYMainViewController::btOnTingCellPad,
                                                     UIControlEventTouchUpInside);
    last->button2()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    last->button2()->setTag(7);  // past the list
    last->button2()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Neither tap starts a transfer, shows an alert or sends a status check.
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    EXPECT_EQ(Modals::alertHistory().size(), shown);
    EXPECT_TRUE(received("checkIlistenStatus").empty());

    // A tablet row tap does nothing; its slot button does.
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    tapCentre(last->button1().get());
    auto* first = cellAt<iTingListCell4Pad>(0);
    ASSERT_NE(first, nullptr);
    // While the check runs its overlay takes the taps, and the slot's
    // action does nothing.
    EXPECT_FALSE(tap(first->button1().get()));
    first->button1()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    waitForReplies();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    // The one check is for item index 6, whose ID is 7.
    EXPECT_EQ(received("checkIlistenStatus")[0].params.value("idstr", ""), "7");
}

TEST_F(HomeListsTest, TabletValueAddedGridWithFiveBooks) {
    server().exec("DELETE FROM va_books WHERE id = '11'");  // five junior books remain
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    ASSERT_EQ(home->items().size(), 5u);
    // The value-added tablet grid holds two books per row, so five books give three rows of 315
    // points.
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(tableview()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 315);
    auto* first = cellAt<iZengZhiListCell>(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->button1()->tag(), 0);
    EXPECT_EQ(first->button2()->tag(), 1);
    EXPECT_FALSE(first->button2()->isHidden());
    // Scrolling to the bottom brings row 2 on screen so cellAt can find its cell.
    tableview()->setContentOffset(tableview()->maximumContentOffset());
    settle();
    auto* last = cellAt<iZengZhiListCell>(2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->button1()->tag(), 4);
    // The single book on the last row takes button1 (tag 4), and button2 is hidden with no action.
    EXPECT_TRUE(last->button2()->isHidden());
    EXPECT_EQ(last->button2()->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 0);

    // Signed in: a book's slot opens the value-added entry as a 514 x 422 sheet.
    signIn("demo");
    // Back at the top the cells are reused, so row 0's cell is fetched again before the tap.
    tableview()->setContentOffset(CGPointMake(0, 0));
    settle();
    first = cellAt<iZengZhiListCell>(0);
    ASSERT_TRUE(first);
    tapCentre(first->button2().get());
    ASSERT_EQ(home->screens(), std::vector<std::string>{"zengzhi"});
    // button2 of row 0 has tag 1, so the book opened is index 1.
    EXPECT_EQ(home->lastBook, home->bookAt(1));
    EXPECT_EQ(home->openings[0].nav, nav.get());
    auto* sheetNav = dynamic_cast<UINavigationController*>(nav->presentedViewController());
    ASSERT_NE(sheetNav, nullptr);
    EXPECT_EQ(sheetNav->viewControllers()[0], home->openings[0].made);
    EXPECT_FALSE(sheetNav->isNavigationBarHidden());
    EXPECT_EQ(sheetNav->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(sheetNav->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
    UIView* sheet = sheetNav->view()->superview();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame().size, CGSizeMake(514, 422));
    const CGRect b = home->view()->bounds();
    // The sheet is centred on the home view: the centre of its bounds is converted into the
    // sheet's superview coordinates before the comparison.
    EXPECT_EQ(sheet->center(),
              home->view()->convertPointtoView(CGPointMake(b.size.width / 2, b.size.height / 2), sheet->superview()));
}

TEST_F(HomeListsTest, SignedOutRowTapsAskForLoginAndSendNothing) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    server().clearReceived();
    // Signed out, a value-added row tap on the phone asks for log-in, and a listening row tap does
    // the same afterwards.
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(1, 0));
    EXPECT_EQ(alertMessage(), "要先登录哦~");
    Modals::topAlert()->clickButtonAtIndex(0);

    chooseInPanel(100);
    waitForReplies();
    server().clearReceived();
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
    EXPECT_EQ(alertMessage(), "要先登录哦~");
    waitForReplies();
    // The records were cleared before the tap, so an empty list shows that neither tap sent
    // anything.
    EXPECT_TRUE(server().received().empty());
    EXPECT_TRUE(home->openings.empty());
}

TEST_F(HomeListsTest, PhoneValueAddedTapPushesTheEntryScreen) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    signIn("demo");
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(2, 0));
    ASSERT_EQ(home->screens(), std::vector<std::string>{"zengzhi"});
    EXPECT_EQ(home->openings[0].text, home->bookAt(2)->TSID.value_or("?"));
    // On the phone the entry screen is pushed onto the navigation stack, so no sheet navigation
    // controller is recorded and nothing is presented.
    EXPECT_EQ(home->openings[0].nav, nullptr);
    EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(HomeListsTest, OwnedItemOpensDirectly) {
    startOnTing(UIUserInterfaceIdiomPhone);
    signIn("demo");  // owns listening 1 and 2
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));
    // An owned item still runs the status check under a "please wait" overlay before it opens.
    EXPECT_EQ(ProgressOverlay::topOn(home->view().get())->labelText(), "请稍候..");
    waitForReplies();
    EXPECT_EQ(home->screens(), std::vector<std::string>{"ting"});
    EXPECT_EQ(home->openings[0].number, 1);
    // The opened screen gets the very record the list holds, not another one built from the check.
    EXPECT_EQ(home->lastTing, home->tingAt(0));  // the list's own record
    EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
    EXPECT_TRUE(Modals::alerts().empty());
    EXPECT_TRUE(received("buyIlisten").empty());
    EXPECT_EQ(ProgressOverlay::topOn(home->view().get()), nullptr);
}

TEST_F(HomeListsTest, UnownedItemAsksWithThePriceFromTheCheckThenBuysAndOpens) {
    startOnTing(UIUserInterfaceIdiomPhone);
    signIn("demo");
    ASSERT_EQ(home->tingAt(3)->point, 2);
    // The list says 2 points, but the check reports 7, and the question uses the checked price.
    server().exec("UPDATE listening SET point = 7 WHERE id = 4");  // the price changed since the list
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
    waitForReplies();
    UIAlertView* alert = Modals::topAlert();
    ASSERT_NE(alert, nullptr);
    // Tag 102 marks the purchase question; its button 1 buys.
    EXPECT_EQ(alert->tag(), 102);
    EXPECT_FALSE(alert->title().has_value());
    EXPECT_EQ(alert->message().value_or(""), "购买需要扣除7点，是否继续？");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "购买");
    EXPECT_EQ(home->tingAt(3)->point, 7);  // the shared record holds the new price
    EXPECT_TRUE(home->openings.empty());

    alert->clickButtonAtIndex(1);
    // Unlike the check, the purchase runs with no overlay.
    EXPECT_EQ(ProgressOverlay::topOn(home->view().get()), nullptr);  // no overlay for the purchase
    waitForReplies();
    auto buys = received("buyIlisten");
    ASSERT_EQ(buys.size(), 1u);
    EXPECT_EQ(buys[0].params.value("listenid", ""), "4");
    EXPECT_EQ(server().queryText("SELECT points FROM users WHERE username = 'demo'"), "93");
    ASSERT_EQ(home->screens(), std::vector<std::string>{"ting"});
    EXPECT_EQ(home->lastTing, home->tingAt(3));
    EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
}

TEST_F(HomeListsTest, CancelledOrStaleConfirmationBuysNothing) {
    startOnTing(UIUserInterfaceIdiomPhone);
    signIn("demo");
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
    waitForReplies();
    ASSERT_NE(Modals::topAlert(), nullptr);
    // After a cancel the row can be tapped again, and it shows a new question.
    Modals::topAlert()->clickButtonAtIndex(0);  // 取消
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
    waitForReplies();
    ASSERT_NE(Modals::topAlert(), nullptr);
    UIAlertView* alert = Modals::topAlert();
    chooseInPanel(101);  // the tab changed while the question was up
    // The question is answered after the tab changed, so the stale confirmation buys nothing and
    // opens nothing.
    alert->clickButtonAtIndex(1);
    waitForReplies();
    EXPECT_TRUE(received("buyIlisten").empty());
    EXPECT_TRUE(home->openings.empty());
}

TEST_F(HomeListsTest, RefusedPurchaseShowsTheServersTextAndOpensNothing) {
    startOnTing(UIUserInterfaceIdiomPhone);
    signIn("poor");
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
    waitForReplies();
    ASSERT_NE(Modals::topAlert(), nullptr);
    Modals::topAlert()->clickButtonAtIndex(1);
    waitForReplies();
    // The refusal shows the server's text in the toast, and the navigation stays on the home
    // screen.
    EXPECT_EQ(toastHistory(), std::vector<std::string>{"账户点数不足：需要2点，当前剩余0点。\n请充值后再购买。"});
    EXPECT_TRUE(home->openings.empty());
    EXPECT_EQ(nav->topViewController(), home.get());
}

TEST_F(HomeListsTest, TapsWaitForTheRunningCheckAndPurchase) {
    startOnTing(UIUserInterfaceIdiomPhone);
    signIn("demo");
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(3, 0));
    // Taps that arrive while the check or the purchase runs are dropped rather than queued, so
    // only one check and one purchase are made.
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));  // ignored: the check runs
    waitForReplies();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    EXPECT_EQ(received("checkIlistenStatus")[0].params.value("idstr", ""), "4");
    ASSERT_NE(Modals::topAlert(), nullptr);
    Modals::topAlert()->clickButtonAtIndex(1);
    ASSERT_EQ(HttpClient::transfersInFlight(), 1);  // the purchase
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));  // ignored: the purchase runs
    EXPECT_EQ(HttpClient::transfersInFlight(), 1);
    waitForReplies();
    EXPECT_EQ(received("checkIlistenStatus").size(), 1u);
    EXPECT_EQ(received("buyIlisten").size(), 1u);
    ASSERT_EQ(home->screens(), std::vector<std::string>{"ting"});
    EXPECT_EQ(home->openings[0].number, 4);

    // Afterwards taps act again.
    nav->popToRootViewControllerAnimated(false);
    // Once the purchase has finished, row 0, an owned item, opens directly again.
    tableview()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));
    waitForReplies();
    EXPECT_EQ(home->screens(), (std::vector<std::string>{"ting", "ting"}));
}

TEST_F(HomeListsTest, AnotherTabWhoseFirstPageFailsShowsNoRowsOfThePreviousTab) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "tablet" : "phone");
        start(idiom);
        waitForReplies();
        // Each run starts on the value-added tab with its six books before the listening first
        // page is made to fail.
        ASSERT_EQ(home->items().size(), 6u);  // the value-added books
        scriptLearning().script("getIlistenList", R"({"error":"服务器忙"})");
        newToasts();
        choose(100);
        waitForReplies();
        EXPECT_EQ(newToasts(), std::vector<std::string>{"服务器忙"});
        EXPECT_EQ(tableview()->numberOfRowsInSection(0), 0);
        EXPECT_TRUE(tableview()->visibleCells().empty());
        // The failed switch leaves no rows, no visible cells and no value-added cell views
        // anywhere in the table.
        EXPECT_TRUE(viewsOfClass<iZengZhiListCell>(tableview()).empty());
        scriptLearning().clear("getIlistenList");
    }
}

TEST_F(HomeListsTest, SignedOutTabletBookTapsAskForLogin) {
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    server().clearReceived();
    auto* first = cellAt<iZengZhiListCell>(0);
    ASSERT_TRUE(first);
    tapCentre(first->button2().get());
    EXPECT_EQ(alertMessage(), "要先登录哦~");
    // Cancelling the log-in question opens nothing and presents nothing.
    ASSERT_TRUE(answerAlert(0));  // "取消"
    EXPECT_TRUE(home->openings.empty());
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // "登录" opens the login sheet; nothing was sent.
    tapCentre(first->button1().get());
    // Answering "登录" opens the log-in screen, and no request reaches the server.
    ASSERT_TRUE(answerAlert(1));
    EXPECT_EQ(home->screens(), std::vector<std::string>{"login"});
    waitForReplies();
    EXPECT_TRUE(server().received().empty());
}
