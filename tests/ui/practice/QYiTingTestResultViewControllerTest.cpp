/*
 * Checks the practice result screen for a given total and right count. It checks the score, the
 * three count labels, the accuracy and the stamp on both phone and pad. It checks which nib each
 * device loads, the share sheet's buttons, and the text and target of the share it sends. It also
 * checks that the back button returns past the practice screen to the root. The fixture clears the
 * recorded shares before and after each test, so shares() only ever holds what the current test
 * sent.
 */
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "platform/clients/SocialShareClient.h"
#include "tests/support/ScreenHarness.h"
#include "ui/practice/QYiTingTestResultViewController.h"

namespace {

class ResultScreen : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SocialShareClient::reset();
    }
    void TearDown() override {
        SocialShareClient::reset();
        ScreenTest::TearDown();
    }
    // A root screen with the results pushed above it, as the practice screen does at hand-in.
    std::shared_ptr<QYiTingTestResultViewController> pushResult(int ntotal, int nright) {
        // The result must sit above a root screen so that it is pushed, not shown as the first
        // screen, just as at hand-in.
        showScreen<UIViewController>("");
        auto screen = QYiTingTestResultViewController::make(ntotal, nright);
        navigation()->pushViewControlleranimated(screen, true);
        settle();
        return screen;
    }
    // This yields null when the item is missing or its custom view is not a UIButton, so the
    // callers' ASSERT_NE catches both cases.
    static UIButton* barButton(const std::shared_ptr<UIBarButtonItem>& item) {
        return item ? dynamic_cast<UIButton*>(item->customView().get()) : nullptr;
    }
};

TEST_F(ResultScreen, FiguresAndStampOnBothDevices) {
    struct Case {
        int total, right;
        const char* score;
        const char* wrong;
        const char* accuracy;
        bool stamp;
    };
    // Worked cases: 3/2 is 66.7, shown as 67. 201/162 is 80.597, shown as 81, which earns the
    // stamp, while 5/4 is exactly 80 and does not. An empty test (0/0) shows zero and no stamp.
    // The wrong count is always the total minus the right count.
    const Case cases[] = {
        {0, 0, "0分", "答错题数：0道", "正确率：0%", false},
        {5, 5, "100分", "答错题数：0道", "正确率：100%", true},
        {3, 2, "67分", "答错题数：1道", "正确率：67%", false},
        {5, 4, "80分", "答错题数：1道", "正确率：80%", false},  // the stamp needs more than 80
        {8, 1, "12分", "答错题数：7道", "正确率：12%", false},  // 12.5 rounds half to even
        {10, 9, "90分", "答错题数：1道", "正确率：90%", true},
        {201, 162, "81分", "答错题数：39道", "正确率：81%", true},  // 80.6: just past 80
    };
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(idiom == UIUserInterfaceIdiomPad ? "pad " : "phone ") + std::to_string(c.total) +
                         "/" + std::to_string(c.right));
            auto screen = pushResult(c.total, c.right);
            // The nib is chosen by device idiom, so the same figures are checked against both
            // layouts.
            EXPECT_EQ(screen->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYiTingTestResultViewController_iPad"
                                                                          : "QYiTingTestResultViewController");
            EXPECT_EQ(screen->labelSccor->text(), c.score);
            EXPECT_EQ(screen->labelTotal->text(), "总答题数：" + std::to_string(c.total) + "道");
            EXPECT_EQ(screen->labelRight->text(), "答对题数：" + std::to_string(c.right) + "道");
            EXPECT_EQ(screen->labelWrong->text(), c.wrong);
            EXPECT_EQ(screen->labelPeric->text(), c.accuracy);
            EXPECT_EQ(screen->imageTuzhang->isHidden(), !c.stamp);
        }
    }
}

TEST_F(ResultScreen, ShareSheetCarriesTheExactSentenceAndNeverTheWrongCount) {
    auto screen = pushResult(5, 4);
    auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "答题成绩");
    UIButton* share = barButton(screen->navigationItem()->rightBarButtonItem());
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->titleForState(UIControlStateNormal), "分享");
    ASSERT_TRUE(tap(share));
    UIActionSheet* sheet = topSheet();
    ASSERT_NE(sheet, nullptr);
    // Index 2 of this order is the WeChat friend entry, which answerSheet(2) chooses below.
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"新浪微博", "腾讯微博", "微信好友", "微信朋友圈", "取消"}));
    ASSERT_TRUE(answerSheet(2));
    ASSERT_EQ(SocialShareClient::shares().size(), 1u);
    const auto& shared = SocialShareClient::shares()[0];
    EXPECT_EQ(shared.platform, ShareToWechatSession);
    EXPECT_EQ(shared.text,
              "我用@墨川知岸，刚刚做了测试，碉堡了！成绩分享：（得分80分，总答题数：5道，答对题数：4道，正确率：80%。）");
    EXPECT_EQ(shared.appKey, Settings::shared().shareAppKey);
    EXPECT_FALSE(shared.withImage);
    // Sharing leaves the result screen on top; nothing is pushed or popped.
    EXPECT_EQ(topScreen(), screen.get());
}

TEST_F(ResultScreen, BackReturnsToTheRootOfTheStack) {
    showScreen<UIViewController>("");
    // Root, the practice screen, then the results above it.
    navigation()->pushViewControlleranimated(std::make_shared<UIViewController>(""), false);
    auto screen = QYiTingTestResultViewController::make(3, 2);
    navigation()->pushViewControlleranimated(screen, true);
    settle();
    // Three entries: the root, the practice screen and the results.
    ASSERT_EQ(navigationStack().size(), 3u);
    UIButton* back = barButton(screen->navigationItem()->leftBarButtonItem());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(UIControlStateNormal), "返回");
    ASSERT_TRUE(tap(back));
    settle();
    // Back pops straight to the root, dropping the practice screen as well, so three entries
    // become one.
    EXPECT_EQ(navigationStack().size(), 1u);
}

}  // namespace
