/*
 * Shows one web address under a title. make stores both values before the view loads. viewDidLoad
 * loads the address once, and only when isLoadableAddress accepts it. viewWillAppear resets the
 * status bar, title, title view, bar chrome and back button on every appearance. The back button
 * calls btOnExit, which dismisses the screen when it is alone in its navigation stack and pops it
 * otherwise.
 */
#include "ui/shell/QYWebViewController.h"

#include "core/Utility.h"
#include "platform/kit/Nib.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIControl.h"
#include "ui/shell/NavChrome.h"

void QYWebViewController::registerNib() {
    Nib::registerController("QYWebViewController",
                            [] { return std::make_shared<QYWebViewController>("QYWebViewController"); });
}

std::shared_ptr<QYWebViewController> QYWebViewController::make(const std::optional<std::string>& title,
                                                               const std::optional<std::string>& url) {
    auto screen = std::make_shared<QYWebViewController>("QYWebViewController");
    screen->setStrtilte(title);
    screen->setUrl(url);
    return screen;
}


QYWebViewController::QYWebViewController(std::string nibName) : UIViewController(std::move(nibName)) {
}

void QYWebViewController::declareNibConnections(NibConnections& c) { c.outlet("webview", webview); }

bool QYWebViewController::isLoadableAddress(const std::optional<std::string>& address) {
    auto url = NSURL::URLWithString(address);
    return url && (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
}

void QYWebViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The page starts under the bar, as on the other pushed screens, and
    // never scrolls beneath it.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // A missing, malformed or non-web address leaves the page blank.
    if (!isLoadableAddress(m_url)) return;
    // The address is parsed a second time here; isLoadableAddress has already ruled out an
    // unparsable one.
    webview->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(m_url)));
}

void QYWebViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitle(m_strtilte);
    // The label's style argument depends only on the device, and the label is rebuilt on each
    // appearance so a changed title shows.
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(m_strtilte, UIDevice::currentDevice().isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYWebViewController::btOnExit);
}

// Without a navigation controller neither branch runs, so the button does nothing.
void QYWebViewController::btOnExit() {
    UINavigationController* nav = navigationController();
    if (nav && nav->viewControllers().size() == 1)
        dismissViewControllerAnimatedcompletion(true);
    else if (nav)
        nav->popViewControllerAnimated(true);
}
