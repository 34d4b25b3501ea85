// The home screen's shell: nib connections, first load, appearance, tabs,
// screen numbers of the side panels and tablet tab buttons, the student-role
// question, device registration and the log-in question.

#include "ui/shell/QYMainViewController.h"

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/Reachability.h"
#include "ui/shell/QYModuleViewController.h"

namespace {

const bool registered = (QYMainViewController::registerNib(), true);

void setShown(const std::shared_ptr<UIView>& view, bool shown) {
    if (view) view->setHidden(!shown);
}

}  // namespace

void QYMainViewController::registerNib() {
    for (const char* nib : {"QYMainViewController", "QYMainViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMainViewController>(nib); });
}

QYMainViewController::QYMainViewController(std::string nibName) : UIViewController(std::move(nibName)) {
    (void)registered;
}

QYMainViewController::~QYMainViewController() {
    // Whatever may outlive this screen forgets it.
    if (auto container = std::dynamic_pointer_cast<SidePanelController>(m_sidePanel.lock()))
        if (container->delegate() == this) container->setDelegate(nullptr);
    if (bannerCarousel) {
        bannerCarousel->setDataSource(nullptr);
        bannerCarousel->setDelegate(nullptr);
    }
    if (bookad1) bookad1->setDelegate(nullptr);
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

void QYMainViewController::declareNibConnections(NibConnections& c) {
    c.outlet("searchView", searchView);
    c.outlet("textSearch", textSearch);
    c.outlet("tableview", tableview);
    c.outlet("testView", testView);
    c.outlet("bookStoreView", bookStoreView);
    c.outlet("bookad1", bookad1);
    c.outlet("disableTouchView", disableTouchView);
    c.outlet("labelshownonetwork", labelshownonetwork);
    c.outlet("btipad1", btipad1);
    c.outlet("btipad3", btipad3);
    c.outlet("btipad4", btipad4);
    c.outlet("btipad5", btipad5);
    c.outlet("btipad6", btipad6);
    c.action("OnSearch", this, &QYMainViewController::OnSearch);
    c.action("OnTestGo", this, &QYMainViewController::OnTestGo);
    c.action("OnTabSelected", this, &QYMainViewController::OnTabSelected);
}

bool QYMainViewController::isPad() const { return UIDevice::currentDevice().isPad(); }

bool QYMainViewController::isSignedIn() const { return UserMgr::sharedMgr().m_enProfileState != 0; }

void QYMainViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    if (tableview) {
        tableview->setDataSource(this);
        tableview->setDelegate(this);
    }

    if (isPad()) {
        auto image = Utility::GetPic("nav_bt_search");
        const CGSize size = image ? image->size() : CGSizeMake(0, 0);
        auto search = std::make_shared<UIButton>(CGRectMake(0, 0, size.width, size.height));
        for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
            search->setBackgroundImageforState(image, state);
        search->setTitleforState(std::string("搜索"), UIControlStateNormal);
        search->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        search->setTitleColorforState(UIColor::fromRGB255(88, 88, 88), UIControlStateNormal);
        search->setTitleEdgeInsets(UIEdgeInsetsMake(0, 14, 0, 0));
        search->addTargetactionforControlEvents(this, &QYMainViewController::OnSearch, UIControlEventTouchUpInside);
        navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(search));

        const auto& userName = UserMgr::sharedMgr().userName;
        if (userName && !userName->empty()) {
            m_netWorkCheckLogin = std::make_unique<NetWorkCheckLogin>();
            m_netWorkCheckLogin->delegate = this;
            m_netWorkCheckLogin->userName = userName;
            m_netWorkCheckLogin->SendMessage();
        }
    } else {
        if (auto* container = SidePanelController::of(this)) {
            container->setDelegate(this);
            m_sidePanel = container->weak_from_this();
            if (auto left = makeModuleViewController()) container->setPanel(SidePanelSide::Left, left);
            if (auto right = makeProfilePanel()) container->setPanel(SidePanelSide::Right, right);
        }
        auto barButton = [this](const char* imageName, void (QYMainViewController::*action)(UIButton*)) {
            auto image = Utility::GetPic(imageName);
            const CGSize size = image ? image->size() : CGSizeMake(0, 0);
            auto button = std::make_shared<UIButton>(CGRectMake(0, 0, size.width / 2, size.height / 2));
            for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
                button->setBackgroundImageforState(image, state);
            button->addTargetactionforControlEvents(this, action, UIControlEventTouchUpInside);
            return std::make_shared<UIBarButtonItem>(button);
        };
        navigationItem()->setLeftBarButtonItem(barButton("btn_three_lines", &QYMainViewController::btOnModule));
        navigationItem()->setRightBarButtonItem(barButton("btn_person", &QYMainViewController::btOnProfile));
    }

    if (testView) testView->setContentSize(CGSizeMake(testView->frame().size.width, 780));

    if (tableview) {
        loadingCell = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableview->bounds().size.width, 22));
        tableview->setTableFooterView(loadingCell);
    }

    ReinitDatas();

    if (RunTimeState::sharedRun().nRole == -1) {
        auto alert = std::make_shared<UIAlertView>(
            std::string("请选择学生身份"),
            std::string("  请根据您的实际情况选择您的学生身份，以便我们能根据您的身份更好的为您推送符合您的最新试题信息。"),
            this, std::nullopt, std::vector<std::string>{"初中生", "高中生"});
        alert->setTag(kAlertRole);
        alert->show();
    } else {
        reqUpdateMyUUid();
    }

    if (bookad1) bookad1->setDelegate(this);
    setShown(disableTouchView, false);

    if (isPad()) {
        if (btipad1) btipad1->setTag(kTabZengZhi);
        if (btipad3) btipad3->setTag(kTabTing);
        if (btipad4) btipad4->setTag(kTabTest);
        if (btipad5) btipad5->setTag(kTabBookStore);
        if (btipad6) btipad6->setTag(kScreenProfile);
    }
}

void QYMainViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(isPad() ? UIStatusBarStyleDefault
                                                                 : UIStatusBarStyleLightContent);
    refreshTitle();

    if (auto* nav = navigationController()) {
        const bool tall = UIDevice::currentDevice().systemVersionValue() >= 7.0;
        const char* background = isPad() ? (tall ? "nav_64_mochuan" : "nav_44_mochuan")
                                         : (tall ? "bar_navigation_128" : "bar_navigation_88");
        nav->navigationBar()->setBackgroundImageforBarMetrics(Utility::GetPic(background), UIBarMetricsDefault);
        nav->navigationBar()->setShadowImage(Utility::GetPic("bkclear.png"));
    }

    if (!isPad()) {
        const bool reachable = Reachability::reachabilityWithHostName(Settings::shared().probeHost)
                                   ->currentReachabilityStatus() != NotReachable;
        setShown(labelshownonetwork, !reachable);
    }
}

std::string QYMainViewController::GetShowLabel() {
    auto show = [this](bool table, bool search, bool test, bool store) {
        setShown(tableview, table);
        setShown(searchView, search);
        setShown(testView, test);
        setShown(bookStoreView, store);
    };
    switch (m_tagType) {
        case kTabTing:
            show(true, true, false, false);
            return "i听";
        case kTabZengZhi:
            show(true, true, false, false);
            return "增值服务";
        case kTabTest:
            show(false, false, true, false);
            return "知岸测试";
        case kTabBookStore:
            show(false, true, false, true);
            return "墨川书城";
        default:
            return "";
    }
}

void QYMainViewController::refreshTitle() {
    const std::string title = GetShowLabel();
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, isPad() ? 1 : 0));
}

void QYMainViewController::btOnModule(UIButton*) {
    if (auto* container = SidePanelController::of(this)) container->openSide(SidePanelSide::Left, 96, true);
}

void QYMainViewController::btOnProfile(UIButton*) {
    if (auto* container = SidePanelController::of(this)) container->openSide(SidePanelSide::Right, 40, true);
}

void QYMainViewController::OnSearch(UIButton*) { pushScreen(makeSearchViewController(m_tagType)); }

void QYMainViewController::OnTestGo(UIButton* sender) {
    if (!isSignedIn()) {
        askLogin();
        return;
    }
    pushScreen(makeTestDetailViewController(sender ? sender->tag() : 0));
}

void QYMainViewController::OnTabSelected(UIButton* sender) {
    if (!sender || sender->tag() == 0) return;
    if (sender->tag() == kScreenProfile) {
        pushScreen(makeProfileViewController());
        return;
    }
    for (const auto& button : {btipad1, btipad3, btipad4, btipad5, btipad6})
        if (button) button->setSelected(false);
    sender->setSelected(true);
    actOnScreenNumber(sender->tag());
    refreshTitle();
}

void QYMainViewController::actOnScreenNumber(int number) {
    switch (number) {
        case kTabTing:
        case kTabZengZhi:
            m_tagType = number;
            ReinitDatas();
            if (tableview) tableview->reloadData();
            break;
        case kTabTest:
            m_tagType = number;
            releaseOtherTabsRequests();
            break;
        case kTabBookStore:
            m_tagType = number;
            ReinitDatas();
            break;
        case kScreenSetting:
            if (!isPad()) pushScreen(makeSettingViewController());
            break;
        case kScreenMyTestList: pushScreen(makeMyTestListViewController()); break;
        case kScreenMyZengZhi: pushScreen(makeMyZengZhiViewController()); break;
        case kScreenMyBookStore: pushScreen(makeMyBookStoreViewController()); break;
        case kScreenMyiTing: pushScreen(makeMyiTingViewController()); break;
        case kScreenRecharge: pushScreen(makeRechargeViewController()); break;
        case kScreenProfile:
            if (isPad()) pushScreen(makeProfileViewController());
            break;
        default: break;
    }
}

void QYMainViewController::ReinitDatas() {
    _reloading = true;
    mEnd = false;
    arrayData.clear();
    releaseOtherTabsRequests();
    switch (m_tagType) {
        case kTabTing: ReqiTing(); break;
        case kTabZengZhi: ReqAppreciationBooks(); break;
        case kTabBookStore: ReqBookStore(); break;
        default: break;
    }
}

void QYMainViewController::releaseOtherTabsRequests() {
    // A reply of another tab's request would be mixed into this tab or hide
    // this tab's overlay: those requests are cancelled.
    bool cancelled = false;
    auto release = [&cancelled](auto& request) {
        if (!request) return;
        cancelled = cancelled || request->isSending();
        request.reset();
    };
    if (m_tagType != kTabTing) release(m_netWorkGetTingList);
    if (m_tagType != kTabZengZhi) release(m_networkGetAppreciationBook);
    if (m_tagType != kTabBookStore) release(m_netWorkGetBookStoreIndex);
    if (cancelled) hideWaitOverlay(false);
}

void QYMainViewController::sidePanelDidOpen(SidePanelController*, SidePanelSide) {
    setShown(disableTouchView, true);
    if (textSearch && textSearch->isFirstResponder()) textSearch->resignFirstResponder();
}

void QYMainViewController::sidePanelDidClose(SidePanelController* container) {
    setShown(disableTouchView, false);
    if (auto* nav = navigationController())
        if (!dynamic_cast<QYMainViewController*>(nav->visibleViewController())) nav->popToRootViewControllerAnimated(true);
    if (!container) return;
    const int number = container->view()->tag();
    if (number == 0) return;
    actOnScreenNumber(number);
    refreshTitle();
    container->view()->setTag(0);
}

void QYMainViewController::reqUpdateMyUUid() {
    m_netWorkaddDeviceId = std::make_unique<NetWorkAddDeviceId>();
    const std::string identifier = PushClient::deviceIdentifier();
    Log::line(identifier);
    m_netWorkaddDeviceId->uuid = identifier;
    PushClient::setAlias(identifier);
    m_netWorkaddDeviceId->SendMessage();
}

void QYMainViewController::askLogin() {
    auto alert = std::make_shared<UIAlertView>(std::nullopt, std::string("要先登录哦~"), this, std::string("取消"),
                                               std::vector<std::string>{"登录"});
    alert->setTag(kAlertLogin);
    alert->show();
}

bool QYMainViewController::loginEnd(bool) {
    if (!isPad()) return false;
    dismissViewControllerAnimatedcompletion(true);
    return true;
}

void QYMainViewController::alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) {
    if (!alert) return;
    switch (alert->tag()) {
        case kAlertLogin:
            if (buttonIndex != 1) return;
            if (isPad())
                presentSheet(makeLoginViewController(), CGSizeMake(515, 471), true);
            else
                btOnProfile(nullptr);
            break;
        case kAlertRole:
            RunTimeState::sharedRun().nRole = buttonIndex == 0 ? 1 : 2;
            RunTimeState::sharedRun().writeRuntimePlist();
            reqUpdateMyUUid();
            break;
        case kAlertBuy:
            if (buttonIndex != 1 || m_tagType != kTabTing || !m_netWorkGetTingIsBuy) return;
            m_netWorkBuyTing = std::make_unique<NetWorkBuyTing>();
            m_netWorkBuyTing->delegate = this;
            m_netWorkBuyTing->tingInfo = m_netWorkGetTingIsBuy->tingInfo;
            m_netWorkBuyTing->SendMessage();
            break;
        default: break;
    }
}

void QYMainViewController::pushScreen(std::shared_ptr<UIViewController> screen) {
    if (!screen) return;
    if (auto* nav = navigationController()) nav->pushViewControlleranimated(std::move(screen), true);
}

void QYMainViewController::presentSheet(std::shared_ptr<UIViewController> screen, CGSize size, bool barHidden) {
    if (!screen) return;
    auto nav = std::make_shared<UINavigationController>(std::move(screen));
    nav->setNavigationBarHidden(barHidden);
    nav->setModalPresentationStyle(UIModalPresentationFormSheet);
    nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    presentViewControlleranimatedcompletion(nav, true);
    UIView* sheet = nav->view()->superview();
    if (!sheet) return;
    sheet->setFrame(CGRectMake(0, 0, size.width, size.height));
    // Centred on this screen's view, in the coordinates of the sheet's superview.
    const CGRect b = view()->bounds();
    const CGPoint middle = CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2);
    sheet->setCenter(sheet->superview() ? view()->convertPointtoView(middle, sheet->superview()) : middle);
}

void QYMainViewController::showWaitOverlay() {
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
}

void QYMainViewController::hideWaitOverlay(bool animated) { ProgressOverlay::hideOn(view().get(), animated); }

// ---- Screens opened from here ----
// Each function makes its screen once that screen exists in the application;
// until then it returns nullptr and the road stops here. The comment names the
// class, the nib and the properties the screen is given.

// QYModuleViewController, nib "QYModuleViewController" (phone left panel).
std::shared_ptr<UIViewController> QYMainViewController::makeModuleViewController() {
    return std::make_shared<QYModuleViewController>("QYModuleViewController");
}
// QYProfileViewController, nib "QYProfileViewController" (phone right panel);
// a plain empty screen until the personal panel exists.
std::shared_ptr<UIViewController> QYMainViewController::makeProfilePanel() {
    return std::make_shared<UIViewController>();
}
// QYSettingViewController, nib "QYSettingViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeSettingViewController() { return nullptr; }
// QYMyTestListViewController, nib "QYMyTestListViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyTestListViewController() { return nullptr; }
// QYMyZengZhiViewController, nib "QYMyZengZhiViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyZengZhiViewController() { return nullptr; }
// QYMyBookStoreViewController, nib "QYMyBookStoreViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyBookStoreViewController() { return nullptr; }
// QYMyiTingViewController, nib "QYMyiTingViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyiTingViewController() { return nullptr; }
// QYRechargeViewController, nib "QYRechargeViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeRechargeViewController() { return nullptr; }
// QYProfileViewController, nib "QYProfileViewController_iPad" (tablet personal screen).
std::shared_ptr<UIViewController> QYMainViewController::makeProfileViewController() { return nullptr; }
// QYSearchBookViewController, nib "QYSearchBookViewController_iPad" (tablet) or
// "QYSearchBookViewController" (phone), with setM_tagType(tagType).
std::shared_ptr<UIViewController> QYMainViewController::makeSearchViewController(int) { return nullptr; }
// QYLoginViewController, nib "QYLoginViewController_iPad", with this screen as
// its LoginViewDelegate.
std::shared_ptr<UIViewController> QYMainViewController::makeLoginViewController() { return nullptr; }
// QYTestDetailViewController, nib "QYTestDetailViewController_iPad" (tablet)
// or "QYTestDetailViewController" (phone), with setNtype(ntype).
std::shared_ptr<UIViewController> QYMainViewController::makeTestDetailViewController(int) { return nullptr; }
// QYiTingViewController, nib "QYiTingViewController" (both devices), with setInfo(info).
std::shared_ptr<UIViewController> QYMainViewController::makeiTingViewController(const std::shared_ptr<TingInfo>&) {
    return nullptr;
}
// QYZengZhiYanZhengViewController, nib "QYZengZhiYanZhengViewController_iPad"
// (tablet) or "QYZengZhiYanZhengViewController" (phone), with setInfo(info)
// and, on the tablet, setNav(nav).
std::shared_ptr<UIViewController> QYMainViewController::makeZengZhiYanZhengViewController(
    const std::shared_ptr<AppreciationBookInfo>&, UINavigationController*) {
    return nullptr;
}
// QYBookStoreListViewController, nib "QYBookStoreListViewController" (both
// devices), with setBookStoreCategory(category).
std::shared_ptr<UIViewController> QYMainViewController::makeBookStoreListViewController(
    const std::shared_ptr<BookStoreCategory>&) {
    return nullptr;
}
// QYBookStoreDetailViewController, nib "QYBookStoreDetailViewController_iPad"
// (tablet) or "QYBookStoreDetailViewController" (phone), with setInfo(info).
std::shared_ptr<UIViewController> QYMainViewController::makeBookStoreDetailViewController(
    const std::shared_ptr<BookStoreInfo>&) {
    return nullptr;
}
