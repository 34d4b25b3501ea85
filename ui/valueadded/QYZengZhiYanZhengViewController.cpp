/*
 * Implements the screen where the user picks a province and a subject for one book. make chooses
 * the nib by device and stores the book and the opener's navigation controller. OnArea pushes the
 * picker and keeps only a weak reference to it, which the destructor uses to detach itself as the
 * picker's delegate. The picker's report sets the label and the stored pair together. btOnOK
 * checks the province, then the subject, and hands both names to the resource screen: on the
 * tablet it dismisses the sheet and pushes on m_nav, and on the phone it pushes on this screen's
 * own stack.
 */
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"

#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/ZengZhiBar.h"

namespace {

constexpr const char* kPhoneNib = "QYZengZhiYanZhengViewController";
constexpr const char* kPadNib = "QYZengZhiYanZhengViewController_iPad";

bool isPad() { return UIDevice::currentDevice().isPad(); }

void alert(const std::string& message) {
    auto view = std::make_shared<UIAlertView>("提示", message, nullptr, std::string("知道了"));
    view->show();
}

}  // namespace

// Both nib names map to this class. Each lambda captures its own name, so the factory for either
// device passes the matching nib to the constructor.
void QYZengZhiYanZhengViewController::registerNib() {
    for (const char* nib : {kPhoneNib, kPadNib})
        Nib::registerController(nib, [nib] { return std::make_shared<QYZengZhiYanZhengViewController>(nib); });
}

std::shared_ptr<QYZengZhiYanZhengViewController> QYZengZhiYanZhengViewController::make(
    std::shared_ptr<AppreciationBookInfo> info, UINavigationController* nav) {
    auto screen = std::make_shared<QYZengZhiYanZhengViewController>(isPad() ? kPadNib : kPhoneNib);
    screen->setInfo(std::move(info));
    screen->setNav(nav);
    return screen;
}

QYZengZhiYanZhengViewController::QYZengZhiYanZhengViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

QYZengZhiYanZhengViewController::~QYZengZhiYanZhengViewController() {
    // The picker can outlive this screen, so the screen clears itself as the picker's delegate
    // only while the picker still exists.
    if (auto picker = m_picker.lock()) picker->setDelegate(nullptr);
}

std::string QYZengZhiYanZhengViewController::choiceText(const XueKeAndShengFenInfo* area,
                                                        const XueKeAndShengFenInfo* xueke) {
    // The null checks and value_or("") leave a side empty when it is missing: no province and a
    // subject named B give ",B".
    return (area ? area->MC.value_or("") : "") + "," + (xueke ? xueke->MC.value_or("") : "");
}

void QYZengZhiYanZhengViewController::declareNibConnections(NibConnections& c) {
    c.outlet("labelAreaXueke", labelAreaXueke);
    c.action("OnArea", this, &QYZengZhiYanZhengViewController::OnArea);
}

void QYZengZhiYanZhengViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The nib's rows start below the bar on every system.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
}

void QYZengZhiYanZhengViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PhonePushed);
    // The tablet bar uses the cancel image and "取消", and the phone bar uses the back image and
    // "返回". On both, the left item runs btOnExit and the right item runs btOnOK.
    if (isPad())
        ZengZhiBar::setItems(this, kTitle, "btn_cancel_notext", "取消", &QYZengZhiYanZhengViewController::btOnExit,
                             &QYZengZhiYanZhengViewController::btOnOK);
    else
        ZengZhiBar::setItems(this, kTitle, "btn_back", "返回", &QYZengZhiYanZhengViewController::btOnExit,
                             &QYZengZhiYanZhengViewController::btOnOK);
}

void QYZengZhiYanZhengViewController::OnArea(UIButton*) {
    // The choice shown stays in force until the picker reports another one
    // ("返回" leaves both the label and the choice as they were).
    auto picker = QYAreaSubjectSelectViewController::make(m_info ? m_info->SYSF : QYAreaSubjectSelectViewController::List{},
                                                          this);
    // The reference is weak because the navigation stack owns the picker. The destructor reads it
    // to clear the delegate.
    m_picker = picker;
    // Without a navigation controller the picker is built but never shown, and m_picker expires
    // when the local goes out of scope.
    if (auto* navigation = navigationController()) navigation->pushViewControlleranimated(std::move(picker), true);
}

void QYZengZhiYanZhengViewController::QYAreaSubjectSelectEndByXuekeArea(std::shared_ptr<XueKeAndShengFenInfo> xueke,
                                                                       std::shared_ptr<XueKeAndShengFenInfo> area) {
    // The label and the stored pair come from the same report, so the label always shows exactly
    // what btOnOK will send.
    labelAreaXueke->setText(choiceText(area.get(), xueke.get()));
    m_mxk = std::move(xueke);
    m_msf = std::move(area);
}

void QYZengZhiYanZhengViewController::btOnOK() {
    // The province is checked first, so with nothing chosen only kNoArea appears. alert returns
    // void, so `return alert(...)` shows the message and leaves.
    if (!m_msf) return alert(kNoArea);
    if (!m_mxk) return alert(kNoXueke);
    // The province name becomes the resource screen's SF and the subject name its XK. An absent
    // name is sent as an empty string.
    auto screen = QYZengZhiResourceViewController::make(m_info, m_msf->MC.value_or(""), m_mxk->MC.value_or(""));
    if (isPad()) {
        // The opener's stack is kept before the sheet (and this screen with it) goes.
        UINavigationController* target = m_nav;
        dismissViewControllerAnimatedcompletion(false);
        // When nav was nullptr, the sheet still closes and nothing is pushed.
        if (target) target->pushViewControlleranimated(std::move(screen), true);
        return;
    }
    if (auto* navigation = navigationController()) navigation->pushViewControlleranimated(std::move(screen), true);
}

void QYZengZhiYanZhengViewController::btOnExit() {
    if (isPad()) {
        // On the tablet this screen is the root of a sheet, so exit dismisses the whole sheet
        // instead of popping.
        if (auto* navigation = navigationController()) navigation->dismissViewControllerAnimatedcompletion(true);
        return;
    }
    // On the phone this screen was pushed, so exit pops back to the screen that opened it.
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
