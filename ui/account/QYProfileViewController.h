#pragma once
// The personal panel: who is signed in (avatar, name, account points) and the
// way to the user's own material. On the phone it is the right panel of the
// home screen's side-panel container, made once; its four "my" buttons leave
// a screen number on the container and close it. On the tablet it is a
// pushed screen that embeds the four "my" screens under four segment buttons,
// made while a user is signed in and dropped when nobody is.
//
// It runs the whole QQ login (the QQ login client, then the account server's
// "third_login"), and re-validates the stored user name each time it appears.
// It owns its requests and its QQ client; destroying it cancels both, so no
// report reaches it afterwards. The screens it presents report to it through
// LoginViewDelegate and ShowView.

#include <memory>
#include <optional>
#include <string>

#include "net/NetWork.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/kit/UIKit.h"
#include "ui/account/LoginViewDelegate.h"

class NetWorkCheckLogin;
class NetWorkLogin;

class QYProfileViewController : public UIViewController,
                                public NetWorkDelegate,
                                public LoginViewDelegate,
                                public QQLoginClientDelegate {
public:
    static constexpr const char* kOffline = "离线状态";
    static constexpr const char* kSignedOut = "未登录";
    static constexpr const char* kSigningIn = "登录中...";
    // Where the embedded "my" screens lie on the tablet.
    static constexpr CGRect kEmbeddedFrame{{0, 200}, {1024, 504}};

    // The panel of this device: the phone's right panel ("QYProfileViewController")
    // or the tablet's personal screen ("QYProfileViewController_iPad").
    static std::shared_ptr<QYProfileViewController> make();
    // initWithNibName:bundle:.
    explicit QYProfileViewController(std::string nibName);
    ~QYProfileViewController() override;
    static void registerNib();

    // The avatar address SetLogo loads for a `face` text: blanks and tabs
    // trimmed, cut right after its first ".jpg"; the default avatar when that
    // gives no http or https address.
    static std::string avatarAddress(const std::optional<std::string>& face);
    // "可用消费点：%@点" with the points (nothing in their place when absent).
    static std::string pointsText(const std::optional<std::string>& points);

    // Outlets (each nib holds those of its device).
    std::shared_ptr<UIButton> btbyMochuan, btByQQ;
    std::shared_ptr<UIImageView> imageLogo;
    std::shared_ptr<UILabel> textUserName, labelPoint1, labelPoint2;
    std::shared_ptr<UIButton> btZengzhi, btiTing, btBook, btMyWork;
    std::shared_ptr<UIView> viewLogined;
    std::shared_ptr<UIButton> btnUnLogin, segment1, segment2, segment3, segment4, xiaofei_ipad;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Actions.
    void OnLoginByQY(UIButton* sender);
    void OnQQ(UIButton* sender);
    void OnZengZhi(UIButton* sender);
    void OnMyITing(UIButton* sender);
    void OnMyBook(UIButton* sender);
    void OnMyWork(UIButton* sender);
    void OnRechage(UIButton*) {}
    void onCharg_iPad(UIButton*) {}
    void onLogin(UIButton* sender);
    void onSetting_iPad(UIButton* sender);
    void onSegment(UIButton* sender);
    void btOnExit();

    // Shows the signed-in or signed-out look (also sent by the settings
    // screen after a logout on the tablet).
    void ShowView();
    void SetLogo();
    void selectIndex();

    // LoginViewDelegate.
    bool loginEnd(bool success) override;
    bool implementsLoginByQQ() const override { return true; }
    void loginByQQ() override;
    // QQLoginClientDelegate.
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    // NetWorkDelegate.
    void NetWorkFinished(NetWork* request) override;

    // Read-only state for tests.
    int currentSelectIndex() const { return currentSelect; }
    // The embedded screen of a tablet segment (0-3), nullptr when not made.
    UIViewController* embedded(int segment) const;

protected:
    // The screens this one opens (nullptr while a screen does not exist yet:
    // nothing is shown then).
    // QYLoginViewController ("QYLoginViewController" / "..._iPad") reporting here.
    virtual std::shared_ptr<UIViewController> makeLoginViewController();
    // QYSettingViewController ("QYSettingViewController_iPad") with this panel as viewControl.
    virtual std::shared_ptr<UIViewController> makeSettingViewController();
    // The tablet's embedded "my" screens from their "_iPad" nibs, handed `nav`
    // for their pushes: my value-added books, my listening, my bookshelf, my notebook.
    virtual std::shared_ptr<UIViewController> makeMyZengZhiViewController(UINavigationController* nav);
    virtual std::shared_ptr<UIViewController> makeMyiTingViewController(UINavigationController* nav);
    virtual std::shared_ptr<UIViewController> makeMyBookStoreViewController(UINavigationController* nav);
    virtual std::shared_ptr<UIViewController> makeMyTestListViewController(UINavigationController* nav);

private:
    bool isPad() const;
    bool isSignedIn() const;
    // Leaves the number on the side-panel container and closes it (phone).
    void choose(int number);
    void showOfflineLook();
    void roundLogo();
    // The member of a segment (0-3).
    std::shared_ptr<UIViewController>& segmentScreen(int segment);
    std::shared_ptr<UIViewController> makeSegmentScreen(int segment);

    int currentSelect = 0;
    std::shared_ptr<UIViewController> myZengzhiView, myiTingView, myBookStoreView, myTestView;
    std::unique_ptr<NetWorkCheckLogin> m_netWorkCheckLogin;
    std::unique_ptr<NetWorkLogin> m_networklogin;
    std::unique_ptr<QQLoginClient> m_qqClient;
    // Nib positions of the avatar and the name: the layout places them from
    // these, so a layout pass never moves them further.
    CGRect m_logoNibFrame{}, m_nameNibFrame{};
};
