/*
 * Each test presents the login screen through presentLogin with a Presenter as its delegate, types
 * into the fields, sends the login the way the current device offers it, lets the scripted server
 * answer through waitForTransfers, and then checks the alerts, toasts, overlay, presented screens,
 * the shared UserMgr state and the presenter's counters. Since the nib, the buttons and the
 * presentation differ between phone and tablet, most tests loop over both idioms and call
 * useDevice before each new presentation. In these tests "demo" with "demo123" is accepted, and
 * other pairs are refused with the server's text.
 */
#include <gtest/gtest.h>

#include "core/UserMgr.h"
#include "tests/ui/account/AccountScreens.h"
#include "ui/account/QYRegViewController.h"

namespace {

using accounttest::AccountScreenTest;
using accounttest::Presenter;
using accounttest::QQPresenter;

class LoginScreen : public AccountScreenTest {
protected:
    // Sends the login as the device offers it: the bar button on the phone,
    // the nib's button on the tablet.
    bool tapLogin(QYLoginViewController* login) {
        // On the tablet the login is sent with a button titled 登录 inside the nib's view; on the
        // phone it is sent with the custom view of the right bar button. The returned value says
        // whether the tap reached a control.
        if (UIDevice::currentDevice().isPad()) return tap(buttonTitled("登录", login->view().get()));
        return tap(rightBarButton(login));
    }
};

// The expected messages show the order of the checks: the user name is tested before the password,
// so two empty fields give the user-name message.
TEST_F(LoginScreen, EmptyFieldsAlertInOrderAndSendNothing) {
    struct Case {
        const char* name;
        const char* password;
        const char* message;
    };
    const Case cases[] = {
        {"", "", "还没有输入用户名呢~"},
        {"", "demo123", "还没有输入用户名呢~"},
        {"demo", "", "还没有输入密码呢~"},
    };
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(idiom == UIUserInterfaceIdiomPad ? "pad " : "phone ") + c.message);
            // A new device and a new login screen are set up for every case, so no focus or text
            // carries over from the case before.
            useDevice(idiom, 7);
            auto login = presentLogin();
            type(login->textName.get(), c.name);
            type(login->textPsw.get(), c.password);
            ASSERT_TRUE(tapLogin(login.get()));
            ASSERT_EQ(alerts().size(), 1u);
            EXPECT_EQ(topAlert()->title(), "提示");
            EXPECT_EQ(topAlert()->message(), c.message);
            EXPECT_EQ(topAlert()->buttonTitles(), std::vector<std::string>{"知道了"});
            // Both fields gave up the focus; no overlay.
            EXPECT_FALSE(login->textName->isFirstResponder());
            EXPECT_FALSE(login->textPsw->isFirstResponder());
            // No overlay means the empty-field check stopped the login before any request was
            // started.
            EXPECT_EQ(overlayOn(login->view().get()), nullptr);
            // Button 0, the only button, closes the alert. The checks after it confirm that the
            // screen and its typed name are left as they were.
            ASSERT_TRUE(answerAlert(0));
            // Closing the alert changes nothing.
            EXPECT_EQ(topScreen(), login.get());
            EXPECT_EQ(login->textName->text(), c.name);
        }
    }
    // This runs once, after all six attempts on both devices, so any request that any of them sent
    // would show up here.
    waitForTransfers();
    EXPECT_TRUE(received("login").empty());
}

// No useDevice call is made here, so the expectations describe the default device: the phone nib,
// a full-screen presentation and a visible bar.
TEST_F(LoginScreen, AppearanceAndFocus) {
    auto login = presentLogin();
    EXPECT_EQ(login->nibName(), "QYLoginViewController");
    EXPECT_TRUE(login->textName->isFirstResponder());
    EXPECT_TRUE(login->textPsw->isSecureTextEntry());
    EXPECT_EQ(login->edgesForExtendedLayout(), unsigned(UIRectEdgeNone));
    auto* title = dynamic_cast<UILabel*>(login->navigationItem()->titleView().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "登录");
    ASSERT_NE(rightBarButton(login.get()), nullptr);
    EXPECT_EQ(rightBarButton(login.get())->titleForState(UIControlStateNormal), "登录");
    EXPECT_EQ(leftBarButton(login.get())->titleForState(UIControlStateNormal), "返回");
    // Phone: full screen, bar shown.
    ASSERT_EQ(presented().size(), 1u);
    EXPECT_FALSE(login->navigationController()->isNavigationBarHidden());
    EXPECT_EQ(login->navigationController()->modalPresentationStyle(), UIModalPresentationFullScreen);
    // A touch on the background ends the editing.
    ASSERT_TRUE(tap(labelWithText("用户名", login->view().get())));
    EXPECT_FALSE(login->textName->isFirstResponder());
}

TEST_F(LoginScreen, TabletSheetIsCentredWithBarHidden) {
    useDevice(UIUserInterfaceIdiomPad, 7);
    auto login = presentLogin();
    EXPECT_EQ(login->nibName(), "QYLoginViewController_iPad");
    EXPECT_TRUE(login->textPsw->isSecureTextEntry());
    UINavigationController* nav = login->navigationController();
    ASSERT_NE(nav, nullptr);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(nav->modalPresentationStyle(), UIModalPresentationFormSheet);
    EXPECT_EQ(nav->modalTransitionStyle(), UIModalTransitionStyleCrossDissolve);
    UIView* sheet = nav->view()->superview();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame().size, CGSizeMake(515, 471));
    const CGRect screen = window()->bounds();
    // A nil target view converts the point into window coordinates, so the sheet's centre can be
    // compared with the middle of the window's bounds.
    const CGPoint centre = sheet->superview()->convertPointtoView(sheet->center(), nullptr);
    EXPECT_EQ(centre, CGPointMake(screen.size.width / 2, screen.size.height / 2));
    // The close button dismisses the sheet.
    ASSERT_TRUE(tap(buttonTitled("关闭", login->view().get())));
    EXPECT_TRUE(presented().empty());
}

// Pressing Return in the name field moves the focus to the password field. Pressing Return in the
// password field sends the login, so each device sends exactly one request, two in all, and each
// one is refused.
TEST_F(LoginScreen, ReturnMovesToPasswordThenLogsIn) {
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        auto login = presentLogin();
        // newToasts is called first to consume any earlier toasts, so that the later check sees
        // only the toast from this device's attempt.
        newToasts();
        type(login->textName.get(), "demo");
        EXPECT_TRUE(pressReturn(login->textName.get()));
        EXPECT_TRUE(login->textPsw->isFirstResponder());
        // insertText types into the field that currently has the focus, which the check just
        // before confirmed is the password field.
        login->textPsw->insertText("wrong-pw");
        EXPECT_TRUE(pressReturn(login->textPsw.get()));
        EXPECT_FALSE(login->textPsw->isFirstResponder());
        waitForTransfers();
        EXPECT_EQ(newToasts(), std::vector<std::string>{"用户名或密码错误"});
    }
    EXPECT_EQ(received("login").size(), 2u);
}

TEST_F(LoginScreen, RefusalToastsTheServerTextAndKeepsTheScreen) {
    auto login = presentLogin();
    // Blanks are sent as typed.
    type(login->textName.get(), "   ");
    type(login->textPsw.get(), "demo123");
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    // The overlay is checked right after the tap, before waitForTransfers, while the request is
    // still open.
    ASSERT_NE(overlayOn(login->view().get()), nullptr);
    EXPECT_EQ(overlayOn(login->view().get())->labelText(), "登录中...");
    waitForTransfers();
    ASSERT_EQ(received("login").size(), 1u);
    // Three spaces are sent as the Username parameter unchanged, which shows that the screen
    // neither trims the name nor treats blanks as empty.
    EXPECT_EQ(received("login")[0].params["Username"], "   ");
    EXPECT_EQ(toasts(), std::vector<std::string>{"用户名或密码错误"});
    EXPECT_EQ(overlayOn(login->view().get()), nullptr);
    EXPECT_EQ(topScreen(), login.get());
    EXPECT_EQ(login->textName->text(), "   ");
    EXPECT_EQ(login->textPsw->text(), "demo123");
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
    // After a refusal the delegate is never asked: loginEnds stays 0, the profile state stays 0
    // and both fields keep what was typed.
    EXPECT_EQ(m_presenter->loginEnds, 0);
}

TEST_F(LoginScreen, TransportFailureToastsTheNetworkText) {
    auto login = presentLogin();
    // The shared settings are copied, pointed at another account server and installed again, so
    // this request fails in transport instead of being refused by the server.
    Settings s = Settings::shared();
    s.accountServer = "http://127.0.0.1:1";
    Settings::install(s);
    type(login->textName.get(), "demo");
    type(login->textPsw.get(), "demo123");
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    waitForTransfers();
    EXPECT_EQ(toasts(), std::vector<std::string>{"网络连接失败"});
    EXPECT_EQ(overlayOn(login->view().get()), nullptr);
    EXPECT_EQ(topScreen(), login.get());
}

// For each case, the presenter's answer and its dismissal decide whether the login screen is still
// presented afterwards. Only a YES answer from a presenter that does not dismiss leaves the login
// screen on screen.
TEST_F(LoginScreen, SuccessAsksTheDelegateWhoDismisses) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        bool answer;           // the delegate's loginEnd
        bool dismissesOnYes;   // whether, answering YES, it dismisses the sheet
        bool stillPresented;   // the login screen afterwards
    };
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, false, false, false},
        {UIUserInterfaceIdiomPad, false, false, false},
        {UIUserInterfaceIdiomPad, true, true, false},
        // A YES means the delegate took it over: the login screen does not dismiss.
        {UIUserInterfaceIdiomPad, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << (c.idiom == UIUserInterfaceIdiomPad) << " answer " << c.answer
                                        << " dismisses " << c.dismissesOnYes);
        // The user is logged out at the start of each case, so the profile state of 1 checked
        // later comes from this case's own login.
        UserMgr::LogOut();
        useDevice(c.idiom, 7);
        auto presenter = std::make_shared<Presenter>();
        presenter->answer = c.answer;
        presenter->dismissesOnYes = c.dismissesOnYes;
        auto login = presentLogin(presenter);
        type(login->textName.get(), "demo");
        type(login->textPsw.get(), "demo123");
        newToasts();
        ASSERT_TRUE(tapLogin(login.get()));
        waitForTransfers();
        EXPECT_EQ(newToasts(), std::vector<std::string>{"登录成功~"});
        EXPECT_EQ(presenter->loginEnds, 1);
        EXPECT_EQ(presented().size(), c.stillPresented ? 1u : 0u);
        EXPECT_EQ(overlayOn(login->view().get()), nullptr);
        // The request signed the user in.
        EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
        EXPECT_EQ(UserMgr::sharedMgr().userName, "demo");
        // The user name and the point count are read back from UserMgr after the login succeeds.
        EXPECT_EQ(UserMgr::sharedMgr().userPoint, "100");
    }
}

TEST_F(LoginScreen, BackDismissesAndAPendingLoginReportsToNobody) {
    auto presenter = std::make_shared<Presenter>();
    auto login = presentLogin(presenter);
    type(login->textName.get(), "demo");
    type(login->textPsw.get(), "demo123");
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    // Back is tapped while the login request sent on the line before is still open.
    ASSERT_TRUE(tap(leftBarButton(login.get())));
    EXPECT_TRUE(presented().empty());
    std::weak_ptr<QYLoginViewController> gone = login;
    login.reset();
    // advance(0) turns the loop once, and the check after it then requires the screen to be gone.
    // This shows that the open request does not hold the screen.
    advance(0);
    EXPECT_TRUE(gone.expired());
    waitForTransfers();
    // When the request finishes later, it reaches neither the delegate nor the toasts.
    EXPECT_EQ(presenter->loginEnds, 0);
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(LoginScreen, TheQQOptionIsCoveredWithoutQQAndActsOnlyForAPresenterThatTakesIt) {
    struct Case {
        bool installed;
        bool delegateTakesQQ;
        int qqRequests;  // what the delegate heard
        bool stillPresented;
    };
    const Case cases[] = {
        {true, true, 1, false},
        // A presenter without the QQ login: the option shows, its tap does
        // nothing and the sheet stays.
        {true, false, 0, true},
        // Without the QQ application the cover lies over the option.
        {false, true, 0, true},
        {false, false, 0, true},
    };
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pad " << (idiom == UIUserInterfaceIdiomPad) << " installed "
                                            << c.installed << " delegate " << c.delegateTakesQQ);
            // The QQ client is set up again for each case with its installed flag, before the
            // screen is made.
            QQLoginClient::configure({"100000001", c.installed});
            useDevice(idiom, 7);
            // Both branches of the conditional convert to shared_ptr<Presenter>. Only a
            // QQPresenter implements the QQ login.
            auto presenter = c.delegateTakesQQ ? std::make_shared<QQPresenter>() : std::make_shared<Presenter>();
            auto login = presentLogin(presenter);
            // The option and its heading are there either way.
            UIButton* qq = buttonTitled("QQ账号登录", login->view().get());
            ASSERT_NE(qq, nullptr);
            EXPECT_NE(labelWithText("其他方式登录", login->view().get()), nullptr);
            // The cover view is hidden exactly when QQ is installed. While it is shown it takes
            // the tap, so tap returns false.
            EXPECT_EQ(login->viewhideqq->isHidden(), c.installed);
            // Covered, the option cannot be reached.
            EXPECT_EQ(tap(qq), c.installed);
            // The QQ request count is checked only for a QQPresenter, because a plain Presenter
            // does not count QQ requests.
            if (auto* q = dynamic_cast<QQPresenter*>(presenter.get())) {
                EXPECT_EQ(q->qqRequests, c.qqRequests);
            }
            EXPECT_EQ(presented().size(), c.stillPresented ? 1u : 0u);
        }
    }
}

TEST_F(LoginScreen, RegistrationIsPushedOnTheLoginStack) {
    auto login = presentLogin();
    ASSERT_TRUE(tap(buttonTitled("注册新用户", login->view().get())));
    // On the phone, registration is pushed onto the login screen's own navigation stack, and the
    // login screen keeps no reference to it in regView.
    ASSERT_EQ(navigationStack().size(), 2u);
    auto* reg = dynamic_cast<QYRegViewController*>(navigationStack().back());
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->nibName(), "QYRegViewController");
    EXPECT_EQ(login->regView(), nullptr);

    // This second presentation runs on the tablet. There the button is titled 注册, and the
    // registration screen is kept in regView as well as being pushed.
    useDevice(UIUserInterfaceIdiomPad, 7);
    auto sheet = presentLogin();
    ASSERT_TRUE(tap(buttonTitled("注册", sheet->view().get())));
    ASSERT_EQ(navigationStack().size(), 2u);
    ASSERT_NE(sheet->regView(), nullptr);
    EXPECT_EQ(navigationStack().back(), sheet->regView());
    EXPECT_EQ(sheet->regView()->nibName(), "QYRegViewController_iPad");
    // A second one replaces the kept one.
    QYRegViewController* first = sheet->regView();
    // Going back and opening registration again still leaves two screens on the stack, and regView
    // points to the screen now on top.
    ASSERT_TRUE(tap(buttonTitled("返回", first->view().get())));
    ASSERT_TRUE(tap(buttonTitled("注册", sheet->view().get())));
    EXPECT_NE(sheet->regView(), nullptr);
    EXPECT_EQ(navigationStack().back(), sheet->regView());
    EXPECT_EQ(navigationStack().size(), 2u);
}

}  // namespace

namespace {

// Both taps are sent before the first request is answered, so two logins are open at the same
// time.
TEST_F(LoginScreen, ASecondTapWhileLoggingInLeavesNoOverlayBehind) {
    auto presenter = std::make_shared<Presenter>();
    auto login = presentLogin(presenter);
    type(login->textName.get(), "demo");
    type(login->textPsw.get(), "demo123");
    // The bar button lies outside the overlay: it can be tapped again.
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    waitForTransfers();
    EXPECT_EQ(overlayOn(login->view().get()), nullptr);
    // Only the second request reports.
    EXPECT_EQ(presenter->loginEnds, 1);
    EXPECT_EQ(toastHistory().size(), 1u);
}

}  // namespace

namespace {

// Here the root screen holds the login screen's presentation, and the login screen is made with a
// raw pointer to asker. Releasing asker therefore destroys the delegate while the login is still
// running.
TEST_F(LoginScreen, AGoneDelegateIsNotCalled) {
    // The screen that asked for the login goes while the login runs (its
    // presentation is held elsewhere).
    show(std::make_shared<UINavigationController>(std::make_shared<UIViewController>()));
    auto asker = std::make_shared<QQPresenter>();
    std::weak_ptr<QQPresenter> gone = asker;
    auto login = QYLoginViewController::make(asker.get());
    window()->rootViewController()->presentViewControlleranimatedcompletion(
        std::make_shared<UINavigationController>(login), true);
    settle();
    type(login->textName.get(), "demo");
    type(login->textPsw.get(), "demo123");
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    asker.reset();
    ASSERT_TRUE(gone.expired());
    waitForTransfers();
    // Nobody is told (as without a delegate); the login screen stays until closed.
    EXPECT_EQ(toasts().back(), "登录成功~");
    EXPECT_EQ(presented().size(), 1u);
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
}

}  // namespace
