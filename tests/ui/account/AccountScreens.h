#pragma once
// Shared pieces of the account screens' tests: a presenter that answers the
// login screen, the login screen presented as each device shows it, and the
// bar buttons the phone screens carry.

#include <memory>
#include <string>

#include "platform/clients/QQLoginClient.h"
#include "tests/support/ScreenHarness.h"
#include "ui/account/FormSheet.h"
#include "ui/account/LoginViewDelegate.h"
#include "ui/account/QYLoginViewController.h"

namespace accounttest {

// The screen under the login screen: answers loginEnd as told, dismissing
// the login screen itself when it answers YES (as the tablet home does).
class Presenter : public UIViewController, public LoginViewDelegate {
public:
    Presenter() : UIViewController("") {}
    bool answer = false;
    bool dismissesOnYes = true;
    int loginEnds = 0;
    bool loginEnd(bool success) override {
        ++loginEnds;
        EXPECT_TRUE(success);
        if (answer && dismissesOnYes) dismissViewControllerAnimatedcompletion(true);
        return answer;
    }
};

// A presenter that also takes the QQ login.
class QQPresenter : public Presenter {
public:
    int qqRequests = 0;
    bool implementsLoginByQQ() const override { return true; }
    void loginByQQ() override {
        ++qqRequests;
        dismissViewControllerAnimatedcompletion(true);
    }
};

class AccountScreenTest : public testsupport::ScreenTest {
protected:
    // Shows `presenter` and presents the login screen from it as the device
    // does (the tablet's sheet as the home screen sizes it).
    std::shared_ptr<QYLoginViewController> presentLogin(std::shared_ptr<Presenter> presenter) {
        m_presenter = presenter;
        show(std::make_shared<UINavigationController>(presenter));
        auto login = QYLoginViewController::make(presenter.get());
        if (UIDevice::currentDevice().isPad())
            FormSheet::presentSheet(presenter.get(), login, CGSizeMake(515, 471));
        else
            FormSheet::presentFullScreen(presenter.get(), login);
        settle();
        return login;
    }
    std::shared_ptr<QYLoginViewController> presentLogin() { return presentLogin(std::make_shared<Presenter>()); }

    // The custom view of a screen's right / left bar button.
    static UIButton* rightBarButton(UIViewController* screen) {
        auto item = screen->navigationItem()->rightBarButtonItem();
        return item ? dynamic_cast<UIButton*>(item->customView().get()) : nullptr;
    }
    static UIButton* leftBarButton(UIViewController* screen) {
        auto item = screen->navigationItem()->leftBarButtonItem();
        return item ? dynamic_cast<UIButton*>(item->customView().get()) : nullptr;
    }
    // The only visible alert's message (empty when none or several are up).
    std::string alertMessage() const {
        if (alerts().size() != 1) return "";
        return topAlert()->message().value_or("");
    }

    std::shared_ptr<Presenter> m_presenter;
};

}  // namespace accounttest
