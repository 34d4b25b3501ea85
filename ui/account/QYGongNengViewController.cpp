/*
 * A page made only of its nibs: registration and make pick the phone or tablet nib, and
 * viewWillAppear sets the title and bar each time the page appears. Both its back button and the
 * tablet close button pop it from the navigation controller.
 */
#include "ui/account/QYGongNengViewController.h"

#include "core/Utility.h"
#include "ui/shell/NavChrome.h"

void QYGongNengViewController::registerNib() {
    for (const char* nib : {"QYGongNengViewController", "QYGongNengViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYGongNengViewController>(nib); });
}

std::shared_ptr<QYGongNengViewController> QYGongNengViewController::make() {
    return std::make_shared<QYGongNengViewController>(
        UIDevice::currentDevice().isPad() ? "QYGongNengViewController_iPad" : "QYGongNengViewController");
}

QYGongNengViewController::QYGongNengViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

void QYGongNengViewController::declareNibConnections(NibConnections& c) {
    c.action("onClose_iPad", this, &QYGongNengViewController::onClose_iPad);
}

void QYGongNengViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // From system 7 on, the view no longer extends under the bars, so the nib's layout starts
    // below the navigation bar.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
}

void QYGongNengViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const std::string title = "功能介绍";
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYGongNengViewController::btOnExit);
}

void QYGongNengViewController::onClose_iPad(UIButton*) { btOnExit(); }

void QYGongNengViewController::btOnExit() {
    // Nothing happens when the page is not on a navigation controller.
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}
