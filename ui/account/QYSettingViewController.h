#pragma once
// The settings screen "设置": the student role (action sheet, kept in
// "runtime.plist"), the push switch (kept in "userinfo.plist" and sent to the
// learning server as a device registration or removal), the store's review
// page, the about and feedback screens, and signing in or out. The phone
// pushes it; the tablet's personal screen presents it in a form sheet and is
// told to refresh after a logout.
//
// The last device request is owned by the screen; when the screen goes, a
// request still under way runs on to the server without reporting to anyone.
// The personal screen is not owned: a weak reference that may lapse.

#include <memory>
#include <optional>
#include <string>

#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/account/LoginViewDelegate.h"

class QYProfileViewController;

class QYSettingViewController : public UIViewController,
                                public UIActionSheetDelegate,
                                public UIAlertViewDelegate,
                                public LoginViewDelegate {
public:
    static constexpr const char* kRoleSheetTitle = "试题内容将随身份更改而发生相应变化";

    // The settings of this device ("QYSettingViewController" or
    // "QYSettingViewController_iPad"); `viewControl` is the tablet's
    // personal screen that presents it (nullptr on the phone).
    static std::shared_ptr<QYSettingViewController> make(QYProfileViewController* viewControl = nullptr);
    // initWithNibName:bundle:.
    explicit QYSettingViewController(std::string nibName);
    ~QYSettingViewController() override;
    static void registerNib();

    // The role label's text for a role: "初中生", "高中生", "未设置" for -1,
    // nothing (label left unchanged) for any other value.
    static std::optional<std::string> roleText(int role);

    void setViewControl(QYProfileViewController* viewControl);
    QYProfileViewController* viewControl() const;

    // Outlets.
    std::shared_ptr<UILabel> labelRole;
    std::shared_ptr<UISwitch> switchMessage;
    std::shared_ptr<UIButton> btLogin;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void OnSelectRole(UIButton* sender);
    void OnSwitchAction(UISwitch* sender);
    void OnDaFen(UIButton* sender);
    void OnAbout(UIButton* sender);
    void OnSuggest(UIButton* sender);
    void OnLogin(UIButton* sender);
    void onClose_iPad(UIButton* sender);
    void btOnExit();

    void initRoleLabel();

    // UIActionSheetDelegate: the role sheet.
    void actionSheetclickedButtonAtIndex(UIActionSheet* sheet, int buttonIndex) override;
    // UIAlertViewDelegate: the logout question.
    void alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) override;
    // LoginViewDelegate.
    bool loginEnd(bool success) override;

    // The tablet's last about and feedback screens (nullptr before the first).
    UIViewController* aboutView() const { return m_aboutView.get(); }
    UIViewController* suggestView() const { return m_suggestView.get(); }

protected:
    // The screens this one opens (nullptr while a screen does not exist yet).
    virtual std::shared_ptr<UIViewController> makeAboutViewController();
    virtual std::shared_ptr<UIViewController> makeSuggestViewController();
    // QYLoginViewController, nib "QYLoginViewController", reporting here.
    virtual std::shared_ptr<UIViewController> makeLoginViewController();

private:
    bool isPad() const;
    void applyLoginStyle(bool signedIn);
    void pushOwn(std::shared_ptr<UIViewController> screen);

    std::weak_ptr<UIViewController> m_viewControl;
    std::unique_ptr<NetWork> task;
    std::shared_ptr<UIViewController> m_aboutView;
    std::shared_ptr<UIViewController> m_suggestView;
};
