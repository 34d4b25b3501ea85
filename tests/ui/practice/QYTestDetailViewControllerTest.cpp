/*
 * Exercises the practice screen through a screen harness backed by a local test server. Each test
 * pushes a RecordingTestDetail onto a navigation stack, drives it by tapping options and buttons,
 * and then checks what the server received and what the screen shows: toasts, alerts, the points
 * label and the frames. RecordingTestDetail overrides the results-screen factory, so a hand-in is
 * recorded as a tally instead of building the real results screen. PracticeTest adds helpers that
 * seed the demo user's daily points, open the screen with its replies already answered, and pick a
 * right or wrong option. Tests that loop over devices or cases reset the kit, the settings or the
 * received log, so each pass starts from its own state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/UserMgr.h"
#include "net/Send.h"
#include "tests/support/ScreenHarness.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"

namespace {

// The expected height of one line of text is 1.2 times the font size: 16 × 12 / 10 = 19.2 points
// here, and 18 points for kLine15 below. The explanation tests assert that the measured label
// heights equal these values.
constexpr double kLine16 = 16 * 12 / 10.0;  // a line of the phone's answer label
constexpr double kLine15 = 15 * 12 / 10.0;  // a line of the phone's explanation

// Records the results screen it is asked for instead of making it.
class RecordingTestDetail : public QYTestDetailViewController {
public:
    using QYTestDetailViewController::QYTestDetailViewController;
    // One hand-in as passed to makeResultViewController. The defaulted equality lets tests compare
    // whole vectors of tallies at once.
    struct Tally {
        int ntotal, nright;
        bool operator==(const Tally&) const = default;
    };
    // Every call to the factory, in call order, so a test can check both how many hand-ins
    // happened and the counts each one carried.
    std::vector<Tally> results;
    // When false, the factory returns null. The zero-points test uses this to keep the practice
    // screen on top after its alert.
    bool pushResults = true;

protected:
    // Records the pair and returns a bare view controller. A hand-in therefore pushes a plain
    // screen, growing the stack to three, without building the real results screen.
    std::shared_ptr<UIViewController> makeResultViewController(int ntotal, int nright) override {
        results.push_back({ntotal, nright});
        return pushResults ? std::make_shared<UIViewController>() : nullptr;
    }
};

// gtest finds this overload, so a failed tally comparison prints as total/right, for example 4/2.
void PrintTo(const RecordingTestDetail::Tally& t, std::ostream* os) { *os << t.ntotal << "/" << t.nright; }

// Builds a notebook question with a title, four options and the given index of the right one. The
// explanation may be absent, which the explanation tests expect to show as an empty label.
std::shared_ptr<TestInfo> storedQuestion(int result, std::optional<std::string> explain) {
    auto q = std::make_shared<TestInfo>();
    q->title = std::make_shared<TestItemInfo>();
    q->title->text = "题干";
    for (const char* t : {"甲", "乙", "丙", "丁"}) {
        auto a = std::make_shared<TestItemInfo>();
        a->text = t;
        q->answers.push_back(a);
    }
    q->qID = "1001";
    q->type = 1;
    q->result = result;
    q->explain = std::move(explain);
    return q;
}

// Checks the explanation panel laid out for an answer of size `a` and an
// explanation of size `e`: the labels one under the other, the panel as wide
// as the screen and 87 points above the view's bottom. Returns where the
// panel is shown.
CGRect expectPanelLaidOut(QYTestDetailViewController& s, CGSize a, CGSize e, double screenWidth) {
    // Each label is its measured text plus 10 points of padding. For example, an answer 19.2
    // points high gives aH 29.2.
    const double aH = a.height + 10, eH = e.height + 10;
    EXPECT_EQ(s.labelRightWhichOne->frame(), CGRectMake(7, 5, a.width, aH));
    // The explanation starts 10 points below the answer label, and both labels sit 7 points from
    // the left.
    EXPECT_EQ(s.labelExplan->frame(), CGRectMake(7, aH + 10, e.width, eH));
    // The panel height adds a 5-point bottom margin. With aH 29.2 and eH 28 it is 29.2 + 10 + 28 +
    // 5 = 72.2, so the panel top is viewH − 87 − 72.2.
    const double d = aH + 10 + eH + 5;
    const double viewH = s.view()->frame().size.height;
    // fhTotal is expected to hold the y at which the panel is shown.
    EXPECT_EQ(s.fhTotal(), viewH - 87 - d);
    return CGRectMake(0, viewH - 87 - d, screenWidth, d);
}

class PracticeTest : public testsupport::ScreenTest {
protected:
    // Today's answer points of the demo user on the server.
    // The server's day is held for the test, so a run across midnight keeps it.
    void SetUp() override {
        testsupport::ScreenTest::SetUp();
        server().setNow(std::time(nullptr));
    }
    void TearDown() override {
        server().setNow(0);
        testsupport::ScreenTest::TearDown();
    }
    void setPoints(int points) {
        // Upserts today's row for 'demo'. Calling it again within a test replaces the count
        // instead of adding a second row.
        server().exec("INSERT OR REPLACE INTO answer_points(username,day,point) VALUES('demo', '" + server().today() +
                      "', " + std::to_string(points) + ")");
    }
    int serverPoints() {
        // Parses the stored count as an int. The query has no day filter, so it assumes 'demo' has
        // a single row.
        return std::stoi(server().queryText("SELECT point FROM answer_points WHERE username='demo'"));
    }

    // A root screen with the practice screen pushed on it, its replies answered.
    std::shared_ptr<RecordingTestDetail> open(int ntype = 2, int nfromtype = QYTestDetailViewController::kPractice,
                                              std::shared_ptr<TestInfo> stored = nullptr) {
        // The nib name follows the current idiom, matching what the home screen's factory picks in
        // the opener test.
        const bool pad = UIDevice::currentDevice().isPad();
        auto screen = std::make_shared<RecordingTestDetail>(pad ? "QYTestDetailViewController_iPad"
                                                                : "QYTestDetailViewController");
        // Type, origin mode and stored question are set before the push, so they are in place when
        // the pushed screen loads.
        screen->setNtype(ntype);
        screen->setNfromtype(nfromtype);
        screen->setFromTestinfo(std::move(stored));
        pushScreen(screen, true);
        // Lets the points and question replies arrive before the caller inspects the screen.
        waitForTransfers();
        return screen;
    }
    // Signs in and seeds points first, so the screen's first points read returns that count.
    std::shared_ptr<RecordingTestDetail> openSignedIn(int points, int ntype = 2) {
        signIn("demo");
        setPoints(points);
        return open(ntype);
    }

    // Chooses the right option of the card, or a wrong one.
    void choose(QYTestDetailViewController* s, bool right) {
        // The card is the current question view. If no question arrived there is no card, and the
        // helper stops with a fatal assertion.
        QuestionView* card = s->viewqqqq();
        ASSERT_NE(card, nullptr);
        const int n = static_cast<int>(card->info()->answers.size());
        // A wrong choice is the next option, wrapping around. With four options and the right one
        // at index 3, index 0 is tapped.
        const int index = right ? card->info()->result : (card->info()->result + 1) % n;
        // Scrolled into view first, as a user does on a long question.
        SingleView* option = card->optionViews()[index].get();
        card->scrollRectToVisibleanimated(option->frame(), false);
        // Lets the scroll finish, so the tap lands on the option's final position.
        settle();
        ASSERT_TRUE(tap(option->btclick()));
    }
    void next() {
        // The tap is followed by a wait, so the point write and the next question's reply have
        // both arrived before the caller checks anything.
        ASSERT_TRUE(tapText("下一题"));
        waitForTransfers();
    }
    std::string pointText(QYTestDetailViewController* s) { return s->labelPoint->text(); }
    std::vector<int> pointsWritten() {
        std::vector<int> out;
        // Collects the point value of each setUserPoint request in the order received, so tests
        // can compare the whole write history.
        for (const auto& r : received("setUserPoint")) out.push_back(r.params.at("point").get<int>());
        return out;
    }
    std::string lastToast() const {
        auto h = toastHistory();
        // An empty history reads as an empty string, so a comparison fails instead of indexing an
        // empty vector.
        return h.empty() ? "" : h.back();
    }
    std::string alertMessage() const {
        auto* a = topAlert();
        // Yields an empty string when no alert is up or the alert has no message.
        return a && a->message() ? *a->message() : "";
    }
};

// ---- Points and streaks ----

TEST_F(PracticeTest, ThreeRightInARowAddAPointAndAWrongOneTakesOne) {
    // The screen starts with five points, reads them once, and asks for one question of type 2.
    auto s = openSignedIn(5);
    EXPECT_EQ(received("getUserPoint").size(), 1u);
    ASSERT_EQ(received("getTestRandom").size(), 1u);
    EXPECT_EQ(received("getTestRandom")[0].params.at("type"), 2);
    EXPECT_EQ(received("getTestRandom")[0].params.at("num"), 1);
    EXPECT_EQ(pointText(s.get()), "5");
    EXPECT_EQ(s->title(), "数学");

    enum Move { Right, Wrong, Skip };
    struct Step {
        Move move;
        const char* toast;  // nullptr: none
        int points;         // the count shown afterwards
        std::vector<int> written;
    };
    const char* kRight = " :) 答对了~";
    const char* kThree = " :) 太棒了，三连对，已为你加上一个点数~";
    const char* kWrong = " :( 答错了~";
    // Each row is one move followed by a tap of next. A third right answer in a row adds a point
    // and writes it, a wrong answer subtracts one and writes it, and other right answers only
    // toast. For example, the last rows go 6, 6, 7 after the wrong answer.
    const Step steps[] = {
        {Right, kRight, 5, {}},
        {Right, kRight, 5, {}},
        {Right, kThree, 6, {6}},
        {Right, kRight, 6, {6}},  // a new streak
        {Skip, nullptr, 6, {6}},  // neither breaks nor extends it
        {Right, kRight, 6, {6}},
        {Right, kThree, 7, {6, 7}},
        {Right, kRight, 7, {6, 7}},
        {Wrong, kWrong, 6, {6, 7, 6}},  // the streak is broken
        {Right, kRight, 6, {6, 7, 6}},
        {Right, kRight, 6, {6, 7, 6}},
        {Right, kThree, 7, {6, 7, 6, 7}},
    };
    // One question was fetched on opening. A skip shows no toast, so the two counters advance at
    // different rates.
    size_t fetched = 1, toastsShown = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(i);
        if (st.move != Skip) choose(s.get(), st.move == Right);
        next();
        if (st.toast) {
            ++toastsShown;
            EXPECT_EQ(lastToast(), st.toast);
        }
        // Checking the total count also catches a toast shown when the row expected none.
        EXPECT_EQ(toastHistory().size(), toastsShown);
        EXPECT_EQ(pointText(s.get()), std::to_string(st.points));
        EXPECT_EQ(pointsWritten(), st.written);
        // Every move fetches the next question while points remain.
        EXPECT_EQ(received("getTestRandom").size(), ++fetched);
        // Each new card arrives with no option selected, which the next call to choose relies on.
        ASSERT_EQ(s->viewqqqq()->ncurrentSelect(), -1);
    }
    // The server keeps the absolute count; every write named the user.
    EXPECT_EQ(serverPoints(), 7);
    // uid must name the signed-in user on every write.
    for (const auto& r : received("setUserPoint")) EXPECT_EQ(r.params.at("uid"), "demo");
}

TEST_F(PracticeTest, AWrongAnswerAtOnePointEndsTheDayWithTheResults) {
    // With one point, a wrong answer drops the count to zero, which ends the day.
    auto s = openSignedIn(1);
    choose(s.get(), false);
    next();
    EXPECT_EQ(pointText(s.get()), "0");
    EXPECT_EQ(pointsWritten(), (std::vector<int>{0}));
    EXPECT_EQ(received("getTestRandom").size(), 1u);  // no further question
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), "提示");
    EXPECT_EQ(alertMessage(), "当日答题点数已用尽，轻敲确定去看看成绩单~");
    EXPECT_EQ(topAlert()->buttonTitles(), (std::vector<std::string>{"确定"}));
    ASSERT_TRUE(answerAlert(0));
    // The judged card is on screen: 1 seen, 0 right.
    EXPECT_EQ(s->results, (std::vector<RecordingTestDetail::Tally>{{1, 0}}));
    // The stack holds the root, the practice screen and the bare results screen returned by the
    // override.
    EXPECT_EQ(navigationStack().size(), 3u);
    EXPECT_EQ(navigationStack().back(), topScreen());
}

TEST_F(PracticeTest, AWrongAnswerAtZeroWritesZeroAgain) {
    auto s = openSignedIn(1);
    // With no results screen pushed, the practice screen stays on top after the alert, so next can
    // be tapped again.
    s->pushResults = false;
    choose(s.get(), false);
    next();
    ASSERT_TRUE(answerAlert(0));
    // The card stays; judged wrong again, the count stays at 0.
    next();
    // The second judgement writes 0 again rather than -1, and it still fetches no question.
    EXPECT_EQ(pointsWritten(), (std::vector<int>{0, 0}));
    EXPECT_EQ(pointText(s.get()), "0");
    EXPECT_EQ(alertMessage(), "当日答题点数已用尽，轻敲确定去看看成绩单~");
    EXPECT_EQ(received("getTestRandom").size(), 1u);
    EXPECT_EQ(serverPoints(), 0);
}

TEST_F(PracticeTest, NoPointsLeftAtTheStartFetchesNoQuestionAndLeadsBackToTheRoot) {
    // Both zero and a negative count mean no points are left. The received log is cleared, so each
    // pass counts its own requests from zero.
    for (int points : {0, -2}) {
        SCOPED_TRACE(points);
        server().clearReceived();
        auto s = openSignedIn(points);
        EXPECT_EQ(pointText(s.get()), std::to_string(points));
        EXPECT_TRUE(received("getTestRandom").empty());
        EXPECT_EQ(s->viewqqqq(), nullptr);
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(alertMessage(), "当日答题点数已用尽，明天再来看看吧~");
        EXPECT_EQ(topAlert()->buttonTitles(), (std::vector<std::string>{"确定"}));
        // The alert carries tag 101, and answering it pops back to the root, leaving a stack of
        // one.
        EXPECT_EQ(topAlert()->tag(), 101);
        ASSERT_TRUE(answerAlert(0));
        EXPECT_EQ(navigationStack().size(), 1u);
        // No hand-in happens on this path.
        EXPECT_TRUE(s->results.empty());
    }
}

TEST_F(PracticeTest, SignedOutOneQuestionIsShownAndNothingElseIsSent) {
    // Signed out, no points are read and the label shows 0, yet one question of type 4 is still
    // fetched.
    auto s = open(4);
    EXPECT_TRUE(received("getUserPoint").empty());
    ASSERT_EQ(received("getTestRandom").size(), 1u);
    ASSERT_NE(s->viewqqqq(), nullptr);
    EXPECT_EQ(pointText(s.get()), "0");
    choose(s.get(), true);
    next();
    ASSERT_TRUE(tapText("加入错题本"));
    waitForTransfers();
    // After a right answer and next, no further question read, point write, notebook request or
    // toast follows while signed out.
    EXPECT_EQ(received("getTestRandom").size(), 1u);
    EXPECT_TRUE(received("setUserPoint").empty());
    EXPECT_TRUE(received("addNotebook").empty());
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(PracticeTest, AFailedPointsOrQuestionReadIsSaidAndNextAsksAgain) {
    struct Case {
        const char* name;
        const char* user;   // signed in as, or nullptr
        bool unreachable;   // the learning server cannot be reached (else it refuses)
        const char* asked;  // what "下一题" asks again
    };
    // In the first case the question read is the one that fails, because a signed-out screen skips
    // the points read. In the second the server refuses points for an unknown user. In the third
    // the network is cut for a signed-in user.
    const Case cases[] = {
        {"question, signed out, no network", nullptr, true, "getTestRandom"},
        {"points refused for an unknown user", "nobody-here", false, "getUserPoint"},
        {"points, no network", "demo", true, "getUserPoint"},
    };
    // A copy of the working settings, reinstalled at the start of each pass so a previous case's
    // unreachable server does not carry over.
    const Settings working = Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::install(working);
        server().clearReceived();
        if (c.user) signIn(c.user);
        setPoints(3);
        // Only the learning server is pointed at an unreachable address. The seeding above already
        // went to the test server's database.
        if (c.unreachable) {
            Settings s = working;
            s.learningServer = "http://127.0.0.1:1";
            Settings::install(s);
        }
        const size_t toastsBefore = toastHistory().size();
        auto screen = open();
        // Each failure shows exactly one toast, and only the network cases check its text.
        EXPECT_EQ(toastHistory().size(), toastsBefore + 1);
        if (c.unreachable) {
            EXPECT_EQ(lastToast(), "网络连接失败");
        }
        EXPECT_EQ(screen->viewqqqq(), nullptr);
        // The loading overlay is gone after a failed reply as well.
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);

        // "下一题" asks again for what failed; with the server back, a card.
        Settings::install(working);
        // The refused case signs in a known user, so the retried points read succeeds.
        if (c.user && std::string(c.user) == "nobody-here") signIn("demo");
        const size_t askedBefore = received(c.asked).size();
        next();
        EXPECT_EQ(received(c.asked).size(), askedBefore + 1);
        EXPECT_NE(screen->viewqqqq(), nullptr);
        // The retry adds no further toast.
        EXPECT_EQ(toastHistory().size(), toastsBefore + 1);
    }
}

TEST_F(PracticeTest, AFailedPointsWriteIsNotSaidAndTheNextWriteSendsTheCountOfThen) {
    const char* kRight = " :) 答对了~";
    const char* kThree = " :) 太棒了，三连对，已为你加上一个点数~";
    const char* kWrong = " :( 答错了~";
    struct Case {
        const char* name;
        int points;
        bool offline;              // the learning server cannot be reached during the moves
        std::vector<bool> rights;  // the moves: right or wrong
        std::vector<std::string> toasts;
        int shown;                 // the count on screen after the moves
        int count;                 // the running count then
        std::vector<int> written;  // what the server received
    };
    // In the refused case, three right answers from 1000 make the running count 1001, whose write
    // the server rejects, so the label stays at 1000; the following wrong answer then writes 1000.
    // In the offline case, a wrong answer from 5 shows 4 but the write never arrives; after the
    // reconnect, a wrong answer writes 3.
    const Case cases[] = {
        // The server refuses a count above 1000; the screen shows a count
        // written (or lowered by a wrong answer), so it stays at 1000.
        {"refused", 1000, false, {true, true, true}, {kRight, kRight, kThree}, 1000, 1001, {1001}},
        // Only the question read that follows the write is said.
        {"no network", 5, true, {false}, {kWrong, "网络连接失败"}, 4, 4, {}},
    };
    const Settings working = Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearReceived();
        auto s = openSignedIn(c.points);
        const size_t toastsBefore = toastHistory().size();
        // The server is cut only after the screen has loaded, so only the moves' requests fail.
        if (c.offline) {
            Settings cut = working;
            cut.learningServer = "http://127.0.0.1:1";
            Settings::install(cut);
        }
        for (bool right : c.rights) {
            choose(s.get(), right);
            next();
        }
        const auto all = toastHistory();
        // Only the toasts shown during the moves are compared. The offset is cast to a signed type
        // for the iterator arithmetic.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(toastsBefore), all.end()), c.toasts);
        EXPECT_EQ(pointText(s.get()), std::to_string(c.shown));
        EXPECT_EQ(pointsWritten(), c.written);

        // With the server back ("下一题" first asks again for a question that
        // did not arrive), the next write sends the running count of then.
        Settings::install(working);
        // Offline, the last next left no card, so one more next fetches one before a choice is
        // possible.
        if (c.offline) next();
        choose(s.get(), false);
        next();
        auto written = c.written;
        // The expected write is the running count minus one for the wrong answer: 1000 for the
        // refused case and 3 for the offline one.
        written.push_back(c.count - 1);
        EXPECT_EQ(pointsWritten(), written);
        EXPECT_EQ(pointText(s.get()), std::to_string(c.count - 1));
        EXPECT_EQ(serverPoints(), c.count - 1);
        // The wrong answer adds exactly one toast.
        EXPECT_EQ(toastHistory().size(), toastsBefore + c.toasts.size() + 1);
    }
}

// ---- Cards, tallies and the hand-in ----

TEST_F(PracticeTest, CardsAreReplacedBelowTheBarAndTalliedAtTheHandIn) {
    // Both idioms run in one test. The received log and the modals are cleared at the end of each
    // pass, so the second pass starts clean.
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        auto s = openSignedIn(10);
        const double w = idiom == UIUserInterfaceIdiomPad ? 1024 : 320;
        // The card stops above the bottom bar, which takes 87 points on the phone and 127 on the
        // tablet.
        const double below = idiom == UIUserInterfaceIdiomPad ? 127 : 87;
        QuestionView* card = s->viewqqqq();
        ASSERT_NE(card, nullptr);
        const double h = s->view()->frame().size.height;
        EXPECT_EQ(card->frame(), CGRectMake(0, 0, w, h - below));
        EXPECT_EQ(card->backgroundColor(), UIColor::whiteColor());
        // The screen is the card's delegate, and the card sits directly in the screen's view.
        EXPECT_EQ(card->mydelegate(), s.get());
        EXPECT_EQ(card->superview(), s->view().get());
        // While a question loads, the overlay says so; every reply hides it.
        EXPECT_TRUE(std::any_of(overlayHistory().begin(), overlayHistory().end(),
                                [&](const ProgressOverlay::Record& r) {
                                    return r.view == s->view().get() && r.label == "请稍候..";
                                }));
        EXPECT_EQ(overlayOn(s->view().get()), nullptr);

        choose(s.get(), true);  // 1/1
        next();
        // After next, a new card object replaces the old one.
        EXPECT_NE(s->viewqqqq(), card);
        next();                 // skipped: 2/1
        choose(s.get(), false);  // 3/1
        next();
        choose(s.get(), true);  // on screen at the hand-in: 4/2
        ASSERT_TRUE(tapText("交卷"));
        // The tally counts every card seen, including the one on screen at the hand-in, and every
        // right answer among them.
        EXPECT_EQ(s->results, (std::vector<RecordingTestDetail::Tally>{{4, 2}}));
        EXPECT_EQ(navigationStack().size(), 3u);

        // Appearing again starts a new tally: only the card on screen counts.
        navigation()->popViewControllerAnimated(false);
        settle();
        ASSERT_TRUE(tapText("交卷"));
        // Only the card still on screen is counted, and the right choice made on it before the
        // hand-in still counts.
        EXPECT_EQ(s->results.back(), (RecordingTestDetail::Tally{1, 1}));
        server().clearReceived();
        Modals::reset();
    }
}

TEST_F(PracticeTest, TheHandInOpensTheResultsScreenOfTheDevice) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        signIn("demo");
        setPoints(10);
        // The static factory makes a practice screen of type 3 with origin 0 and the nib for the
        // current device.
        auto s = QYTestDetailViewController::make(3);
        EXPECT_EQ(s->ntype(), 3);
        EXPECT_EQ(s->nfromtype(), 0);
        EXPECT_EQ(s->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYTestDetailViewController_iPad"
                                                                 : "QYTestDetailViewController");
        pushScreen(s, true);
        waitForTransfers();
        choose(s.get(), false);
        ASSERT_TRUE(tapText("交卷"));
        // Without the override, the hand-in pushes the real results screen, carrying a total of 1
        // and 0 right.
        auto* results = dynamic_cast<QYiTingTestResultViewController*>(topScreen());
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(results->ntotal(), 1);
        EXPECT_EQ(results->nright(), 0);
        EXPECT_EQ(results->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYiTingTestResultViewController_iPad"
                                                                       : "QYiTingTestResultViewController");
    }
}

TEST_F(PracticeTest, TheHandInWithoutACardOpensTheResultsWithNothingCounted) {
    // With no type-6 questions stored, the single question read returns nothing.
    server().exec("DELETE FROM questions WHERE type=6");
    auto s = openSignedIn(10, 6);
    EXPECT_EQ(received("getTestRandom").size(), 1u);
    EXPECT_EQ(s->viewqqqq(), nullptr);
    ASSERT_TRUE(tapText("交卷"));
    // A hand-in with no card reports 0/0.
    EXPECT_EQ(s->results, (std::vector<RecordingTestDetail::Tally>{{0, 0}}));
}

TEST_F(PracticeTest, AReplyWithoutAQuestionLeavesTheJudgedCardAlone) {
    auto s = openSignedIn(10, 7);
    choose(s.get(), true);
    // Type-7 questions are removed after the first card has arrived, so the next read comes back
    // empty.
    server().exec("DELETE FROM questions WHERE type=7");
    next();  // judged once: right
    EXPECT_EQ(received("getTestRandom").size(), 2u);
    EXPECT_EQ(toastHistory().size(), 1u);
    QuestionView* card = s->viewqqqq();
    ASSERT_NE(card, nullptr);

    // Neither "下一题" nor the notebook acts on the old card any more.
    next();
    ASSERT_TRUE(tapText("加入错题本"));
    waitForTransfers();
    EXPECT_EQ(s->viewqqqq(), card);
    EXPECT_EQ(toastHistory().size(), 1u);
    // No retry read follows the empty reply either, unlike after a failed read.
    EXPECT_EQ(received("getTestRandom").size(), 2u);
    EXPECT_TRUE(received("addNotebook").empty());
    // The card on screen is tallied once at the hand-in.
    ASSERT_TRUE(tapText("交卷"));
    EXPECT_EQ(s->results, (std::vector<RecordingTestDetail::Tally>{{1, 1}}));
}

// ---- Notebook ----

TEST_F(PracticeTest, EveryNotebookAdditionReachesTheServerEvenAfterTheScreenGoes) {
    auto s = openSignedIn(10, 1);
    // The question id is read as a string from the card's info.
    const std::string first = s->viewqqqq()->info()->qID.get<std::string>();
    ASSERT_TRUE(tapText("加入错题本"));
    EXPECT_EQ(lastToast(), " :),已加入作业本，可前往个人中心查看");
    next();
    const std::string second = s->viewqqqq()->info()->qID.get<std::string>();
    // The second addition follows at once, and the screen leaves at once.
    ASSERT_TRUE(tapText("加入错题本"));
    ASSERT_TRUE(tapText("加入错题本"));
    ASSERT_TRUE(tapText("返回"));
    // Releasing the test's reference, then settling and waiting, checks that the additions still
    // complete after the screen is gone.
    s.reset();
    settle();
    waitForTransfers();
    // No request is left in flight.
    EXPECT_EQ(requestsRunningOn(), 0u);
    std::vector<std::string> added;
    for (const auto& r : received("addNotebook")) added.push_back(r.params.at("qid").get<std::string>());
    // One request per tap, in tap order, with the second question sent twice.
    EXPECT_EQ(added, (std::vector<std::string>{first, second, second}));
    // Added once each (the notebook keeps a question once).
    const int stored = std::stoi(server().queryText(
        "SELECT COUNT(*) FROM notebook WHERE username='demo' AND type=1 AND qid IN ('" + first + "','" + second + "')"));
    // The random question read may return the same question twice; in that case a single row is
    // expected.
    EXPECT_EQ(stored, first == second ? 1 : 2);
}

TEST_F(PracticeTest, NotebookModeShowsTheStoredQuestionAndSendsNothing) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        signIn("demo");
        // The right option is at index 1 and an explanation text is given. Nothing needs fetching,
        // because the question is supplied.
        auto stored = storedQuestion(1, "因为乙对。");
        auto s = open(5, QYTestDetailViewController::kNotebook, stored);
        // The server log stays empty: notebook mode reads neither points nor questions.
        EXPECT_TRUE(server().received().empty());
        EXPECT_EQ(s->title(), "化学");
        EXPECT_EQ(buttonTitled("下一题"), nullptr);
        ASSERT_NE(buttonTitled("解析"), nullptr);
        // The practice controls are looked up by outlet name and must all be hidden.
        for (const char* name : {"bt1", "bt3", "labelPoint", "viewbottom"})
            EXPECT_TRUE(outlet(s.get(), name)->isHidden()) << name;
        QuestionView* card = s->viewqqqq();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->info(), stored);
        // Without the bottom bar, the card fills the view's whole height.
        EXPECT_EQ(card->frame().size.height, s->view()->frame().size.height);
        EXPECT_EQ(card->frame().size.width, idiom == UIUserInterfaceIdiomPad ? 1024 : 320);

        ASSERT_TRUE(tapText("解析"));
        EXPECT_FALSE(s->resultView->isHidden());
        // Index 1 is shown with the letter B.
        EXPECT_EQ(s->labelRightWhichOne->text(), "答案：B. ");
        EXPECT_EQ(s->labelExplan->text(), "因为乙对。");
        ASSERT_TRUE(tapText("解析"));
        // Half a second covers the slide-out, after which the panel is hidden.
        advance(0.5);
        EXPECT_TRUE(s->resultView->isHidden());
        waitForTransfers();
        EXPECT_TRUE(server().received().empty());
    }
}

TEST_F(PracticeTest, OtherModesHaveNoRightButton) {
    // Origin mode 7 is neither practice nor notebook. It still fetches a question but shows no
    // right bar button.
    auto s = open(2, 7);
    EXPECT_EQ(navigationStack().back(), s.get());
    EXPECT_EQ(s->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_EQ(received("getTestRandom").size(), 1u);
}

TEST_F(PracticeTest, TheBarShowsThePhonesImagesOnBothDevices) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        int system;
        const char* background;
    };
    // The bar image depends only on the system version, 128 for 7 and 88 for 6, on both idioms.
    const Case cases[] = {{UIUserInterfaceIdiomPhone, 7, "bar_navigation_w_128"},
                          {UIUserInterfaceIdiomPhone, 6, "bar_navigation_w_88"},
                          {UIUserInterfaceIdiomPad, 7, "bar_navigation_w_128"},
                          {UIUserInterfaceIdiomPad, 6, "bar_navigation_w_88"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background + std::string(c.idiom == UIUserInterfaceIdiomPad ? " pad" : " phone"));
        // Each case resets the device kit to its idiom and system version before opening the
        // screen.
        Kit::reset(c.idiom, c.system);
        auto s = open(3, QYTestDetailViewController::kNotebook, storedQuestion(0, "甲。"));
        UINavigationBar* bar = navigation()->navigationBar();
        ASSERT_NE(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), nullptr);
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(), c.background);
        ASSERT_NE(bar->shadowImage(), nullptr);
        EXPECT_EQ(bar->shadowImage()->name(), "line_shadow");
        // Subject code 3 titles the screen as in the SubjectNames table.
        EXPECT_EQ(s->title(), "英语");
        // The back button leaves the screen.
        auto* back = s->navigationItem()->leftBarButtonItem().get();
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(tap(back->customView().get()));
        EXPECT_EQ(navigationStack().size(), 1u);
    }
}

// ---- The explanation panel ----

TEST_F(PracticeTest, ExplanationTextsAndPanelFramesOnTheClock) {
    struct Case {
        int result;
        const char* explain;
        const char* answer;
    };
    // Index 7 shows the other-answer form instead of a letter. A missing explanation gives an
    // empty label and a zero-size measurement.
    const Case cases[] = {{1, "乙。", "答案：B. "}, {7, "无", "答案：其他. "}, {0, nullptr, "答案：A. "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case resets the kit to a phone on system 7.
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
        auto s = open(1, QYTestDetailViewController::kNotebook,
                      storedQuestion(c.result, c.explain ? std::optional<std::string>(c.explain) : std::nullopt));
        ASSERT_TRUE(tapText("解析"));
        EXPECT_EQ(s->labelRightWhichOne->text(), c.answer);
        EXPECT_EQ(s->labelExplan->text(), c.explain ? c.explain : "");

        // The labels are as large as their texts, measured under 290 points.
        const CGSize a = sizeWithFontconstrainedToSizelineBreakMode(std::string(c.answer), UIFont::systemFontOfSize(16),
                                                                    CGSizeMake(290, 0));
        // One line at 16 points is 19.2 points high.
        EXPECT_EQ(a.height, kLine16);
        const CGSize e = c.explain ? sizeWithFontconstrainedToSizelineBreakMode(std::string(c.explain),
                                                                               UIFont::systemFontOfSize(15),
                                                                               CGSizeMake(290, 0))
                                   : CGSizeMake(0, 0);
        EXPECT_EQ(e.height, c.explain ? kLine15 : 0);
        // The phone width of 320 is also the panel width.
        const CGRect shown = expectPanelLaidOut(*s, a, e, 320);
        const double d = shown.size.height;
        // The slide ends at x 0; the panel is in front of the card.
        EXPECT_EQ(s->resultView->frame(), shown);
        // The panel is the view's last subview, so it is drawn over the card.
        EXPECT_EQ(s->view()->subviews().back().get(), s->resultView.get());
        advance(0.5);
        EXPECT_EQ(s->resultView->frame(), shown);

        // Hiding slides it out to x 320 and hides it when the slide ends.
        ASSERT_TRUE(tapText("解析"));
        // Hiding sets the end frame at once: the same y and size, with x moved to the screen
        // width.
        EXPECT_EQ(s->resultView->frame(), CGRectMake(320, shown.origin.y, 320, d));
        // At 0.4 s the panel is still visible; by 0.5 s the slide has ended and hidden it.
        advance(0.4);
        EXPECT_FALSE(s->resultView->isHidden());
        advance(0.1);
        EXPECT_TRUE(s->resultView->isHidden());
    }
}

TEST_F(PracticeTest, TheTabletsExplanationPanelIsMeasuredUnder994PointsAndSpansTheScreen) {
    Kit::reset(UIUserInterfaceIdiomPad, 7);
    // Fifty characters: one line under 994 points, several under 290.
    std::string explain;
    // Fifty copies of one character.
    for (int i = 0; i < 50; ++i) explain += "解";
    auto s = open(1, QYTestDetailViewController::kNotebook, storedQuestion(1, explain));
    EXPECT_EQ(s->nibName(), "QYTestDetailViewController_iPad");
    ASSERT_TRUE(tapText("解析"));
    EXPECT_EQ(s->labelRightWhichOne->text(), "答案：B. ");
    EXPECT_EQ(s->labelExplan->text(), explain);
    // Measured in the labels' own fonts (the tablet nib's) under 994 points.
    const CGSize a = sizeWithFontconstrainedToSizelineBreakMode("答案：B. ", s->labelRightWhichOne->font(),
                                                                CGSizeMake(994, 0));
    // Measured with the labels' own fonts rather than with fixed sizes as on the phone.
    const CGSize e = sizeWithFontconstrainedToSizelineBreakMode(explain, s->labelExplan->font(), CGSizeMake(994, 0));
    const CGSize oneLine = sizeWithFontconstrainedToSizelineBreakMode("解", s->labelExplan->font(), CGSizeMake(994, 0));
    // Equal heights show the whole explanation fits on one line at 994 points.
    EXPECT_EQ(e.height, oneLine.height);
    // The whole width of the tablet, 87 points above the bottom.
    const CGRect shown = expectPanelLaidOut(*s, a, e, 1024);
    const double d = shown.size.height;
    EXPECT_EQ(s->resultView->frame(), shown);
    advance(0.5);
    EXPECT_EQ(s->resultView->frame(), shown);
    // Hiding slides it out past the tablet's right edge.
    ASSERT_TRUE(tapText("解析"));
    // The off-screen frame has x 1024, the tablet width.
    EXPECT_EQ(s->resultView->frame(), CGRectMake(1024, shown.origin.y, 1024, d));
    advance(0.5);
    EXPECT_TRUE(s->resultView->isHidden());
}

TEST_F(PracticeTest, APanelShownAgainBeforeItsSlideOutEndedStaysShown) {
    // Type 9 in practice mode, where the panel button reads 查看解析 instead of 解析.
    auto s = openSignedIn(10, 9);
    ASSERT_TRUE(tapText("查看解析"));
    ASSERT_TRUE(tapText("查看解析"));  // sliding out
    next();                            // the new question hides it at once
    ASSERT_TRUE(s->resultView->isHidden());
    ASSERT_TRUE(tapText("查看解析"));
    advance(0.5);  // the earlier slide ends
    // The end of the earlier slide-out must not hide the panel shown since then; it stays at x 0.
    EXPECT_FALSE(s->resultView->isHidden());
    EXPECT_EQ(s->resultView->frame().origin.x, 0);
}

TEST_F(PracticeTest, ALongExplanationScrollsInsideAPanelCappedAboveTheBottomBar) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        Kit::reset(idiom, 7);
        std::string explain;
        // 3000 characters, far more than the view's height can show.
        for (int i = 0; i < 3000; ++i) explain += "解";
        auto s = open(1, QYTestDetailViewController::kNotebook, storedQuestion(3, explain));
        ASSERT_TRUE(tapText("解析"));
        const double w = idiom == UIUserInterfaceIdiomPad ? 1024 : 320;
        // The room is everything above the 87-point bottom bar, on both idioms.
        const double room = s->view()->frame().size.height - 87;
        // The panel is capped at y 0 with the room as its height, which makes fhTotal 0.
        EXPECT_EQ(s->resultView->frame(), CGRectMake(0, 0, w, room));
        EXPECT_EQ(s->fhTotal(), 0);
        UIScrollView* scroll = s->resultScroll.get();
        EXPECT_EQ(scroll->frame(), CGRectMake(0, 0, w, room));
        const CGRect ex = s->labelExplan->frame();
        // The content height is the explanation label's bottom plus the 5-point margin.
        EXPECT_EQ(scroll->contentSize().height, ex.origin.y + ex.size.height + 5);
        EXPECT_GT(scroll->contentSize().height, room);
        // The end of the text can be scrolled to.
        dragTo(scroll, CGPointMake(0, scroll->contentSize().height));
        endDecelerating(scroll);
        // The furthest scroll offset is the content height minus the visible room.
        EXPECT_EQ(scroll->contentOffset().y, scroll->contentSize().height - room);
        // Shown again, the explanation starts at its top.
        ASSERT_TRUE(tapText("解析"));
        advance(0.5);
        ASSERT_TRUE(tapText("解析"));
        advance(0.5);
        EXPECT_FALSE(s->resultView->isHidden());
        // Showing the panel again resets the scroll to the top.
        EXPECT_EQ(scroll->contentOffset().y, 0);
    }
}

TEST_F(PracticeTest, ThePracticeExplanationIsTheCardsAndANewQuestionClosesIt) {
    auto s = openSignedIn(10, 8);
    // In practice mode, the panel shows the card's own question.
    auto q = s->viewqqqq()->info();
    ASSERT_TRUE(tapText("查看解析"));
    EXPECT_FALSE(s->resultView->isHidden());
    // The answer text is the card's right index passed through SingleView's answer formatter with
    // an empty text.
    EXPECT_EQ(s->labelRightWhichOne->text(), "答案：" + SingleView::getAnswersByCount("", q->result));
    EXPECT_EQ(s->labelExplan->text(), q->explain.value_or(""));
    // The panel leaves the bottom bar reachable.
    next();
    EXPECT_TRUE(s->resultView->isHidden());
}

// ---- Openers ----

class HomeOpener : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    // Exposes the home screen's protected factory, so the test can call it directly.
    std::shared_ptr<UIViewController> open(int ntype) { return makeTestDetailViewController(ntype); }
};

TEST(PracticeOpeners, TheHomeScreenMakesThePracticeScreenOfTheSubject) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        Kit::reset(idiom, 7);
        // Made from its nib name without being shown.
        HomeOpener home("QYMainViewController");
        auto made = std::dynamic_pointer_cast<QYTestDetailViewController>(home.open(9));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->ntype(), 9);
        EXPECT_EQ(made->nfromtype(), 0);
        // The made screen has origin 0 and no stored question.
        EXPECT_EQ(made->fromTestinfo(), nullptr);
        EXPECT_EQ(made->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYTestDetailViewController_iPad"
                                                                    : "QYTestDetailViewController");
    }
    // Resets to the default kit, so later tests do not inherit the tablet.
    Kit::reset();
}

TEST(PracticeTitles, SubjectNames) {
    // Codes 1 to 9 have subject names, while 0 and 10 map to an empty title.
    const char* names[] = {"", "语文", "数学", "英语", "物理", "化学", "生物", "地理", "历史", "政治", ""};
    for (int code = 0; code <= 10; ++code) EXPECT_EQ(QYTestDetailViewController::getNavShowTitleBy(code), names[code]);
    // Negative codes also give an empty title.
    EXPECT_EQ(QYTestDetailViewController::getNavShowTitleBy(-1), "");
    // The count is a letter index, so 4 gives E, and -1 gives the other-answer prefix. The text
    // follows after a dot and a space.
    EXPECT_EQ(QYTestDetailViewController::getAnswersByCount("x", 4), "E. x");
    EXPECT_EQ(QYTestDetailViewController::getAnswersByCount("x", -1), "其他. x");
}

}  // namespace
