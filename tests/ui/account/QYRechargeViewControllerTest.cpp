/*
 * The recharge screen is pushed over a plain root screen, and the tests check its nine price rows,
 * the name label and the status bar style. They also check that its recharge button only shows a
 * toast, that choosing a row only logs the row's amount, and that the screen sends no requests to
 * the server.
 */
#include <gtest/gtest.h>

#include "core/UserMgr.h"
#include "tests/ui/account/AccountScreens.h"
#include "ui/account/QYRechargeViewController.h"

namespace {

using accounttest::AccountScreenTest;

class RechargeScreen : public AccountScreenTest {
protected:
    std::shared_ptr<QYRechargeViewController> pushRecharge() {
        // A plain screen is shown first as the root of the navigation stack, so that the recharge
        // screen is pushed onto it and its back button has a screen to return to.
        showScreen<UIViewController>("");
        auto screen = QYRechargeViewController::make();
        navigation()->pushViewControlleranimated(screen, true);
        settle();
        return screen;
    }
};

TEST_F(RechargeScreen, NinePriceRowsWithTheUsersName) {
    const std::vector<std::string> rows = {
        "10元（含50点）",
        "20元（含100点）",
        "30元（含150点）",
        "50元（含250点）",
        "100元（含500点+赠送100点）",
        "200元（含1000点+赠送300点）",
        "500元（含2500点+赠送800点）",
        "1000元（含5000点+赠送1800点）",
        "2000元（含10000点+赠送3800点）",
    };
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        signIn("demo");
        auto screen = pushRecharge();
        EXPECT_EQ(screen->nibName(), "QYRechargeViewController");
        // The user's name is shown after five leading spaces, and with no user signed in only
        // those spaces remain.
        EXPECT_EQ(screen->labelUserName->text(), "     demo");
        UITableView* table = screen->tableView.get();
        ASSERT_EQ(table->numberOfRowsInSection(0), 9);
        for (int row = 0; row < 9; ++row) {
            SCOPED_TRACE(row);
            // Each row is scrolled into view before cellForRowAtIndexPath is called, because that
            // call returns null for a row that is not visible.
            table->scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath::indexPathForRowinSection(row, 0),
                                                                  UITableViewScrollPositionNone, false);
            settle();
            UITableViewCell* cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->textLabel()->text(), rows[row]);
            EXPECT_EQ(cell->reuseIdentifier(), "HotLessonCellIdentifierss");
            EXPECT_EQ(cell->frame().size.height, 44);
        }
    }
}

TEST_F(RechargeScreen, AbsentNameShowsOnlyTheBlanks) {
    auto screen = pushRecharge();
    EXPECT_EQ(screen->labelUserName->text(), "     ");
}

TEST_F(RechargeScreen, StatusBarTakesTheDefaultStyle) {
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleLightContent);
    pushRecharge();
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyleDefault);
}

TEST_F(RechargeScreen, RechargeOnlyToastsAndRowsOnlyLogTheirAmount) {
    auto screen = pushRecharge();
    auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "充值");
    UIButton* recharge = rightBarButton(screen.get());
    ASSERT_NE(recharge, nullptr);
    EXPECT_EQ(recharge->titleForState(UIControlStateNormal), "充值");
    ASSERT_TRUE(tap(recharge));
    EXPECT_EQ(toasts(), std::vector<std::string>{"此版本暂不支持移动端充值，请通过墨川网站进行该操作"});

    // The first, a middle and the last row are chosen. The log's last line must be the amount at
    // the start of the row's text, for example "100元" for row 4.
    for (auto [row, amount] : {std::pair{0, "10元"}, {4, "100元"}, {8, "2000元"}}) {
        screen->tableView->userSelectRow(NSIndexPath::indexPathForRowinSection(row, 0));
        settle();
        ASSERT_FALSE(log().lines().empty());
        EXPECT_EQ(log().lines().back(), amount);
        // No row stays selected after the tap.
        EXPECT_FALSE(screen->tableView->indexPathForSelectedRow().has_value());
    }
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(toastHistory().size(), 1u);
    EXPECT_EQ(topScreen(), screen.get());
    waitForTransfers();
    // After the taps on the button and the rows, the server has received no request at all.
    EXPECT_TRUE(server().received().empty());

    // The back button pops the recharge screen, which leaves only the root screen on the stack.
    ASSERT_TRUE(tap(leftBarButton(screen.get())));
    EXPECT_EQ(navigationStack().size(), 1u);
}

}  // namespace
