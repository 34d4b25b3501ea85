#pragma once
// The registration screen: user name, password twice and e-mail address sent
// as the account server's "register". It lives on the login screen's
// navigation stack; a successful registration goes back to the login screen
// without signing in. The screen owns its request (a new one cancels the
// previous one); the passwords are neither logged nor kept beyond their fields.

#include <memory>
#include <string>
#include <vector>

#include "net/NetWork.h"
#include "platform/kit/UIKit.h"

class NetWorkRegist;

class QYRegViewController : public UIViewController, public NetWorkDelegate, public UITextFieldDelegate {
public:
    // The registration screen of this device ("QYRegViewController" or
    // "QYRegViewController_iPad").
    static std::shared_ptr<QYRegViewController> make();
    // initWithNibName:bundle:.
    explicit QYRegViewController(std::string nibName);
    ~QYRegViewController() override;
    static void registerNib();

    // Outlets.
    std::shared_ptr<UITextField> textName;
    std::shared_ptr<UITextField> textPsw;
    std::shared_ptr<UITextField> textPsw2;
    std::shared_ptr<UITextField> textMail;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void OnReg();
    void on_reg_ipad(UIButton* sender);
    void on_close_reg(UIButton* sender);
    void btOnExit();

    // NetWorkDelegate.
    void NetWorkFinished(NetWork* request) override;
    // UITextFieldDelegate: Return moves along the fields, the last one registers.
    bool textFieldShouldReturn(UITextField* field) override;
    // A touch on the background ends the editing.
    void touchesBeganwithEvent(const UITouch& touch, UIEvent* event) override;

private:
    // The fields in the order Return walks them on this screen's device.
    std::vector<UITextField*> returnOrder() const;
    void resignFields();
    // Back to the login screen: pops, or dismisses when alone on its stack.
    void popViewControllerWithAnimation();

    std::unique_ptr<NetWorkRegist> mtask;
};
