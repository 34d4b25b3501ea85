/*
 * Tests the personal screen in its two forms against the devserver: the phone panel inside a
 * side-panel container, and the tablet screen pushed on a stack. It covers the avatar address
 * rules, the points text, the login buttons, re-validation of a stored user through check_login,
 * and the tags the panel buttons leave on the container. It also covers the offline look, every QQ
 * login outcome, tablet segments that embed a screen only after login, the avatar and name offset,
 * the bar and back button, and signing out from the settings sheet. The fixture's RecordingProfile
 * and RecordingSetting record the screens they are asked for and hand back plain controllers. This
 * lets the tests check how each screen is presented, pushed or embedded without running those
 * screens.
 */
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/clients/ImageCache.h"
#include "tests/support/TestHttpServer.h"
#include "tests/ui/profile/ProfileFixture.h"

using namespace profiletest;

namespace {

class ProfilePanel : public ProfileTest {
protected:
    // For a presented sheet, the frame of the view's superview is the sheet's size on screen.
    UIView* sheetOf(UIViewController* presented) const {
        return presented ? presented->view()->superview() : nullptr;
    }
    // A missing view counts as hidden, so an outlet the nib lacks passes a "hidden" check.
    bool hidden(const std::shared_ptr<UIView>& v) const { return !v || v->isHidden(); }
};

TEST(ProfileAvatar, LoadsOnlyAWebAddressCutAfterItsFirstJpg) {
    const std::string fallback = Settings::shared().defaultAvatarAddress;
    struct Case {
        std::optional<std::string> face;
        std::string expected;
    };
    // Surrounding whitespace is trimmed, and the address is cut right after its first ".jpg",
    // dropping any query or path after it. Only absolute http or https addresses are loaded. A
    // non-jpg address, an absent value, a blank value, another scheme or a relative path all fall
    // back to the default avatar.
    const Case cases[] = {
        {"http://h/a/b.jpg", "http://h/a/b.jpg"},
        {" \thttps://h/a.jpg?size=big.jpg\t ", "https://h/a.jpg"},
        {"http://h/a.jpgx/y.png", "http://h/a.jpg"},
        {"http://h/a.png", fallback},
        {std::nullopt, fallback},
        {"   ", fallback},
        {"file:///etc/passwd.jpg", fallback},
        {"javascript:alert(1).jpg", fallback},
        {"/images/a.jpg", fallback},
        {"ftp://h/a.jpg", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face.value_or("<absent>"));
        EXPECT_EQ(QYProfileViewController::avatarAddress(c.face), c.expected);
    }
}

TEST(ProfilePoints, AbsentPointsLeaveNothingInTheirPlace) {
    EXPECT_EQ(QYProfileViewController::pointsText(std::string("100")), "可用消费点：100点");
    // Absent points leave the prefix and the unit with nothing between them.
    EXPECT_EQ(QYProfileViewController::pointsText(std::nullopt), "可用消费点：点");
}

// ---- Phone panel ----

TEST_F(ProfilePanel, PhoneSignedOutOffersTheLoginsAndQQOnlyWhenInstalled) {
    // QQ is checked both when it is not installed and when it is; the QQ button is shown only in
    // the installed case.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        QQLoginClient::configure({Settings::shared().qqAppId, installed});
        auto panel = showPhonePanel();
        EXPECT_FALSE(hidden(panel->btbyMochuan));
        EXPECT_EQ(hidden(panel->btByQQ), !installed);
        EXPECT_TRUE(panel->viewLogined->isHidden());
        EXPECT_EQ(panel->imageLogo->imageAddress(), Settings::shared().defaultAvatarAddress);
        EXPECT_TRUE(panel->imageLogo->layer().masksToBounds);
        // A corner radius of half the width, with masking on, makes the avatar round.
        EXPECT_DOUBLE_EQ(panel->imageLogo->layer().cornerRadius, panel->imageLogo->frame().size.width / 2);
        // Both login buttons stand 30 points from the signed-in part's centre.
        const double middle = panel->viewLogined->center().y;
        EXPECT_DOUBLE_EQ(panel->btbyMochuan->center().y, middle - 30);
        EXPECT_DOUBLE_EQ(panel->btByQQ->center().y, middle + 30);
        // When no name is stored, the panel sends no re-validation.
        EXPECT_TRUE(received("check_login").empty());
        ASSERT_TRUE(tapOutlet(panel.get(), "btbyMochuan"));
        EXPECT_EQ(panel->screens(), std::vector<std::string>{"login"});
        ASSERT_EQ(presented().size(), 1u);
        // The login screen is wrapped in a navigation controller whose top is the recorded
        // controller, shown full screen with its bar visible.
        auto* loginNav = dynamic_cast<UINavigationController*>(presented()[0]);
        ASSERT_NE(loginNav, nullptr);
        EXPECT_EQ(loginNav->topViewController(), panel->opened[0].made.get());
        EXPECT_FALSE(loginNav->isNavigationBarHidden());
        EXPECT_EQ(loginNav->modalPresentationStyle(), UIModalPresentationFullScreen);
        // The login screen dismisses itself on the phone.
        EXPECT_FALSE(panel->loginEnd(true));
        // Dismissing here means the next loop round starts with nothing presented.
        panel->dismissViewControllerAnimatedcompletion(false);
        settle();
    }
}

TEST_F(ProfilePanel, PhoneRevalidatesTheStoredUserAndShowsNameAndPoints) {
    // A stored name makes the panel re-validate it with check_login when it appears.
    UserMgr::sharedMgr().userName = std::string("demo");
    auto panel = showPhonePanel();
    waitForTransfers();
    ASSERT_EQ(received("check_login").size(), 1u);
    EXPECT_EQ(received("check_login")[0].params.at("Username"), "demo");
    // A state of 1 is what these tests treat as signed in.
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
    EXPECT_FALSE(panel->viewLogined->isHidden());
    EXPECT_TRUE(panel->btbyMochuan->isHidden());
    EXPECT_TRUE(panel->btByQQ->isHidden());
    EXPECT_EQ(text(panel->textUserName.get()), "demo");
    EXPECT_EQ(text(panel->labelPoint2.get()), "可用消费点：100点");
    EXPECT_EQ(panel->imageLogo->imageAddress(), baseUrl() + "/images/default_avatar.jpg");

    // A refused re-validation keeps the look.
    UserMgr::LogOut();
    UserMgr::sharedMgr().userName = std::string("nobody");
    panels->closePanel(false);
    panels->openSide(SidePanelSide::Right, 40, false);
    waitForTransfers();
    EXPECT_EQ(received("check_login").size(), 2u);
    EXPECT_EQ(text(panel->textUserName.get()), "demo");
    EXPECT_FALSE(panel->viewLogined->isHidden());
}

TEST_F(ProfilePanel, PhoneMyButtonsLeaveTheirNumberAndClose) {
    // On each close, the delegate records the container's view tag and then clears it, so every
    // case reads only the tag its own button left.
    struct Centre : SidePanelControllerDelegate {
        std::vector<int> numbers;
        void sidePanelDidClose(SidePanelController* c) override {
            numbers.push_back(c->view()->tag());
            c->view()->setTag(0);
        }
    } centre;
    signIn("demo");
    auto panel = showPhonePanel();
    panels->setDelegate(&centre);
    const std::pair<const char*, int> cases[] = {
        {"btZengzhi", 107}, {"btiTing", 109}, {"btBook", 108}, {"btMyWork", 106}};
    for (const auto& [outlet, number] : cases) {
        SCOPED_TRACE(outlet);
        panels->openSide(SidePanelSide::Right, 40, true);
        settle();
        ASSERT_TRUE(tapOutlet(panel.get(), outlet));
        settle();
        // Each of the four buttons closes the panel as well as leaving its tag.
        EXPECT_FALSE(panels->isOpen());
        ASSERT_FALSE(centre.numbers.empty());
        EXPECT_EQ(centre.numbers.back(), number);
    }
    panels->setDelegate(nullptr);
}

TEST_F(ProfilePanel, OfflineLookWithoutNetworkUntilASuccessfulRefresh) {
    Reachability::setScriptedReachable(false);
    auto panel = showPadScreen();
    EXPECT_EQ(text(panel->textUserName.get()), "离线状态");
    EXPECT_EQ(panel->imageLogo->image(), Utility::GetPic("nonetworklogo"));
    // While offline, a local picture is shown and no address is loaded.
    EXPECT_EQ(panel->imageLogo->imageAddress(), "");
    EXPECT_TRUE(panel->imageLogo->layer().masksToBounds);
    waitForTransfers();
    EXPECT_EQ(text(panel->textUserName.get()), "离线状态");

    // With a stored user, a successful re-validation brings the signed-in look back.
    UserMgr::sharedMgr().userName = std::string("demo");
    // viewWillAppear starts the re-validation. The offline name stays until the transfer
    // completes.
    panel->viewWillAppear(false);
    EXPECT_EQ(text(panel->textUserName.get()), "离线状态");
    waitForTransfers();
    EXPECT_EQ(text(panel->textUserName.get()), "demo");
    EXPECT_EQ(panel->imageLogo->imageAddress(), baseUrl() + "/images/default_avatar.jpg");
}

// ---- QQ login ----

class QQLogin : public ProfilePanel {};

TEST_F(QQLogin, EveryOutcomeOfTheClientAndTheServer) {
    struct Case {
        const char* name;
        QQLoginClient::Outcome outcome;
        std::string token, openId;
        std::vector<std::string> toasts;
        size_t thirdLogins;
        bool signedIn;
    };
    const std::string refused(200, 'x');  // an open id the server refuses
    // Cancelled, failed, no-network and empty-token outcomes each show a toast and send no
    // third_login. A refused open id and a success each send one third_login, and only the success
    // signs in.
    const Case cases[] = {
        {"cancelled", QQLoginClient::Outcome::Cancelled, "", "", {"取消了使用qq登录~"}, 0, false},
        {"failed", QQLoginClient::Outcome::Failed, "", "", {"登录过程出现了问题，请稍后试试~"}, 0, false},
        {"no network", QQLoginClient::Outcome::NoNetwork, "", "", {"上不了网找不到任何东东啊~"}, 0, false},
        {"empty token", QQLoginClient::Outcome::Success, "", "QQ-DEMO-OPENID-0001",
         {"登录过程出现了问题，请稍后试试~"}, 0, false},
        {"refused", QQLoginClient::Outcome::Success, "token", refused, {"请求格式错误"}, 1, false},
        {"success", QQLoginClient::Outcome::Success, "token", "QQ-DEMO-OPENID-0001", {"登录成功~"}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sign-out, the server log, modals, the overlay history and the QQ client are reset so
        // each case starts from the same state.
        UserMgr::LogOut();
        server().clearReceived();
        Modals::reset();
        ProgressOverlay::clearHistory();
        QQLoginClient::reset();
        QQLoginClient::configure({Settings::shared().qqAppId, true});
        QQLoginClient::setScriptedOutcome(QQLoginClient::Script{c.outcome, c.token, c.openId});
        auto panel = showPhonePanel();
        ASSERT_TRUE(tapOutlet(panel.get(), "btByQQ"));
        ASSERT_EQ(QQLoginClient::authorizations().size(), 1u);
        const auto& auth = QQLoginClient::authorizations()[0];
        EXPECT_EQ(auth.appId, Settings::shared().qqAppId);
        EXPECT_EQ(auth.permissions, (std::vector<std::string>{"get_user_info", "get_simple_userinfo"}));
        EXPECT_TRUE(auth.inSafari);
        // Advancing the clock lets the scripted QQ outcome be delivered before the server
        // transfers are awaited.
        advance(0);
        waitForTransfers();
        EXPECT_EQ(received("third_login").size(), c.thirdLogins);
        if (c.thirdLogins) {
            EXPECT_EQ(received("third_login")[0].params.at("OpenId"), c.openId);
        }
        const auto shown = toasts();
        ASSERT_EQ(shown.size(), c.toasts.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_NE(shown[i].find(c.toasts[i]), std::string::npos) << shown[i];
        EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState == 1, c.signedIn);
        EXPECT_EQ(panel->viewLogined->isHidden(), !c.signedIn);
        if (c.signedIn) {
            EXPECT_EQ(text(panel->textUserName.get()), "demo");
        }
        // The overlay "登录中..." covered the panel while the server answered, and is gone.
        bool covered = false;
        for (const auto& r : overlayHistory())
            covered = covered || (r.event == ProgressOverlay::Event::LabelChanged && r.label == "登录中...");
        // The overlay appears exactly when a third_login request was sent.
        EXPECT_EQ(covered, c.thirdLogins > 0);
        // The overlay has been removed from the panel's view by the time the test checks.
        EXPECT_EQ(overlayOn(panel->view().get()), nullptr);
    }
}

TEST_F(QQLogin, AReplyWithoutUserNameSignsInWithoutAName) {
    // An account server that answers the QQ login without "UserName".
    const std::string key = Settings::shared().accountAesKey;
    testsupport::TestHttpServer account;
    account.postRaw("/api.aspx", [key](const httplib::Request&, const std::string&, httplib::Response& res) {
        nlohmann::json reply = {
            {"State", "登录成功"},
            {"Json",
             {{"Headphoto", Utility::AES_Block_EncryptByKey(std::string("http://127.0.0.1:1/me.jpg"), key)},
              {"UserPoint", Utility::AES_Block_EncryptByKey(std::string("7"), key)}}}};
        res.set_content(reply.dump(), "application/json");
    });
    account.start();
    // A copy of the settings, pointed at the local account server, is installed for this test.
    Settings s = Settings::shared();
    s.accountServer = account.url("");
    Settings::install(s);

    QQLoginClient::configure({s.qqAppId, true});
    QQLoginClient::setScriptedOutcome(QQLoginClient::Script{QQLoginClient::Outcome::Success, "token", "open-id"});
    auto panel = showPhonePanel();
    ASSERT_TRUE(tapOutlet(panel.get(), "btByQQ"));
    advance(0);
    waitForTransfers();
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
    EXPECT_FALSE(UserMgr::sharedMgr().userName.has_value());
    EXPECT_FALSE(panel->viewLogined->isHidden());
    // An absent name shows as empty text, not as a placeholder.
    EXPECT_EQ(text(panel->textUserName.get()), "");
    EXPECT_EQ(text(panel->labelPoint2.get()), "可用消费点：7点");
    EXPECT_EQ(panel->imageLogo->imageAddress(), "http://127.0.0.1:1/me.jpg");

    // Requests that carry the user send the empty text.
    std::unique_ptr<NetWorkGetTingIsBuy> check;
    auto ting = std::make_shared<TingInfo>();
    ting->ID = 1;
    // Sends a purchase check for the item with ID 1; its "uid" parameter should carry the empty
    // name.
    send(check, nullptr, [&](NetWorkGetTingIsBuy& r) { r.tingInfo = ting; });
    waitForTransfers();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    EXPECT_EQ(received("checkIlistenStatus")[0].params.at("uid"), "");
    // Appearing again sends no re-validation for the empty name.
    panels->closePanel(false);
    panels->openSide(SidePanelSide::Right, 40, false);
    waitForTransfers();
    // An absent name triggers no check_login when the panel reappears.
    EXPECT_TRUE(received("check_login").empty());
}

TEST_F(QQLogin, TheLoginScreenHandsOverToQQ) {
    QQLoginClient::setScriptedOutcome(QQLoginClient::Script{QQLoginClient::Outcome::Cancelled, "", ""});
    auto panel = showPadScreen();
    EXPECT_TRUE(panel->implementsLoginByQQ());
    ASSERT_TRUE(tapOutlet(panel.get(), "btnUnLogin"));
    ASSERT_EQ(presented().size(), 1u);
    // Choosing QQ from the login sheet dismisses the sheet and starts exactly one authorization.
    panel->loginByQQ();
    settle();
    EXPECT_TRUE(presented().empty());
    EXPECT_EQ(QQLoginClient::authorizations().size(), 1u);
    advance(0);
    EXPECT_EQ(toasts(), std::vector<std::string>{"取消了使用qq登录~"});
    // A cancelled authorization reaches no third_login request.
    EXPECT_TRUE(server().received().empty() || received("third_login").empty());
}

// ---- Tablet personal screen ----

class PadProfile : public ProfilePanel {};

TEST_F(PadProfile, SegmentsEmbedNothingUntilALoginThenTheChosenScreen) {
    QQLoginClient::configure({Settings::shared().qqAppId, true});
    auto screen = showPadScreen();
    EXPECT_EQ(text(screen->textUserName.get()), "未登录");
    EXPECT_FALSE(screen->btnUnLogin->isHidden());
    EXPECT_FALSE(screen->btByQQ->isHidden());
    EXPECT_TRUE(screen->xiaofei_ipad->isHidden());
    EXPECT_TRUE(screen->segment1->isSelected());
    EXPECT_EQ(screen->currentSelectIndex(), 0);

    ASSERT_TRUE(tapOutlet(screen.get(), "segment4"));
    EXPECT_FALSE(screen->segment1->isSelected());
    EXPECT_TRUE(screen->segment4->isSelected());
    EXPECT_EQ(screen->currentSelectIndex(), 3);
    // Before login, choosing a segment changes only the selection; no screen is made or embedded.
    EXPECT_TRUE(screen->screens().empty());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(screen->embedded(s), nullptr);

    // The login sheet: 515 x 465, bar hidden, centred.
    ASSERT_TRUE(tapOutlet(screen.get(), "btnUnLogin"));
    ASSERT_EQ(presented().size(), 1u);
    auto* sheetNav = dynamic_cast<UINavigationController*>(presented()[0]);
    ASSERT_NE(sheetNav, nullptr);
    EXPECT_TRUE(sheetNav->isNavigationBarHidden());
    EXPECT_EQ(sheetNav->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(sheetOf(sheetNav)->frame().size, CGSizeMake(515, 465));

    signIn("demo");
    // On the tablet, loginEnd returns true and the screen dismisses the sheet itself, unlike the
    // phone panel.
    EXPECT_TRUE(screen->loginEnd(true));
    settle();
    EXPECT_TRUE(presented().empty());
    EXPECT_EQ(text(screen->textUserName.get()), "demo");
    EXPECT_TRUE(screen->btnUnLogin->isHidden());
    EXPECT_TRUE(screen->btByQQ->isHidden());
    // Logging in embeds the screen for the segment already chosen: segment 4 (index 3) opens
    // "mytestlist".
    EXPECT_EQ(screen->screens(), (std::vector<std::string>{"login", "mytestlist"}));
    UIViewController* notebook = screen->embedded(3);
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(screen->opened.back().nav, screen->navigationController());
    EXPECT_EQ(notebook->view()->superview(), screen->view().get());
    // The embedded screen fills the area below the top 200 points, at the full 1024 width.
    EXPECT_EQ(notebook->view()->frame(), CGRectMake(0, 200, 1024, 504));
    EXPECT_FALSE(notebook->view()->isHidden());

    // Another segment hides the first; coming back shows the same screen.
    ASSERT_TRUE(tapOutlet(screen.get(), "segment2"));
    ASSERT_NE(screen->embedded(1), nullptr);
    EXPECT_TRUE(notebook->view()->isHidden());
    ASSERT_TRUE(tapOutlet(screen.get(), "segment4"));
    // Returning to a segment shows the same instance again; it is not made a second time.
    EXPECT_EQ(screen->embedded(3), notebook);
    EXPECT_FALSE(notebook->view()->isHidden());
    EXPECT_TRUE(screen->embedded(1)->view()->isHidden());

    // Signed out: the embedded screens are dropped.
    UserMgr::LogOut();
    // After sign-out, ShowView drops every embedded screen and removes its view from the screen.
    screen->ShowView();
    for (int s = 0; s < 4; ++s) EXPECT_EQ(screen->embedded(s), nullptr);
    EXPECT_EQ(notebook->view()->superview(), nullptr);
    EXPECT_EQ(text(screen->textUserName.get()), "未登录");
}

TEST_F(PadProfile, TheAvatarAndNameStandThirtyLowerOnceWhateverTheLayoutPasses) {
    auto screen = showPadScreen();
    // The nib places the avatar at y 20 and the name at y 30.
    EXPECT_DOUBLE_EQ(screen->imageLogo->frame().origin.y, 50);
    EXPECT_DOUBLE_EQ(screen->textUserName->frame().origin.y, 60);
    // Repeated layout passes and appearances must not add the 30-point offset again.
    for (int pass = 0; pass < 3; ++pass) {
        screen->view()->setNeedsLayout();
        screen->view()->layoutIfNeeded();
        screen->viewWillAppear(false);
        settle();
    }
    EXPECT_DOUBLE_EQ(screen->imageLogo->frame().origin.y, 50);
    EXPECT_DOUBLE_EQ(screen->textUserName->frame().origin.y, 60);
    waitForTransfers();
}

TEST_F(PadProfile, BarAndExit) {
    auto screen = showPadScreen();
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyleLightContent);
    auto* bar = screen->navigationController()->navigationBar();
    EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), Utility::GetPic("ipad_bar_navigation_64"));
    auto back = screen->navigationItem()->leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(tap(back->customView().get()));
    settle();
    // The custom back button pops to the first screen.
    EXPECT_EQ(navigationStack().size(), 1u);
}

TEST_F(PadProfile, SettingsSheetLogoutRefreshesTheScreen) {
    signIn("demo");
    auto screen = showPadScreen();
    // The real settings screen is used, so its logout runs for real.
    screen->recordSettings = false;
    EXPECT_EQ(text(screen->textUserName.get()), "demo");
    ASSERT_TRUE(tapText("设置"));
    ASSERT_EQ(presented().size(), 1u);
    auto* sheetNav = dynamic_cast<UINavigationController*>(presented()[0]);
    ASSERT_NE(sheetNav, nullptr);
    auto* settings = dynamic_cast<QYSettingViewController*>(sheetNav->topViewController());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->nibName(), "QYSettingViewController_iPad");
    // The settings screen holds the profile screen, which is how its logout can refresh it.
    EXPECT_EQ(settings->viewControl(), screen.get());
    EXPECT_EQ(sheetOf(sheetNav)->frame().size, CGSizeMake(515, 465));
    EXPECT_TRUE(sheetNav->isNavigationBarHidden());

    ASSERT_TRUE(tapOutlet(settings, "btLogin"));
    // Button 1 confirms the logout in the alert.
    ASSERT_TRUE(answerAlert(1));
    EXPECT_TRUE(settings->btLogin->isHidden());
    // The profile screen switches to the signed-out look while the sheet is still open.
    EXPECT_EQ(text(screen->textUserName.get()), "未登录");
    EXPECT_FALSE(screen->btnUnLogin->isHidden());
    ASSERT_TRUE(tapText("关闭"));
    settle();
    EXPECT_TRUE(presented().empty());
    waitForTransfers();
}

}  // namespace
