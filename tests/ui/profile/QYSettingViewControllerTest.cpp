/*
 * Tests of the settings screen and of the home-screen paths that lead to it and to the login and
 * personal screens. The Settings_ fixture resets the kit for the chosen idiom, pushes a
 * RecordingSetting onto a navigation controller shown in the window, and settles before returning
 * it. Each test then taps rows, outlets or sheet and alert buttons, waits for transfers, and
 * checks three things: the labels, the state read back from the stored files, and the requests the
 * server received. The HomeOpens tests build the home screen themselves instead of the settings
 * fixture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "net/Send.h"
#include "platform/clients/PushClient.h"
#include "platform/kit/Resources.h"
#include "platform/media/ExternalProgram.h"
#include "tests/support/HandOverCases.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/profile/ProfileFixture.h"
#include "ui/account/QYAboutViewController.h"
#include "ui/account/QYGongNengViewController.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYSuggestViewController.h"
#include "ui/shell/QYMainViewController.h"

using namespace profiletest;

namespace {

class Settings_ : public ProfileTest {
protected:
    // Settings is pushed onto a plain root screen, so the stack holds two screens: going back
    // leaves one, and a screen pushed from settings makes three.
    std::shared_ptr<RecordingSetting> showSettings(UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone) {
        Kit::reset(idiom, 7);
        auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        // The tablet's settings sheet hides its bar: the nibs carry their own buttons.
        nav->setNavigationBarHidden(idiom == UIUserInterfaceIdiomPad);
        show(nav);
        auto settings = std::make_shared<RecordingSetting>(idiom == UIUserInterfaceIdiomPad
                                                               ? "QYSettingViewController_iPad"
                                                               : "QYSettingViewController");
        nav->pushViewControlleranimated(settings, false);
        // Settling lets the push finish, so the nib's outlets are bound before tests query them.
        settle();
        return settings;
    }
    // The switch is found by its outlet name and may be null, so callers assert it before tapping.
    UISwitch* pushSwitch(QYSettingViewController* s) const { return outletAs<UISwitch>(s, "switchMessage"); }
};

// Each pass opens the sheet again and answers it by button index: 0 and 1 pick the two roles and 2
// is the last, cancel button.
TEST_F(Settings_, RoleSheetWritesTheChoiceAndRelabels) {
    auto settings = showSettings();
    EXPECT_EQ(text(settings->labelRole.get()), "未设置");
    EXPECT_EQ(settings->title(), "设置");

    struct Case {
        int answer;
        int role;
        const char* label;
    };
    // 高中生, then cancel (no change), then 初中生.
    const Case cases[] = {{1, 2, "高中生"}, {2, 2, "高中生"}, {0, 1, "初中生"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(tapText("学生身份"));
        UIActionSheet* sheet = topSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "试题内容将随身份更改而发生相应变化");
        EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"初中生", "高中生", "取消"}));
        EXPECT_EQ(sheet->shownInView(), window());
        ASSERT_TRUE(answerSheet(c.answer));
        EXPECT_EQ(text(settings->labelRole.get()), c.label);
        // The role is read back from the stored file, so a choice kept only in memory would fail
        // here.
        EXPECT_EQ(runFromFile().nRole, c.role);
    }
    // A role change sends nothing: it is registered at the next start.
    waitForTransfers();
    EXPECT_TRUE(received("addUserImei").empty());
}

// Only 1, 2 and -1 have a label text; 0 and any other number give nullopt.
TEST(SettingsRole, LabelTexts) {
    EXPECT_EQ(QYSettingViewController::roleText(1), "初中生");
    EXPECT_EQ(QYSettingViewController::roleText(2), "高中生");
    EXPECT_EQ(QYSettingViewController::roleText(-1), "未设置");
    EXPECT_EQ(QYSettingViewController::roleText(0), std::nullopt);
    EXPECT_EQ(QYSettingViewController::roleText(7), std::nullopt);
}

TEST_F(Settings_, PushSwitchRegistersOrRemovesTheDeviceAndKeepsTheChoice) {
    RunTimeState::sharedRun().nRole = 2;
    auto settings = showSettings();
    UISwitch* sw = pushSwitch(settings.get());
    ASSERT_NE(sw, nullptr);
    // With no stored choice the switch starts on, so the first tap turns it off and removes the
    // device.
    EXPECT_TRUE(sw->isOn());  // never set: on

    struct Case {
        bool on;
        const char* method;
    };
    const Case cases[] = {{false, "delUserImei"}, {true, "addUserImei"}, {false, "delUserImei"}};
    // The counters hold the cumulative totals per method, so each tap must add exactly one request
    // of its own kind and none of the other.
    size_t adds = 0, removals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_TRUE(tap(sw));
        EXPECT_EQ(sw->isOn(), c.on);
        EXPECT_EQ(userFromFile().bAlert, c.on);
        waitForTransfers();
        (c.on ? adds : removals)++;
        ASSERT_EQ(received("addUserImei").size(), adds);
        ASSERT_EQ(received("delUserImei").size(), removals);
        // back() is the newest request of the method this tap should have sent.
        const auto last = received(c.method).back();
        EXPECT_EQ(last.params.at("imei"), PushClient::deviceIdentifier());
        // Only the add request is checked for a type parameter.
        if (c.on) {
            EXPECT_EQ(last.params.at("type"), "2");
        }
    }
    // A later settings screen shows the stored switch.
    auto again = showSettings();
    EXPECT_FALSE(pushSwitch(again.get())->isOn());
}

// The tap turns the switch off and starts a removal, and the screen is popped before that request
// is answered.
TEST_F(Settings_, TheSwitchWorksWithoutNetworkAndItsRequestOutlivesTheScreen) {
    auto settings = showSettings();
    ASSERT_TRUE(tap(pushSwitch(settings.get())));
    // The screen goes at once, before the removal was answered.
    ASSERT_TRUE(tapText("返回"));
    // The test drops its own reference as well, so nothing here keeps the popped screen alive
    // while the request is still running.
    settings.reset();
    settle();
    EXPECT_EQ(navigationStack().size(), 1u);
    waitForTransfers();
    // No request is left running once the transfers have drained.
    EXPECT_EQ(requestsRunningOn(), 0u);
    ASSERT_EQ(received("delUserImei").size(), 1u);
    // The reply was read: the transfer was not cancelled with the screen.
    EXPECT_TRUE(log().contains("requestFinished"));

    // Without a server the choice is still stored.
    server().stop();
    // With the server stopped, the request fails, but the tap still turns the switch on and writes
    // bAlert to the stored user.
    auto offline = showSettings();
    ASSERT_TRUE(tap(pushSwitch(offline.get())));
    EXPECT_TRUE(pushSwitch(offline.get())->isOn());
    EXPECT_TRUE(userFromFile().bAlert);
    // The failed transfer is drained before teardown.
    waitForTransfers();
}

// The stored push choice is set off before the screen opens, to show that signing out leaves it
// unchanged.
TEST_F(Settings_, LogoutForgetsTheNameAndKeepsThePushSwitch) {
    signIn("demo");
    UserMgr::sharedMgr().bAlert = false;
    UserMgr::sharedMgr().writePlist();
    auto settings = showSettings();
    EXPECT_FALSE(pushSwitch(settings.get())->isOn());
    EXPECT_EQ(settings->btLogin->titleForState(UIControlStateNormal), "退出");
    EXPECT_EQ(settings->btLogin->backgroundColor(), UIColor::fromRGB255(221, 61, 67));

    ASSERT_TRUE(tapOutlet(settings.get(), "btLogin"));
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), std::nullopt);
    EXPECT_EQ(topAlert()->message(), "是否注销？");
    EXPECT_EQ(topAlert()->buttonTitles(), (std::vector<std::string>{"取消", "注销"}));
    // Button 0 cancels, so the profile state stays 1; the second tap answers with button 1 and
    // signs out.
    ASSERT_TRUE(answerAlert(0));
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);

    ASSERT_TRUE(tapOutlet(settings.get(), "btLogin"));
    ASSERT_TRUE(answerAlert(1));
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
    EXPECT_EQ(settings->btLogin->titleForState(UIControlStateNormal), "登录");
    EXPECT_EQ(settings->btLogin->backgroundColor(), UIColor::fromRGB255(0, 125, 246));
    EXPECT_FALSE(settings->btLogin->isHidden());
    UserMgr& stored = userFromFile();
    // The sentinel makes an absent name fail differently from the expected empty string.
    EXPECT_EQ(stored.userName.value_or("<absent>"), "");
    EXPECT_FALSE(stored.bAlert);
    EXPECT_EQ(stored.m_enProfileState, 0);

    // Signed out, the button opens the login screen full screen.
    ASSERT_TRUE(tapOutlet(settings.get(), "btLogin"));
    // Signed out, the same button records a login opening and presents one controller full screen.
    EXPECT_EQ(settings->opened, std::vector<std::string>{"login"});
    ASSERT_EQ(presented().size(), 1u);
    EXPECT_EQ(presented()[0]->modalPresentationStyle(), UIModalPresentationFullScreen);
    // Calling loginEnd(true) relabels the button with the sign-out title; its return value here is
    // false.
    EXPECT_FALSE(settings->loginEnd(true));
    EXPECT_EQ(settings->btLogin->titleForState(UIControlStateNormal), "退出");
}

// On the tablet the button is hidden while signed out and shown again once loginEnd(true) is
// called.
TEST_F(Settings_, TabletHidesTheLoginButtonWhileSignedOut) {
    auto settings = showSettings(UIUserInterfaceIdiomPad);
    EXPECT_TRUE(settings->btLogin->isHidden());
    EXPECT_EQ(settings->btLogin->titleForState(UIControlStateNormal), "登录");
    settings->loginEnd(true);
    EXPECT_FALSE(settings->btLogin->isHidden());
    EXPECT_EQ(settings->btLogin->titleForState(UIControlStateNormal), "退出");
}

// Each hand-over case installs its own URL opener for the review link, and the empty folder is
// passed to ScopedPath only when the case asks for it.
TEST_F(Settings_, AReviewPageNoProgramTakesIsSaidByAToast) {
    testsupport::TempDir emptyFolder;
    auto settings = showSettings();
    for (const auto& c : testsupport::handOverCases()) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication().setOpenURLHandler(ExternalProgram::webAddressOpener(c.program));
        testsupport::ScopedPath path(c.emptyPath ? emptyFolder.path().c_str() : nullptr);
        // Toasts pile up across cases, so each case counts only what appears after its own tap.
        const size_t before = toastHistory().size();
        ASSERT_TRUE(tapText("给我们打分"));
        // A failure of the program is reported when it ends.
        runUntil([&] { return toastHistory().size() > before; }, c.said ? 10 : 1);
        ASSERT_EQ(toastHistory().size(), before + (c.said ? 1 : 0));
        if (c.said) {
            EXPECT_EQ(toastHistory().back(), "没有可以打开它的程序~");
        }
    }
}

// Feedback is pushed over settings, making three screens; popping it returns to settings before
// About is opened.
TEST_F(Settings_, ReviewPageAboutAndFeedback) {
    auto settings = showSettings();
    ASSERT_TRUE(tapText("给我们打分"));
    ASSERT_EQ(UIApplication::sharedApplication().openedURLs().size(), 1u);
    EXPECT_EQ(UIApplication::sharedApplication().openedURLs()[0], baseUrl() + "/store/review");

    ASSERT_TRUE(tapText("意见反馈"));
    EXPECT_EQ(settings->opened, std::vector<std::string>{"suggest"});
    EXPECT_EQ(navigationStack().size(), 3u);
    navigation()->popViewControllerAnimated(false);
    settle();

    ASSERT_TRUE(tapText("关于知岸"));
    auto* about = dynamic_cast<QYAboutViewController*>(topScreen());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->nibName(), "QYAboutViewController");
    EXPECT_EQ(settings->aboutView(), nullptr);  // the phone's stack owns it
}

TEST_F(Settings_, AboutShowsTheBundleVersionAndLeadsToTheIntroduction) {
    // The expected version is read from Info.json in the resource directory, the same file the
    // About screen reads.
    std::ifstream in(Resources::directory() / "Info.json");
    const auto info = nlohmann::json::parse(in);
    const std::string version = info.at("CFBundleVersion");
    ASSERT_FALSE(version.empty());

    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        auto settings = showSettings(idiom);
        ASSERT_TRUE(tapText("关于知岸"));
        auto* about = dynamic_cast<QYAboutViewController*>(topScreen());
        ASSERT_NE(about, nullptr);
        // Only on the tablet does the settings screen keep the About screen it opened.
        if (idiom == UIUserInterfaceIdiomPad) {
            EXPECT_EQ(settings->aboutView(), about);
        }
        // The two labels show the same version with different prefixes.
        EXPECT_EQ(text(about->labelv.get()), "当前版本：" + version);
        EXPECT_EQ(text(about->labelV.get()), "V " + version);
        EXPECT_EQ(about->title(), "关于知岸");

        ASSERT_TRUE(tapText("功能介绍"));
        auto* intro = dynamic_cast<QYGongNengViewController*>(topScreen());
        ASSERT_NE(intro, nullptr);
        EXPECT_EQ(intro->title(), "功能介绍");
        EXPECT_EQ(intro->nibName(),
                  idiom == UIUserInterfaceIdiomPad ? "QYGongNengViewController_iPad" : "QYGongNengViewController");
        // The depth is taken before closing, so both routes are checked by the same drop of one
        // screen.
        const size_t depth = navigationStack().size();
        // The tablet closes the introduction with its back text, and the phone through the
        // screen's btOnExit handler.
        if (idiom == UIUserInterfaceIdiomPad)
            ASSERT_TRUE(tapText("返回"));
        else
            intro->btOnExit();
        settle();
        EXPECT_EQ(navigationStack().size(), depth - 1);
    }
}

TEST_F(Settings_, AboutWithoutAVersionShowsNothingInItsPlace) {
    // Resources without an information file.
    testsupport::TempDir dir;
    const auto real = Resources::directory();
    std::filesystem::create_directory_symlink(real / "nibs", dir.path() / "nibs");
    std::filesystem::create_directory_symlink(real / "images", dir.path() / "images");
    Resources::setDirectory(dir.path());
    // Without the file there is no bundle version, and the labels show only their prefixes.
    EXPECT_EQ(QYAboutViewController::bundleVersion(), std::nullopt);
    auto about = showScreen<QYAboutViewController>("QYAboutViewController");
    EXPECT_EQ(text(about->labelv.get()), "当前版本：");
    EXPECT_EQ(text(about->labelV.get()), "V ");
    // The override set above is reset to an empty path.
    Resources::setDirectory({});
}

// ---- The home screen opens these screens ----

class HomeOpens : public ProfileTest {};

TEST_F(HomeOpens, PhoneRightPanelAndSettings) {
    RunTimeState::sharedRun().nRole = 1;
    Kit::reset(UIUserInterfaceIdiomPhone, 7);
    auto home = QYMainViewController::make();
    auto container = std::make_shared<SidePanelController>(std::make_shared<UINavigationController>(home));
    show(container);
    EXPECT_NE(dynamic_cast<QYProfileViewController*>(container->panel(SidePanelSide::Right)), nullptr);
    // Opening a side and leaving tag 105 on the container's view before closing makes the home
    // screen push the settings screen.
    container->openSide(SidePanelSide::Left, 96, true);
    container->view()->setTag(105);
    container->closePanel(true);
    settle();
    auto* settings = dynamic_cast<QYSettingViewController*>(topScreen());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->nibName(), "QYSettingViewController");
    // On the phone, settings has no viewControl.
    EXPECT_EQ(settings->viewControl(), nullptr);
    ASSERT_TRUE(tapText("意见反馈"));
    EXPECT_NE(dynamic_cast<QYSuggestViewController*>(topScreen()), nullptr);
    navigation()->popViewControllerAnimated(false);
    settle();
    ASSERT_EQ(topScreen(), settings);

    // Signed out, the settings and the panel open the login screen reporting to them.
    ASSERT_TRUE(tapOutlet(settings, "btLogin"));
    ASSERT_EQ(presented().size(), 1u);
    auto* loginNav = dynamic_cast<UINavigationController*>(presented()[0]);
    ASSERT_NE(loginNav, nullptr);
    auto* login = dynamic_cast<QYLoginViewController*>(loginNav->topViewController());
    ASSERT_NE(login, nullptr);
    // The login screen opened from settings reports back to settings, and the one opened from the
    // right panel reports to that panel.
    EXPECT_EQ(login->delegate(), settings);
    // Dismissing the first login screen leaves nothing presented, so the panel's tap is checked
    // against a single presented controller.
    settings->dismissViewControllerAnimatedcompletion(false);
    settle();
    auto* panel = dynamic_cast<QYProfileViewController*>(container->panel(SidePanelSide::Right));
    container->openSide(SidePanelSide::Right, 40, true);
    settle();
    ASSERT_TRUE(tapOutlet(panel, "btbyMochuan"));
    ASSERT_EQ(presented().size(), 1u);
    loginNav = dynamic_cast<UINavigationController*>(presented()[0]);
    ASSERT_NE(loginNav, nullptr);
    login = dynamic_cast<QYLoginViewController*>(loginNav->topViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->delegate(), panel);
    EXPECT_EQ(login->nibName(), "QYLoginViewController");
    waitForTransfers();
    container->setDelegate(nullptr);
}

TEST_F(HomeOpens, TabletPersonalScreen) {
    RunTimeState::sharedRun().nRole = 1;
    Kit::reset(UIUserInterfaceIdiomPad, 7);
    auto padHome = QYMainViewController::make();
    show(std::make_shared<UINavigationController>(padHome));
    UIButton* tab = outletAs<UIButton>(padHome.get(), "btipad6");
    ASSERT_NE(tab, nullptr);
    // The wait keeps the tap from landing on the overlay.
    waitForTransfers();  // the first list's overlay covers the screen until it arrives
    ASSERT_TRUE(tap(tab));
    auto* profile = dynamic_cast<QYProfileViewController*>(topScreen());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->nibName(), "QYProfileViewController_iPad");
    waitForTransfers();
}

}  // namespace
