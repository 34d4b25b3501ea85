/*
 * Process-wide device, screen and application objects, plus the window that hosts the root view
 * controller. Screen size follows the device idiom. The application frame and window layout both
 * subtract the 20-point status bar when it is shown, and the window does this only on system 6.
 * The application holds its delegate strongly and its key window weakly, and records opened
 * addresses and scheduled notifications until reset().
 */
#include "platform/kit/UIApplication.h"

#include <algorithm>
#include <cstdio>

#include "platform/kit/UIViewController.h"

UIDevice& UIDevice::currentDevice() {
    static UIDevice d;
    return d;
}

void UIDevice::configure(UIUserInterfaceIdiom idiom, int major) {
    currentDevice().m_idiom = idiom;
    // Any major below 7 becomes 6. configure(Phone, 5) gives "6.1", and 8 gives "8.0".
    currentDevice().m_major = major < 7 ? 6 : major;
}

std::string UIDevice::systemVersion() const {
    return m_major <= 6 ? "6.1" : std::to_string(m_major) + ".0";
}

double UIDevice::systemVersionValue() const {
    return m_major <= 6 ? 6.1 : double(m_major);
}

UIScreen& UIScreen::mainScreen() {
    static UIScreen s;
    return s;
}

CGRect UIScreen::bounds() const {
    return UIDevice::currentDevice().isPad() ? CGRectMake(0, 0, 1024, 768) : CGRectMake(0, 0, 320, 568);
}

CGRect UIScreen::applicationFrame() const {
    CGRect b = bounds();
    if (UIApplication::sharedApplication().isStatusBarHidden()) return b;
    // On the phone with the bar shown this is 0, 20, 320, 548.
    return CGRectMake(0, 20, b.size.width, b.size.height - 20);
}

// ---- UIWindow ----

UIWindow::UIWindow(CGRect frame) : UIView(frame) {}

UIWindow::~UIWindow() = default;

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    // Setting the same controller again does nothing, so it gets no disappear/appear pair.
    if (m_root == controller) return;
    if (m_root) {
        // The old root is told to disappear only if it had appeared in a visible window. Its view
        // is removed only if it still sits in this window.
        if (m_visible && m_root->isAppeared()) m_root->disappear(false);
        if (m_root->isViewLoaded() && m_root->view()->superview() == this) m_root->view()->removeFromSuperview();
    }
    m_root = std::move(controller);
    if (!m_root) return;
    const auto& v = m_root->view();
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 puts the root view under any presentations. The layout pass just after sets its
    // frame before it appears.
    insertSubviewatIndex(v, 0);
    setNeedsLayout();
    layoutIfNeeded();
    // In a window not yet visible, makeKeyAndVisible does the appearing later.
    if (m_visible) m_root->appear(false);
}

void UIWindow::makeKeyAndVisible() {
    // The window must already be owned by a shared_ptr. It becomes key on every call, even when
    // already visible.
    UIApplication::sharedApplication().setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));
    if (!m_visible) {
        m_visible = true;
        if (m_root && !m_root->isAppeared()) m_root->appear(false);
    }
}

void UIWindow::layoutSubviews() {
    if (!m_root || !m_root->isViewLoaded()) return;
    // System 6 lays the root view out under the status bar.
    CGRect f = bounds();
    if (UIDevice::currentDevice().systemMajorVersion() < 7 && !UIApplication::sharedApplication().isStatusBarHidden())
        f = CGRectMake(0, 20, f.size.width, f.size.height - 20);
    m_root->view()->setFrame(f);
}

// ---- UIApplication ----

UIApplication& UIApplication::sharedApplication() {
    static UIApplication a;
    return a;
}

bool UIApplication::launch(std::shared_ptr<UIApplicationDelegate> delegate, const nlohmann::json& options) {
    m_delegate = std::move(delegate);
    // Without a delegate the launch reports false.
    return m_delegate ? m_delegate->applicationdidFinishLaunchingWithOptions(this, options) : false;
}

UIWindow* UIApplication::keyWindow() const {
    return m_keyWindow.lock().get();
}

bool UIApplication::openURL(const NSURL& url, std::function<void()> failedLater) {
    // The address is recorded even when there is no handler or the handler refuses.
    m_opened.push_back(url.absoluteString());
    return m_openHandler ? m_openHandler(url, std::move(failedLater)) : false;
}

bool UIApplication::canOpenURL(const NSURL&) const {
    // Ignores the address: true whenever any handler is set.
    return static_cast<bool>(m_openHandler);
}

void UIApplication::scheduleLocalNotification(std::shared_ptr<UILocalNotification> n) {
    // Null is ignored, and the same notification can be scheduled twice. Cancelling removes every
    // copy.
    if (n) m_local.push_back(std::move(n));
}

void UIApplication::cancelLocalNotification(const std::shared_ptr<UILocalNotification>& n) {
    m_local.erase(std::remove(m_local.begin(), m_local.end(), n), m_local.end());
}

// Device and screen settings are left as they were.
void UIApplication::reset() {
    m_delegate.reset();
    m_keyWindow.reset();
    m_statusHidden = false;
    m_statusStyle = UIStatusBarStyleDefault;
    m_openHandler = nullptr;
    m_opened.clear();
    m_local.clear();
    m_badge = 0;
}
