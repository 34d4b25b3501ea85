/*
 * Builds the about screen from its phone or tablet nib. viewDidLoad reads CFBundleVersion from
 * Info.json in the resources directory into both labels, and viewWillAppear dresses the title and
 * bar each time the screen appears. Its buttons push the feature introduction or pop this screen.
 */
#include "ui/account/QYAboutViewController.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "core/Utility.h"
#include "platform/kit/Resources.h"
#include "ui/account/QYGongNengViewController.h"
#include "ui/shell/NavChrome.h"

void QYAboutViewController::registerNib() {
    // One factory per nib name; the lambda copies the name, so each factory builds a controller
    // with the nib it was registered under.
    for (const char* nib : {"QYAboutViewController", "QYAboutViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYAboutViewController>(nib); });
}

std::shared_ptr<QYAboutViewController> QYAboutViewController::make() {
    return std::make_shared<QYAboutViewController>(UIDevice::currentDevice().isPad() ? "QYAboutViewController_iPad"
                                                                                     : "QYAboutViewController");
}

QYAboutViewController::QYAboutViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

std::optional<std::string> QYAboutViewController::bundleVersion() {
    std::ifstream in(Resources::directory() / "Info.json");
    if (!in) return std::nullopt;
    // Parsed without exceptions: malformed JSON gives a discarded value, which is no object, so a
    // broken file yields nothing instead of throwing.
    const auto info = nlohmann::json::parse(in, nullptr, false);
    if (!info.is_object()) return std::nullopt;
    auto it = info.find("CFBundleVersion");
    // A version stored as a number, e.g. 12, is not a string and also yields nothing.
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void QYAboutViewController::declareNibConnections(NibConnections& c) {
    c.outlet("labelv", labelv);
    c.outlet("labelV", labelV);
    c.action("onGongNeng", this, &QYAboutViewController::onGongNeng);
    c.action("onClose_iPad", this, &QYAboutViewController::onClose_iPad);
}

void QYAboutViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // A missing version shows nothing after the labels' own words.
    const std::string version = bundleVersion().value_or("");
    // With version 2.3 the labels read "当前版本：2.3" and "V 2.3".
    labelv->setText("当前版本：" + version);
    labelV->setText("V " + version);
}

void QYAboutViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const std::string title = "关于知岸";
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYAboutViewController::btOnExit);
}

void QYAboutViewController::onGongNeng(UIButton*) {
    auto screen = makeGongNengViewController();
    // A subclass may return another screen or null; null, or no navigation controller, pushes
    // nothing.
    if (!screen) return;
    if (UINavigationController* nav = navigationController()) nav->pushViewControlleranimated(std::move(screen), true);
}

void QYAboutViewController::onClose_iPad(UIButton*) { btOnExit(); }

void QYAboutViewController::btOnExit() {
    // Outside a navigation controller nothing happens; the tablet's close button takes this same
    // path.
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

std::shared_ptr<UIViewController> QYAboutViewController::makeGongNengViewController() {
    return QYGongNengViewController::make();
}
