/*
 * Offers one button per subject and opens the tapped subject's notebook screen. The nib's
 * OnMyTestGo action reads the subject code from the button's tag and builds the detail screen
 * through an overridable factory. The detail screen is pushed on the handed navigation controller
 * on the tablet, or on this screen's own otherwise.
 */
#include "ui/practice/QYMyTestListViewController.h"

#include "core/Utility.h"
#include "ui/shell/NavChrome.h"
#include "ui/practice/QYMyTestDetailViewController.h"

// Both nibs build this class; make chooses by device.
void QYMyTestListViewController::registerNib() {
    for (const char* nib : {"QYMyTestListViewController", "QYMyTestListViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMyTestListViewController>(nib); });
}

std::shared_ptr<QYMyTestListViewController> QYMyTestListViewController::make(UINavigationController* nav) {
    auto screen = std::make_shared<QYMyTestListViewController>(UIDevice::currentDevice().isPad()
                                                                   ? "QYMyTestListViewController_iPad"
                                                                   : "QYMyTestListViewController");
    // A null nav leaves the tablet pushing on this screen's own navigation controller.
    screen->setNav(nav);
    return screen;
}

QYMyTestListViewController::QYMyTestListViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

void QYMyTestListViewController::declareNibConnections(NibConnections& c) {
    c.action("OnMyTestGo", this, &QYMyTestListViewController::OnMyTestGo);
}

void QYMyTestListViewController::viewWillAppear(bool animated) {
    // The subjects lie below the bar (under it the first one could not be tapped).
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The edge setting is applied before the base appearance runs, so the layout below the bar is
    // already in place.
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = "我的错题本";
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYMyTestListViewController::btOnExit);
}

void QYMyTestListViewController::OnMyTestGo(UIButton* sender) {
    // The subject code travels in the sender's tag, so without a sender there is no subject to
    // open.
    if (!sender) return;
    auto screen = makeMyTestDetailViewController(sender->tag());
    // An overriding factory may return nullptr, and then nothing is pushed.
    if (!screen) return;
    // The tablet pushes on the personal screen's navigation controller, the
    // phone on its own.
    UINavigationController* target = UIDevice::currentDevice().isPad() && m_nav ? m_nav : navigationController();
    // Without any navigation controller the tap does nothing.
    if (target) target->pushViewControlleranimated(std::move(screen), true);
}

void QYMyTestListViewController::btOnExit() {
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Virtual so that a subclass can substitute another detail screen.
std::shared_ptr<UIViewController> QYMyTestListViewController::makeMyTestDetailViewController(int ntype) {
    return QYMyTestDetailViewController::make(ntype);
}
