/*
 * Tests the feedback screen against the harness's navigation stack, alerts, toasts and a server
 * that records what it receives. The FeedbackScreen fixture pushes the screen above a blank first
 * screen and sends through the right bar button on the phone, or through a titled button inside
 * the view on the tablet. The address pattern is checked on its own. Each form check must show its
 * alert and post nothing. A successful post toasts and pops, while a failed one stays silent. Once
 * a screen is gone, the shared FeedbackClient must no longer answer it.
 */
#include <gtest/gtest.h>

#include "tests/ui/account/AccountScreens.h"
#include "ui/account/QYSuggestViewController.h"

namespace {

using accounttest::AccountScreenTest;

// Gives each test a feedback screen and a send tap that fits the current device idiom.
class FeedbackScreen : public AccountScreenTest {
protected:
    // The feedback screen pushed above a plain screen, as the settings push
    // it (on the tablet inside their sheet, whose bar is hidden).
    std::shared_ptr<QYSuggestViewController> pushFeedback() {
        // The blank first screen is what the back button and a successful send return to, leaving
        // a stack of one.
        auto root = showScreen<UIViewController>("");
        // On the tablet the bar is hidden, so its bar button cannot be reached and tapSend looks
        // for the button inside the view instead.
        navigation()->setNavigationBarHidden(UIDevice::currentDevice().isPad());
        auto screen = QYSuggestViewController::make();
        navigation()->pushViewControlleranimated(screen, true);
        // Lets the push finish, so the screen is on top and its views are loaded before a test
        // reads them.
        settle();
        return screen;
    }
    // Returns false when no button is found or the tap does not land, which is why callers wrap it
    // in ASSERT_TRUE.
    bool tapSend(QYSuggestViewController* screen) {
        if (UIDevice::currentDevice().isPad()) return tap(buttonTitled("发送", screen->view().get()));
        return tap(rightBarButton(screen));
    }
};

// Accepted addresses need ASCII letters, digits or the listed punctuation before the @, a domain,
// and a last label of two to four ASCII letters. The whole string must match, so leading or
// trailing blanks fail.
TEST(FeedbackAddress, PatternAsAWhole) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Note that "a@b..cn" is expected to pass: an empty label between dots is not rejected.
    const Case cases[] = {
        {"a@b.cn", true},
        {"a@b.com", true},
        {"a@b.info", true},      // four letters: the longest
        {"first.last+tag_1%x-y@mail.school-1.edu.cn", true},
        {"A@B.CN", true},
        {"AZaz09@AZaz09.Zz", true},    // the ends of the letters and digits
        {"a[@b.cn", false},            // the neighbours of the letters and digits
        {"a`@b.cn", false},
        {"a{@b.cn", false},
        {"a/@b.cn", false},
        {"a:@b.cn", false},
        {"a@b..cn", true},
        {"a@b.c", false},        // one letter after the last dot
        {"a@b.abcde", false},    // five letters: one past the longest
        {"a@b.museum", false},   // six letters
        {"a@b.c1", false},       // a digit there
        {"a@b.12", false},
        {"a@bcn", false},
        {"@b.cn", false},
        {"a@.cn", false},
        {"a@b.cn ", false},      // surrounding blanks
        {" a@b.cn", false},
        {"a b@c.cn", false},
        {"a@b@c.cn", false},
        {"a@b_c.cn", false},
        {"名字@b.cn", false},
        {"a@b.中国", false},
        {"", false},
        {"a@", false},
        {"a", false},
    };
    // Streaming the text into the failure message shows which case broke.
    for (const Case& c : cases) EXPECT_EQ(QYSuggestViewController::isEmailAddress(c.text), c.ok) << c.text;
    // Long input is handled in one pass.
    EXPECT_TRUE(QYSuggestViewController::isEmailAddress(std::string(200000, 'a') + "@" + std::string(200000, 'b') + ".cn"));
    // A domain made only of dots has no letters after its last dot, so the whole string fails.
    EXPECT_FALSE(QYSuggestViewController::isEmailAddress(std::string(200000, 'a') + "@" + std::string(200000, '.')));
}

// Checks run in a fixed order: a missing address wins over everything else, then a malformed
// address, then missing content.
TEST_F(FeedbackScreen, ChecksInOrderAndPostsNothing) {
    struct Case {
        const char* mail;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "", "请输入邮箱名！"},
        {"", "很好用", "请输入邮箱名！"},
        {"student@school", "", "请输入正确的邮箱名！"},
        {" student@school.cn", "很好用", "请输入正确的邮箱名！"},
        {"student@school.cn", "", "还没有输入内容呢！"},
    };
    // Each idiom runs through every case; the 7 passed to useDevice is the system version.
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        // One screen per idiom is reused across all cases, which works only because every alert
        // leaves the screen on top.
        auto screen = pushFeedback();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (idiom == UIUserInterfaceIdiomPad ? "pad " : "phone ") << c.mail
                                            << " / " << c.text);
            screen->txtEmail->setText(std::string(c.mail));
            screen->txtinput->setText(std::string(c.text));
            ASSERT_TRUE(tapSend(screen.get()));
            // Exactly one alert, so a check that fell through to a second one would fail here.
            ASSERT_EQ(alerts().size(), 1u);
            EXPECT_EQ(topAlert()->title(), "提示");
            EXPECT_EQ(topAlert()->message(), c.message);
            EXPECT_EQ(topAlert()->buttonTitles(), std::vector<std::string>{"退出"});
            // Showing the alert takes the keyboard away from the text view.
            EXPECT_FALSE(screen->txtinput->isFirstResponder());
            // Button 0 is the only button; answering it dismisses the alert without leaving the
            // screen.
            ASSERT_TRUE(answerAlert(0));
            EXPECT_EQ(topScreen(), screen.get());
        }
    }
    // The client's own list shows no post was started; waiting for transfers then confirms the
    // server got none either.
    EXPECT_TRUE(FeedbackClient::sharedInstance().posted().empty());
    waitForTransfers();
    EXPECT_TRUE(received("feedback").empty());
}

TEST_F(FeedbackScreen, AppearanceAndFocus) {
    auto screen = pushFeedback();
    EXPECT_EQ(screen->nibName(), "QYSuggestViewController");
    // The text view has focus as soon as the screen appears, so its keyboard is up.
    EXPECT_TRUE(screen->txtinput->isFirstResponder());
    // The title is a custom label set as the title view, not the navigation item's plain title.
    auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "意见反馈");
    UIButton* send = rightBarButton(screen.get());
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->titleForState(UIControlStateNormal), "发送");
    EXPECT_EQ(send->titleLabel()->font().pointSize(), 13);
    // The left bar button pops back to the blank first screen.
    ASSERT_TRUE(tap(leftBarButton(screen.get())));
    EXPECT_EQ(navigationStack().size(), 1u);
}

TEST_F(FeedbackScreen, FeedbackReachesTheServerThenThanksAndPops) {
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        auto screen = pushFeedback();
        // type simulates keystrokes into the field, while insertText writes into the text view
        // directly.
        type(screen->txtEmail.get(), "student@school.cn");
        screen->txtinput->insertText("听力题的字幕能再大一点吗？");
        // Drains toasts seen so far, so the loop below collects only what this send produces.
        newToasts();
        ASSERT_TRUE(tapSend(screen.get()));
        // No overlay while posting.
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        waitForTransfers();
        std::vector<std::string> shown;
        // Keeps running the loop until at least one new toast arrives.
        runUntil([&] {
            for (auto& t : newToasts()) shown.push_back(t);
            return !shown.empty();
        });
        EXPECT_EQ(shown, std::vector<std::string>{"提交成功，谢谢你~"});
        EXPECT_EQ(navigationStack().size(), 1u);
        auto posts = received("feedback");
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back().status, 200);
        EXPECT_EQ(posts.back().params["content"], "听力题的字幕能再大一点吗？");
        // The contact is sent as a JSON object keyed by email, not as a bare string.
        EXPECT_EQ(posts.back().params["contact"], nlohmann::json({{"email", "student@school.cn"}}));
        // The app key comes from the shared settings, so the test follows whatever value is
        // installed.
        EXPECT_EQ(posts.back().params["appkey"], Settings::shared().feedbackAppKey);
    }
}

TEST_F(FeedbackScreen, FailedPostIsSilentAndKeepsTheTexts) {
    // Points the client at a path the server does not serve, so the post fails.
    FeedbackClient::sharedInstance().setAddress(baseUrl() + "/no-such-feedback");
    auto screen = pushFeedback();
    type(screen->txtEmail.get(), "student@school.cn");
    screen->txtinput->insertText("反馈");
    ASSERT_TRUE(tapSend(screen.get()));
    waitForTransfers();
    // advance(0) runs the callbacks that are already queued, including the failure's.
    advance(0);
    EXPECT_TRUE(toastHistory().empty());
    EXPECT_EQ(topScreen(), screen.get());
    EXPECT_EQ(screen->txtEmail->text(), "student@school.cn");
    EXPECT_EQ(screen->txtinput->text(), "反馈");
}

TEST_F(FeedbackScreen, SecondTapPostsAgainAndOnlyOneScreenIsPopped) {
    // A second screen sits under the feedback screen, so a double pop would be visible in the
    // final stack.
    auto root = showScreen<UIViewController>("");
    auto below = std::make_shared<UIViewController>();
    navigation()->pushViewControlleranimated(below, true);
    auto screen = QYSuggestViewController::make();
    navigation()->pushViewControlleranimated(screen, true);
    settle();
    type(screen->txtEmail.get(), "student@school.cn");
    screen->txtinput->insertText("两次");
    ASSERT_TRUE(tap(rightBarButton(screen.get())));
    ASSERT_TRUE(tap(rightBarButton(screen.get())));
    // Both taps post at once, before either transfer completes: a second send is not blocked.
    EXPECT_EQ(FeedbackClient::sharedInstance().posted().size(), 2u);
    waitForTransfers();
    advance(0);
    EXPECT_EQ(received("feedback").size(), 2u);
    // Only the feedback screen is gone, even though two successes arrived.
    EXPECT_EQ(navigationStack(), (std::vector<UIViewController*>{root.get(), below.get()}));
}

TEST_F(FeedbackScreen, LeavingBeforeThePostCompletesDetachesTheScreen) {
    auto screen = pushFeedback();
    type(screen->txtEmail.get(), "student@school.cn");
    screen->txtinput->insertText("走了");
    ASSERT_TRUE(tap(rightBarButton(screen.get())));
    // Sending makes the screen the shared client's delegate.
    EXPECT_EQ(FeedbackClient::sharedInstance().delegate(), screen.get());
    ASSERT_TRUE(tap(leftBarButton(screen.get())));
    std::weak_ptr<QYSuggestViewController> gone = screen;
    // Drops the test's own reference; advance(0) then lets the popped screen be released.
    screen.reset();
    advance(0);
    ASSERT_TRUE(gone.expired());
    // Destroying the screen clears the client's delegate, so a late answer has nobody to call.
    EXPECT_EQ(FeedbackClient::sharedInstance().delegate(), nullptr);
    waitForTransfers();
    advance(0);
    // The post still reached the server; nobody was told.
    EXPECT_EQ(received("feedback").size(), 1u);
    EXPECT_TRUE(toastHistory().empty());
    EXPECT_EQ(navigationStack().size(), 1u);
}

}  // namespace

namespace {

// The first screen's post is still under way when a second screen sends.
TEST_F(FeedbackScreen, AnEarlierScreensPostDoesNotAnswerALaterScreen) {
    auto first = pushFeedback();
    type(first->txtEmail.get(), "student@school.cn");
    first->txtinput->insertText("第一条");
    ASSERT_TRUE(tap(rightBarButton(first.get())));
    ASSERT_TRUE(tap(leftBarButton(first.get())));
    first.reset();
    advance(0);
    // A second feedback screen posts (and fails) before the first post is answered.
    FeedbackClient::sharedInstance().setAddress(baseUrl() + "/no-such-feedback");
    auto second = QYSuggestViewController::make();
    navigation()->pushViewControlleranimated(second, true);
    settle();
    type(second->txtEmail.get(), "student@school.cn");
    second->txtinput->insertText("第二条");
    ASSERT_TRUE(tap(rightBarButton(second.get())));
    waitForTransfers();
    advance(0);
    // The first post's success is nobody's news; the second failed: it stays.
    EXPECT_TRUE(toastHistory().empty());
    EXPECT_EQ(topScreen(), second.get());
    // Only the first screen's post is counted under feedback; the second one's reply went to a
    // path the server does not serve.
    EXPECT_EQ(received("feedback").size(), 1u);
}

}  // namespace
