// Journeys of the account: the first start with the role question and a
// registration, registering and logging in and out, and the settings.

#include <algorithm>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "platform/http/HttpClient.h"
#include "tests/journeys/JourneyFixture.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYSettingViewController.h"

namespace journeys {

// The first start: no role is stored, so the home screen asks for one; the
// answer is kept and the device registered. Then a new user registers from
// the personal panel's login screen.
void Journey::firstStart() {
    waitFor([] { return Modals::topAlert() != nullptr; }, "the role question");
    UIAlertView* question = Modals::topAlert();
    EXPECT_EQ(question->buttonTitles(), (std::vector<std::string>{"初中生", "高中生"}));
    answer("高中生");
    waitFor([this] { return !received("addUserImei").empty(); }, "the device registration");
    EXPECT_EQ(RunTimeState::sharedRun().nRole, 2);
    waitForHome();

    openPersonal();
    registerUser("xiaoming", "Secret-789", "xiaoming@example.com");
    const auto toasts = toastHistory();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "注册成功~"), toasts.end());
    EXPECT_EQ(server().queryText("SELECT email FROM users WHERE username='xiaoming'"), "xiaoming@example.com");
    EXPECT_EQ(received("register").back().params.value("Username", ""), "xiaoming");
    // Registered, not signed in.
    EXPECT_NE(UserMgr::sharedMgr().m_enProfileState, 1);
}

// A new user registers, logs in, logs out in the settings and logs in again.
void Journey::registerAndLogIn() {
    waitForHome();
    openPersonal();
    registerUser("xiaohong", "Hong-2468", "xiaohong@example.com");

    // The login screen is in front: name, password, Return.
    submitLogin("xiaohong", "Hong-2468");
    EXPECT_EQ(UserMgr::sharedMgr().userName, std::optional<std::string>("xiaohong"));
    ASSERT_FALSE(received("login").empty());
    EXPECT_EQ(received("login").back().params.value("Username", ""), "xiaohong");

    // Out through the settings: the phone's menu, the tablet's personal screen.
    auto* settings = openSettings();
    tap(settings->btLogin.get(), "the logout button");
    answer("注销");
    waitFor([] { return UserMgr::sharedMgr().m_enProfileState != 1; }, "the logout");
    // The personal panel's re-validation, sent when it showed the new user,
    // may be answered only now: it signs nobody in again.
    waitFor([] { return HttpClient::transfersInFlight() == 0; }, "the replies still under way");
    EXPECT_NE(UserMgr::sharedMgr().m_enProfileState, 1);

    // In again with the same user: on the phone from the settings' login
    // button; the tablet's settings hide it, the personal screen has one.
    if (pad()) {
        EXPECT_TRUE(settings->btLogin->isHidden());
        tap(button("关闭", settings->view().get()), "the settings' close button");
        waitFor([] { return frontAs<QYProfileViewController>() != nullptr; }, "the personal screen");
        tap(frontAs<QYProfileViewController>()->btnUnLogin.get(), "the login button");
    } else {
        tap(settings->btLogin.get(), "the login button");
    }
    waitFor([] { return frontAs<QYLoginViewController>() != nullptr; }, "the login screen");
    submitLogin("xiaohong", "Hong-2468", "the second login");
    EXPECT_EQ(UserMgr::sharedMgr().userName, std::optional<std::string>("xiaohong"));
    EXPECT_EQ(received("login").size(), 2u);
}

// The settings: the role changed through its sheet, the push switch off and
// on again, and the logout.
void Journey::settings() {
    logInFromHome("demo", "demo123");
    auto* settings = openSettings();
    EXPECT_EQ(settings->labelRole->text(), "初中生");

    const size_t removalsBefore = received("delUserImei").size(), additionsBefore = received("addUserImei").size();
    tap(button("学生身份"), "the role button");
    waitFor([] { return Modals::topSheet() != nullptr; }, "the role sheet");
    answer("高中生");
    waitFor([&] { return settings->labelRole->text() == "高中生"; }, "the new role on screen");
    EXPECT_EQ(RunTimeState::sharedRun().nRole, 2);

    // The role change is kept on this device only: it registers nothing with the server.
    waitFor([] { return HttpClient::transfersInFlight() == 0; }, "the transfers to settle");
    EXPECT_EQ(received("delUserImei").size(), removalsBefore);
    EXPECT_EQ(received("addUserImei").size(), additionsBefore);
    const bool wasOn = settings->switchMessage->isOn();
    const size_t removals = received("delUserImei").size(), additions = received("addUserImei").size();
    // Each turn's request arrives before the next turn (a turn drops the
    // request of the one before while it is under way).
    tap(settings->switchMessage.get(), "the push switch");
    waitFor([&] { return settings->switchMessage->isOn() != wasOn; }, "the switch to turn");
    waitFor([&] { return received(wasOn ? "delUserImei" : "addUserImei").size() == (wasOn ? removals : additions) + 1; },
            "the device removed or added");
    tap(settings->switchMessage.get(), "the push switch");
    waitFor([&] { return settings->switchMessage->isOn() == wasOn; }, "the switch to turn back");
    waitFor([&] { return received("delUserImei").size() == removals + 1 && received("addUserImei").size() == additions + 1; },
            "the device removed and added");
    EXPECT_EQ(UserMgr::sharedMgr().bAlert, wasOn);

    tap(settings->btLogin.get(), "the logout button");
    answer("注销");
    waitFor([] { return UserMgr::sharedMgr().m_enProfileState != 1; }, "the logout");
    EXPECT_EQ(settings->btLogin->currentTitle(), std::optional<std::string>("登录"));
}

TEST_F(Journey, FirstStartOnThePhone) {
    journey("first-start", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::firstStart);
}
TEST_F(Journey, FirstStartOnTheTablet) {
    journey("first-start", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::firstStart);
}
TEST_F(Journey, FirstStartInTheWindow) {
    journey("first-start", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::firstStart);
}

TEST_F(Journey, RegisterAndLogInOnThePhone) {
    journey("register-login", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::registerAndLogIn);
}
TEST_F(Journey, RegisterAndLogInOnTheTablet) {
    journey("register-login", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::registerAndLogIn);
}
TEST_F(Journey, RegisterAndLogInInTheWindow) {
    journey("register-login", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::registerAndLogIn);
}

TEST_F(Journey, SettingsOnThePhone) {
    journey("settings", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::settings);
}
TEST_F(Journey, SettingsOnTheTablet) {
    journey("settings", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::settings);
}
TEST_F(Journey, SettingsInTheWindow) {
    journey("settings", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::settings);
}

}  // namespace journeys
