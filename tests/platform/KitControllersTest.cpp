// Controllers, nibs, navigation, presentation, alerts, sheets, toasts,
// overlays, side panels, carousel, web view, notifications, Utility's kit operations.

#include <gtest/gtest.h>

#include "core/Utility.h"
#include "platform/kit/Histories.h"
#include "platform/kit/Memory.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"

namespace {

// Joins the fixtures folder the build defines with "nibs" and the name plus ".json"; the screen
// tests and the device-outlet test load their layouts through it.
std::filesystem::path fixtureNib(const std::string& name) {
    return std::filesystem::path(MOCHUAN_TEST_FIXTURES) / "nibs" / (name + ".json");
}

// Each test gets a main loop it drives by hand and a phone on system 7. SetUp empties the loop and
// switches to the manual clock, so time only moves through advance(). TearDown resets the kit and
// the loop again and removes the clock, so no timer, alert or history reaches the next test.
class KitControllers : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock();
        // Phone idiom, system 7. The frame checks below depend on it: root views start at y 0,
        // under the status bar.
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
    }
    void TearDown() override {
        Kit::reset();
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
    }
    // A window holding the controller as root, shown.
    std::shared_ptr<UIWindow> showInWindow(std::shared_ptr<UIViewController> root) {
        // The window takes the main screen's bounds, 320 x 568 on this phone. layoutAllPending
        // runs before returning because the tests read frames and deliver taps right away.
        auto w = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        UIView::layoutAllPending();
        return w;
    }
};

// The nib loads from a fixture file and connects its outlets and actions by the names declared
// below. Each lifecycle call, action, return key and alert click is appended to log, and the tests
// compare against it.
class TestScreen : public UIViewController, public UITableViewDataSource, public UITableViewDelegate,
                   public UITextFieldDelegate, public UIAlertViewDelegate {
public:
    // The default layout is the full test screen. The failure test passes other nib names that
    // break one declared name each.
    explicit TestScreen(std::string nibFile = "KitTestScreen") : m_file(std::move(nibFile)) {}
    void loadView() override { setView(Nib::loadFile(fixtureNib(m_file), this)); }
    // Every name here has to exist in the nib with a matching class. A missing outlet or action,
    // or one of the wrong type, makes loading throw, as the failure test checks.
    void declareNibConnections(NibConnections& c) override {
        c.outlet("labelTitle", labelTitle);
        c.outlet("textName", textName);
        c.outlet("textPsw", textPsw);
        c.outlet("btGo", btGo);
        c.outlet("switchMessage", switchMessage);
        c.outlet("tableview", tableview);
        c.action("OnGo", this, &TestScreen::OnGo);
        c.action("OnSwitch", this, &TestScreen::OnSwitch);
    }
    void viewDidLoad() override { log.push_back("viewDidLoad"); }
    void viewWillAppear(bool) override { log.push_back("viewWillAppear"); }
    void viewWillDisappear(bool) override { log.push_back("viewWillDisappear"); }
    // The sender's tag is logged, and the fixture button gives 3. With popInAction set, the
    // controller pops itself in its own action and then reads labelTitle. This only works if the
    // navigation controller does not free it before the action returns.
    void OnGo(UIButton* sender) {
        log.push_back("OnGo " + std::to_string(sender->tag()));
        if (popInAction) {
            navigationController()->popViewControllerAnimated(true);
            // Still alive here: the members can be used after the pop.
            log.push_back("after pop " + labelTitle->text());
        }
    }
    void OnSwitch() { log.push_back(switchMessage->isOn() ? "on" : "off"); }
    // Always three rows. With a grouped table in the fixture, all three are visible on the
    // 568-point screen.
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return 3; }
    // Cells are reused under the identifier "c", and a new default-style cell is made only when
    // the table has none to give back.
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* t, NSIndexPath) override {
        auto c = t->dequeueReusableCellWithIdentifier("c");
        return c ? c : std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    }
    // Return in the name field moves focus to the password field. Return in any other field logs
    // both texts as "return name/password".
    bool textFieldShouldReturn(UITextField* f) override {
        if (f == textName.get()) textPsw->becomeFirstResponder();
        else log.push_back("return " + textName->text() + "/" + textPsw->text());
        return true;
    }
    // Logs the alert's tag and the button index, e.g. "alert 100 1" for the second button of the
    // alert tagged 100.
    void alertViewclickedButtonAtIndex(UIAlertView* a, int index) override {
        log.push_back("alert " + std::to_string(a->tag()) + " " + std::to_string(index));
    }

    std::shared_ptr<UILabel> labelTitle;
    std::shared_ptr<UITextField> textName, textPsw;
    std::shared_ptr<UIButton> btGo;
    std::shared_ptr<UISwitch> switchMessage;
    std::shared_ptr<UITableView> tableview;
    std::vector<std::string> log;
    // Off by default, so OnGo only logs. The pop test sets it before pushing.
    bool popInAction = false;

private:
    std::string m_file;
};

// Checks that fonts, colours, secure entry, table style and button image come from the nib. It
// also checks that the table's data source is the owner and that nibOutlet returns the same object
// as the bound member.
TEST_F(KitControllers, NibBindsOutletsActionsAndDelegates) {
    auto screen = std::make_shared<TestScreen>();
    auto w = showInWindow(screen);
    ASSERT_TRUE(screen->labelTitle);
    EXPECT_EQ(screen->labelTitle->text(), "标题");
    EXPECT_TRUE(screen->labelTitle->font().isBold());
    EXPECT_EQ(screen->labelTitle->textColor(), UIColor::fromRGB255(66, 66, 66));
    EXPECT_TRUE(screen->textPsw->isSecureTextEntry());
    EXPECT_EQ(screen->textName->font().fontName(), "Helvetica-Bold");
    EXPECT_EQ(screen->textName->font().pointSize(), 16);
    EXPECT_EQ(screen->tableview->style(), UITableViewStyleGrouped);
    EXPECT_EQ(screen->btGo->currentBackgroundImage()->name(), "btn_two_characters");
    EXPECT_EQ(screen->tableview->dataSource(), static_cast<UITableViewDataSource*>(screen.get()));
    EXPECT_EQ(screen->nibOutlet("btGo"), screen->btGo.get());
    EXPECT_EQ(screen->log.front(), "viewDidLoad");

    // The root view fills the window below the status bar area (system 7: from 0).
    EXPECT_EQ(screen->view()->frame(), CGRectMake(0, 0, 320, 568));
    // The three rows from tableViewnumberOfRowsInSection are all on screen after layout.
    EXPECT_EQ(screen->tableview->visibleCells().size(), 3u);

    // In the fixture layout, (20,140) lands on btGo and (20,180) lands on the switch. So the log
    // ends with the button's "OnGo 3" followed by the switch's state after the tap toggled it.
    UIView::deliverTap(w.get(), {20, 140});
    UIView::deliverTap(w.get(), {20, 180});
    EXPECT_EQ(screen->log[screen->log.size() - 2], "OnGo 3");
    EXPECT_EQ(screen->log.back(), "off");

    // The tap at (20,60) comes before typing; the text is then inserted straight into the name
    // field.
    UIView::deliverTap(w.get(), {20, 60});
    screen->textName->insertText("张三");
    // Return in the name field hands focus to the password field, through textFieldShouldReturn,
    // without logging.
    screen->textName->pressReturn();
    EXPECT_TRUE(screen->textPsw->isFirstResponder());
    screen->textPsw->insertText("pw");
    screen->textPsw->pressReturn();
    EXPECT_EQ(screen->log.back(), "return 张三/pw");
}

// Each broken nib has to throw a runtime_error whose message holds both the offending name and the
// nib's own name, so a failure points to the file and the entry.
TEST_F(KitControllers, NibFailsLoudlyOnUndeclaredNames) {
    struct Case {
        const char* nib;
        const char* needle;
    } cases[] = {
        {"KitTestBadOutlet", "labelMissing"},
        {"KitTestBadAction", "OnNothing"},
        {"KitTestBadImage", "no_such_picture"},
        {"KitTestWrongClass", "btGo"},
    };
    // view() triggers loadView, and with it the nib load. Reaching ADD_FAILURE means the load did
    // not throw.
    for (const auto& c : cases) {
        auto screen = std::make_shared<TestScreen>(c.nib);
        try {
            screen->view();
            ADD_FAILURE() << c.nib << " loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.nib), std::string::npos) << e.what();
        }
    }
    // A name that climbs out of the nibs folder with ".." is refused with an exception and no file
    // is read.
    EXPECT_THROW(Nib::load("../etc/passwd", std::make_shared<UIViewController>().get()), std::runtime_error);
    // imageNames lists the pictures a nib refers to without binding it to an owner. The test
    // screen's nib names exactly one.
    EXPECT_EQ(Nib::imageNames(fixtureNib("KitTestScreen")), std::vector<std::string>{"btn_two_characters"});
}

// An outlet declared for a device is required only when the current idiom matches it. For example,
// "extra" declared for Phone fails on a phone but loads on a pad, and Both fails on either.
TEST_F(KitControllers, DeclaredOutletsAreRequiredOnTheirDevices) {
    // The nib holds "labelTitle" only; "extra" is declared for both devices,
    // the phone or the tablet.
    struct Screen : UIViewController {
        NibDevice device;
        std::shared_ptr<UILabel> labelTitle;
        std::shared_ptr<UIView> extra;
        explicit Screen(NibDevice d) : device(d) {}
        void loadView() override { setView(Nib::loadFile(fixtureNib("KitTestDeviceOutlets"), this)); }
        void declareNibConnections(NibConnections& c) override {
            c.outlet("labelTitle", labelTitle);
            c.outlet("extra", extra, device);
        }
    };
    struct Case {
        NibDevice device;
        UIUserInterfaceIdiom idiom;
        bool loads;
    } cases[] = {
        {NibDevice::Both, UIUserInterfaceIdiomPhone, false}, {NibDevice::Both, UIUserInterfaceIdiomPad, false},
        {NibDevice::Phone, UIUserInterfaceIdiomPhone, false}, {NibDevice::Phone, UIUserInterfaceIdiomPad, true},
        {NibDevice::Pad, UIUserInterfaceIdiomPhone, true},    {NibDevice::Pad, UIUserInterfaceIdiomPad, false},
    };
    for (const auto& c : cases) {
        // The idiom is set before each screen is made, because the nib load reads it at view()
        // time.
        Kit::reset(c.idiom, 7);
        auto screen = std::make_shared<Screen>(c.device);
        try {
            screen->view();
            // Reaching here means the load succeeded, which must only happen for the cases marked
            // as loading.
            EXPECT_TRUE(c.loads) << int(c.device) << " " << int(c.idiom) << " loaded without \"extra\"";
            EXPECT_NE(screen->labelTitle, nullptr);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.loads) << e.what();
            EXPECT_NE(std::string(e.what()).find("outlet \"extra\" is missing"), std::string::npos) << e.what();
        }
    }
}

// After screen.reset() the navigation stack is the only owner. Popping in the action removes it
// from the stack but does not free it until the loop turns, so the action can finish using its
// members.
TEST_F(KitControllers, ControllerPoppedInItsOwnActionSurvivesTheAction) {
    auto root = std::make_shared<UIViewController>();
    auto nav = std::make_shared<UINavigationController>(root);
    auto w = showInWindow(nav);
    auto screen = std::make_shared<TestScreen>();
    screen->popInAction = true;
    std::weak_ptr<TestScreen> weak = screen;
    nav->pushViewControlleranimated(screen, true);
    // Dropping the local owner means weak shows exactly when the stack lets go.
    screen.reset();
    UIView::layoutAllPending();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    // Below the bar on system 7 with extended edges: the content starts at 0.
    EXPECT_EQ(weak.lock()->view()->frame().origin.y, 0);
    EXPECT_EQ(nav->navigationBar()->frame(), CGRectMake(0, 20, 320, 44));

    // Sends the touch up directly, and OnGo pops the screen because popInAction is set.
    weak.lock()->btGo->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->log.back(), "after pop 标题");
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), root.get());
    const std::size_t releases = Memory::releasesSoFar();
    // A zero-length turn is enough to free the popped screen, and it also returns free memory
    // once.
    RunLoop::main().advance(0);
    EXPECT_TRUE(weak.expired());
    // Once the closed screen is gone, its free pages go back to the system;
    // a turn that closed nothing gives nothing back.
    EXPECT_EQ(Memory::releasesSoFar(), releases + 1);
    // A second turn with nothing closed leaves the release count unchanged.
    RunLoop::main().advance(0);
    EXPECT_EQ(Memory::releasesSoFar(), releases + 1);

    // So does a dismissed presentation.
    auto sheet = std::make_shared<UIViewController>();
    std::weak_ptr<UIViewController> weakSheet = sheet;
    // The sheet is moved in, so the presenter owns it alone. After dismissal it goes on the next
    // turn and counts as a second release.
    nav->presentViewControlleranimatedcompletion(std::move(sheet), false);
    nav->dismissViewControllerAnimatedcompletion(false);
    RunLoop::main().advance(0);
    EXPECT_TRUE(weakSheet.expired());
    EXPECT_EQ(Memory::releasesSoFar(), releases + 2);

    // A view a list lets go (a row scrolled away) is not a closed screen:
    // nothing is given back for it.
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, 320, 44));
    root->view()->addSubview(row);
    row->removeFromSuperview();
    row.reset();
    RunLoop::main().advance(0);
    EXPECT_EQ(Memory::releasesSoFar(), releases + 2);
}

// With histories off, shown alerts, toasts and overlays leave no records. The only trace is the
// overlay count, which ends at 1 for the single showOn.
TEST_F(KitControllers, WithoutHistoriesNothingShownIsKept) {
    // As in the running application: alerts, toasts and overlays shown are
    // not kept once they are gone (only counted).
    Kit::setKeepsHistories(false);
    auto screen = std::make_shared<UIViewController>();
    auto w = showInWindow(screen);
    auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string("充值成功！"), nullptr,
                                               std::string("确定"));
    std::weak_ptr<UIAlertView> weakAlert = alert;
    alert->show();
    alert->dismissWithClickedButtonIndexanimated(0, false);
    alert.reset();
    Toast::show("登录成功~");
    ProgressOverlay::showOn(screen->view().get(), false)->setLabelText("请稍候..");
    ProgressOverlay::hideOn(screen->view().get(), false);
    // Advancing by the toast's full duration lets it expire, so nothing shown is still up when the
    // histories are checked.
    RunLoop::main().advance(Toast::kDuration);
    // Histories are switched back on before the checks. The checks then prove that nothing was
    // recorded while they were off.
    Kit::setKeepsHistories(true);
    EXPECT_TRUE(weakAlert.expired());
    EXPECT_TRUE(Modals::alertHistory().empty());
    EXPECT_TRUE(Toast::history().empty());
    EXPECT_TRUE(ProgressOverlay::history().empty());
    EXPECT_EQ(Kit::overlaysShownSoFar(), 1u);
}

TEST_F(KitControllers, NavigationLifeCycleAndBarItems) {
    // System 6 puts the navigation view below the 20-point status bar, so it is 568 - 20 = 548
    // tall. The first screen then starts under the 44-point bar and is 548 - 44 = 504 tall.
    UIDevice::configure(UIUserInterfaceIdiomPhone, 6);
    auto first = std::make_shared<TestScreen>();
    auto nav = std::make_shared<UINavigationController>(first);
    auto w = showInWindow(nav);
    EXPECT_EQ(nav->view()->frame(), CGRectMake(0, 20, 320, 548));  // system 6: below the status bar
    EXPECT_EQ(first->view()->frame(), CGRectMake(0, 44, 320, 504));
    auto second = std::make_shared<TestScreen>();
    // Pushing makes the first screen disappear and loads and shows the second, in that order.
    nav->pushViewControlleranimated(second, true);
    EXPECT_EQ(first->log.back(), "viewWillDisappear");
    EXPECT_EQ(second->log, (std::vector<std::string>{"viewDidLoad", "viewWillAppear"}));
    EXPECT_EQ(second->navigationController(), nav.get());

    auto back = UIButton::buttonWithType(UIButtonTypeCustom);
    back->setFrame(CGRectMake(0, 0, 52, 30));
    int taps = 0;
    // No target object is given: the lambda alone counts the taps.
    back->addTargetactionforControlEvents(nullptr, "back", [&](UIControl*) { ++taps; }, UIControlEventTouchUpInside);
    // The custom button becomes the left bar item, and layout puts it inside the navigation bar
    // itself.
    second->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(back));
    second->navigationItem()->setTitleView(Utility::getNavigateLabelFor("设置", 2));
    UIView::layoutAllPending();
    EXPECT_EQ(back->superview(), nav->navigationBar());
    // The point is converted to window coordinates (a null view) so the tap lands on the button
    // wherever the bar placed it.
    UIView::deliverTap(w.get(), back->convertPointtoView({5, 5}, nullptr));
    EXPECT_EQ(taps, 1);

    nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(first->log.back(), "viewWillAppear");
    nav->setNavigationBarHidden(true);
    UIView::layoutAllPending();
    // With the bar hidden, the root screen takes the whole 548-point navigation view from y 0.
    EXPECT_EQ(first->view()->frame(), CGRectMake(0, 0, 320, 548));
}

// On a pad, the form sheet's container first centres a 540 x 620 sheet on 1024 x 768, which gives
// (242,74). Resized to 515 x 471 and centred on home's centre (512,384), its origin becomes 512 -
// 257.5 = 254.5 and 384 - 235.5 = 148.5. The sheet and its root fill the container.
TEST_F(KitControllers, FormSheetPresentationAndDismissalFromInside) {
    UIDevice::configure(UIUserInterfaceIdiomPad, 7);
    auto home = std::make_shared<TestScreen>();
    auto nav = std::make_shared<UINavigationController>(home);
    auto w = showInWindow(nav);
    auto login = std::make_shared<TestScreen>();
    auto sheetNav = std::make_shared<UINavigationController>(login);
    sheetNav->setNavigationBarHidden(true);
    sheetNav->setModalPresentationStyle(UIModalPresentationFormSheet);
    sheetNav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    home->presentViewControlleranimatedcompletion(sheetNav, true);
    UIView* container = sheetNav->view()->superview();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->frame(), CGRectMake(242, 74, 540, 620));
    container->setFrame(CGRectMake(0, 0, 515, 471));
    container->setCenter(home->view()->center());
    UIView::layoutAllPending();
    EXPECT_EQ(container->frame(), CGRectMake(254.5, 148.5, 515, 471));
    EXPECT_EQ(sheetNav->view()->frame(), CGRectMake(0, 0, 515, 471));
    EXPECT_EQ(login->view()->frame(), CGRectMake(0, 0, 515, 471));
    EXPECT_EQ(nav->presentedViewController(), sheetNav.get());
    EXPECT_EQ(login->presentingViewController(), nav.get());
    // The form sheet leaves the presenter on screen.
    EXPECT_EQ(home->log.back(), "viewWillAppear");

    std::weak_ptr<UINavigationController> weakSheet = sheetNav;
    // From here the presenter is the only owner of the sheet.
    sheetNav.reset();
    int completed = 0;
    // The dismissal, started from inside the sheet, runs its completion before returning and after
    // presentedViewController is cleared. The sheet itself stays alive until the next loop turn.
    login->dismissViewControllerAnimatedcompletion(true, [&] {
        EXPECT_EQ(nav->presentedViewController(), nullptr);  // once it is gone
        ++completed;
    });
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(login->log.back(), "viewWillDisappear");
    EXPECT_FALSE(weakSheet.expired());
    RunLoop::main().advance(0);
    EXPECT_TRUE(weakSheet.expired());
}

// A full-screen presentation makes the presenter disappear. The presented navigation view's
// container spans the whole 320 x 568 screen, and dismissing shows the presenter again.
TEST_F(KitControllers, FullScreenPresentationCoversThePresenter) {
    auto home = std::make_shared<TestScreen>();
    auto w = showInWindow(home);
    auto web = std::make_shared<TestScreen>();
    home->presentViewControlleranimatedcompletion(std::make_shared<UINavigationController>(web), true);
    EXPECT_EQ(home->log.back(), "viewWillDisappear");
    EXPECT_EQ(web->view()->superview()->superview()->frame(), CGRectMake(0, 0, 320, 568));
    home->dismissViewControllerAnimatedcompletion(true);
    EXPECT_EQ(home->log.back(), "viewWillAppear");
}

// For an alert, the cancel title comes first at index 0 when given, otherwise the index is -1.
// Other titles follow, and firstOtherButtonIndex is -1 when there are none.
TEST_F(KitControllers, AlertButtonIndexes) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::vector<std::string> titles;
        int cancelIndex;
        int firstOther;
    } cases[] = {
        {"取消", {"登录"}, {"取消", "登录"}, 0, 1},
        {std::nullopt, {"初中生", "高中生"}, {"初中生", "高中生"}, -1, 0},
        {"好吧", {}, {"好吧"}, 0, -1},
    };
    for (const auto& c : cases) {
        auto a = std::make_shared<UIAlertView>(std::nullopt, "m", nullptr, c.cancel, c.others);
        EXPECT_EQ(a->buttonTitles(), c.titles);
        EXPECT_EQ(a->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(a->firstOtherButtonIndex(), c.firstOther);
    }
    // For an action sheet, the cancel title goes last, so with two other titles its index is 2.
    auto sheet = std::make_shared<UIActionSheet>("试题内容将随身份更改而发生相应变化", nullptr, "取消", std::nullopt,
                                                 std::vector<std::string>{"初中生", "高中生"});
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"初中生", "高中生", "取消"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    auto chooser = std::make_shared<UIActionSheet>("选择一个文件阅读", nullptr, std::nullopt, std::nullopt);
    chooser->addButtonWithTitle("a.pdf");
    // addButtonWithTitle returns the new button's index, so "Cancel", added second, becomes cancel
    // index 1.
    chooser->setCancelButtonIndex(chooser->addButtonWithTitle("Cancel"));
    EXPECT_EQ(chooser->cancelButtonIndex(), 1);
}

// Shown alerts are kept by Modals even after the local owners are dropped, and the most recently
// shown one is on top.
TEST_F(KitControllers, SeveralAlertsAndDestroyedDelegates) {
    auto screen = std::make_shared<TestScreen>();
    auto a = std::make_shared<UIAlertView>(std::nullopt, "要先登录哦~", screen.get(), "取消",
                                           std::vector<std::string>{"登录"});
    a->setTag(100);
    a->show();
    auto b = std::make_shared<UIAlertView>("提示", "还没有输入用户名呢~", nullptr, "知道了");
    b->show();
    a.reset();
    b.reset();
    ASSERT_EQ(Modals::alerts().size(), 2u);
    EXPECT_EQ(Modals::topAlert()->message(), "还没有输入用户名呢~");
    // Clicking the top alert removes it. The earlier alert, tagged 100, then takes the top, and
    // its click reaches the screen as "alert 100 1".
    Modals::topAlert()->clickButtonAtIndex(0);
    ASSERT_EQ(Modals::alerts().size(), 1u);
    Modals::topAlert()->clickButtonAtIndex(1);
    EXPECT_EQ(screen->log.back(), "alert 100 1");
    EXPECT_TRUE(Modals::alerts().empty());

    // A delegate destroyed while its alert is up hears nothing.
    auto gone = std::make_shared<TestScreen>();
    auto c = std::make_shared<UIAlertView>(std::nullopt, "x", gone.get(), "取消");
    c->show();
    // The delegate is destroyed while its alert is showing. The click must still close the alert
    // without calling the delegate.
    gone.reset();
    Modals::topAlert()->clickButtonAtIndex(0);
    EXPECT_TRUE(Modals::alerts().empty());
}

// Empty and absent texts show nothing and leave no record. The first toast is due at t=3.0 and the
// second, shown at 1.5, at 4.5. So both are visible at 2.99, one at 3.0 and none at 4.5, with two
// records in the history.
TEST_F(KitControllers, ToastLastsThreeSecondsOnTheClock) {
    Toast::show("登录成功~");
    Toast::show(std::string());
    Toast::show(std::nullopt);
    ASSERT_EQ(Toast::visible().size(), 1u);
    RunLoop::main().advance(1.5);
    Toast::show("网络连接失败");
    RunLoop::main().advance(1.49);
    EXPECT_EQ(Toast::visible().size(), 2u);
    RunLoop::main().advance(0.01);
    ASSERT_EQ(Toast::visible().size(), 1u);
    EXPECT_EQ(Toast::visible()[0].text, "网络连接失败");
    RunLoop::main().advance(1.5);
    EXPECT_TRUE(Toast::visible().empty());
    EXPECT_EQ(Toast::history().size(), 2u);
}

// Overlays stack on a view and swallow taps: a tap on btGo's spot does not reach it while they are
// up.
TEST_F(KitControllers, OverlaysBlockTapsAndKeepAHistory) {
    auto screen = std::make_shared<TestScreen>();
    auto w = showInWindow(screen);
    auto o = ProgressOverlay::showOn(screen->view().get(), true);
    o->setLabelText("请稍候..");
    ProgressOverlay::showOn(screen->view().get(), false)->setLabelText("下载中 0/100");
    const auto before = screen->log.size();
    EXPECT_NE(UIView::deliverTap(w.get(), {20, 140}), screen->btGo.get());
    EXPECT_EQ(screen->log.size(), before);
    EXPECT_EQ(ProgressOverlay::topOn(screen->view().get())->labelText(), "下载中 0/100");
    // hideOn removes only the top overlay and reports whether there was one. hideAllOn returns how
    // many it removed, 1 here. A later hideOn finds none and returns false.
    EXPECT_TRUE(ProgressOverlay::hideOn(screen->view().get(), true));
    EXPECT_EQ(ProgressOverlay::topOn(screen->view().get())->labelText(), "请稍候..");
    EXPECT_EQ(ProgressOverlay::hideAllOn(screen->view().get(), false), 1);
    EXPECT_FALSE(ProgressOverlay::hideOn(screen->view().get(), false));
    UIView::deliverTap(w.get(), {20, 140});
    EXPECT_EQ(screen->log.back(), "OnGo 3");
    const auto& h = ProgressOverlay::history();
    // The history holds six records. The last two are the hides in order, top first, each with its
    // label and its animated flag.
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0].event, ProgressOverlay::Event::Shown);
    EXPECT_EQ(h[4].event, ProgressOverlay::Event::Hidden);
    EXPECT_EQ(h[4].label, "下载中 0/100");
    EXPECT_TRUE(h[4].animated);
    EXPECT_EQ(h[5].label, "请稍候..");
}

// Opening a side leaves part of the centre in view. Right with 40 moves the centre to x = -(320 -
// 40) = -280, and Left with 96 moves it to x = 320 - 96 = 224. Closing reports the container
// view's tag, and closing by a tap on the centre reports 0.
TEST_F(KitControllers, SidePanelsOpenCloseAndCarryANumber) {
    struct Listener : SidePanelControllerDelegate {
        std::vector<std::string> events;
        void sidePanelWillOpen(SidePanelController*, SidePanelSide) override { events.push_back("will"); }
        void sidePanelDidOpen(SidePanelController*, SidePanelSide) override { events.push_back("did"); }
        void sidePanelDidClose(SidePanelController* c) override {
            events.push_back("closed " + std::to_string(c->view()->tag()));
        }
    } listener;
    auto home = std::make_shared<TestScreen>();
    auto nav = std::make_shared<UINavigationController>(home);
    auto container = std::make_shared<SidePanelController>(nav);
    auto left = std::make_shared<TestScreen>();
    auto right = std::make_shared<TestScreen>();
    auto w = showInWindow(container);
    container->setDelegate(&listener);
    // Setting a panel loads its view at once. of() finds the container from any screen inside it.
    container->setPanel(SidePanelSide::Left, left);
    container->setPanel(SidePanelSide::Right, right);
    EXPECT_TRUE(left->isViewLoaded());
    EXPECT_EQ(SidePanelController::of(home.get()), container.get());

    container->openSide(SidePanelSide::Right, 40, true);
    EXPECT_EQ(nav->view()->frame().origin.x, -280);
    EXPECT_EQ(right->log.back(), "viewWillAppear");
    SidePanelController::of(right.get())->view()->setTag(107);
    SidePanelController::of(right.get())->closePanel(true);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"will", "did", "closed 107"}));
    EXPECT_EQ(nav->view()->frame().origin.x, 0);
    container->openSide(SidePanelSide::Left, 96, true);
    EXPECT_EQ(nav->view()->frame().origin.x, 224);
    // A tap on the centre still in sight cancels: the panel closes without a
    // number, whatever was set.
    container->view()->setTag(101);
    // (300,200) falls on the part of the centre still showing (x ≥ 224). The tap closes the panel
    // and reports 0 despite tag 101.
    UIView::deliverTap(w.get(), {300, 200});
    EXPECT_EQ(listener.events.back(), "closed 0");
    EXPECT_EQ(nav->view()->frame().origin.x, 0);
    UIView::deliverTap(w.get(), {300, 200});  // closed: the tap goes to the centre
    EXPECT_EQ(listener.events.back(), "closed 0");
    // Six events: will, did, "closed 107", then will, did, "closed 0". The second tap added none.
    EXPECT_EQ(listener.events.size(), 6u);

    // A container laid out at another size lays its screens out with it,
    // the centre still showing its 96 points.
    container->openSide(SidePanelSide::Left, 96, false);
    // Laid out at 480 x 320, the centre keeps 96 points in view at x = 480 - 96 = 384, and the
    // panel fills the new size.
    container->view()->setFrame(CGRectMake(0, 0, 480, 320));
    UIView::layoutAllPending();
    EXPECT_EQ(nav->view()->frame(), CGRectMake(480 - 96, 0, 480, 320));
    EXPECT_EQ(left->view()->frame(), CGRectMake(0, 0, 480, 320));
    container->setDelegate(nullptr);
}

// Tapping the carousel's middle selects item 0, the first current item.
TEST_F(KitControllers, CarouselAndWebViewAndNotifications) {
    struct Banner : CarouselViewDataSource, CarouselViewDelegate {
        std::vector<int> picked;
        int numberOfItemsInCarousel(CarouselView*) override { return 3; }
        std::shared_ptr<UIView> carouselviewForItemAtIndexreusingView(CarouselView*, int,
                                                                      std::shared_ptr<UIView>) override {
            return std::make_shared<UIImageView>(CGRectMake(0, 0, 527, 258));
        }
        double carouselvalueForOptionwithDefault(CarouselView*, CarouselOption o, double v) override {
            return o == CarouselOptionSpacing ? 0.7 : o == CarouselOptionTilt ? 0.2222 : v;
        }
        void carouseldidSelectItemAtIndex(CarouselView*, int i) override { picked.push_back(i); }
    } banner;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 1024, 768));
    auto carousel = std::make_shared<CarouselView>(CGRectMake(0, 0, 1024, 300));
    carousel->setType(CarouselTypeCoverFlow);
    carousel->setDataSource(&banner);
    carousel->setDelegate(&banner);
    root->addSubview(carousel);
    UIView::layoutAllPending();
    EXPECT_EQ(carousel->numberOfItems(), 3);
    EXPECT_DOUBLE_EQ(carousel->valueForOption(CarouselOptionTilt), 0.2222);
    UIView::deliverTap(root.get(), {512, 150});
    EXPECT_EQ(banner.picked, std::vector<int>{0});

    UIWebView web;
    // Every request is recorded, and an address that does not parse is recorded as "". Only the
    // http address becomes the loaded address.
    web.loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1/trial?id=1")));
    web.loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("file:///etc/passwd")));
    web.loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("not a url")));
    EXPECT_EQ(web.requestedAddresses(), (std::vector<std::string>{"http://127.0.0.1/trial?id=1", "file:///etc/passwd", ""}));
    EXPECT_EQ(web.loadedAddress(), "http://127.0.0.1/trial?id=1");

    // The query's percent escapes are replaced to give back the braces.
    auto url = NSURL::URLWithString("mochuan://safepay/?ResultStatus=%7B9000%7D");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "safepay");
    EXPECT_EQ(NSURL::stringByReplacingPercentEscapes(*url->query()), "ResultStatus={9000}");

    int a = 0, b = 0;
    int player1 = 0, player2 = 0;
    auto& center = NSNotificationCenter::defaultCenter();
    // a listens only for posts from player1, while b listens for posts from any object. Posts from
    // player2, then player1 (a and b), then player1 again after a is removed give a = 1 and b = 3.
    center.addObserverselectornameobject(&a, [&](const NSNotification&) { ++a; }, "Finished", &player1);
    center.addObserverselectornameobject(&b, [&](const NSNotification&) { ++b; }, "Finished", nullptr);
    center.postNotificationNameobject("Finished", &player2);
    center.postNotificationNameobject("Finished", &player1);
    center.removeObservernameobject(&a, "Finished", &player1);
    center.postNotificationNameobject("Finished", &player1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
}

// The carousel's current item: a drag past half a step turns it and says
// so, a shorter one settles back, and it never leaves its items, also when
// they become fewer.
TEST_F(KitControllers, CarouselTurnsByDragsAndStaysWithinItsItems) {
    // A step is one item's width, 100 points. The current item sits at the carousel's centre, x
    // 200, and the next one sits at 300.
    struct Banner : CarouselViewDataSource, CarouselViewDelegate {
        int count = 3, changes = 0;
        int numberOfItemsInCarousel(CarouselView*) override { return count; }
        std::shared_ptr<UIView> carouselviewForItemAtIndexreusingView(CarouselView*, int,
                                                                      std::shared_ptr<UIView>) override {
            return std::make_shared<UIView>(CGRectMake(0, 0, 100, 50));
        }
        void carouselCurrentItemIndexDidChange(CarouselView*) override { ++changes; }
    } banner;
    auto carousel = std::make_shared<CarouselView>(CGRectMake(0, 0, 400, 100));
    carousel->setDataSource(&banner);
    carousel->setDelegate(&banner);
    carousel->layoutSubviews();
    ASSERT_EQ(carousel->numberOfItems(), 3);
    auto centreOf = [&](int i) { return carousel->itemViewAtIndex(i)->center().x; };
    EXPECT_EQ(centreOf(0), 200);
    EXPECT_EQ(centreOf(1), 300);  // a step is the item's width

    // 40 is under half a step (50), so the carousel settles back and reports no change. The
    // following 60 is over half and turns to item 1.
    carousel->userDragBy(-40);  // less than half a step
    carousel->userEndDrag();
    EXPECT_EQ(carousel->currentItemIndex(), 0);
    EXPECT_EQ(banner.changes, 0);
    carousel->userDragBy(-60);
    carousel->userEndDrag();
    EXPECT_EQ(carousel->currentItemIndex(), 1);
    EXPECT_EQ(banner.changes, 1);
    carousel->layoutSubviews();
    EXPECT_EQ(centreOf(1), 200);

    // Out-of-range targets are clamped: 9 gives 2 and -3 gives 0. Each is one change, for three in
    // all.
    carousel->scrollToItemAtIndexanimated(9, false);
    EXPECT_EQ(carousel->currentItemIndex(), 2);
    carousel->scrollToItemAtIndexanimated(-3, false);
    EXPECT_EQ(carousel->currentItemIndex(), 0);
    EXPECT_EQ(banner.changes, 3);

    carousel->scrollToItemAtIndexanimated(2, false);
    banner.count = 2;
    // Reloading with fewer items pulls the current index to the new last one, 1 here. With no
    // items it falls to 0 and there is no item view.
    carousel->reloadData();
    EXPECT_EQ(carousel->currentItemIndex(), 1);
    banner.count = 0;
    carousel->reloadData();
    EXPECT_EQ(carousel->currentItemIndex(), 0);
    EXPECT_EQ(carousel->itemViewAtIndex(0), nullptr);
}

// Each title label is centred on x 160. For example, "设置" is 40 wide at x 140 and "ab" is 20 wide
// at x 150, while an absent title gives an empty label with no size at (160,22). Each style picks
// its own font and colour, and every label has a clear background.
TEST_F(KitControllers, UtilityKitOperations) {
    struct Case {
        std::optional<std::string> title;
        int style;
        std::string font;
        double size;
        UIColor color;
        CGRect frame;
    } cases[] = {
        {std::nullopt, 7, "Helvetica", 18, UIColor::fromRGB255(57, 57, 57), CGRectMake(160, 22, 0, 0)},
        {"设置", 2, "Helvetica-Bold", 20, UIColor::fromRGB255(73, 73, 73), CGRectMake(140, 10, 40, 24)},
        {"i听", 0, "Helvetica-Bold", 20, UIColor::whiteColor(), CGRectMake(145, 10, 30, 24)},
        {"墨川书城", 1, "", 20, UIColor::fromRGB255(66, 66, 66), CGRectMake(120, 10, 80, 24)},
        {"ab", 3, "", 20, UIColor::whiteColor(), CGRectMake(150, 10, 20, 24)},
    };
    for (const auto& c : cases) {
        auto l = Utility::getNavigateLabelFor(c.title, c.style);
        EXPECT_EQ(l->font().fontName(), c.font);
        EXPECT_EQ(l->font().pointSize(), c.size);
        EXPECT_EQ(l->textColor(), c.color);
        EXPECT_EQ(l->frame(), c.frame) << c.style;
        EXPECT_TRUE(l->backgroundColor().isClear());
        EXPECT_EQ(l->text(), c.title.value_or(""));
    }
    // This check follows the device, not the status bar: it stays true with the bar hidden and
    // turns false on a pad.
    EXPECT_TRUE(Utility::is4InchRetina());
    UIApplication::sharedApplication().setStatusBarHidden(true);
    EXPECT_TRUE(Utility::is4InchRetina());
    UIDevice::configure(UIUserInterfaceIdiomPad, 7);
    EXPECT_FALSE(Utility::is4InchRetina());
    // A picture name with or without ".png" gives the same image, and an unknown name gives null.
    EXPECT_EQ(Utility::GetPic("btn_back.png"), Utility::GetPic("btn_back"));
    EXPECT_EQ(Utility::GetPic("missing"), nullptr);
    auto img = Utility::createImageWithColor(UIColor::fromRGB255(230, 230, 230));
    EXPECT_EQ(img->size(), (CGSize{1, 1}));
}

}  // namespace

// On system 7 a screen under the bar gets its scroll view's top inset set to 20 + 44 = 64. Its
// offset then starts at -64, cannot go above -64 and cannot go past 2000 - 568 = 1432.
TEST_F(KitControllers, AScreenUnderTheBarHasItsScrollViewInsetByTheBar) {
    struct Screen : UIViewController {
        void loadView() override {
            setView(std::make_shared<UIView>(UIScreen::mainScreen().bounds()));
            scroll = std::make_shared<UIScrollView>(UIScreen::mainScreen().bounds());
            scroll->setContentSize({320, 2000});
            view()->addSubview(scroll);
        }
        std::shared_ptr<UIScrollView> scroll;
    };
    auto screen = std::make_shared<Screen>();
    auto nav = std::make_shared<UINavigationController>(screen);
    auto w = showInWindow(nav);
    // System 7: the screen lies under the status bar and the bar; its content
    // starts below them and scrolls up under them.
    EXPECT_EQ(screen->view()->frame().origin.y, 0);
    EXPECT_EQ(screen->scroll->contentInset().top, 64);
    EXPECT_EQ(screen->scroll->contentOffset().y, -64);
    screen->scroll->setContentOffset({0, -200});
    EXPECT_EQ(screen->scroll->contentOffset().y, -64);
    screen->scroll->setContentOffset({0, 5000});
    EXPECT_EQ(screen->scroll->contentOffset().y, 2000 - 568);
    // A screen laid out below the bar is not inset.
    auto below = std::make_shared<Screen>();
    // With no extended edges the screen starts below the bar at y 64, and its scroll view gets no
    // inset and starts at 0.
    below->setEdgesForExtendedLayout(UIRectEdgeNone);
    nav->pushViewControlleranimated(below, false);
    UIView::layoutAllPending();
    EXPECT_EQ(below->view()->frame().origin.y, 64);
    EXPECT_EQ(below->scroll->contentInset().top, 0);
    EXPECT_EQ(below->scroll->contentOffset().y, 0);
}
