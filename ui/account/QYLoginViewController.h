#pragma once
// The login screen: a user name and a password sent as the account server's
// "login"; success is reported to the presenter through LoginViewDelegate.
// It is always presented in a navigation controller of its own (FormSheet.h):
// on the phone full screen with the bar shown (bar buttons "返回" and "登录"),
// on the tablet in a form sheet with the bar hidden (the nib carries the
// buttons). The registration screen is pushed on that navigation controller.
//
// The screen owns its login request (a new one cancels the previous one) and,
// on the tablet, the last registration screen it made. The delegate is not
// owned; one that is gone is not called. The password is neither logged nor
// kept beyond its field.

#include <memory>
#include <string>

#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/account/LoginViewDelegate.h"

class NetWorkLogin;
class QYRegViewController;

class QYLoginViewController : public UIViewController, public NetWorkDelegate, public UITextFieldDelegate {
public:
    // The login screen of this device ("QYLoginViewController" or
    // "QYLoginViewController_iPad") reporting to `delegate`.
    static std::shared_ptr<QYLoginViewController> make(LoginViewDelegate* delegate);
    // Makes it and presents it over `presenter` as the catalogue screens do:
    // a 515 x 471 form sheet on the tablet, full screen on the phone.
    static void presentOver(UIViewController* presenter, LoginViewDelegate* delegate);
    // initWithNibName:bundle:.
    explicit QYLoginViewController(std::string nibName);
    ~QYLoginViewController() override;
    static void registerNib();

    // Not owned. A delegate that is a view controller held by a shared_ptr
    // is checked for life before it is told anything.
    LoginViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(LoginViewDelegate* d);

    // Outlets.
    std::shared_ptr<UITextField> textName;
    std::shared_ptr<UITextField> textPsw;
    std::shared_ptr<UIView> viewhideqq;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void OnLogin(UIButton* sender);
    void onLogin_iPad(UIButton* sender);
    void OnReg(UIButton* sender);
    void onReg_iPad(UIButton* sender);
    void onLoginQQ_iPad(UIButton* sender);
    void onClose_iPad(UIButton* sender);
    void btOnExit();
    // Checks the fields and sends the login.
    void Onlogin();

    // NetWorkDelegate.
    void NetWorkFinished(NetWork* request) override;
    // UITextFieldDelegate: Return moves from the name to the password, then logs in.
    bool textFieldShouldReturn(UITextField* field) override;
    // A touch on the background ends the editing.
    void touchesBeganwithEvent(const UITouch& touch, UIEvent* event) override;

    // The tablet's last registration screen (nullptr before the first).
    QYRegViewController* regView() const { return m_regView.get(); }

private:
    void resignFields();
    // The delegate, or nullptr once a checked delegate is gone.
    LoginViewDelegate* liveDelegate() const;

    LoginViewDelegate* m_delegate = nullptr;
    std::weak_ptr<const void> m_delegateLife;
    bool m_checksDelegateLife = false;
    std::unique_ptr<NetWorkLogin> mTask;
    std::shared_ptr<QYRegViewController> m_regView;
};
