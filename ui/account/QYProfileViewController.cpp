/*
 * The personal panel shows the account state and, on the tablet, four embedded lists. Appearing
 * sends a login check when a user name is stored, and otherwise draws the current state at once
 * with ShowView; an unreachable probe host then switches to the offline look. Logins come from the
 * login screen, which reports through loginEnd, or from the QQ client, whose tencentDidLogin sends
 * a NetWorkLogin by open id. On the tablet, selectIndex shows the chosen segment's screen, made
 * lazily and dropped on sign-out. The phone's buttons instead leave a screen number with the side
 * panel.
 */
#include "ui/account/QYProfileViewController.h"

#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/Send.h"
#include "platform/clients/ImageCache.h"
#include "platform/clients/Reachability.h"
#include "ui/account/FormSheet.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYSettingViewController.h"
#include "ui/books/QYMyBookStoreViewController.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/valueadded/QYMyZengZhiViewController.h"
#include "ui/shell/ScreenNumbers.h"
#include "ui/practice/QYMyTestListViewController.h"

namespace {

// The personal screen's login and settings sheets on the tablet.
constexpr CGSize kSheetSize{515, 465};
// How far the QQ and own-account buttons stand from the signed-in part's
// centre, and how much lower than in the nib the avatar and name stand on
// screens other than the 4-inch phone.
constexpr double kButtonOffset = 30;
constexpr double kLogoOffset = 30;

bool isWebAddress(const std::string& address) {
    auto url = NSURL::URLWithString(address);
    return url && (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
}

}  // namespace

void QYProfileViewController::registerNib() {
    for (const char* nib : {"QYProfileViewController", "QYProfileViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYProfileViewController>(nib); });
}

std::shared_ptr<QYProfileViewController> QYProfileViewController::make() {
    return std::make_shared<QYProfileViewController>(
        UIDevice::currentDevice().isPad() ? "QYProfileViewController_iPad" : "QYProfileViewController");
}

QYProfileViewController::QYProfileViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYProfileViewController::~QYProfileViewController() {
    // The QQ client was given this panel as its delegate; clearing it keeps the client's reports
    // from reaching a destroyed panel.
    if (m_qqClient) m_qqClient->setDelegate(nullptr);
}

void QYProfileViewController::declareNibConnections(NibConnections& c) {
    // Outlets tagged Phone or Pad belong to that device's nib, and the others stay null, which is
    // why viewWillLayoutSubviews tests viewLogined.
    c.outlet("btbyMochuan", btbyMochuan, NibDevice::Phone);
    c.outlet("btByQQ", btByQQ);
    c.outlet("imageLogo", imageLogo);
    c.outlet("textUserName", textUserName);
    c.outlet("labelPoint1", labelPoint1, NibDevice::Phone);
    c.outlet("labelPoint2", labelPoint2, NibDevice::Phone);
    c.outlet("btZengzhi", btZengzhi, NibDevice::Phone);
    c.outlet("btiTing", btiTing, NibDevice::Phone);
    c.outlet("btBook", btBook, NibDevice::Phone);
    c.outlet("btMyWork", btMyWork, NibDevice::Phone);
    c.outlet("viewLogined", viewLogined, NibDevice::Phone);
    c.outlet("btnUnLogin", btnUnLogin, NibDevice::Pad);
    c.outlet("segment1", segment1, NibDevice::Pad);
    c.outlet("segment2", segment2, NibDevice::Pad);
    c.outlet("segment3", segment3, NibDevice::Pad);
    c.outlet("segment4", segment4, NibDevice::Pad);
    c.outlet("xiaofei_ipad", xiaofei_ipad, NibDevice::Pad);
    c.action("OnLoginByQY", this, &QYProfileViewController::OnLoginByQY);
    c.action("OnQQ", this, &QYProfileViewController::OnQQ);
    c.action("OnZengZhi", this, &QYProfileViewController::OnZengZhi);
    c.action("OnMyITing", this, &QYProfileViewController::OnMyITing);
    c.action("OnMyBook", this, &QYProfileViewController::OnMyBook);
    c.action("OnMyWork", this, &QYProfileViewController::OnMyWork);
    c.action("OnRechage", this, &QYProfileViewController::OnRechage);
    c.action("onCharg_iPad", this, &QYProfileViewController::onCharg_iPad);
    c.action("onLogin", this, &QYProfileViewController::onLogin);
    c.action("onSetting_iPad", this, &QYProfileViewController::onSetting_iPad);
    c.action("onSegment", this, &QYProfileViewController::onSegment);
}

bool QYProfileViewController::isPad() const { return UIDevice::currentDevice().isPad(); }

bool QYProfileViewController::isSignedIn() const { return UserMgr::sharedMgr().m_enProfileState == 1; }

std::string QYProfileViewController::avatarAddress(const std::optional<std::string>& face) {
    const std::string& fallback = Settings::shared().defaultAvatarAddress;
    if (!face) return fallback;
    const std::string& f = *face;
    const size_t first = f.find_first_not_of(" \t");
    if (first == std::string::npos) return fallback;
    const std::string trimmed = f.substr(first, f.find_last_not_of(" \t") - first + 1);
    const size_t jpg = trimmed.find(".jpg");
    if (jpg == std::string::npos) return fallback;
    std::string address = trimmed.substr(0, jpg + 4);
    // Only web addresses are loaded; anything else shows the default avatar.
    return isWebAddress(address) ? address : fallback;
}

std::string QYProfileViewController::pointsText(const std::optional<std::string>& points) {
    // Missing points still give the surrounding text: "可用消费点：点".
    return "可用消费点：" + points.value_or("") + "点";
}

// ---- Appearance and layout ----

void QYProfileViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The nib frames are kept once, before any layout moves them; viewWillLayoutSubviews derives
    // every placement from these.
    m_logoNibFrame = imageLogo->frame();
    m_nameNibFrame = textUserName->frame();
    selectIndex();
}

void QYProfileViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const bool system7 = UIDevice::currentDevice().systemVersionValue() >= 7.0;
    // The tablet panel dresses its own bar: the _64 background from system 7 on and the _44 one
    // before, a clear shadow, an image back button and no title. It then draws the stored state at
    // once.
    if (isPad()) {
        UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleLightContent);
        if (UINavigationController* nav = navigationController()) {
            nav->navigationBar()->setBackgroundImageforBarMetrics(
                Utility::GetPic(system7 ? "ipad_bar_navigation_64" : "ipad_bar_navigation_44"), UIBarMetricsDefault);
            nav->navigationBar()->setShadowImage(Utility::GetPic("bkclear.png"));
        }
        auto back = UIButton::buttonWithType(UIButtonTypeCustom);
        auto picture = Utility::GetPic("ipad_btn_back");
        // Without the picture, the back button is 0 x 0.
        const CGSize size = picture ? picture->size() : CGSizeMake(0, 0);
        back->setFrame(CGRectMake(0, 0, size.width, size.height));
        for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
            back->setImageforState(picture, state);
        back->addTargetactionforControlEvents(this, &QYProfileViewController::btOnExit, UIControlEventTouchUpInside);
        navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(back));
        navigationItem()->setTitle(std::nullopt);
        navigationItem()->setTitleView(nullptr);
        SetLogo();
        ShowView();
    }
    if (system7) setEdgesForExtendedLayout(UIRectEdgeNone);

    const auto& userName = UserMgr::sharedMgr().userName;
    // With a stored user name, the check request decides, and ShowView runs only when the check
    // reports rCode 1. Without a name, the current state is drawn now.
    if (userName && !userName->empty())
        send(m_netWorkCheckLogin, this, [&](NetWorkCheckLogin& r) { r.userName = userName; });
    else
        ShowView();

    // Checked after the other drawing, so the offline avatar and text replace whatever was shown.
    if (Reachability::reachabilityWithHostName(Settings::shared().probeHost)->currentReachabilityStatus() ==
        NotReachable)
        showOfflineLook();
}

void QYProfileViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (viewLogined) {
        const double middle = viewLogined->center().y;
        // E.g. a signed-in part centred at y 200 puts the own-account button at 170 and the QQ
        // button at 230.
        btbyMochuan->setCenter(CGPointMake(btbyMochuan->center().x, middle - kButtonOffset));
        btByQQ->setCenter(CGPointMake(btByQQ->center().x, middle + kButtonOffset));
    }
    // Placed from the nib positions, so repeated layout passes agree.
    const double lower = Utility::is4InchRetina() ? 0 : kLogoOffset;
    CGRect logo = m_logoNibFrame, name = m_nameNibFrame;
    // E.g. a nib avatar at y 40 stands at 70, except on the 4-inch phone.
    logo.origin.y += lower;
    name.origin.y += lower;
    imageLogo->setFrame(logo);
    textUserName->setFrame(name);
}

void QYProfileViewController::roundLogo() {
    CALayer& layer = imageLogo->layer();
    layer.setMasksToBounds(true);
    // Using half the width as the radius makes a square avatar a circle: 80 points wide gives a
    // radius of 40.
    layer.setCornerRadius(imageLogo->frame().size.width / 2);
    layer.setBorderWidth(0);
    layer.setBorderColor(UIColor::blackColor());
}

void QYProfileViewController::SetLogo() {
    setImageWithURL(*imageLogo, std::optional<std::string>(avatarAddress(UserMgr::sharedMgr().face)));
    roundLogo();
}

void QYProfileViewController::showOfflineLook() {
    // Forget any avatar still loading, which would cover the offline picture.
    setImageWithURL(*imageLogo, std::optional<std::string>());
    imageLogo->setImage(Utility::GetPic("nonetworklogo"));
    roundLogo();
    textUserName->setText(std::string(kOffline));
}

void QYProfileViewController::ShowView() {
    const bool signedIn = isSignedIn();
    UserMgr& user = UserMgr::sharedMgr();
    if (isPad()) {
        // xiaofei_ipad is hidden in both states.
        xiaofei_ipad->setHidden(true);
        btnUnLogin->setHidden(signedIn);
        btByQQ->setHidden(signedIn);
        if (signedIn) {
            textUserName->setText(user.userName.value_or(""));
        } else {
            textUserName->setText(std::string(kSignedOut));
            // The embedded screens belong to the user who left: made afresh after the next login.
            for (int segment = 0; segment < 4; ++segment) {
                auto& screen = segmentScreen(segment);
                if (!screen) continue;
                screen->view()->removeFromSuperview();
                screen.reset();
            }
        }
        SetLogo();
        // selectIndex then makes the current segment's screen again when signed in, or leaves all
        // of them hidden.
        selectIndex();
    } else {
        btbyMochuan->setHidden(signedIn);
        btByQQ->setHidden(signedIn);
        viewLogined->setHidden(!signedIn);
        if (signedIn) {
            textUserName->setText(user.userName.value_or(""));
            // Only labelPoint2 gets the points; labelPoint1 keeps what the nib gave it.
            labelPoint2->setText(pointsText(user.userPoint));
        }
        SetLogo();
    }
    // Signed out without the QQ application, the QQ button is hidden on both devices; when signed
    // in it is already hidden.
    if (!signedIn && !QQLoginClient::iphoneQQInstalled()) btByQQ->setHidden(true);
}

// ---- Tablet segments ----

std::shared_ptr<UIViewController>& QYProfileViewController::segmentScreen(int segment) {
    // Every value other than 0 to 2 maps to myTestView, unlike embedded, which gives nullptr
    // outside 0 to 3.
    switch (segment) {
        case 0: return myZengzhiView;
        case 1: return myiTingView;
        case 2: return myBookStoreView;
        default: return myTestView;
    }
}

std::shared_ptr<UIViewController> QYProfileViewController::makeSegmentScreen(int segment) {
    // Each screen is made with the panel's navigation controller, which is null when there is
    // none.
    UINavigationController* nav = navigationController();
    switch (segment) {
        case 0: return makeMyZengZhiViewController(nav);
        case 1: return makeMyiTingViewController(nav);
        case 2: return makeMyBookStoreViewController(nav);
        default: return makeMyTestListViewController(nav);
    }
}

UIViewController* QYProfileViewController::embedded(int segment) const {
    switch (segment) {
        case 0: return myZengzhiView.get();
        case 1: return myiTingView.get();
        case 2: return myBookStoreView.get();
        case 3: return myTestView.get();
        default: return nullptr;
    }
}

void QYProfileViewController::selectIndex() {
    if (!isPad()) return;
    const std::shared_ptr<UIButton> segments[] = {segment1, segment2, segment3, segment4};
    // Every button is deselected and every screen already made is hidden before the current one is
    // shown, so at most one is visible.
    for (const auto& button : segments) button->setSelected(false);
    for (int segment = 0; segment < 4; ++segment)
        if (auto& screen = segmentScreen(segment)) screen->view()->setHidden(true);
    // An index outside 0 to 3 leaves everything deselected and hidden.
    if (currentSelect < 0 || currentSelect > 3) return;
    segments[currentSelect]->setSelected(true);
    // When signed out, the button is selected, but no screen is made or shown.
    if (!isSignedIn()) return;
    auto& screen = segmentScreen(currentSelect);
    if (!screen) {
        screen = makeSegmentScreen(currentSelect);
        if (!screen) return;
        // Made once per segment and kept, placed at kEmbeddedFrame on the panel's view; later
        // selections only unhide it.
        screen->view()->setFrame(kEmbeddedFrame);
        view()->addSubview(screen->view());
    }
    screen->view()->setHidden(false);
}

void QYProfileViewController::onSegment(UIButton* sender) {
    const UIButton* segments[] = {segment1.get(), segment2.get(), segment3.get(), segment4.get()};
    for (int segment = 0; segment < 4; ++segment)
        if (sender == segments[segment]) currentSelect = segment;
    selectIndex();
}

// ---- Actions ----

void QYProfileViewController::choose(int number) {
    if (SidePanelController* panels = SidePanelController::of(this)) {
        // The screen number travels as the tag of the side panel's view before the panel closes;
        // outside a side panel nothing happens.
        panels->view()->setTag(number);
        panels->closePanel(true);
    }
}

void QYProfileViewController::OnZengZhi(UIButton*) { choose(ScreenNumber::kMyZengZhi); }
void QYProfileViewController::OnMyITing(UIButton*) { choose(ScreenNumber::kMyiTing); }
void QYProfileViewController::OnMyBook(UIButton*) { choose(ScreenNumber::kMyBookStore); }
void QYProfileViewController::OnMyWork(UIButton*) { choose(ScreenNumber::kMyTestList); }

// The phone's login covers the full screen, while onLogin opens the tablet's 515 x 465 sheet.
void QYProfileViewController::OnLoginByQY(UIButton*) { FormSheet::presentFullScreen(this, makeLoginViewController()); }

void QYProfileViewController::onLogin(UIButton*) { FormSheet::presentSheet(this, makeLoginViewController(), kSheetSize); }

void QYProfileViewController::onSetting_iPad(UIButton*) {
    FormSheet::presentSheet(this, makeSettingViewController(), kSheetSize);
}

void QYProfileViewController::btOnExit() {
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Login ----

bool QYProfileViewController::loginEnd(bool) {
    // On the phone, false lets the login screen dismiss itself. On the tablet the panel redraws
    // first, then dismisses the sheet it presented and answers true.
    if (!isPad()) return false;
    ShowView();
    dismissViewControllerAnimatedcompletion(true);
    return true;
}

void QYProfileViewController::loginByQQ() {
    // The login sheet goes first, then the QQ authorisation starts.
    dismissViewControllerAnimatedcompletion(true);
    OnQQ(nullptr);
}

void QYProfileViewController::OnQQ(UIButton*) {
    // The previous client is detached before it is replaced, so its late reports do not reach this
    // panel.
    if (m_qqClient) m_qqClient->setDelegate(nullptr);
    m_qqClient = std::make_unique<QQLoginClient>(Settings::shared().qqAppId, this);
    m_qqClient->authorizeinSafari({"get_user_info", "get_simple_userinfo"}, true);
}

void QYProfileViewController::tencentDidLogin() {
    // A missing client or an empty access token is treated as a failed login.
    if (!m_qqClient || m_qqClient->accessToken().empty()) {
        Toast::show(std::string("登录过程出现了问题，请稍后试试~"));
        return;
    }
    // Overlays already showing are removed at once, so only the signing-in overlay remains.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kSigningIn);
    const std::string openId = m_qqClient->openId();
    // The login is sent with the QQ open id instead of a name and password, and its report arrives
    // in NetWorkFinished.
    send(m_networklogin, this, [&](NetWorkLogin& r) { r.openID = openId; });
}

void QYProfileViewController::tencentDidNotLogin(bool cancelled) {
    Toast::show(std::string(cancelled ? "取消了使用qq登录~" : "登录过程出现了问题，请稍后试试~"));
}

void QYProfileViewController::tencentDidNotNetWork() { Toast::show(std::string("上不了网找不到任何东东啊~")); }

void QYProfileViewController::NetWorkFinished(NetWork* request) {
    if (!request) return;
    if (request == m_networklogin.get()) {
        if (request->rCode == 1) {
            Toast::show(std::string("登录成功~"));
            ShowView();
        } else {
            // A failed login shows the request's error and leaves the view as it is.
            Toast::show(request->error);
        }
    } else if (request == m_netWorkCheckLogin.get() && request->rCode == 1) {
        ShowView();
    }
    // One overlay is hidden whichever request reported, including a check, which showed none.
    ProgressOverlay::hideOn(view().get(), true);
}

// ---- Screens opened from here ----

// QYLoginViewController of this device, reporting to this panel.
std::shared_ptr<UIViewController> QYProfileViewController::makeLoginViewController() {
    // The login screen reports to this panel through loginEnd and loginByQQ.
    return QYLoginViewController::make(this);
}
// QYSettingViewController, nib "QYSettingViewController_iPad", viewControl = this panel.
std::shared_ptr<UIViewController> QYProfileViewController::makeSettingViewController() {
    return QYSettingViewController::make(this);
}
// QYMyZengZhiViewController, nib "QYMyZengZhiViewController_iPad", setNav(nav).
std::shared_ptr<UIViewController> QYProfileViewController::makeMyZengZhiViewController(UINavigationController* nav) {
    return QYMyZengZhiViewController::make(nav);
}
// QYMyiTingViewController, nib "QYMyiTingViewController_iPad", setNav(nav).
std::shared_ptr<UIViewController> QYProfileViewController::makeMyiTingViewController(UINavigationController* nav) {
    return QYMyiTingViewController::make(nav);
}
// QYMyBookStoreViewController, nib "QYMyBookStoreViewController_iPad", setNav(nav).
std::shared_ptr<UIViewController> QYProfileViewController::makeMyBookStoreViewController(UINavigationController* nav) {
    return QYMyBookStoreViewController::make(nav);
}
// QYMyTestListViewController, nib "QYMyTestListViewController_iPad", setNav(nav).
std::shared_ptr<UIViewController> QYProfileViewController::makeMyTestListViewController(UINavigationController* nav) {
    return QYMyTestListViewController::make(nav);
}
