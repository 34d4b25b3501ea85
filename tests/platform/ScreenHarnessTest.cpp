// The screen-test harness driving a small screen of the kit's own.

#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"

namespace {

// Fixture nibs are JSON files under the MOCHUAN_TEST_FIXTURES directory.
std::filesystem::path fixtureNib(const std::string& name) {
    return std::filesystem::path(MOCHUAN_TEST_FIXTURES) / "nibs" / (name + ".json");
}

class HarnessScreen : public UIViewController, public UITableViewDataSource, public UITableViewDelegate,
                      public UITextFieldDelegate, public UIAlertViewDelegate {
public:
    explicit HarnessScreen(std::string nib) : UIViewController(std::move(nib)) {}
    // Builds the view from the fixture nib named by nibName(), passing this screen as the owner.
    void loadView() override { setView(Nib::loadFile(fixtureNib(nibName()), this)); }
    void declareNibConnections(NibConnections& c) override {
        c.outlet("labelTitle", labelTitle);
        c.outlet("textName", textName);
        c.outlet("textPsw", textPsw);
        c.outlet("btGo", btGo);
        c.outlet("switchMessage", switchMessage);
        c.outlet("tableview", tableview);
        c.action("OnGo", this, &HarnessScreen::OnGo);
        c.action("OnSwitch", this, &HarnessScreen::OnSwitch);
    }
    void OnGo(UIButton*) {
        auto a = std::make_shared<UIAlertView>(std::nullopt, "要先登录哦~", this, "取消", std::vector<std::string>{"登录"});
        a->setTag(100);
        a->show();
    }
    void OnSwitch() {}
    // Only button index 1 acts: it puts an overlay on this screen's view, shows a toast and pushes
    // a second screen from the same nib.
    void alertViewclickedButtonAtIndex(UIAlertView*, int index) override {
        if (index == 1) {
            ProgressOverlay::showOn(view().get(), true)->setLabelText("请稍候..");
            Toast::show("登录成功~");
            navigationController()->pushViewControlleranimated(std::make_shared<HarnessScreen>(nibName()), true);
        }
    }
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return rows; }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* t, NSIndexPath ip) override {
        auto c = t->dequeueReusableCellWithIdentifier("c");
        if (!c) c = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
        c->textLabel()->setText("row " + std::to_string(ip.row));
        return c;
    }
    void scrollViewDidScroll(UIScrollView* s) override {
        // Marked once the visible bottom passes the content height, that is, a pull past the end.
        if (s->contentOffset().y + s->bounds().size.height > s->contentSize().height) pulled = true;
    }
    void scrollViewDidEndDecelerating(UIScrollView* s) override {
        // A page counts only when deceleration stops exactly at the bottom after such a pull;
        // pullPastBottom then endDecelerating must therefore leave the table there.
        if (s->contentOffset().y + s->bounds().size.height == s->contentSize().height && pulled) ++pages;
    }
    bool textFieldShouldReturn(UITextField* f) override {
        returned = f->text();
        return true;
    }

    std::shared_ptr<UILabel> labelTitle;
    std::shared_ptr<UITextField> textName, textPsw;
    std::shared_ptr<UIButton> btGo;
    std::shared_ptr<UISwitch> switchMessage;
    std::shared_ptr<UITableView> tableview;
    int rows = 30;
    bool pulled = false;
    int pages = 0;
    std::string returned;
};

class Harness : public testsupport::ScreenTest {};

TEST_F(Harness, DrivesAScreenThroughTapsAlertsOverlaysAndToasts) {
    auto screen = showScreen<HarnessScreen>("KitTestScreen");
    EXPECT_EQ(navigationStack(), std::vector<UIViewController*>{screen.get()});
    ASSERT_TRUE(tapOutlet(screen.get(), "btGo"));
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->message(), "要先登录哦~");
    // While the alert is up, taps on the screen beneath it fail.
    EXPECT_FALSE(tapText("登录"));  // the alert is modal
    ASSERT_TRUE(answerAlert(1));
    EXPECT_EQ(navigationStack().size(), 2u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"登录成功~"});
    // The overlay stays on the first screen and covers its button.
    ASSERT_TRUE(overlayOn(screen->view().get()));
    EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
    navigation()->popViewControllerAnimated(true);
    settle();
    // After the pop the overlay still covers the first screen, so the tap fails and no new alert
    // appears.
    EXPECT_FALSE(tap(screen->btGo.get()));
    EXPECT_FALSE(topAlert());
    // After 3 seconds the toast has left toasts() but stays in toastHistory(), and the overlay's
    // history still records it shown.
    advance(3);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(toastHistory().size(), 1u);
    EXPECT_EQ(overlayHistory().front().event, ProgressOverlay::Event::Shown);
}

TEST_F(Harness, TypesScrollsAndFindsViewsOnTheTablet) {
    useDevice(UIUserInterfaceIdiomPad, 6);
    auto screen = showScreen<HarnessScreen>("KitTestScreen");
    // Choosing the pad idiom sizes the window to 1024 by 768.
    EXPECT_EQ(window()->frame().size, (CGSize{1024, 768}));
    type(screen->textName.get(), "张三");
    pressReturn(screen->textName.get());
    EXPECT_EQ(screen->returned, "张三");
    EXPECT_EQ(labelWithText("标题"), screen->labelTitle.get());
    EXPECT_EQ(buttonTitled("登录"), screen->btGo.get());
    EXPECT_FALSE(viewsOfClass<UITableViewCell>().empty());

    pullPastBottom(screen->tableview.get());
    EXPECT_TRUE(screen->pulled);
    endDecelerating(screen->tableview.get());
    EXPECT_EQ(screen->pages, 1);
    // The last of the 30 rows can be found by its text after the pull to the bottom.
    EXPECT_TRUE(tapText("row 29"));
}

}  // namespace
