/*
 * The helpers open the registration screen from a presented login screen, using the button each
 * device offers, then fill its four fields and send the form with the control that device shows.
 * The tests check the order of the field checks and the device-specific Return order. They check
 * that a successful registration goes back to the login screen without signing in, and that a
 * registration screen alone on its stack dismisses itself. They also cover the server's refusal
 * and a double tap. The scripted server refuses "demo" as a name that is already taken.
 */
#include <gtest/gtest.h>

#include "core/UserMgr.h"
#include "tests/ui/account/AccountScreens.h"
#include "ui/account/QYRegViewController.h"

namespace {

using accounttest::AccountScreenTest;

class RegScreen : public AccountScreenTest {
protected:
    // The registration screen pushed from the login screen as the device offers it.
    QYRegViewController* openRegistration(QYLoginViewController* login) {
        const bool pad = UIDevice::currentDevice().isPad();
        EXPECT_TRUE(tap(buttonTitled(pad ? "注册" : "注册新用户", login->view().get())));
        // Returns null when the top screen is not a registration screen; callers check this with
        // ASSERT_NE.
        return dynamic_cast<QYRegViewController*>(topScreen());
    }
    void fill(QYRegViewController* reg, const std::string& name, const std::string& psw, const std::string& psw2,
              const std::string& mail) {
        type(reg->textName.get(), name);
        type(reg->textPsw.get(), psw);
        type(reg->textPsw2.get(), psw2);
        type(reg->textMail.get(), mail);
    }
    bool tapRegister(QYRegViewController* reg) {
        if (UIDevice::currentDevice().isPad()) return tap(buttonTitled("注册", reg->view().get()));
        return tap(rightBarButton(reg));
    }
};

// Any empty field gives the "incomplete" message, even when the passwords also differ. A trailing
// space in the second password counts as a mismatch, so the passwords are compared exactly as
// typed.
TEST_F(RegScreen, ChecksFieldsBeforeSending) {
    struct Case {
        const char *name, *psw, *psw2, *mail, *message;
    };
    const Case cases[] = {
        {"", "", "", "", "信息还未添全呢~"},
        {"", "secret1", "secret1", "a@b.cn", "信息还未添全呢~"},
        {"newbie", "", "secret1", "a@b.cn", "信息还未添全呢~"},
        {"newbie", "secret1", "", "a@b.cn", "信息还未添全呢~"},
        {"newbie", "secret1", "secret1", "", "信息还未添全呢~"},
        // An empty field is reported before differing passwords.
        {"newbie", "secret1", "secret2", "", "信息还未添全呢~"},
        {"newbie", "secret1", "secret2", "a@b.cn", "两次输入的密码不一致~"},
        {"newbie", "secret1", "secret1 ", "a@b.cn", "两次输入的密码不一致~"},
    };
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto login = presentLogin();
        QYRegViewController* reg = openRegistration(login.get());
        ASSERT_NE(reg, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (idiom == UIUserInterfaceIdiomPad ? "pad " : "phone ") << c.name
                                            << "/" << c.psw << "/" << c.psw2 << "/" << c.mail);
            // One registration screen is reused for all cases on a device, so its fields are
            // cleared before each case is filled in.
            for (UITextField* f : {reg->textName.get(), reg->textPsw.get(), reg->textPsw2.get(), reg->textMail.get()})
                f->setText(std::string());
            fill(reg, c.name, c.psw, c.psw2, c.mail);
            ASSERT_TRUE(tapRegister(reg));
            EXPECT_EQ(alertMessage(), c.message);
            EXPECT_EQ(topAlert()->title(), "提示");
            EXPECT_EQ(topAlert()->buttonTitles(), std::vector<std::string>{"知道了"});
            EXPECT_EQ(overlayOn(reg->view().get()), nullptr);
            ASSERT_TRUE(answerAlert(0));
            EXPECT_EQ(topScreen(), reg);
        }
    }
    waitForTransfers();
    // None of the sixteen attempts sent a registration request.
    EXPECT_TRUE(received("register").empty());
}

TEST_F(RegScreen, ReturnWalksTheFieldsInEachDevicesOrder) {
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        useDevice(idiom, 7);
        auto login = presentLogin();
        QYRegViewController* reg = openRegistration(login.get());
        ASSERT_NE(reg, nullptr);
        EXPECT_TRUE(reg->textName->isFirstResponder());
        std::vector<UITextField*> order = {reg->textName.get(), reg->textPsw.get(), reg->textPsw2.get(),
                                           reg->textMail.get()};
        // On the tablet, Return moves from the name field to the mail field before the two
        // password fields; on the phone, the mail field comes last.
        if (idiom == UIUserInterfaceIdiomPad)
            order = {reg->textName.get(), reg->textMail.get(), reg->textPsw.get(), reg->textPsw2.get()};
        // Each step presses Return in one field and expects the focus in the next field, up to the
        // last field.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            EXPECT_TRUE(pressReturn(order[i]));
            EXPECT_TRUE(order[i + 1]->isFirstResponder()) << "after field " << i;
        }
        // The last field's Return registers: with empty fields, the alert.
        EXPECT_TRUE(pressReturn(order.back()));
        EXPECT_EQ(alertMessage(), "信息还未添全呢~");
        answerAlert(0);
        // A touch on the background ends the editing.
        order[0]->becomeFirstResponder();
        // The background tap must take the focus from every field, including the first field,
        // which was just given the focus again.
        ASSERT_TRUE(tap(labelWithText("用户名", reg->view().get())));
        for (UITextField* f : order) EXPECT_FALSE(f->isFirstResponder());
    }
}

TEST_F(RegScreen, SuccessGoesBackToTheUnchangedLoginScreenWithoutSigningIn) {
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        const bool pad = idiom == UIUserInterfaceIdiomPad;
        SCOPED_TRACE(pad ? "pad" : "phone");
        useDevice(idiom, 7);
        auto login = presentLogin();
        type(login->textName.get(), "typed-before");
        QYRegViewController* reg = openRegistration(login.get());
        ASSERT_NE(reg, nullptr);
        // A different name is used on each device, because a name the server already knows is
        // refused, as the refusal test shows with "demo".
        const std::string name = pad ? "padnewbie" : "phonenewbie";
        fill(reg, name, "secret12", "secret12", name + "@example.cn");
        newToasts();
        ASSERT_TRUE(tapRegister(reg));
        ASSERT_NE(overlayOn(reg->view().get()), nullptr);
        EXPECT_EQ(overlayOn(reg->view().get())->labelText(), "注册中，请稍后~");
        waitForTransfers();
        EXPECT_EQ(newToasts(), std::vector<std::string>{"注册成功~"});
        // After success only the login screen is left on its stack, and the login sheet is still
        // presented. The login screen keeps the name typed earlier, its password field stays empty
        // and no user is signed in.
        EXPECT_EQ(navigationStack(), std::vector<UIViewController*>{login.get()});
        EXPECT_EQ(presented().size(), 1u);
        EXPECT_EQ(login->textName->text(), "typed-before");
        EXPECT_EQ(login->textPsw->text(), "");
        EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
        auto sent = received("register");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().params["Username"], name);
        EXPECT_EQ(sent.back().params["Email"], name + "@example.cn");
        // The recorded reply is the server's answer to this registration.
        EXPECT_EQ(sent.back().reply, R"({"State":"注册成功"})");
    }
}

// When the registration screen is the only screen in its presented navigation controller, a
// successful registration dismisses the whole presentation.
TEST_F(RegScreen, AloneOnItsStackItDismissesAfterSuccess) {
    show(std::make_shared<UINavigationController>(std::make_shared<UIViewController>()));
    auto reg = QYRegViewController::make();
    window()->rootViewController()->presentViewControlleranimatedcompletion(
        std::make_shared<UINavigationController>(reg), true);
    settle();
    fill(reg.get(), "lonely", "secret12", "secret12", "lonely@example.cn");
    ASSERT_TRUE(tap(rightBarButton(reg.get())));
    waitForTransfers();
    EXPECT_EQ(toasts().back(), "注册成功~");
    EXPECT_TRUE(presented().empty());
}

TEST_F(RegScreen, RefusalToastsTheServerTextAndStays) {
    auto login = presentLogin();
    QYRegViewController* reg = openRegistration(login.get());
    ASSERT_NE(reg, nullptr);
    // "demo" is refused as already registered, so the screen stays open with the server's text
    // shown as a toast.
    fill(reg, "demo", "secret12", "secret12", "demo2@example.cn");
    ASSERT_TRUE(tap(rightBarButton(reg)));
    waitForTransfers();
    EXPECT_EQ(toasts(), std::vector<std::string>{"该用户名已被注册"});
    EXPECT_EQ(topScreen(), reg);
    EXPECT_EQ(overlayOn(reg->view().get()), nullptr);
    // The back button returns to the login screen.
    ASSERT_TRUE(tap(leftBarButton(reg)));
    EXPECT_EQ(navigationStack(), std::vector<UIViewController*>{login.get()});
}

}  // namespace

namespace {

// Two sends are made before the refusal arrives, yet only one toast is left and the overlay is
// removed once both have been answered.
TEST_F(RegScreen, ASecondTapWhileRegisteringLeavesNoOverlayBehind) {
    auto login = presentLogin();
    QYRegViewController* reg = openRegistration(login.get());
    ASSERT_NE(reg, nullptr);
    fill(reg, "demo", "secret12", "secret12", "demo2@example.cn");
    ASSERT_TRUE(tap(rightBarButton(reg)));
    ASSERT_TRUE(tap(rightBarButton(reg)));
    waitForTransfers();
    EXPECT_EQ(overlayOn(reg->view().get()), nullptr);
    EXPECT_EQ(toastHistory().size(), 1u);
}

}  // namespace
