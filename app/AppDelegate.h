#pragma once
// The application delegate: builds the window and the root screen for the
// device, sets up the outside clients at launch, and answers what the
// platform hands the running application (push token, remote and local
// notifications, URLs handed back by the payment, QQ and WeChat programs).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/kit/UIAlertView.h"
#include "platform/kit/UIApplication.h"

class AppDelegate : public UIApplicationDelegate, public UIAlertViewDelegate {
public:
    // The outside clients the delegate drives, one call each. The defaults
    // call the real clients; tests wrap them to watch the calls.
    struct Clients {
        std::function<bool(const std::string& host)> hostReachable;
        std::function<void(const std::string& appKey)> setShareAppKey;
        std::function<void(const std::string& appId, const std::string& url)> setShareWXAppIdurl;
        std::function<void(int types)> registerForRemoteNotificationTypes;
        std::function<void(const nlohmann::json& launchOptions)> startPush;
        std::function<void(const std::string& token)> registerDeviceToken;
        std::function<void(const nlohmann::json& payload)> handleRemoteNotification;
        std::function<bool(const std::string& url)> qqCanHandleOpenURL;
        std::function<bool(const std::string& url)> qqHandleOpenURL;
        std::function<bool(const std::string& url)> shareHandleOpenURL;
    };
    static Clients realClients();

    explicit AppDelegate(Clients clients = realClients());
    ~AppDelegate() override;

    const std::shared_ptr<UIWindow>& window() const { return m_window; }

    bool applicationdidFinishLaunchingWithOptions(UIApplication* application,
                                                  const nlohmann::json& launchOptions) override;
    void applicationdidRegisterForRemoteNotificationsWithDeviceToken(UIApplication* application,
                                                                     const std::string& token) override;
    void applicationdidReceiveRemoteNotification(UIApplication* application, const nlohmann::json& payload) override;
    void applicationdidReceiveLocalNotification(UIApplication* application,
                                                std::shared_ptr<UILocalNotification> notification) override;
    bool applicationopenURLsourceApplicationannotation(UIApplication* application, const NSURL& url,
                                                       const std::string& sourceApplication,
                                                       const nlohmann::json& annotation) override;
    // Nothing is kept or saved on these.
    void applicationWillResignActive(UIApplication*) override {}
    void applicationDidEnterBackground(UIApplication*) override {}
    void applicationWillEnterForeground(UIApplication*) override {}
    void applicationDidBecomeActive(UIApplication*) override {}
    void applicationWillTerminate(UIApplication*) override {}

    // The no-network alert's button only dismisses it.
    void alertViewclickedButtonAtIndex(UIAlertView*, int) override {}

    // What a remote notification asks to open: the web page title (the alert
    // text) and its address, when "push_type" is the text "1" and
    // "push_content" an http or https address; nothing otherwise. Values of
    // other JSON kinds count as absent; an "alert" dictionary gives its "body".
    struct NoticePage {
        std::optional<std::string> title;
        std::string address;
    };
    static std::optional<NoticePage> noticePageOf(const nlohmann::json& payload);

private:
    Clients m_clients;
    std::shared_ptr<UIWindow> m_window;
};
