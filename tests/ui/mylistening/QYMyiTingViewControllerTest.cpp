// "我的i听" against the in-process devserver: pages of 12 on both tabs, the
// tab rules (a page of the other tab never shows, switching starts afresh,
// the tab in view reloads), rows per device, the entries a tap opens and
// the screens that open this one.

#include <gtest/gtest.h>

#include "core/Settings.h"
#include "platform/clients/Reachability.h"
#include "tests/support/ScreenHarness.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/listening/MyTingListCell_iPad.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/shell/QYMainViewController.h"

namespace {

// The screen with the listening exercise screen recorded instead of made.
class RecordingMyiTing : public QYMyiTingViewController {
public:
    using QYMyiTingViewController::QYMyiTingViewController;
    // Every record the screen asked to open, in order; tests compare these to entries by pointer.
    std::vector<std::shared_ptr<TingInfo>> opened;

protected:
    // Overrides the screen's factory: it records the record and returns a bare controller, so a
    // tap still pushes onto the navigation stack but loads no exercise.
    std::shared_ptr<UIViewController> makeiTingViewController(const std::shared_ptr<TingInfo>& info) override {
        opened.push_back(info);
        return std::make_shared<UIViewController>();
    }
};

// Makes the home screen's protected factory callable from the test.
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeMyiTingViewController;
};

// Makes the personal screen's protected factory callable from the test.
class OpeningProfile : public QYProfileViewController {
public:
    using QYProfileViewController::QYProfileViewController;
    using QYProfileViewController::makeMyiTingViewController;
};

class MyListeningTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        signIn("student");  // nothing bought, no results yet
        // Twice the sample exercises (ids 13 to 24 repeat 1 to 12), for more than one page.
        server().exec("INSERT INTO listening(id,title,package,subtitle,captions,point,down,questions) "
                      "SELECT id+12,title||'（二）',package,subtitle,captions,point,down,questions FROM listening");
    }

    // The user bought the exercises first..last.
    void buy(int first, int last) {
        // The tests expect the bought list in id order: after buy(1, 15), entries()[0] has ID 1
        // and entries()[14] has ID 15.
        server().exec("INSERT INTO listening_purchases(username,listenid) SELECT 'student', id FROM listening "
                      "WHERE id BETWEEN " + std::to_string(first) + " AND " + std::to_string(last) + " ORDER BY id");
    }
    // `n` stored results of exercise 1, `count` questions, `right` of them right.
    void addResults(int n, int count = 4, int right = 3) {
        // Every result belongs to exercise 1, so opening any result gives a record with ID 1.
        for (int i = 0; i < n; ++i)
            server().exec("INSERT INTO listening_results(username,listenid,count,rightnum) VALUES('student',1," +
                          std::to_string(count) + "," + std::to_string(right) + ")");
    }

    std::shared_ptr<RecordingMyiTing> open(UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone) {
        useDevice(idiom, 7);
        // The tablet has its own nib; showing the screen sends its first request.
        screen = showScreen<RecordingMyiTing>(idiom == UIUserInterfaceIdiomPad ? "QYMyiTingViewController_iPad"
                                                                               : "QYMyiTingViewController");
        return screen;
    }

    // Collects the num parameter of each request of `method` received so far, in order; num reads
    // "offset,count", so "12,12" is the second page of 12.
    std::vector<std::string> nums(const std::string& method) {
        std::vector<std::string> out;
        for (const auto& r : received(method)) out.push_back(r.params.value("num", ""));
        return out;
    }
    std::vector<std::string> boughtPages() { return nums("getUserIlistenList"); }
    std::vector<std::string> resultPages() { return nums("getUserResulRecord"); }

    UITableView* table() const { return screen->tableview.get(); }
    int rows() const { return table()->numberOfRowsInSection(0); }
    // The footer spinner runs while a next page is on its way.
    bool spinning() const { return screen->footer()->activityIndicatorView()->isAnimating(); }
    // Drags 40 points past the end and lets the scroll stop, the moment at which the screen asks
    // for the next page.
    void pullAndSettle() {
        pullPastBottom(table(), 40);
        endDecelerating(table());
    }
    template <class Cell>
    Cell* cellAt(int row) {
        // Null when the row's cell is not of the asked type.
        return dynamic_cast<Cell*>(table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0)));
    }
    template <class Record>
    size_t countOf() const {
        size_t n = 0;
        // Counts only entries holding a non-null record of the given kind, so entries of the other
        // kind and null ones are left out.
        for (const auto& e : screen->entries())
            if (const auto* r = std::get_if<std::shared_ptr<Record>>(&e); r && *r) ++n;
        return n;
    }

    std::shared_ptr<RecordingMyiTing> screen;
};

TEST_F(MyListeningTest, BoughtExercisesComeInPagesOfTwelve) {
    buy(1, 15);
    open();
    // The first page loads under a waiting overlay, which goes once the page arrives.
    EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
    waitForTransfers();
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    // Opening asks only the bought tab, from offset 0, for 12.
    EXPECT_EQ(boughtPages(), std::vector<std::string>{"0,12"});
    EXPECT_EQ(received("getUserIlistenList")[0].params.value("uid", ""), "student");
    EXPECT_TRUE(resultPages().empty());
    EXPECT_TRUE(screen->btLeft->isSelected());
    EXPECT_FALSE(screen->btRight->isSelected());
    EXPECT_TRUE(screen->labelShowSth->isHidden());
    // 15 are bought, but the first page holds 12 rows of 60 points on the phone.
    ASSERT_EQ(rows(), 12);
    EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 60);

    // A bought exercise shows its title, price and popularity; its questions
    // are not loaded yet.
    auto* cell = cellAt<MyTingListCell>(0);
    ASSERT_NE(cell, nullptr);
    const auto& first = std::get<std::shared_ptr<TingInfo>>(screen->entries()[0]);
    EXPECT_EQ(first->ID, 1);
    EXPECT_EQ(cell->labelname()->text(), first->title.value_or(""));
    EXPECT_FALSE(cell->labelname()->text().empty());
    EXPECT_EQ(cell->label1()->text(), "共0道");
    EXPECT_EQ(cell->label2()->text(), "消费点：" + std::to_string(first->point));
    EXPECT_EQ(cell->label3()->text(), "热度：" + std::to_string(first->down));

    pullAndSettle();
    // The pull starts the footer spinner, which stops when the second page, from offset 12, brings
    // the last 3.
    EXPECT_TRUE(spinning());
    waitForTransfers();
    EXPECT_EQ(boughtPages(), (std::vector<std::string>{"0,12", "12,12"}));
    EXPECT_FALSE(spinning());
    ASSERT_EQ(rows(), 15);
    EXPECT_EQ(std::get<std::shared_ptr<TingInfo>>(screen->entries()[14])->ID, 15);
    // The short page ended the list.
    pullAndSettle();
    // A page shorter than 12 marked the end, so this pull neither spins nor asks again.
    EXPECT_FALSE(spinning());
    waitForTransfers();
    EXPECT_EQ(boughtPages().size(), 2u);
}

TEST_F(MyListeningTest, TheSecondPageOfBothTabsOnBothDevices) {
    buy(1, 15);
    addResults(14);
    struct Case {
        UIUserInterfaceIdiom idiom;
        bool results;
        const char* method;
        int rowsAfter;  // 15 bought or 14 results; two entries a row on the tablet
    };
    // Tablet rows pair entries: 15 give (15 + 1) / 2 = 8 rows, 14 give 7.
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, false, "getUserIlistenList", 15},
        {UIUserInterfaceIdiomPhone, true, "getUserResulRecord", 14},
        {UIUserInterfaceIdiomPad, false, "getUserIlistenList", 8},
        {UIUserInterfaceIdiomPad, true, "getUserResulRecord", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.idiom == UIUserInterfaceIdiomPad ? " tablet" : " phone"));
        // Requests are counted per case, so earlier cases' pages are left out.
        server().clearReceived();
        open(c.idiom);
        waitForTransfers();
        if (c.results) {
            // Switching to results shows the overlay again for that tab's first page.
            ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
            ASSERT_NE(overlayOn(screen->view().get()), nullptr);
            EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
            waitForTransfers();
            EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        }
        // At the bottom (or at once, where the first page leaves the table unfilled).
        pullAndSettle();
        waitForTransfers();
        // Both tabs page the same way: offset 0, then 12, 12 at a time.
        EXPECT_EQ(nums(c.method), (std::vector<std::string>{"0,12", "12,12"}));
        ASSERT_EQ(received(c.method).size(), 2u);
        EXPECT_EQ(received(c.method)[1].params.value("uid", ""), "student");
        EXPECT_EQ(rows(), c.rowsAfter);
        EXPECT_FALSE(spinning());
        // The short page ended the list.
        pullAndSettle();
        waitForTransfers();
        EXPECT_EQ(nums(c.method).size(), 2u);
    }
}

TEST_F(MyListeningTest, ResultsTabShowsAnswersAndAccuracyAndTheEmptyLabel) {
    open();
    waitForTransfers();
    // Nothing bought: the list is empty and the empty-state label shows.
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(screen->labelShowSth->isHidden());

    // Added after opening, so only the results tab's own first request can bring them.
    addResults(1, 4, 3);
    addResults(1, 0, 0);
    ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
    waitForTransfers();
    EXPECT_EQ(resultPages(), std::vector<std::string>{"0,12"});
    EXPECT_FALSE(screen->btLeft->isSelected());
    EXPECT_TRUE(screen->btRight->isSelected());
    EXPECT_TRUE(screen->labelShowSth->isHidden());
    ASSERT_EQ(rows(), 2);
    // Newest first: the result without questions, then 3 of 4.
    const std::vector<std::vector<std::string>> texts{{"共答0道", "答对：0道", "正确率：0.00%"},
                                                      {"共答4道", "答对：3道", "正确率：75.00%"}};
    for (int row = 0; row < 2; ++row) {
        auto* cell = cellAt<MyTingListCell>(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->labelname()->text().empty());
        EXPECT_EQ((std::vector<std::string>{cell->label1()->text(), cell->label2()->text(), cell->label3()->text()}),
                  texts[row]);
    }
}

TEST_F(MyListeningTest, APageOfTheTabLeftBehindNeverShows) {
    buy(1, 12);
    addResults(3);
    open();
    // The bought page is on its way (under the overlay, which takes the
    // taps) when the tab changes.
    screen->OnResult(screen->btRight.get());
    waitForTransfers();
    // ntype reads 1 once the results tab is in view.
    EXPECT_EQ(screen->ntype(), 1);
    EXPECT_EQ(screen->entries().size(), 3u);
    EXPECT_EQ(countOf<TingResultInfo>(), 3u);
    EXPECT_EQ(rows(), 3);
    // And back: only the bought exercises.
    ASSERT_TRUE(tapOutlet(screen.get(), "btLeft"));
    waitForTransfers();
    EXPECT_EQ(countOf<TingInfo>(), 12u);
    EXPECT_EQ(screen->entries().size(), 12u);
}

TEST_F(MyListeningTest, SwitchingStartsTheOtherTabAfreshAndTheTabInViewReloads) {
    buy(1, 2);  // one short page: the bought list ends at once
    // 13 results: a full page of 12, then a page of 1.
    addResults(13);
    open();
    waitForTransfers();
    EXPECT_EQ(rows(), 2);

    ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
    waitForTransfers();
    EXPECT_EQ(resultPages(), std::vector<std::string>{"0,12"});
    EXPECT_EQ(rows(), 12);
    // The end of the bought list does not end the results.
    pullAndSettle();
    waitForTransfers();
    EXPECT_EQ(resultPages(), (std::vector<std::string>{"0,12", "12,12"}));
    EXPECT_EQ(rows(), 13);

    // The tab in view, tapped again: emptied at once and loaded from its first page.
    ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
    // Rows drop to 0 before any reply, so old pages never mix with the reloaded first page.
    EXPECT_EQ(rows(), 0);
    waitForTransfers();
    EXPECT_EQ(resultPages(), (std::vector<std::string>{"0,12", "12,12", "0,12"}));
    EXPECT_EQ(rows(), 12);
    EXPECT_EQ(countOf<TingResultInfo>(), 12u);

    // Back to the bought tab: its first page again.
    ASSERT_TRUE(tapOutlet(screen.get(), "btLeft"));
    waitForTransfers();
    // The bought tab is asked from offset 0 again rather than resumed.
    EXPECT_EQ(boughtPages(), (std::vector<std::string>{"0,12", "0,12"}));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(countOf<TingInfo>(), 2u);
}

TEST_F(MyListeningTest, AFirstPageThatDoesNotFillTheTableAsksForTheNextAtOnce) {
    buy(1, 15);
    open();
    // 900 points exceed 12 x 60 = 720 plus the footer, so the first page cannot fill the table and
    // the next is asked for with no pull.
    table()->setFrame(CGRectMake(0, 41, 320, 900));  // taller than 12 rows and the footer
    waitForTransfers();
    EXPECT_EQ(boughtPages(), (std::vector<std::string>{"0,12", "12,12"}));
    EXPECT_EQ(rows(), 15);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
}

TEST_F(MyListeningTest, AFailedPageIsSaidOnceStopsTheSpinnerAndIsAskedAgainAtTheNextPull) {
    addResults(13);
    open();
    waitForTransfers();
    ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
    waitForTransfers();
    ASSERT_EQ(rows(), 12);
    // Copies the settings so only the learning server changes and the working copy can be
    // installed again.
    const Settings working = Settings::shared();
    Settings broken = working;
    broken.learningServer = "http://127.0.0.1:1";  // nobody listens there
    Settings::install(broken);
    // Drains the toasts shown so far, so the check below sees only this failure's.
    newToasts();
    pullAndSettle();
    waitForTransfers();
    // One toast and no alert; rows, spinner, empty label and overlay stay as they were before the
    // pull.
    EXPECT_EQ(newToasts(), std::vector<std::string>{"网络连接失败"});
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(rows(), 12);
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(screen->labelShowSth->isHidden());
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);

    Settings::install(working);
    // The failed page was not counted as loaded: the next pull asks for offset 12 again.
    pullAndSettle();
    waitForTransfers();
    EXPECT_EQ(resultPages(), (std::vector<std::string>{"0,12", "12,12"}));
    EXPECT_EQ(rows(), 13);
}

TEST_F(MyListeningTest, PhoneRowsOpenTheExerciseOrTheResultsExercise) {
    buy(3, 4);
    addResults(1);
    open();
    waitForTransfers();
    // Phone rows open on selection; row 1 holds exercise 4.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(1, 0));
    ASSERT_EQ(screen->opened.size(), 1u);
    // The list's own record, as it is.
    EXPECT_EQ(screen->opened[0], std::get<std::shared_ptr<TingInfo>>(screen->entries()[1]));
    EXPECT_EQ(screen->opened[0]->ID, 4);
    // The returned controller was pushed on top of the screen.
    EXPECT_EQ(navigationStack().size(), 2u);
    EXPECT_EQ(navigationStack().back(), topScreen());

    // Pops without animation; settle lets the transition finish before the next tap.
    navigation()->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
    waitForTransfers();
    // Row 0 holds the only result, which opens a new record for exercise 1 carrying the result's
    // title.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(0, 0));
    ASSERT_EQ(screen->opened.size(), 2u);
    const auto& result = std::get<std::shared_ptr<TingResultInfo>>(screen->entries()[0]);
    EXPECT_EQ(screen->opened[1]->ID, 1);
    EXPECT_EQ(screen->opened[1]->title, result->title);
    EXPECT_TRUE(screen->opened[1]->testInfos.empty());
}

TEST_F(MyListeningTest, TabletRowsHoldTwoEntriesAndOpenThemOnTheGivenNavigation) {
    addResults(3);
    open(UIUserInterfaceIdiomPad);
    UINavigationController* panelNav = navigation();
    // The tablet screen opens entries on the navigation it is given, which its rows receive too.
    screen->setNav(panelNav);
    waitForTransfers();
    ASSERT_TRUE(tapOutlet(screen.get(), "btRight"));
    waitForTransfers();
    // 3 results pair into 2 rows, each 98 points high.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 98);
    auto* last = cellAt<MyTingListCell_iPad>(1);
    ASSERT_NE(last, nullptr);
    // Each tablet cell knows its row index, which decides its top line, and the screen's nav.
    EXPECT_EQ(last->row(), 1);
    EXPECT_EQ(last->nav(), panelNav);
    EXPECT_EQ(last->labelname(2)->text(), "");
    EXPECT_TRUE(last->bkgogo(2)->isHidden());
    EXPECT_EQ(last->line(3)->frame().size.width, 512);
    EXPECT_EQ(last->labelOther(1)->text(), "共答4道 答对：3道 正确率：75.00%");

    // A row tap does nothing; the empty slot does nothing; a slot opens its entry.
    table()->userSelectRow(NSIndexPath::indexPathForRowinSection(1, 0));
    ASSERT_TRUE(tap(last->button(2)));
    EXPECT_TRUE(screen->opened.empty());
    ASSERT_TRUE(tap(last->button(1)));
    ASSERT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(screen->opened[0]->ID, 1);
    EXPECT_EQ(navigationStack().size(), 2u);
}

TEST_F(MyListeningTest, HomeAndPersonalScreenOpenThisScreen) {
    auto title = [](UIViewController* c) { return dynamic_cast<UILabel*>(c->navigationItem()->titleView().get()); };
    useDevice(UIUserInterfaceIdiomPhone, 7);
    OpeningHome home("QYMainViewController");
    // The home screen makes the phone screen with no nav of its own.
    auto phone = std::dynamic_pointer_cast<QYMyiTingViewController>(home.makeMyiTingViewController());
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->nibName(), "QYMyiTingViewController");
    EXPECT_EQ(phone->nav(), nullptr);
    show(std::make_shared<UINavigationController>(phone));
    ASSERT_NE(title(phone.get()), nullptr);
    EXPECT_EQ(title(phone.get())->text(), "我的i听");
    waitForTransfers();
    // Shown inside a navigation controller, it asks for its first bought page.
    EXPECT_EQ(boughtPages(), std::vector<std::string>{"0,12"});

    useDevice(UIUserInterfaceIdiomPad, 7);
    OpeningProfile profile("QYProfileViewController_iPad");
    auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    // The tablet personal screen hands its navigation to the screen it makes.
    auto pad = std::dynamic_pointer_cast<QYMyiTingViewController>(profile.makeMyiTingViewController(nav.get()));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->nibName(), "QYMyiTingViewController_iPad");
    EXPECT_EQ(pad->nav(), nav.get());
}

TEST_F(MyListeningTest, TheTabletPersonalScreenEmbedsItWithItsNavigation) {
    buy(1, 3);
    useDevice(UIUserInterfaceIdiomPad, 7);
    Reachability::setScriptedReachable(true);
    auto profile = std::make_shared<QYProfileViewController>("QYProfileViewController_iPad");
    auto nav = pushScreen(profile);
    waitForTransfers();
    // The second segment embeds the screen's view inside the personal screen, with the personal
    // screen's navigation.
    ASSERT_TRUE(tapOutlet(profile.get(), "segment2"));
    auto* mine = dynamic_cast<QYMyiTingViewController*>(profile->embedded(1));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->nibName(), "QYMyiTingViewController_iPad");
    EXPECT_EQ(mine->nav(), nav.get());
    EXPECT_EQ(mine->view()->superview(), profile->view().get());
    waitForTransfers();
    EXPECT_EQ(boughtPages(), std::vector<std::string>{"0,12"});
    // 3 bought pair into 2 tablet rows, and each row gets the same navigation.
    ASSERT_EQ(mine->tableview->numberOfRowsInSection(0), 2);
    auto* row = dynamic_cast<MyTingListCell_iPad*>(
        mine->tableview->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nav(), nav.get());
    // Its tabs answer taps inside the personal screen.
    ASSERT_TRUE(tapOutlet(mine, "btRight"));
    waitForTransfers();
    EXPECT_EQ(resultPages(), std::vector<std::string>{"0,12"});
    // No results exist, so the results tab is empty and shows its empty label.
    EXPECT_EQ(mine->tableview->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(mine->labelShowSth->isHidden());
}

}  // namespace
