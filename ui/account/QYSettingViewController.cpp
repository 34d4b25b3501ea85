/*
 * Drives the settings screen from its nib. viewDidLoad fills the role label from RunTimeState, the
 * push switch from UserMgr's bAlert, and the login button's colour and title from the profile
 * state. Each action then changes one of these and writes it back to its plist. The role is chosen
 * in an action sheet and the logout confirmed in an alert, and this object answers both as their
 * delegate. The switch also sends a device registration or removal and keeps it in `task`. The
 * screens opened from here come from the virtual make functions, so a subclass can replace them.
 */
#include "ui/account/QYSettingViewController.h"

#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/clients/PushClient.h"
#include "ui/HandOver.h"
#include "ui/account/FormSheet.h"
#include "ui/account/QYAboutViewController.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYSuggestViewController.h"
#include "ui/shell/NavChrome.h"

namespace {

// Look of the login button for one sign-in state: its background colour and its normal title.
struct LoginStyle {
    UIColor background;
    const char* title;
};
// Signed in, the button offers to sign out ("退出"); signed out, it offers "登录".
const LoginStyle kSignedIn{UIColor::fromRGB255(221, 61, 67), "退出"};
const LoginStyle kSignedOut{UIColor::fromRGB255(0, 125, 246), "登录"};

}  // namespace

void QYSettingViewController::registerNib() {
    for (const char* nib : {"QYSettingViewController", "QYSettingViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYSettingViewController>(nib); });
}

// Picks the nib by device and keeps only a weak reference to the presenting personal screen;
// nullptr leaves that reference empty.
std::shared_ptr<QYSettingViewController> QYSettingViewController::make(QYProfileViewController* viewControl) {
    auto screen = std::make_shared<QYSettingViewController>(
        UIDevice::currentDevice().isPad() ? "QYSettingViewController_iPad" : "QYSettingViewController");
    screen->setViewControl(viewControl);
    return screen;
}

QYSettingViewController::QYSettingViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYSettingViewController::~QYSettingViewController() {
    // A registration or removal still under way must reach the server.
    runOn(std::move(task));
}

void QYSettingViewController::declareNibConnections(NibConnections& c) {
    c.outlet("labelRole", labelRole);
    c.outlet("switchMessage", switchMessage);
    c.outlet("btLogin", btLogin);
    c.action("OnSelectRole", this, &QYSettingViewController::OnSelectRole);
    c.action("OnSwitchAction", this, &QYSettingViewController::OnSwitchAction);
    c.action("OnDaFen", this, &QYSettingViewController::OnDaFen);
    c.action("OnAbout", this, &QYSettingViewController::OnAbout);
    c.action("OnSuggest", this, &QYSettingViewController::OnSuggest);
    c.action("OnLogin", this, &QYSettingViewController::OnLogin);
    c.action("onClose_iPad", this, &QYSettingViewController::onClose_iPad);
}

bool QYSettingViewController::isPad() const { return UIDevice::currentDevice().isPad(); }

void QYSettingViewController::setViewControl(QYProfileViewController* viewControl) {
    // weak_from_this gives an empty reference when the personal screen is not owned by a
    // shared_ptr, and viewControl() then yields nullptr.
    m_viewControl = viewControl ? viewControl->weak_from_this() : std::weak_ptr<UIViewController>();
}

QYProfileViewController* QYSettingViewController::viewControl() const {
    // Yields nullptr once the personal screen is gone, or when the stored controller is not a
    // QYProfileViewController.
    return dynamic_cast<QYProfileViewController*>(m_viewControl.lock().get());
}

std::optional<std::string> QYSettingViewController::roleText(int role) {
    switch (role) {
        case 1: return "初中生";
        case 2: return "高中生";
        case -1: return "未设置";
        default: return std::nullopt;
    }
}

void QYSettingViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // From system 7 on, the view starts below the bar rather than under it.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    initRoleLabel();
    switchMessage->setOn(UserMgr::sharedMgr().bAlert);
    // Any profile state other than 0 is styled as signed in here.
    applyLoginStyle(UserMgr::sharedMgr().m_enProfileState != 0);
}

void QYSettingViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = "设置";
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYSettingViewController::btOnExit);
    // This screen shows no right-hand bar button, whatever an earlier screen left there.
    navigationItem()->setRightBarButtonItem(nullptr);
}

void QYSettingViewController::initRoleLabel() {
    // For a role with no text (anything but 1, 2 or -1) the label keeps what it showed before.
    if (auto text = roleText(RunTimeState::sharedRun().nRole)) labelRole->setText(*text);
}

void QYSettingViewController::applyLoginStyle(bool signedIn) {
    const LoginStyle& style = signedIn ? kSignedIn : kSignedOut;
    btLogin->setBackgroundColor(style.background);
    btLogin->setTitleforState(std::string(style.title), UIControlStateNormal);
    // On the tablet the button is shown only while signed in; on the phone it stays visible in
    // both states.
    if (isPad()) btLogin->setHidden(!signedIn);
}

// ---- Role ----

void QYSettingViewController::OnSelectRole(UIButton*) {
    auto sheet = std::make_shared<UIActionSheet>(std::string(kRoleSheetTitle), this, std::string("取消"), std::nullopt,
                                                 std::vector<std::string>{"初中生", "高中生"});
    UIView* window = UIApplication::sharedApplication().keyWindow();
    // The sheet is shown on the key window when there is one, otherwise on this screen's view.
    sheet->showInView(window ? window : view().get());
}

void QYSettingViewController::actionSheetclickedButtonAtIndex(UIActionSheet* sheet, int buttonIndex) {
    // Only the two role buttons, indices 0 and 1, change anything; the cancel button, a negative
    // index or any larger index leaves the role alone.
    if (!sheet || buttonIndex == sheet->cancelButtonIndex() || buttonIndex < 0 || buttonIndex > 1) return;
    RunTimeState& run = RunTimeState::sharedRun();
    // Index 0 ("初中生") stores role 1 and index 1 ("高中生") stores role 2, matching roleText.
    run.nRole = buttonIndex == 0 ? 1 : 2;
    // The new role is registered with the learning server at the next start.
    run.writeRuntimePlist();
    initRoleLabel();
}

// ---- Push switch ----

void QYSettingViewController::OnSwitchAction(UISwitch* sender) {
    if (!sender) return;
    // The previous device request is destroyed before the new one is made, so `task` holds at most
    // one.
    task.reset();
    const std::string identifier = PushClient::deviceIdentifier();
    // Nobody reads the outcome: no delegate.
    if (sender->isOn()) {
        std::unique_ptr<NetWorkAddDeviceId> add;
        // Switched on, the device identifier is sent as an addition; switched off, the same
        // identifier is sent as a removal.
        send(add, nullptr, [&](NetWorkAddDeviceId& r) { r.uuid = identifier; });
        task = std::move(add);
    } else {
        std::unique_ptr<NetWorkRemoveDeviceId> remove;
        send(remove, nullptr, [&](NetWorkRemoveDeviceId& r) { r.uuid = identifier; });
        task = std::move(remove);
    }
    // The preference is stored from the switch at once, without waiting for the server's answer.
    UserMgr::sharedMgr().bAlert = sender->isOn();
    UserMgr::sharedMgr().writePlist();
}

// ---- Other screens ----

void QYSettingViewController::OnDaFen(UIButton*) {
    // Said when no program takes the address.
    if (auto url = NSURL::URLWithString(Settings::shared().reviewPageAddress)) HandOver::openURL(*url);
}

void QYSettingViewController::pushOwn(std::shared_ptr<UIViewController> screen) {
    if (!screen) return;
    // Without a navigation controller the screen is not shown at all.
    if (UINavigationController* nav = navigationController()) nav->pushViewControlleranimated(std::move(screen), true);
}

void QYSettingViewController::OnAbout(UIButton*) {
    auto about = makeAboutViewController();
    // Only the tablet keeps the screen it opens, for aboutView() and suggestView(); on the phone
    // the navigation stack alone holds it.
    if (isPad()) m_aboutView = about;
    pushOwn(about);
}

void QYSettingViewController::OnSuggest(UIButton*) {
    auto suggest = makeSuggestViewController();
    if (isPad()) m_suggestView = suggest;
    pushOwn(suggest);
}

// The tablet's form sheet closes itself here; the phone leaves through btOnExit instead.
void QYSettingViewController::onClose_iPad(UIButton*) { dismissViewControllerAnimatedcompletion(true); }

void QYSettingViewController::btOnExit() {
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Signing in and out ----

void QYSettingViewController::OnLogin(UIButton*) {
    // Only state 1 counts as signed in here and leads to the logout question. Any other state
    // opens the login screen full screen, with this screen as its delegate.
    if (UserMgr::sharedMgr().m_enProfileState == 1) {
        auto alert = std::make_shared<UIAlertView>(std::nullopt, std::string("是否注销？"), this, std::string("取消"),
                                                   std::vector<std::string>{"注销"});
        alert->show();
    } else {
        FormSheet::presentFullScreen(this, makeLoginViewController());
    }
}

void QYSettingViewController::alertViewclickedButtonAtIndex(UIAlertView*, int buttonIndex) {
    // The cancel button is index 0, so only index 1, "注销", logs out.
    if (buttonIndex != 1) return;
    UserMgr::LogOut();
    // The name is forgotten in the file; the push switch stays as it was.
    UserMgr& user = UserMgr::sharedMgr();
    user.userName = std::string();
    user.writePlist();
    applyLoginStyle(false);
    // On the tablet the personal screen, if it still exists, is told to show itself again with the
    // new state.
    if (isPad())
        if (QYProfileViewController* profile = viewControl()) profile->ShowView();
}

bool QYSettingViewController::loginEnd(bool success) {
    // Restyles the button from the login screen's outcome; the result is always false.
    applyLoginStyle(success);
    return false;
}

// ---- Screens opened from here ----

// QYAboutViewController, nib "QYAboutViewController_iPad" (tablet) or "QYAboutViewController".
std::shared_ptr<UIViewController> QYSettingViewController::makeAboutViewController() {
    return QYAboutViewController::make();
}
// QYSuggestViewController, nib "QYSuggestViewController_iPad" (tablet) or "QYSuggestViewController".
std::shared_ptr<UIViewController> QYSettingViewController::makeSuggestViewController() {
    return QYSuggestViewController::make();
}
// QYLoginViewController of this device, reporting to this screen.
std::shared_ptr<UIViewController> QYSettingViewController::makeLoginViewController() {
    return QYLoginViewController::make(this);
}
