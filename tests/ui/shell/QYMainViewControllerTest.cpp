// The home screen's shell: role question and device registration, tabs and
// titles, side-panel numbers, tablet tab buttons, the log-in question, the
// search button, appearance and the tablet's login re-check.

#include "tests/ui/shell/HomeScreenFixture.h"

#include "ui/shell/QYModuleViewController.h"


using namespace hometest;

namespace {

// The message text, including its two leading spaces, is compared exactly.
const char* kRoleMessage =
    "  请根据您的实际情况选择您的学生身份，以便我们能根据您的身份更好的为您推送符合您的最新试题信息。";

}  // namespace

TEST_F(HomeScreenTest, FirstRunAsksForTheRoleAndRegistersOnlyAfterTheAnswer) {
    // Given −1 where the stored-role tests pass a role, the home screen asks for the role before
    // doing anything else.
    start(UIUserInterfaceIdiomPhone, -1);
    waitForReplies();

    UIAlertView* alert = Modals::topAlert();
    ASSERT_NE(alert, nullptr);
    // Tag 101 marks the role question; the stored-role test checks that no alert with this tag was
    // shown.
    EXPECT_EQ(alert->tag(), 101);
    EXPECT_EQ(alert->title().value_or(""), "请选择学生身份");
    EXPECT_EQ(alert->message().value_or(""), kRoleMessage);
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"初中生", "高中生"}));
    // There is no cancel button, so the question can be left only by choosing a role.
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    // No registration request and no push alias exist before the answer.
    EXPECT_TRUE(received("addUserImei").empty());
    EXPECT_TRUE(PushClient::record().aliases.empty());

    alert->clickButtonAtIndex(1);  // 高中生
    waitForReplies();

    // Dropping the shared state makes sharedRun() read the file again. This proves the role was
    // written to disk, not only held in memory.
    RunTimeState::discardShared();
    EXPECT_EQ(RunTimeState::sharedRun().nRole, 2);  // read back from runtime.plist
    auto registrations = received("addUserImei");
    ASSERT_EQ(registrations.size(), 1u);
    const std::string identifier = PushClient::deviceIdentifier();
    // The registration's type is the role number, and its imei is the push device identifier. That
    // identifier is also the only alias set and appears in the log.
    EXPECT_EQ(registrations[0].params.value("type", ""), "2");
    EXPECT_EQ(registrations[0].params.value("imei", ""), identifier);
    EXPECT_EQ(PushClient::record().aliases, std::vector<std::string>{identifier});
    EXPECT_TRUE(log().contains(identifier));
}

TEST_F(HomeScreenTest, JuniorAnswerStoresRoleOne) {
    start(UIUserInterfaceIdiomPad, -1);
    waitForReplies();
    ASSERT_NE(Modals::topAlert(), nullptr);
    Modals::topAlert()->clickButtonAtIndex(0);  // 初中生
    waitForReplies();
    RunTimeState::discardShared();
    EXPECT_EQ(RunTimeState::sharedRun().nRole, 1);
    ASSERT_EQ(received("addUserImei").size(), 1u);
    // Button 0 stores role 1 and registers with type "1".
    EXPECT_EQ(received("addUserImei")[0].params.value("type", ""), "1");
}

TEST_F(HomeScreenTest, StoredRoleRegistersAtOnceEvenWithThePushSwitchOff) {
    // The push switch is written off before start. Registration still happens, so it does not
    // depend on this switch.
    UserMgr::sharedMgr().bAlert = false;
    UserMgr::sharedMgr().writePlist();
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        // Received requests are cleared for each device, so each start's registrations are counted
        // alone.
        server().clearReceived();
        start(idiom, 2);
        waitForReplies();
        for (const auto& alert : Modals::alertHistory()) EXPECT_NE(alert->tag(), 101);
        auto registrations = received("addUserImei");
        ASSERT_EQ(registrations.size(), 1u);
        EXPECT_EQ(registrations[0].params.value("type", ""), "2");
        // back() is used because the push record keeps the aliases of both starts.
        EXPECT_EQ(PushClient::record().aliases.back(), PushClient::deviceIdentifier());
    }
}

TEST_F(HomeScreenTest, FirstLoadShowsTheValueAddedTabAndItsFirstPage) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        server().clearReceived();
        start(idiom);
        // The progress overlay is checked before the wait, while the first page is loading. It is
        // gone once the replies arrive.
        EXPECT_EQ(ProgressOverlay::topOn(home->view().get())->labelText(), "请稍候..");
        waitForReplies();
        EXPECT_EQ(title(), "增值服务");
        EXPECT_EQ(home->tagType(), 101);
        EXPECT_FALSE(tableview()->isHidden());
        EXPECT_FALSE(searchView()->isHidden());
        EXPECT_TRUE(testView()->isHidden());
        EXPECT_TRUE(bookStoreView()->isHidden());
        auto pages = received("GetAllZengZhiTuShuByWhere");
        ASSERT_EQ(pages.size(), 1u);
        // The first page is requested as page 1 of size 10. Only six junior books come back, so
        // the list holds six items.
        EXPECT_EQ(pages[0].params.value("PageIndex", ""), "1");
        EXPECT_EQ(pages[0].params.value("PageSize", ""), "10");
        EXPECT_EQ(home->items().size(), 6u);  // the junior books
        EXPECT_EQ(ProgressOverlay::topOn(home->view().get()), nullptr);
        // Footer and test scroll view as the first load sets them.
        ASSERT_TRUE(home->footer());
        EXPECT_EQ(tableview()->tableFooterView().get(), home->footer());
        EXPECT_EQ(home->footer()->frame().size.height, 22);
        // The test view's content is as wide as its frame and 780 high, so it scrolls only
        // vertically.
        EXPECT_EQ(testView()->contentSize().height, 780);
        EXPECT_EQ(testView()->contentSize().width, testView()->frame().size.width);
        EXPECT_EQ(home->edgesForExtendedLayout(), unsigned(UIRectEdgeNone));
    }
}

TEST_F(HomeScreenTest, GetShowLabelGivesTitlesAndViewsPerTab) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    struct Case {
        int tab;
        const char* title;
        bool table, search, test, store;
    };
    // For each tab number: its title, and which of the list, search strip, test view and store
    // view are visible. GetShowLabel must return the same title the navigation shows.
    for (const Case& c : {Case{100, "i听", true, true, false, false}, Case{101, "增值服务", true, true, false, false},
                          Case{103, "知岸测试", false, false, true, false},
                          Case{104, "墨川书城", false, true, false, true}}) {
        choose(c.tab);
        waitForReplies();
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(home->GetShowLabel(), c.title);
        EXPECT_EQ(!tableview()->isHidden(), c.table) << c.tab;
        EXPECT_EQ(!searchView()->isHidden(), c.search) << c.tab;
        EXPECT_EQ(!testView()->isHidden(), c.test) << c.tab;
        EXPECT_EQ(!bookStoreView()->isHidden(), c.store) << c.tab;
    }
    // Any other number: the tab, its title and its views stay.
    chooseInPanel(102);
    EXPECT_EQ(home->tagType(), 104);
    EXPECT_EQ(title(), "墨川书城");
    EXPECT_FALSE(bookStoreView()->isHidden());
}

TEST_F(HomeScreenTest, AppearanceDressesTheBarPerDeviceAndSystem) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        int system;
        const char* background;
        UIStatusBarStyle style;
        int labelStyle;
    };
    // The bar picture depends on device and system version. The status bar style and title label
    // style depend only on device.
    for (const Case& c : {Case{UIUserInterfaceIdiomPhone, 7, "bar_navigation_128", UIStatusBarStyleLightContent, 0},
                          Case{UIUserInterfaceIdiomPhone, 6, "bar_navigation_88", UIStatusBarStyleLightContent, 0},
                          Case{UIUserInterfaceIdiomPad, 7, "nav_64_mochuan", UIStatusBarStyleDefault, 1},
                          Case{UIUserInterfaceIdiomPad, 6, "nav_44_mochuan", UIStatusBarStyleDefault, 1}}) {
        start(c.idiom, 1, c.system);
        waitForReplies();
        auto* bar = nav->navigationBar();
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), Utility::GetPic(c.background));
        EXPECT_EQ(bar->shadowImage(), Utility::GetPic("bkclear"));
        EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), c.style);
        // The expected label comes from the same helper with the same style number, so only font
        // size and frame are compared.
        auto expected = Utility::getNavigateLabelFor(std::string("增值服务"), c.labelStyle);
        auto* label = dynamic_cast<UILabel*>(home->navigationItem()->titleView().get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "增值服务");
        EXPECT_EQ(label->font().pointSize(), expected->font().pointSize());
        EXPECT_EQ(label->frame().size, expected->frame().size);
        // From system 7 the content is kept out from under the bar; on system 6 every edge is
        // extended.
        EXPECT_EQ(home->edgesForExtendedLayout(), c.system >= 7 ? unsigned(UIRectEdgeNone) : unsigned(UIRectEdgeAll));
    }
}

TEST_F(HomeScreenTest, PhoneBarButtonsOpenTheSidePanels) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    auto left = home->navigationItem()->leftBarButtonItem();
    auto right = home->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(left && right);
    auto* menu = dynamic_cast<UIButton*>(left->customView().get());
    auto* person = dynamic_cast<UIButton*>(right->customView().get());
    ASSERT_TRUE(menu && person);
    // Half the image's point size, the same image in three states.
    EXPECT_EQ(menu->frame().size, CGSizeMake(22, 22));
    EXPECT_EQ(person->frame().size, CGSizeMake(22, 22));
    for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected}) {
        EXPECT_EQ(menu->backgroundImageForState(state), Utility::GetPic("btn_three_lines"));
        EXPECT_EQ(person->backgroundImageForState(state), Utility::GetPic("btn_person"));
    }
    // The home screen is the container's delegate; DestroyedHomeLeavesNoDelegateBehind checks that
    // this link is cleared.
    EXPECT_EQ(container->delegate(), home.get());
    ASSERT_NE(container->panel(SidePanelSide::Right), nullptr);

    // The person button opens the right panel at offset 40. The touch-blocking view shows while
    // the panel is open and hides again when it closes.
    person->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(container->isOpen());
    EXPECT_EQ(container->openSideValue(), SidePanelSide::Right);
    EXPECT_EQ(container->offset(), 40);
    EXPECT_FALSE(disableTouchView()->isHidden());
    container->closePanel(true);
    EXPECT_TRUE(disableTouchView()->isHidden());

    ASSERT_NE(dynamic_cast<QYModuleViewController*>(container->panel(SidePanelSide::Left)), nullptr);
    // The menu button opens the left panel, the module menu, at offset 96.
    menu->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(container->isOpen());
    EXPECT_EQ(container->openSideValue(), SidePanelSide::Left);
    EXPECT_EQ(container->offset(), 96);
    container->closePanel(true);
}

TEST_F(HomeScreenTest, OpeningAPanelResignsTheSearchField) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    ASSERT_TRUE(textSearch()->becomeFirstResponder());
    // Opening a panel in code takes first responder from the search field as well as showing the
    // touch-blocking view.
    container->openSide(SidePanelSide::Right, 40, true);
    EXPECT_FALSE(textSearch()->isFirstResponder());
    EXPECT_FALSE(disableTouchView()->isHidden());
}

TEST_F(HomeScreenTest, PanelClosedWithoutChoiceKeepsTabAndTitle) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    server().clearReceived();
    // Number 0 means the panel closed with no choice. No request is sent, and the tab, title and
    // list stay as they were.
    chooseInPanel(0);
    waitForReplies();
    EXPECT_EQ(home->tagType(), 101);
    EXPECT_EQ(title(), "增值服务");
    EXPECT_TRUE(server().received().empty());
    EXPECT_EQ(home->items().size(), 6u);
}

TEST_F(HomeScreenTest, PanelChoiceOfTheCurrentTabReloadsItsFirstPage) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    server().clearReceived();
    chooseInPanel(101);
    // Choosing the current tab empties the list at once, before the wait, and only then loads page
    // 1 again.
    EXPECT_TRUE(home->items().empty());
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 0);
    waitForReplies();
    auto pages = received("GetAllZengZhiTuShuByWhere");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].params.value("PageIndex", ""), "1");
    EXPECT_EQ(home->items().size(), 6u);
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 6);
    // After the choice the container's view has tag 0 again.
    EXPECT_EQ(container->view()->tag(), 0);
}

TEST_F(HomeScreenTest, ModuleMenuChoicesReachTheHomeScreen) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    auto* menu = dynamic_cast<QYModuleViewController*>(container->panel(SidePanelSide::Left));
    ASSERT_NE(menu, nullptr);

    // The value-added button while that tab is current: page 1 again.
    server().clearReceived();
    // Called with nullptr the way the bar button would call it, before a menu button is tapped.
    home->btOnModule(nullptr);
    tapCentre(menu->btzengzhi.get());
    // Choosing in the menu closes the panel. Choosing the current value-added tab again reloads
    // from page 1.
    EXPECT_FALSE(container->isOpen());
    EXPECT_TRUE(home->items().empty());
    waitForReplies();
    auto pages = received("GetAllZengZhiTuShuByWhere");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].params.value("PageIndex", ""), "1");
    EXPECT_EQ(tableview()->numberOfRowsInSection(0), 6);

    home->btOnModule(nullptr);
    tapCentre(menu->btiting.get());
    waitForReplies();
    EXPECT_EQ(title(), "i听");
    // The i听 tab fills the list with ten items.
    EXPECT_EQ(home->items().size(), 10u);
    EXPECT_EQ(container->view()->tag(), 0);
}

TEST_F(HomeScreenTest, PanelNumbersChangeTabs) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();

    chooseInPanel(100);
    waitForReplies();
    EXPECT_EQ(title(), "i听");
    EXPECT_EQ(home->items().size(), 10u);
    EXPECT_NE(home->tingAt(0), nullptr);
    EXPECT_EQ(container->view()->tag(), 0);

    // The test tab needs no reply, so its title and views change without a wait.
    chooseInPanel(103);
    EXPECT_EQ(title(), "知岸测试");
    EXPECT_TRUE(tableview()->isHidden());
    EXPECT_FALSE(testView()->isHidden());

    server().clearReceived();
    chooseInPanel(104);
    waitForReplies();
    EXPECT_EQ(title(), "墨川书城");
    EXPECT_FALSE(searchView()->isHidden());
    EXPECT_FALSE(bookStoreView()->isHidden());
    // Switching to the store sends exactly one index request.
    EXPECT_EQ(received("getIbookIndex").size(), 1u);
}

TEST_F(HomeScreenTest, MyScreenNumberPopsToHomeFirstThenPushes) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    // Another screen is on the stack (as the notebook would be).
    auto other = std::make_shared<UIViewController>();
    nav->pushViewControlleranimated(other, true);
    ASSERT_EQ(nav->topViewController(), other.get());

    // 106 first pops back to the home screen, so the stack ends as the home screen plus the new
    // screen, and the other screen is gone.
    chooseInPanel(106);
    ASSERT_EQ(home->screens(), std::vector<std::string>{"mytestlist"});
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers()[0].get(), home.get());
    EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
    EXPECT_EQ(title(), "增值服务");
    EXPECT_EQ(container->view()->tag(), 0);
}

TEST_F(HomeScreenTest, EveryPhoneScreenNumberReachesItsScreen) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    // Numbers 105 to 110 each push one screen and leave tab 101 current.
    const std::vector<std::pair<int, std::string>> cases{{105, "setting"},     {106, "mytestlist"},
                                                         {107, "myzengzhi"},   {108, "mybookstore"},
                                                         {109, "myiting"},     {110, "recharge"}};
    for (const auto& [number, screen] : cases) {
        home->openings.clear();
        chooseInPanel(number);
        EXPECT_EQ(home->screens(), std::vector<std::string>{screen}) << number;
        // The empty case compares with nullptr, so a missing opening fails the check instead of
        // indexing an empty list.
        EXPECT_EQ(nav->topViewController(), home->openings.empty() ? nullptr : home->openings[0].made.get());
        EXPECT_EQ(home->tagType(), 101);
    }
    // 111 is the tablet's only.
    home->openings.clear();
    // On the phone 111 opens nothing and the home screen stays on top.
    chooseInPanel(111);
    EXPECT_TRUE(home->openings.empty());
    EXPECT_EQ(nav->topViewController(), home.get());
}

TEST_F(HomeScreenTest, TabletTabButtonsSwitchTabsAndMarkTheSelection) {
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    // Tablet buttons carry the tab numbers: 101, 100, 103, 104, then 111 for the profile.
    EXPECT_EQ(btipad(1)->tag(), 101);
    EXPECT_EQ(btipad(3)->tag(), 100);
    EXPECT_EQ(btipad(4)->tag(), 103);
    EXPECT_EQ(btipad(5)->tag(), 104);
    EXPECT_EQ(btipad(6)->tag(), 111);
    EXPECT_TRUE(btipad(1)->isSelected());

    tapCentre(btipad(3));
    waitForReplies();
    EXPECT_EQ(title(), "i听");
    EXPECT_TRUE(btipad(3)->isSelected());
    EXPECT_FALSE(btipad(1)->isSelected());
    EXPECT_NE(home->tingAt(0), nullptr);
    auto* label = dynamic_cast<UILabel*>(home->navigationItem()->titleView().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "i听");

    tapCentre(btipad(4));
    EXPECT_EQ(title(), "知岸测试");
    EXPECT_TRUE(btipad(4)->isSelected());
    EXPECT_FALSE(btipad(3)->isSelected());
    EXPECT_TRUE(tableview()->isHidden());

    // A button without a tag does nothing.
    auto untagged = std::make_shared<UIButton>();
    // A button with tag 0 leaves the selection and the title unchanged.
    home->OnTabSelected(untagged.get());
    EXPECT_TRUE(btipad(4)->isSelected());
    EXPECT_EQ(title(), "知岸测试");
}

TEST_F(HomeScreenTest, TabletProfileButtonPushesTheProfileAndKeepsTheSelection) {
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    // 111 pushes the profile without taking the selection from button 1 or changing the tab.
    tapCentre(btipad(6));
    ASSERT_EQ(home->screens(), std::vector<std::string>{"profile"});
    EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
    EXPECT_TRUE(btipad(1)->isSelected());
    EXPECT_FALSE(btipad(6)->isSelected());
    EXPECT_EQ(title(), "增值服务");
    EXPECT_EQ(home->tagType(), 101);
}

TEST_F(HomeScreenTest, TestTabAsksForLoginOnEachDevice) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        start(idiom);
        waitForReplies();
        choose(103);
        server().clearReceived();
        // The subject buttons carry the subject codes.
        std::vector<UIButton*> subjects;
        for (const auto& v : testView()->subviews())
            if (auto* b = dynamic_cast<UIButton*>(v.get())) subjects.push_back(b);
        ASSERT_EQ(subjects.size(), 9u);
        // The nine subject buttons carry tags 1 to 9 in subview order.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(subjects[i]->tag(), i + 1);

        tapCentre(subjects[2]);
        UIAlertView* alert = Modals::topAlert();
        ASSERT_NE(alert, nullptr);
        // The login question is tag 100 and has no title.
        EXPECT_EQ(alert->tag(), 100);
        EXPECT_FALSE(alert->title().has_value());
        EXPECT_EQ(alert->message().value_or(""), "要先登录哦~");
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "登录");
        EXPECT_TRUE(home->openings.empty());

        // "取消" does nothing.
        alert->clickButtonAtIndex(0);
        EXPECT_TRUE(home->openings.empty());
        EXPECT_EQ(home->presentedViewController(), nullptr);

        tapCentre(subjects[2]);
        Modals::topAlert()->clickButtonAtIndex(1);  // 登录
        // On the phone, logging in goes through the right panel at offset 40. loginEnd(true) then
        // returns false because no sheet is open.
        if (idiom == UIUserInterfaceIdiomPhone) {
            EXPECT_TRUE(container->isOpen());
            EXPECT_EQ(container->openSideValue(), SidePanelSide::Right);
            EXPECT_EQ(container->offset(), 40);
            EXPECT_TRUE(home->openings.empty());
            EXPECT_FALSE(home->loginEnd(true));
        } else {
            ASSERT_EQ(home->screens(), std::vector<std::string>{"login"});
            auto* sheetNav = dynamic_cast<UINavigationController*>(nav->presentedViewController());
            ASSERT_NE(sheetNav, nullptr);
            EXPECT_EQ(sheetNav->viewControllers()[0], home->openings[0].made);
            EXPECT_TRUE(sheetNav->isNavigationBarHidden());
            EXPECT_EQ(sheetNav->modalPresentationStyle(), UIModalPresentationFormSheet);
            EXPECT_EQ(sheetNav->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
            UIView* sheet = sheetNav->view()->superview();
            ASSERT_NE(sheet, nullptr);
            // On the tablet the login sits in a 515x471 form sheet whose centre matches the home
            // view's centre.
            EXPECT_EQ(sheet->frame().size, CGSizeMake(515, 471));
            const CGRect b = home->view()->bounds();
            const CGPoint homeCentre = home->view()->convertPointtoView(
                CGPointMake(b.size.width / 2, b.size.height / 2), sheet->superview());
            EXPECT_EQ(sheet->center(), homeCentre);
            // After the login the home screen closes the sheet itself.
            EXPECT_TRUE(home->loginEnd(true));
            RunLoop::main().runOnce();
            EXPECT_EQ(nav->presentedViewController(), nullptr);
        }
        // None of these steps sends a store index request.
        EXPECT_TRUE(received("getIbookIndex").empty());
    }
}

TEST_F(HomeScreenTest, SignedInSubjectTapOpensThePracticeTest) {
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    signIn("demo");
    tapCentre(btipad(4));
    for (const auto& v : testView()->subviews())
        if (auto* b = dynamic_cast<UIButton*>(v.get()); b && b->tag() == 7) tapCentre(b);
    ASSERT_EQ(home->openings.size(), 1u);
    EXPECT_EQ(home->openings[0].screen, "test");
    EXPECT_EQ(home->openings[0].number, 7);
    EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
    EXPECT_EQ(Modals::alerts().size(), 0u);
}

TEST_F(HomeScreenTest, SearchButtonOpensTheSearchInTheCurrentTabsMode) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        start(idiom);
        waitForReplies();
        UIButton* search = nullptr;
        if (idiom == UIUserInterfaceIdiomPad) {
            // On the tablet, search is the right bar button, sized to its picture and titled "搜索".
            search = dynamic_cast<UIButton*>(home->navigationItem()->rightBarButtonItem()->customView().get());
            ASSERT_NE(search, nullptr);
            EXPECT_EQ(search->frame().size, Utility::GetPic("nav_bt_search")->size());
            EXPECT_EQ(search->titleForState(UIControlStateNormal).value_or(""), "搜索");
            EXPECT_EQ(search->titleColorForState(UIControlStateNormal), UIColor::fromRGB255(88, 88, 88));
            EXPECT_EQ(search->titleLabel()->font().pointSize(), 17);
            EXPECT_EQ(search->titleEdgeInsets().left, 14);
            for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
                EXPECT_EQ(search->backgroundImageForState(state), Utility::GetPic("nav_bt_search"));
        }
        for (int tab : {100, 101, 103, 104}) {
            choose(tab);
            waitForReplies();
            home->openings.clear();
            if (search) {
                search->sendActionsForControlEvents(UIControlEventTouchUpInside);
            } else {
                // The phone's search strip.
                home->GetShowLabel();
                settle();
                if (tab == 103) {
                    home->OnSearch(nullptr);  // no strip on this tab: the action itself
                } else {
                    auto strip = viewsOfClass<UIButton>(searchView());
                    ASSERT_EQ(strip.size(), 1u);
                    EXPECT_EQ(strip[0]->frame(), textSearch()->frame());  // over the field
                    tapCentre(strip[0]);
                }
            }
            ASSERT_EQ(home->openings.size(), 1u) << tab;
            EXPECT_EQ(home->openings[0].screen, "search");
            // The search screen is opened with the current tab's number as its mode.
            EXPECT_EQ(home->openings[0].number, tab);
            EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
            nav->popToRootViewControllerAnimated(false);
        }
    }
}

TEST_F(HomeScreenTest, PhoneShowsTheNoNetworkNoticeWhileTheProbeFails) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    EXPECT_TRUE(labelshownonetwork()->isHidden());
    // The notice follows the scripted probe, which runs again when the home screen reappears after
    // the push and pop.
    Reachability::setScriptedReachable(false);
    auto other = std::make_shared<UIViewController>();
    nav->pushViewControlleranimated(other, false);
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(labelshownonetwork()->isHidden());
    EXPECT_EQ(Reachability::askedHosts().back(), Settings::shared().probeHost);
    // The lists under the notice start below it, and at their top again once it goes.
    const CGRect notice = labelshownonetwork()->frame();
    // Gives the y in the superview where the list's content starts: the frame's top minus the
    // scroll offset.
    auto contentTop = [](UIScrollView* list) { return list->frame().origin.y - list->contentOffset().y; };
    for (auto* list : {outletAs<UIScrollView>(home.get(), "tableview"), outletAs<UIScrollView>(home.get(), "testView"),
                       outletAs<UIScrollView>(home.get(), "bookStoreView")})
        EXPECT_GE(contentTop(list), notice.origin.y + notice.size.height);
    Reachability::setScriptedReachable(true);
    nav->pushViewControlleranimated(other, false);
    nav->popViewControllerAnimated(false);
    // Once the probe succeeds the notice hides, and each list's offset returns to 0.
    EXPECT_TRUE(labelshownonetwork()->isHidden());
    for (auto* list : {outletAs<UIScrollView>(home.get(), "tableview"), outletAs<UIScrollView>(home.get(), "testView"),
                       outletAs<UIScrollView>(home.get(), "bookStoreView")})
        EXPECT_EQ(contentTop(list), list->frame().origin.y);
}

TEST_F(HomeScreenTest, TabletRechecksAStoredLoginAndShowsItsStatus) {
    UserMgr::sharedMgr().userName = "demo";
    UserMgr::sharedMgr().writePlist();
    // Dropping the shared manager makes the start read the stored name from disk.
    UserMgr::discardShared();
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    ASSERT_EQ(received("check_login").size(), 1u);
    // A successful recheck sets profile state 1 and shows the reply's "State" text in a toast.
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
    ASSERT_FALSE(Toast::history().empty());
    const auto reply = nlohmann::json::parse(received("check_login")[0].reply, nullptr, false);
    ASSERT_TRUE(reply.is_object());
    EXPECT_EQ(Toast::history().back().text, reply.value("State", "?"));

    // Without a stored name nothing is asked; the phone never asks.
    UserMgr::discardShared();
    server().clearReceived();
    // An absent name and an empty name both skip the recheck.
    for (std::optional<std::string> stored : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        UserMgr::discardShared();
        UserMgr::sharedMgr().userName = stored;
        UserMgr::sharedMgr().writePlist();
        UserMgr::discardShared();
        start(UIUserInterfaceIdiomPad);
        waitForReplies();
        EXPECT_TRUE(received("check_login").empty()) << (stored ? "empty name" : "no name");
    }
    UserMgr::sharedMgr().userName = "demo";
    UserMgr::sharedMgr().writePlist();
    // The phone never rechecks, even with a stored name.
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    EXPECT_TRUE(received("check_login").empty());
}

TEST_F(HomeScreenTest, TabletLoginRecheckFailureShowsTheTransportText) {
    UserMgr::sharedMgr().userName = "demo";
    server().stop();
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    std::vector<std::string> toasts;
    for (const auto& t : Toast::history()) toasts.push_back(t.text);
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "网络连接失败"), toasts.end());
    // A transport failure shows the connection toast and leaves profile state 0.
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
}

TEST_F(HomeScreenTest, DestroyedHomeLeavesNoDelegateBehind) {
    start(UIUserInterfaceIdiomPhone);
    auto keepContainer = container;
    EXPECT_EQ(keepContainer->delegate(), home.get());
    // Every strong reference the fixture holds to the home screen is dropped, while the container
    // is kept alive.
    window()->setRootViewController(nullptr);
    container.reset();
    // The container (and with it the home screen) lives on here; replace its
    // centre so the home screen goes away first.
    keepContainer->setCenterViewController(std::make_shared<UIViewController>());
    nav.reset();
    std::weak_ptr<QYMainViewController> gone = home;
    home.reset();
    // One run-loop turn lets any deferred releases run before expiry is checked.
    RunLoop::main().runOnce();
    EXPECT_TRUE(gone.expired());
    // The container's delegate is cleared rather than left pointing at the destroyed home screen.
    EXPECT_EQ(keepContainer->delegate(), nullptr);
}
