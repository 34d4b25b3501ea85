// The home screen's shell: nib connections, first load, appearance, tabs,
// screen numbers of the side panels and tablet tab buttons, the student-role
// question, device registration, the log-in question and the reply dispatcher.

#include "ui/shell/QYMainViewController.h"

#include <algorithm>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/Reachability.h"
#include "ui/shell/NavChrome.h"
#include "ui/shell/QYMainViewControllerTabs.h"
#include "ui/SellingAlerts.h"

using namespace ScreenNumber;

// Drives the home screen of both devices. kTabs pairs each tab's screen number with its title, the
// views it shows, its row metrics and the member functions that build a cell and request data. Tab
// changes go through actOnScreenNumber; ReinitDatas, GetShowLabel and the table callbacks then
// read the current row through currentTab. Phone side panels and tablet tab buttons both deliver
// screen numbers. Requests are sent with this screen as delegate, and their replies come back to
// NetWorkFinished, which picks a branch by comparing the reply's pointer with each owned request.
const QYMainViewController::Tab QYMainViewController::kTabs[4] = {
    {kTing, "i听", true, true, false, false, kTingRows, &QYMainViewController::tingCell,
     &QYMainViewController::ReqiTing},
    {kZengZhi, "增值服务", true, true, false, false, kZengZhiRows, &QYMainViewController::zengZhiCell,
     &QYMainViewController::ReqAppreciationBooks},
    {kTest, "知岸测试", false, false, true, false, {0, 0, 44, 44}, nullptr, nullptr},
    {kBookStore, "墨川书城", false, true, false, true, {0, 0, 44, 44}, nullptr, &QYMainViewController::ReqBookStore},
};

// Registers both nib names, each with a factory that builds a controller loaded from that same
// name.
void QYMainViewController::registerNib() {
    for (const char* nib : {"QYMainViewController", "QYMainViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMainViewController>(nib); });
}

std::shared_ptr<QYMainViewController> QYMainViewController::make() {
    return std::make_shared<QYMainViewController>(UIDevice::currentDevice().isPad() ? "QYMainViewController_iPad"
                                                                                    : "QYMainViewController");
}

QYMainViewController::QYMainViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

// The side-panel container is reached through a weak reference, and its delegate is cleared only
// if it still points at this screen.
QYMainViewController::~QYMainViewController() {
    // Whatever may outlive this screen forgets it.
    if (auto container = std::dynamic_pointer_cast<SidePanelController>(m_sidePanel.lock()))
        if (container->delegate() == this) container->setDelegate(nullptr);
    // The carousel is made in code, so it can be null here.
    if (bannerCarousel) {
        bannerCarousel->setDataSource(nullptr);
        bannerCarousel->setDelegate(nullptr);
    }
    // bookad1 is a phone-only outlet, so it stays null on the tablet.
    if (bookad1) bookad1->setDelegate(nullptr);
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

// Outlets limited to one NibDevice stay null on the other device, which is why viewDidLoad touches
// them only inside the matching device branch.
void QYMainViewController::declareNibConnections(NibConnections& c) {
    c.outlet("searchView", searchView);
    c.outlet("textSearch", textSearch);
    c.outlet("tableview", tableview);
    c.outlet("testView", testView);
    c.outlet("bookStoreView", bookStoreView);
    c.outlet("bookad1", bookad1, NibDevice::Phone);
    c.outlet("disableTouchView", disableTouchView, NibDevice::Phone);
    c.outlet("labelshownonetwork", labelshownonetwork, NibDevice::Phone);
    c.outlet("btipad1", btipad1, NibDevice::Pad);
    c.outlet("btipad3", btipad3, NibDevice::Pad);
    c.outlet("btipad4", btipad4, NibDevice::Pad);
    c.outlet("btipad5", btipad5, NibDevice::Pad);
    c.outlet("btipad6", btipad6, NibDevice::Pad);
    c.action("OnSearch", this, &QYMainViewController::OnSearch);
    c.action("OnTestGo", this, &QYMainViewController::OnTestGo);
    c.action("OnTabSelected", this, &QYMainViewController::OnTabSelected);
}

bool QYMainViewController::isPad() const { return UIDevice::currentDevice().isPad(); }

// Any non-zero profile state counts as signed in.
bool QYMainViewController::isSignedIn() const { return UserMgr::sharedMgr().m_enProfileState != 0; }

// m_tagType can also hold a number that matches no tab, and then every caller gets nullptr and
// does nothing.
const QYMainViewController::Tab* QYMainViewController::currentTab() const {
    for (const Tab& tab : kTabs)
        if (tab.number == m_tagType) return &tab;
    return nullptr;
}

void QYMainViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // On system 7 and later, the views stop at the bars instead of reaching under them.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    tableview->setDataSource(this);
    tableview->setDelegate(this);

    if (isPad()) {
        auto search = NavChrome::imageButton("nav_bt_search", 1);
        search->setTitleforState(std::string("搜索"), UIControlStateNormal);
        search->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        search->setTitleColorforState(UIColor::fromRGB255(88, 88, 88), UIControlStateNormal);
        search->setTitleEdgeInsets(UIEdgeInsetsMake(0, 14, 0, 0));
        navigationItem()->setRightBarButtonItem(NavChrome::barItem(search, this, &QYMainViewController::OnSearch));

        // A tablet with a stored user name checks the log-in again. Its reply only shows a status
        // text in NetWorkFinished.
        const auto& userName = UserMgr::sharedMgr().userName;
        if (userName && !userName->empty())
            send(m_netWorkCheckLogin, this, [&](NetWorkCheckLogin& r) { r.userName = userName; });
    } else {
        // On the phone, this screen becomes the container's delegate and keeps a weak reference so
        // the destructor can detach it. A panel is installed only when its make function returns a
        // screen.
        if (auto* container = SidePanelController::of(this)) {
            container->setDelegate(this);
            m_sidePanel = container->weak_from_this();
            if (auto left = makeModuleViewController()) container->setPanel(SidePanelSide::Left, left);
            if (auto right = makeProfilePanel()) container->setPanel(SidePanelSide::Right, right);
        }
        navigationItem()->setLeftBarButtonItem(
            NavChrome::barItem(NavChrome::imageButton("btn_three_lines", 0.5), this, &QYMainViewController::btOnModule));
        navigationItem()->setRightBarButtonItem(
            NavChrome::barItem(NavChrome::imageButton("btn_person", 0.5), this, &QYMainViewController::btOnProfile));
    }

    // The practice-test view scrolls over a fixed 780-point content height at its current width.
    testView->setContentSize(CGSizeMake(testView->frame().size.width, 780));
    // The 22-point footer is handed to the paging helper, which calls requestNextPage when more
    // rows are needed.
    loadingCell = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableview->bounds().size.width, 22));
    tableview->setTableFooterView(loadingCell);
    m_paging.attach(tableview.get(), loadingCell.get());

    // The first load is for m_tagType's starting value kZengZhi, so it sends the value-added book
    // request.
    ReinitDatas();

    // A role of -1 means none has been chosen yet. Device registration then waits until the
    // alert's answer arrives in alertViewclickedButtonAtIndex.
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

    // The tablet tab buttons carry screen numbers as tags, and OnTabSelected reads them back.
    if (isPad()) {
        btipad1->setTag(kZengZhi);
        btipad3->setTag(kTing);
        btipad4->setTag(kTest);
        btipad5->setTag(kBookStore);
        btipad6->setTag(kProfile);
    } else {
        bookad1->setDelegate(this);
        // The phone's touch cover stays hidden until a side panel opens.
        disableTouchView->setHidden(true);
    }
}

void QYMainViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(isPad() ? UIStatusBarStyleDefault
                                                                 : UIStatusBarStyleLightContent);
    refreshTitle();
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Home);
    if (!isPad()) {
        // Reachability is probed again every time the screen appears.
        const bool reachable = Reachability::reachabilityWithHostName(Settings::shared().probeHost)
                                   ->currentReachabilityStatus() != NotReachable;
        labelshownonetwork->setHidden(reachable);
        // While the no-network notice shows, the lists beneath it start below it.
        const CGRect notice = labelshownonetwork->frame();
        for (UIScrollView* list : {static_cast<UIScrollView*>(tableview.get()), testView.get(), bookStoreView.get()}) {
            UIEdgeInsets inset = list->contentInset();
            // When offline, each list starts below the notice. For example, a notice at y 0 with
            // height 30 gives an inset of 30 to a list at y 0, and max(0, -10) = 0 to a list at y
            // 40.
            inset.top = reachable ? 0 : std::max(0.0, notice.origin.y + notice.size.height - list->frame().origin.y);
            list->setContentInset(inset);
        }
    }
}

// With no current tab, this returns an empty title and leaves every view's visibility as it was.
std::string QYMainViewController::GetShowLabel() {
    const Tab* tab = currentTab();
    if (!tab) return "";
    tableview->setHidden(!tab->table);
    searchView->setHidden(!tab->search);
    testView->setHidden(!tab->test);
    bookStoreView->setHidden(!tab->store);
    return tab->title;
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

// The search screen opens in the mode of the tab that is shown.
void QYMainViewController::OnSearch(UIButton*) { pushScreen(makeSearchViewController(m_tagType)); }

void QYMainViewController::OnTestGo(UIButton* sender) {
    if (!signedInOrAsk()) return;
    // The button's tag selects the subject; a null sender gives 0.
    pushScreen(makeTestDetailViewController(sender ? sender->tag() : 0));
}

void QYMainViewController::OnTabSelected(UIButton* sender) {
    // Tag 0 is ignored. The profile button pushes a screen without changing which tab button is
    // selected.
    if (!sender || sender->tag() == 0) return;
    if (sender->tag() == kProfile) {
        pushScreen(makeProfileViewController());
        return;
    }
    // This keeps exactly one tab button selected: the one tapped.
    for (const auto& button : {btipad1, btipad3, btipad4, btipad5, btipad6}) button->setSelected(false);
    sender->setSelected(true);
    actOnScreenNumber(sender->tag());
    refreshTitle();
}

// The list tabs clear, refetch and reload the table. The test tab only cancels the other tabs'
// requests, because it has no request of its own. The store refetches without reloading the table,
// which it hides. Setting acts only on the phone and Profile only on the tablet.
void QYMainViewController::actOnScreenNumber(int number) {
    switch (number) {
        case kTing:
        case kZengZhi:
            m_tagType = number;
            ReinitDatas();
            tableview->reloadData();
            break;
        case kTest:
            m_tagType = number;
            releaseOtherTabsRequests();
            break;
        case kBookStore:
            m_tagType = number;
            ReinitDatas();
            break;
        case kSetting:
            if (!isPad()) pushScreen(makeSettingViewController());
            break;
        case kMyTestList: pushScreen(makeMyTestListViewController()); break;
        case kMyZengZhi: pushScreen(makeMyZengZhiViewController()); break;
        case kMyBookStore: pushScreen(makeMyBookStoreViewController()); break;
        case kMyiTing: pushScreen(makeMyiTingViewController()); break;
        case kRecharge: pushScreen(makeRechargeViewController()); break;
        case kProfile:
            if (isPad()) pushScreen(makeProfileViewController());
            break;
        default: break;
    }
}

// The current tab's request goes out after the other tabs' requests are cancelled, so only its
// replies arrive. Tabs without a request, like the test tab, send nothing.
void QYMainViewController::ReinitDatas() {
    m_paging.restart();
    arrayData.clear();
    releaseOtherTabsRequests();
    if (const Tab* tab = currentTab(); tab && tab->request) (this->*tab->request)();
}

void QYMainViewController::releaseOtherTabsRequests() {
    // A reply of another tab's request would be mixed into this tab or hide
    // this tab's overlay: those requests are cancelled.
    bool cancelled = false;
    // This records whether any dropped request was still in flight. Only such a request had shown
    // the overlay, so only then is the overlay hidden.
    auto release = [&cancelled](auto& request) {
        if (!request) return;
        cancelled = cancelled || request->isSending();
        request.reset();
    };
    if (m_tagType != kTing) release(m_netWorkGetTingList);
    if (m_tagType != kZengZhi) release(m_networkGetAppreciationBook);
    if (m_tagType != kBookStore) release(m_netWorkGetBookStoreIndex);
    if (cancelled) hideWaitOverlay(false);
}

// The touch cover blocks taps on the home screen while a panel is open, and the keyboard is
// dismissed.
void QYMainViewController::sidePanelDidOpen(SidePanelController*, SidePanelSide) {
    disableTouchView->setHidden(false);
    if (textSearch->isFirstResponder()) textSearch->resignFirstResponder();
}

// Any screen pushed over this one is popped first. The screen number the panel left as its view's
// tag is then acted on.
void QYMainViewController::sidePanelDidClose(SidePanelController* container) {
    disableTouchView->setHidden(true);
    if (auto* nav = navigationController())
        if (!dynamic_cast<QYMainViewController*>(nav->visibleViewController())) nav->popToRootViewControllerAnimated(true);
    if (!container) return;
    const int number = container->view()->tag();
    if (number == 0) return;
    actOnScreenNumber(number);
    refreshTitle();
    // The tag is reset so a later close without a choice does not repeat the action.
    container->view()->setTag(0);
}

// The push identifier serves both as the push alias and as the uuid sent to the server.
void QYMainViewController::reqUpdateMyUUid() {
    const std::string identifier = PushClient::deviceIdentifier();
    Log::line(identifier);
    PushClient::setAlias(identifier);
    // Nobody reads the outcome: no delegate.
    send(m_netWorkaddDeviceId, nullptr, [&](NetWorkAddDeviceId& r) { r.uuid = identifier; });
}

void QYMainViewController::askLogin() {
    askToLogInFirst(this, kAlertLogin);
}

bool QYMainViewController::signedInOrAsk() {
    if (isSignedIn()) return true;
    askLogin();
    return false;
}

// On the phone this reports false. On the tablet it closes the log-in sheet presented by the
// log-in question.
bool QYMainViewController::loginEnd(bool) {
    if (!isPad()) return false;
    dismissViewControllerAnimatedcompletion(true);
    return true;
}

void QYMainViewController::alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) {
    if (!alert) return;
    switch (alert->tag()) {
        case kAlertLogin:
            // Only button 1 goes on to log-in. On the phone, that opens the personal side panel.
            if (buttonIndex != 1) return;
            if (isPad())
                presentSheet(makeLoginViewController(), CGSizeMake(515, 471), true);
            else
                btOnProfile(nullptr);
            break;
        case kAlertRole:
            // Button 0 stores role 1 and any other button stores role 2. The role is saved before
            // the device is registered.
            RunTimeState::sharedRun().nRole = buttonIndex == 0 ? 1 : 2;
            RunTimeState::sharedRun().writeRuntimePlist();
            reqUpdateMyUUid();
            break;
        case kAlertBuy:
            // The purchase goes ahead only if the listening tab is still shown and the purchase
            // check is still owned. It buys the item that the check was about.
            if (buttonIndex != 1 || m_tagType != kTing || !m_netWorkGetTingIsBuy) return;
            send(m_netWorkBuyTing, this,
                 [&](NetWorkBuyTing& r) { r.tingInfo = m_netWorkGetTingIsBuy->tingInfo; });
            break;
        default: break;
    }
}

// ---- Reply dispatcher: failure first, then one branch per request ----

void QYMainViewController::NetWorkFinished(NetWork* request) {
    // On failure, the two list pages go to the paging helper, which stops the footer spinner.
    // Every other request shows its status text.
    if (!request) return;
    if (request->rCode != 1) {
        // A failed page stops the footer's spinner and says so; for the rest
        // an absent or empty status text shows nothing.
        if (request == m_netWorkGetTingList.get() || request == m_networkGetAppreciationBook.get())
            m_paging.failed(*request);
        else
            Toast::show(request->error);
    } else if (request == m_netWorkGetTingList.get()) {
        // A page of a tab that is no longer shown returns here, before the overlay is hidden.
        if (!takePage(kTing)) return;
    } else if (request == m_networkGetAppreciationBook.get()) {
        if (!takePage(kZengZhi)) return;
    } else if (request == m_netWorkGetBookStoreIndex.get()) {
        initBookStore();
    } else if (request == m_netWorkGetTingIsBuy.get()) {
        onTingIsBuy();
    } else if (request == m_netWorkBuyTing.get()) {
        // After a purchase, the bought item opens at once.
        openTing(m_netWorkBuyTing->tingInfo);
    } else if (request == m_netWorkCheckLogin.get()) {
        // The tablet's re-check shows its status text whatever the outcome.
        Toast::show(request->error);
    }
    // Every other path ends by hiding the overlay, with animation.
    hideWaitOverlay(true);
}

void QYMainViewController::showWaitOverlay() {
    // Overlays already on the view are removed first, so only one shows.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
}

void QYMainViewController::hideWaitOverlay(bool animated) { ProgressOverlay::hideOn(view().get(), animated); }
