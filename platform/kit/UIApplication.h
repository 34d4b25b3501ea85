#pragma once
// The device, the screen, the application and its window. Idiom and system
// version are chosen at start (UIDevice::configure); the screen is 320 x 568
// points on the phone and 1024 x 768 on the tablet.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kit/NSURL.h"
#include "platform/kit/UIView.h"

class UIViewController;

enum UIUserInterfaceIdiom { UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad };

class UIDevice {
public:
    static UIDevice& currentDevice();
    // idiom and major system version (6, or 7 and later).
    static void configure(UIUserInterfaceIdiom idiom, int systemMajorVersion);

    UIUserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
    // "6.1" or "7.0".
    std::string systemVersion() const;
    // The version as a number (6.1, 7.0, 8.0...).
    double systemVersionValue() const;
    int systemMajorVersion() const { return m_major; }
    bool isPad() const { return m_idiom == UIUserInterfaceIdiomPad; }

private:
    UIUserInterfaceIdiom m_idiom = UIUserInterfaceIdiomPhone;
    int m_major = 7;
};

class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;
    // The bounds less the status bar when it is shown.
    CGRect applicationFrame() const;
    double scale() const { return 2; }
};

enum UIStatusBarStyle { UIStatusBarStyleDefault, UIStatusBarStyleLightContent, UIStatusBarStyleBlackOpaque };
enum UIStatusBarAnimation { UIStatusBarAnimationNone, UIStatusBarAnimationFade, UIStatusBarAnimationSlide };

// Held by the application while it is key; its root view controller's view
// fills it, and presentations are laid over it.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    ~UIWindow() override;
    std::string className() const override { return "UIWindow"; }

    UIViewController* rootViewController() const { return m_root.get(); }
    const std::shared_ptr<UIViewController>& rootViewControllerShared() const { return m_root; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    void makeKeyAndVisible();
    void layoutSubviews() override;

private:
    std::shared_ptr<UIViewController> m_root;
    bool m_visible = false;
};

struct UILocalNotification {
    double fireDate = 0;  // seconds on the run loop's clock
    std::string alertBody;
    nlohmann::json userInfo;
};

class UIApplication;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationdidFinishLaunchingWithOptions(UIApplication*, const nlohmann::json&) { return true; }
    virtual void applicationdidRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const std::string&) {}
    virtual void applicationdidReceiveRemoteNotification(UIApplication*, const nlohmann::json&) {}
    virtual void applicationdidReceiveLocalNotification(UIApplication*, std::shared_ptr<UILocalNotification>) {}
    virtual bool applicationopenURLsourceApplicationannotation(UIApplication*, const NSURL&, const std::string&,
                                                               const nlohmann::json&) {
        return false;
    }
    virtual void applicationWillResignActive(UIApplication*) {}
    virtual void applicationDidEnterBackground(UIApplication*) {}
    virtual void applicationWillEnterForeground(UIApplication*) {}
    virtual void applicationDidBecomeActive(UIApplication*) {}
    virtual void applicationWillTerminate(UIApplication*) {}
};

class UIApplication {
public:
    static UIApplication& sharedApplication();

    // The delegate lives as long as the application holds it.
    const std::shared_ptr<UIApplicationDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> d) { m_delegate = std::move(d); }
    // Sets the delegate and hands it the launch (didFinishLaunchingWithOptions).
    bool launch(std::shared_ptr<UIApplicationDelegate> delegate, const nlohmann::json& options = nlohmann::json::object());

    UIWindow* keyWindow() const;
    std::shared_ptr<UIWindow> keyWindowShared() const { return m_keyWindow.lock(); }
    void setKeyWindow(const std::shared_ptr<UIWindow>& w) { m_keyWindow = w; }

    bool isStatusBarHidden() const { return m_statusHidden; }
    void setStatusBarHidden(bool h) { m_statusHidden = h; }
    void setStatusBarHiddenwithAnimation(bool h, UIStatusBarAnimation) { m_statusHidden = h; }
    UIStatusBarStyle statusBarStyle() const { return m_statusStyle; }
    void setStatusBarStyle(UIStatusBarStyle s) { m_statusStyle = s; }
    void setStatusBarStyleanimated(UIStatusBarStyle s, bool) { m_statusStyle = s; }

    // Hands the address to the handler (the desktop's opener, or a test's);
    // without one the address is only recorded. Returns the handler's answer.
    // `failedLater` is handed on: the handler runs it on the main loop when
    // what it started ends with a failure.
    using OpenURLHandler = std::function<bool(const NSURL&, std::function<void()> failedLater)>;
    bool openURL(const NSURL& url, std::function<void()> failedLater = nullptr);
    bool canOpenURL(const NSURL& url) const;
    void setOpenURLHandler(OpenURLHandler handler) { m_openHandler = std::move(handler); }
    const std::vector<std::string>& openedURLs() const { return m_opened; }

    void scheduleLocalNotification(std::shared_ptr<UILocalNotification> n);
    void cancelLocalNotification(const std::shared_ptr<UILocalNotification>& n);
    void cancelAllLocalNotifications() { m_local.clear(); }
    const std::vector<std::shared_ptr<UILocalNotification>>& scheduledLocalNotifications() const { return m_local; }

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int n) { m_badge = n; }

    // Back to the state at start (tests).
    void reset();

private:
    std::shared_ptr<UIApplicationDelegate> m_delegate;
    std::weak_ptr<UIWindow> m_keyWindow;
    bool m_statusHidden = false;
    UIStatusBarStyle m_statusStyle = UIStatusBarStyleDefault;
    OpenURLHandler m_openHandler;
    std::vector<std::string> m_opened;
    std::vector<std::shared_ptr<UILocalNotification>> m_local;
    int m_badge = 0;
};
