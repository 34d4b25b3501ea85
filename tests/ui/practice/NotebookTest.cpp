// The wrong-answer notebook: the subject chooser, the pages of one subject on
// both devices, the empty notice, the stored reply offline and the tablet's
// two-question rows.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/Utility.h"
#include "platform/http/HttpClient.h"
#include "tests/support/ScreenHarness.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/practice/MyTestDetailCell_iPad.h"
#include "ui/practice/NotebookTexts.h"
#include "ui/practice/QYMyTestDetailViewController.h"
#include "ui/practice/QYMyTestListViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"

namespace {

// The notebook screen with the practice screen it would open recorded.
class NotebookProbe : public QYMyTestDetailViewController {
public:
    using QYMyTestDetailViewController::QYMyTestDetailViewController;
    // One record per call of the override below: the subject code and the same question pointer,
    // so tests can compare it by identity with an entry of questions().
    struct Opened {
        int ntype;
        std::shared_ptr<TestInfo> q;
    };
    // Grows by one for each question the screen tries to open; staying empty means a tap opened
    // nothing.
    std::vector<Opened> opened;

protected:
    // Records the arguments and returns a plain controller, which the notebook still pushes, so
    // the navigation stack reaches three screens while no practice screen is built.
    std::shared_ptr<UIViewController> makeTestDetailViewController(int ntype,
                                                                   const std::shared_ptr<TestInfo>& q) override {
        opened.push_back({ntype, q});
        return std::make_shared<UIViewController>("");
    }
};

// The home and personal screens with the make functions they open the chooser by.
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::makeMyTestListViewController;
    using QYMainViewController::QYMainViewController;
};
// Only lifts the protected make function into public view, so the test can call the personal
// screen's way of opening the chooser directly.
class OpeningProfile : public QYProfileViewController {
public:
    using QYProfileViewController::makeMyTestListViewController;
    using QYProfileViewController::QYProfileViewController;
};

class NotebookTest : public testsupport::ScreenTest {
protected:
    // The signed-in user, the owner of every notebook row and the uid that nums() expects on each
    // list request.
    static constexpr const char* kUser = "student";

    // Gives the user `count` stored questions of the subject, "题干1" first.
    void fillNotebook(int type, int count) {
        // Ids depend only on the subject and the position: type 4 with count 2 makes nb4-1 and
        // nb4-2. Filling the same subject twice in one test would repeat ids, so the paging test
        // moves to a new subject for each case.
        for (int n = 1; n <= count; ++n) {
            const std::string id = "nb" + std::to_string(type) + "-" + std::to_string(n);
            // Each body has the stem 题干n, two answers, result 1 and an empty explanation, so row
            // texts such as "3，题干3" can be predicted from the position alone.
            server().exec("INSERT INTO questions(id,type,body) VALUES('" + id + "'," + std::to_string(type) +
                          ",'{\"title\":{\"text\":\"题干" + std::to_string(n) +
                          "\",\"images\":[]},\"answer\":[{\"text\":\"甲\",\"images\":[]},{\"text\":\"乙\",\"images\":[]}],"
                          "\"result\":1,\"explain\":\"\"}')");
        }
        // The newest entry comes first.
        for (int n = count; n >= 1; --n)
            server().exec("INSERT INTO notebook(username,qid,type) VALUES('" + std::string(kUser) + "','nb" +
                          std::to_string(type) + "-" + std::to_string(n) + "'," + std::to_string(type) + ")");
    }

    // The notebook of the subject pushed above a root screen, its first page in.
    std::shared_ptr<NotebookProbe> openNotebook(UIUserInterfaceIdiom idiom, int type) {
        // Device and sign-in come first so that the nib chosen below and the uid of the first
        // request match this run.
        useDevice(idiom, 7);
        signIn(kUser);
        showScreen<UIViewController>("");
        auto screen = std::make_shared<NotebookProbe>(idiom == UIUserInterfaceIdiomPad
                                                          ? "QYMyTestDetailViewController_iPad"
                                                          : "QYMyTestDetailViewController");
        // Set before the push, because the first request the screen sends is checked by nums() to
        // carry this subject.
        screen->setNtype(type);
        navigation()->pushViewControlleranimated(screen, true);
        // settle() lets the push finish; waitForTransfers() then lets the first page's reply land,
        // so callers see the loaded rows.
        settle();
        waitForTransfers();
        return screen;
    }

    // Collects the "num" parameter of each notebook list request in the order sent, checking
    // subject and user on every one; 13 stored questions on the phone give "0,12" then "12,12".
    std::vector<std::string> nums(int type) {
        std::vector<std::string> out;
        for (const auto& r : received("getUserNotebookList")) {
            EXPECT_EQ(r.params.value("type", 0), type);
            EXPECT_EQ(r.params.value("uid", ""), kUser);
            out.push_back(r.params.value("num", ""));
        }
        return out;
    }

    // Pulling 40 points past the bottom and ending the deceleration is what asks for the next
    // page; the wait lets its reply arrive before the checks.
    void pullAndSettle(UITableView* table) {
        pullPastBottom(table, 40);
        endDecelerating(table);
        waitForTransfers();
    }

    // A table returns cells only for rows on screen, so the row is scrolled into view and laid out
    // before its cell is asked for.
    static UITableViewCell* cellAt(UITableView* table, int row) {
        table->scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath::indexPathForRowinSection(row, 0),
                                                              UITableViewScrollPositionNone, false);
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0));
    }
};

TEST_F(NotebookTest, TextsAndTitles) {
    TestInfo q;
    q.title = std::make_shared<TestItemInfo>();
    q.title->text = "下列说法正确的是";
    // The number and a full-width comma come before the stem.
    EXPECT_EQ(NotebookTexts::questionText(1, q), "1，下列说法正确的是");
    // An absent stem is an empty text, never "(null)".
    q.title->text.reset();
    EXPECT_EQ(NotebookTexts::questionText(7, q), "7，");
    // A missing title object gives the same bare prefix as a missing stem.
    q.title.reset();
    EXPECT_EQ(NotebookTexts::questionText(8, q), "8，");

    // Codes 1 to 9 each name a subject; 0, 10 and -1 all fall back to the plain notebook title.
    const std::pair<int, const char*> titles[] = {{1, "语文错题本"}, {2, "数学错题本"}, {3, "英语错题本"},
                                                  {4, "物理错题本"}, {5, "化学错题本"}, {6, "生物错题本"},
                                                  {7, "地理错题本"}, {8, "历史错题本"}, {9, "政治错题本"},
                                                  {0, "错题本"},     {10, "错题本"},    {-1, "错题本"}};
    for (const auto& [code, title] : titles)
        EXPECT_EQ(QYMyTestDetailViewController::getNavShowTitleBy(code), title) << code;
}

// Subject 4 is the one behind the 物理 button, so the notebook reached by that tap must show both
// stored questions.
TEST_F(NotebookTest, ChooserPushesTheSubjectsNotebookOnEachDevice) {
    fillNotebook(4, 2);
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        signIn(kUser);
        showScreen<UIViewController>("");
        std::shared_ptr<QYMyTestListViewController> chooser;
        // On the tablet the chooser is built with the navigation controller and its view is placed
        // inside the current screen rather than pushed.
        if (idiom == UIUserInterfaceIdiomPad) {
            // Embedded in a screen of the navigation controller, pushing on it.
            chooser = QYMyTestListViewController::make(navigation());
            EXPECT_EQ(chooser->nibName(), "QYMyTestListViewController_iPad");
            topScreen()->view()->addSubview(chooser->view());
        } else {
            chooser = QYMyTestListViewController::make();
            EXPECT_EQ(chooser->nibName(), "QYMyTestListViewController");
            navigation()->pushViewControlleranimated(chooser, true);
            settle();
            auto* title = dynamic_cast<UILabel*>(chooser->navigationItem()->titleView().get());
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text(), "我的错题本");
            // The first subject lies below the bar, where a tap reaches it.
            UIButton* first = buttonTitled("语文", chooser->view().get());
            ASSERT_NE(first, nullptr);
            // 64 points is the status and navigation bars together on system 7, so the first
            // subject button starts below them.
            EXPECT_GE(first->convertRecttoView(first->bounds(), nullptr).origin.y, 64);
        }
        settle();
        ASSERT_TRUE(tapText("物理"));
        settle();
        auto* notebook = dynamic_cast<QYMyTestDetailViewController*>(topScreen());
        ASSERT_NE(notebook, nullptr);
        EXPECT_EQ(notebook->ntype(), 4);
        EXPECT_EQ(notebook->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYMyTestDetailViewController_iPad"
                                                                        : "QYMyTestDetailViewController");
        waitForTransfers();
        auto* title = dynamic_cast<UILabel*>(notebook->navigationItem()->titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "物理错题本");
        EXPECT_EQ(notebook->questions().size(), 2u);
        // Clears recorded requests so the next device's pass starts from none.
        server().clearReceived();
    }
}

TEST_F(NotebookTest, PhonePagesOfTwelveUntilAShortPage) {
    struct Case {
        int stored;
        std::vector<std::string> pages;  // the offsets asked, in order
        int rows;
    };
    // 13 stored: the second page brings one question, a short page, so the list ends. 5 stored:
    // the first page is already short, so the single pull asks nothing and only "0,12" is
    // recorded.
    const Case cases[] = {
        {13, {"0,12", "12,12"}, 13},
        {12, {"0,12", "12,12"}, 12},  // the second page brings nothing and ends the list
        {5, {"0,12"}, 5},
    };
    // A new subject for each case keeps this case's questions and requests apart from those of
    // earlier cases.
    int type = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fillNotebook(type, c.stored);
        // Drops requests from earlier cases so nums() sees only this screen's.
        server().clearReceived();
        auto screen = openNotebook(UIUserInterfaceIdiomPhone, type);
        UITableView* table = screen->tableview.get();
        // The waiting overlay must have appeared while loading and be gone once the page is in.
        ASSERT_EQ(overlayOn(screen->view().get()), nullptr);
        EXPECT_TRUE(std::any_of(overlayHistory().begin(), overlayHistory().end(),
                                [](const auto& r) { return r.label == "请稍候.."; }));
        EXPECT_EQ(nums(type), std::vector<std::string>{"0,12"});
        // The first page holds at most 12 rows, whatever is stored.
        EXPECT_EQ(table->numberOfRowsInSection(0), std::min(c.stored, 12));
        EXPECT_TRUE(screen->labelShowSth->isHidden());
        // Pulls until the list ends, then once more.
        for (size_t i = 0; i < c.pages.size(); ++i) pullAndSettle(table);
        EXPECT_EQ(nums(type), c.pages);
        EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
        ASSERT_EQ(table->numberOfRowsInSection(0), c.rows);
        UITableViewCell* first = cellAt(table, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->textLabel()->text(), "1，题干1");
        EXPECT_EQ(first->reuseIdentifier(), "UITableViewCell222");
        EXPECT_EQ(first->selectionStyle(), UITableViewCellSelectionStyleNone);
        EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 44);
        UITableViewCell* last = cellAt(table, c.rows - 1);
        ASSERT_NE(last, nullptr);
        // With 13 rows the last reads "13，题干13", so rows from the second page continue the
        // numbering of the first.
        EXPECT_EQ(last->textLabel()->text(), std::to_string(c.rows) + "，题干" + std::to_string(c.rows));

        // A row opens the practice screen in notebook mode with the same record.
        table->userSelectRow(NSIndexPath::indexPathForRowinSection(c.rows - 1, 0));
        settle();
        ASSERT_EQ(screen->opened.size(), 1u);
        EXPECT_EQ(screen->opened[0].ntype, type);
        EXPECT_EQ(screen->opened[0].q, screen->questions().back());
        // Root, notebook and the blank screen the probe returned.
        EXPECT_EQ(navigationStack().size(), 3u);
        ++type;
    }
}

// Subject 9 is never filled, so the first page comes back empty, the notice shows, and a pull
// after that sends no further request.
TEST_F(NotebookTest, EmptyNotebookShowsItsNoticeAndAsksNoMore) {
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        server().clearReceived();
        auto screen = openNotebook(idiom, 9);
        EXPECT_EQ(screen->tableview->numberOfRowsInSection(0), 0);
        EXPECT_FALSE(screen->labelShowSth->isHidden());
        EXPECT_FALSE(screen->labelShowSth->text().empty());
        pullAndSettle(screen->tableview.get());
        EXPECT_EQ(nums(9), std::vector<std::string>{"0,12"});
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    }
}

// Thirteen questions online store the first page; the stored copy is what the offline screen falls
// back on.
TEST_F(NotebookTest, OfflineTheStoredPageIsShownAndAMissingPageIsSaid) {
    fillNotebook(3, 13);
    auto online = openNotebook(UIUserInterfaceIdiomPhone, 3);
    ASSERT_EQ(online->questions().size(), 12u);
    EXPECT_TRUE(Utility::getNetWorkData("NetWorkMyTestList30").has_value());

    // With the server stopped, the second notebook of the same subject can only show what was
    // stored.
    server().stop();
    auto offline = openNotebook(UIUserInterfaceIdiomPhone, 3);
    UITableView* table = offline->tableview.get();
    ASSERT_EQ(table->numberOfRowsInSection(0), 12);
    EXPECT_EQ(cellAt(table, 11)->textLabel()->text(), "12，题干12");
    EXPECT_TRUE(offline->labelShowSth->isHidden());

    // The second page was never stored: the list stays, the spinner stops and
    // the failure is said once.
    newToasts();
    pullAndSettle(table);
    waitForTransfers();
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    EXPECT_FALSE(offline->footer()->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(offline->labelShowSth->isHidden());
    EXPECT_EQ(overlayOn(offline->view().get()), nullptr);
    EXPECT_EQ(newToasts(), std::vector<std::string>{"网络连接失败"});
    EXPECT_TRUE(alerts().empty());
    // The next pull asks for it again, and says so again.
    pullAndSettle(table);
    waitForTransfers();
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    EXPECT_EQ(newToasts(), std::vector<std::string>{"网络连接失败"});

    // A subject never stored: an empty list, its notice and the failure said.
    auto other = openNotebook(UIUserInterfaceIdiomPhone, 5);
    EXPECT_EQ(other->tableview->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(other->labelShowSth->isHidden());
    EXPECT_EQ(newToasts(), std::vector<std::string>{"网络连接失败"});
}

// The tablet puts two questions in each row: 12 questions per page make 6 rows, which do not fill
// the screen, and the second page's one question makes a seventh, half-filled row.
TEST_F(NotebookTest, TabletRowsOfTwoWithAnEmptyRightHalf) {
    fillNotebook(2, 13);
    auto screen = openNotebook(UIUserInterfaceIdiomPad, 2);
    UITableView* table = screen->tableview.get();
    // The first page (6 rows) does not fill the table: the second is asked at once.
    EXPECT_EQ(nums(2), (std::vector<std::string>{"0,12", "12,12"}));
    ASSERT_EQ(table->numberOfRowsInSection(0), 7);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height, 90);

    // Row 3 holds questions 7 and 8, at indexes 6 and 7 of questions().
    auto* row3 = dynamic_cast<MyTestDetailCell_iPad*>(cellAt(table, 3));
    ASSERT_NE(row3, nullptr);
    EXPECT_EQ(row3->reuseIdentifier(), "MyTestDetailCell_iPad");
    EXPECT_EQ(row3->labelName1()->text(), "7，题干7");
    EXPECT_EQ(row3->labelName2()->text(), "8，题干8");
    EXPECT_EQ(row3->line3()->frame().size.width, 1024);
    // A one-point divider at x 511 splits the 1024-wide row into halves.
    EXPECT_EQ(row3->line2()->frame(), CGRectMake(511, 0, 1, 90));
    // The right label starts at 527; on a 1024-wide cell its width is 512 - 81 = 431.
    EXPECT_EQ(row3->labelName2()->frame(), CGRectMake(527, 0, row3->bounds().size.width / 2 - 81, 90));

    auto* last = dynamic_cast<MyTestDetailCell_iPad*>(cellAt(table, 6));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->labelName1()->text(), "13，题干13");
    EXPECT_EQ(last->labelName2()->text(), "");
    // The bottom line spans only the left half when the right question is missing.
    EXPECT_EQ(last->line3()->frame().size.width, 512);
    // The empty right half opens nothing; the left half opens its question.
    ASSERT_TRUE(tap(last->button2()));
    settle();
    EXPECT_TRUE(screen->opened.empty());
    EXPECT_EQ(navigationStack().size(), 2u);
    ASSERT_TRUE(tap(last->button1()));
    settle();
    ASSERT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(screen->opened[0].ntype, 2);
    // Index 12 is the 13th question, the one alone in the last row.
    EXPECT_EQ(screen->opened[0].q, screen->questions()[12]);
    EXPECT_EQ(navigationStack().size(), 3u);
}

// A cell filled for a full row, then reused for a row with one question, must not keep the first
// right question.
TEST_F(NotebookTest, TabletCellReusedForAShortRowForgetsItsRightQuestion) {
    useDevice(UIUserInterfaceIdiomPad, 7);
    auto q = [](const char* stem) {
        auto info = std::make_shared<TestInfo>();
        info->title = std::make_shared<TestItemInfo>();
        info->title->text = stem;
        return info;
    };
    MyTestDetailCell_iPad cell;
    cell.setFrame(CGRectMake(0, 0, 1024, 90));
    cell.row = 0;
    // Row 0 numbers its questions 1 and 2; the left number is 2·row+1 and the right 2·row+2.
    cell.setData(q("甲"), q("乙"));
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.labelName2()->text(), "2，乙");
    cell.row = 5;
    // Row 5 gives the left question 11; the right side and info2 are cleared.
    cell.setData(q("丙"), nullptr);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.labelName1()->text(), "11，丙");
    EXPECT_EQ(cell.labelName2()->text(), "");
    EXPECT_EQ(cell.info2, nullptr);
    EXPECT_EQ(cell.line3()->frame().size.width, 512);
}

// On the phone the chooser is made without a navigation controller; on the tablet it keeps the one
// passed in, which it pushes on.
TEST_F(NotebookTest, HomeAndPersonalScreenOpenTheChooser) {
    useDevice(UIUserInterfaceIdiomPhone, 7);
    auto home = std::make_shared<OpeningHome>("QYMainViewController");
    auto phone = std::dynamic_pointer_cast<QYMyTestListViewController>(home->makeMyTestListViewController());
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->nibName(), "QYMyTestListViewController");
    EXPECT_EQ(phone->nav(), nullptr);

    useDevice(UIUserInterfaceIdiomPad, 7);
    auto profile = std::make_shared<OpeningProfile>("QYProfileViewController_iPad");
    auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>(""));
    auto pad = std::dynamic_pointer_cast<QYMyTestListViewController>(profile->makeMyTestListViewController(nav.get()));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->nibName(), "QYMyTestListViewController_iPad");
    EXPECT_EQ(pad->nav(), nav.get());
}

// Both paths pick the second question: the right half of tablet row 0, or phone row 1, so each
// device must open questions()[1].
TEST_F(NotebookTest, AQuestionOpensThePracticeScreenInNotebookMode) {
    fillNotebook(6, 3);
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        signIn(kUser);
        showScreen<UIViewController>("");
        auto notebook = QYMyTestDetailViewController::make(6);
        navigation()->pushViewControlleranimated(notebook, true);
        settle();
        waitForTransfers();
        UITableView* table = notebook->tableview.get();
        if (idiom == UIUserInterfaceIdiomPad) {
            auto* row = dynamic_cast<MyTestDetailCell_iPad*>(cellAt(table, 0));
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(tap(row->button2()));
        } else {
            table->userSelectRow(NSIndexPath::indexPathForRowinSection(1, 0));
        }
        settle();
        auto* practice = dynamic_cast<QYTestDetailViewController*>(topScreen());
        ASSERT_NE(practice, nullptr);
        EXPECT_EQ(practice->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYTestDetailViewController_iPad"
                                                                        : "QYTestDetailViewController");
        // Source type 1 marks the practice screen as opened from the notebook.
        EXPECT_EQ(practice->nfromtype(), 1);
        EXPECT_EQ(practice->ntype(), 6);
        EXPECT_EQ(practice->fromTestinfo(), notebook->questions()[1]);
        waitForTransfers();
    }
}

// The bar background depends on device and system; the shadow differs between the results screen
// and the notebook, and on the tablet the notebook sets a gray fill instead of an image.
TEST_F(NotebookTest, BarsOfTheNotebookAndTheResultsPerDeviceAndSystem) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        int system;
        const char* background;
    };
    const Case cases[] = {{UIUserInterfaceIdiomPhone, 7, "bar_navigation_w_128"},
                          {UIUserInterfaceIdiomPhone, 6, "bar_navigation_w_88"},
                          {UIUserInterfaceIdiomPad, 7, "nav64_iPad"},
                          {UIUserInterfaceIdiomPad, 6, "nav44_iPad"}};
    for (const Case& c : cases) {
        const bool pad = c.idiom == UIUserInterfaceIdiomPad;
        SCOPED_TRACE(c.background);
        useDevice(c.idiom, c.system);
        signIn(kUser);
        showScreen<UIViewController>("");
        UINavigationBar* bar = navigation()->navigationBar();

        auto results = QYiTingTestResultViewController::make(1, 1);
        navigation()->pushViewControlleranimated(results, false);
        settle();
        // Checked for null before its name is read, since a missing image would otherwise be
        // dereferenced.
        ASSERT_NE(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), nullptr);
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(), c.background);
        ASSERT_NE(bar->shadowImage(), nullptr);
        EXPECT_EQ(bar->shadowImage()->name(), pad ? "bkclear" : "line_shadow");

        auto notebook = QYMyTestDetailViewController::make(8);
        navigation()->pushViewControlleranimated(notebook, false);
        settle();
        waitForTransfers();
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(), c.background);
        ASSERT_NE(bar->shadowImage(), nullptr);
        if (pad) {
            ASSERT_TRUE(bar->shadowImage()->fillColor().has_value());
            EXPECT_EQ(*bar->shadowImage()->fillColor(), UIColor::fromRGB255(230, 230, 230));
        } else {
            EXPECT_EQ(bar->shadowImage()->name(), "line_shadow");
        }
        auto* title = dynamic_cast<UILabel*>(notebook->navigationItem()->titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "历史错题本");
        // The notebook's back button pops it alone; the results' goes to the root.
        auto back = notebook->navigationItem()->leftBarButtonItem();
        ASSERT_NE(back, nullptr);
        // Phone back buttons carry the 返回 title; tablet ones carry none.
        EXPECT_EQ(dynamic_cast<UIButton*>(back->customView().get())->titleForState(UIControlStateNormal),
                  pad ? std::optional<std::string>() : std::optional<std::string>("返回"));
        ASSERT_TRUE(tap(back->customView().get()));
        settle();
        // After back, the results screen pushed before the notebook is on top again.
        EXPECT_EQ(topScreen(), results.get());
    }
}

}  // namespace
