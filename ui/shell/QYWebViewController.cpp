#include "ui/shell/QYWebViewController.h"

#include "core/Utility.h"
#include "platform/kit/Nib.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIControl.h"

void QYWebViewController::registerNib() {
    Nib::registerController("QYWebViewController",
                            [] { return std::make_shared<QYWebViewController>("QYWebViewController"); });
}

namespace {
const bool registered = (QYWebViewController::registerNib(), true);
}  // namespace

QYWebViewController::QYWebViewController(std::string nibName) : UIViewController(std::move(nibName)) {
    (void)registered;
}

void QYWebViewController::declareNibConnections(NibConnections& c) { c.outlet("webview", webview); }

bool QYWebViewController::isLoadableAddress(const std::optional<std::string>& address) {
    auto url = NSURL::URLWithString(address);
    return url && (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
}

void QYWebViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // A missing, malformed or non-web address leaves the page blank.
    if (!webview || !isLoadableAddress(m_url)) return;
    webview->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(m_url)));
}

void QYWebViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const bool pad = UIDevice::currentDevice().isPad();
    const bool seven = UIDevice::currentDevice().systemVersionValue() >= 7.0;
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);

    navigationItem()->setTitle(m_strtilte);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(m_strtilte, pad ? 1 : 2));

    if (UINavigationController* nav = navigationController()) {
        UINavigationBar* bar = nav->navigationBar();
        if (pad) {
            bar->setBackgroundImageforBarMetrics(Utility::GetPic(seven ? "nav64_iPad" : "nav44_iPad"),
                                                 UIBarMetricsDefault);
            bar->setShadowImage(Utility::GetPic("bkclear.png"));
        } else {
            bar->setBackgroundImageforBarMetrics(
                Utility::GetPic(seven ? "bar_navigation_w_128" : "bar_navigation_w_88"), UIBarMetricsDefault);
            bar->setShadowImage(Utility::GetPic("line_shadow.png"));
        }
    }

    auto back = UIButton::buttonWithType(UIButtonTypeCustom);
    if (pad) {
        auto image = Utility::GetPic("bt_nav_mochuan_back_pad");
        back->setFrame(CGRectMake(0, 0, image->size().width, image->size().height));
        for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
            back->setBackgroundImageforState(image, state);
    } else {
        auto image = Utility::GetPic("btn_back");
        back->setFrame(CGRectMake(0, 0, image->size().width / 2, image->size().height / 2));
        for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
            back->setBackgroundImageforState(image, state);
        back->setTitleforState(std::string("返回"), UIControlStateNormal);
        back->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
        back->titleLabel()->setFont(UIFont::systemFontOfSize(15));
        back->setTitleEdgeInsets(UIEdgeInsets{0, 7, 0, 0});
    }
    back->addTargetactionforControlEvents(this, &QYWebViewController::btOnExit, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(back));
}

void QYWebViewController::btOnExit() {
    UINavigationController* nav = navigationController();
    if (nav && nav->viewControllers().size() == 1)
        dismissViewControllerAnimatedcompletion(true);
    else if (nav)
        nav->popViewControllerAnimated(true);
}
