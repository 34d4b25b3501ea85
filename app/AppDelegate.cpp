/*
 * Builds the window and root screen at launch, then passes what the platform hands the running
 * application to a set of client callbacks. Every outside call goes through m_clients, which
 * realClients fills by default, so launch, push and URL handling can run against other callbacks.
 * Launch has to come first: a remote notification opens a web page only once m_window has a root
 * view controller, though the payload still reaches the push client either way. URLs from the
 * payment program are parsed here; any other URL goes to the QQ client if that client claims it,
 * and otherwise to the sharing client.
 */
#include "app/AppDelegate.h"

#include "core/Settings.h"
#include "platform/clients/PaymentResultParser.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/clients/Reachability.h"
#include "platform/clients/SocialShareClient.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYWebViewController.h"

using nlohmann::json;

// Each field wraps one static call of a real client; reachability counts any status other than
// NotReachable as reachable.
AppDelegate::Clients AppDelegate::realClients() {
    Clients c;
    c.hostReachable = [](const std::string& host) {
        return Reachability::reachabilityWithHostName(host)->currentReachabilityStatus() != NotReachable;
    };
    c.setShareAppKey = [](const std::string& key) { SocialShareClient::setAppKey(key); };
    c.setShareWXAppIdurl = [](const std::string& id, const std::string& url) {
        SocialShareClient::setWXAppIdurl(id, url);
    };
    c.registerForRemoteNotificationTypes = [](int types) { PushClient::registerForRemoteNotificationTypes(types); };
    c.startPush = [](const json& options) { PushClient::setupWithOption(options); };
    c.registerDeviceToken = [](const std::string& token) { PushClient::registerDeviceToken(token); };
    c.handleRemoteNotification = [](const json& payload) { PushClient::handleRemoteNotification(payload); };
    c.qqCanHandleOpenURL = [](const std::string& url) { return QQLoginClient::CanHandleOpenURL(url); };
    c.qqHandleOpenURL = [](const std::string& url) { return QQLoginClient::HandleOpenURL(url); };
    c.shareHandleOpenURL = [](const std::string& url) { return SocialShareClient::handleOpenURL(url); };
    return c;
}

AppDelegate::AppDelegate(Clients clients) : m_clients(std::move(clients)) {}

AppDelegate::~AppDelegate() {
    // The no-network alert may still be up.
    for (const auto& alert : Modals::alerts())
        if (alert->delegate() == this) alert->setDelegate(nullptr);
}

bool AppDelegate::applicationdidFinishLaunchingWithOptions(UIApplication* application, const json& launchOptions) {
    const Settings& settings = Settings::shared();

    // 1. The status bar.
    application->setStatusBarHiddenwithAnimation(false, UIStatusBarAnimationNone);

    // 2. The no-network warning; start-up goes on either way.
    if (!m_clients.hostReachable(settings.probeHost)) {
        // The delegate is this object, whose button handler does nothing, and launch does not wait
        // for the alert to be dismissed.
        auto alert = std::make_shared<UIAlertView>(std::string("出错了"), std::string(":( 貌似没有网络啊。"), this,
                                                   std::string("好吧"));
        alert->show();
    }

    // 3. The window.
    m_window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());

    // 4. The root screen for the device; loading the home screen's view
    // starts its first requests.
    std::shared_ptr<UIViewController> root = std::make_shared<UINavigationController>(QYMainViewController::make());
    // Any idiom other than pad gets the navigation controller wrapped in a side panel; on a pad
    // the navigation controller itself is the root.
    if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiomPad)
        root = std::make_shared<SidePanelController>(root);
    m_window->setRootViewController(root);
    m_window->makeKeyAndVisible();

    // 5. The sharing client.
    m_clients.setShareAppKey(settings.shareAppKey);
    // The store page address is passed together with the WeChat app id.
    m_clients.setShareWXAppIdurl(settings.wechatAppId, settings.storePageAddress);

    // 6. The push client: badge, sound and alert; a launching notification
    // reaches it through the options only.
    m_clients.registerForRemoteNotificationTypes(PushClient::TypeBadge | PushClient::TypeSound |
                                                 PushClient::TypeAlert);
    m_clients.startPush(launchOptions);

    // 7. No local notification stays scheduled.
    application->cancelAllLocalNotifications();
    return true;
}

void AppDelegate::applicationdidRegisterForRemoteNotificationsWithDeviceToken(UIApplication*,
                                                                              const std::string& token) {
    m_clients.registerDeviceToken(token);
}

// Every lookup goes through text, so a missing key and a value of another JSON kind both count as
// absent; for example {"push_type":1}, holding a number, yields nullopt, which compares unequal to
// "1".
std::optional<AppDelegate::NoticePage> AppDelegate::noticePageOf(const json& payload) {
    if (!payload.is_object()) return std::nullopt;
    auto text = [](const json& object, const char* key) -> std::optional<std::string> {
        if (!object.is_object()) return std::nullopt;
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (text(payload, "push_type") != "1") return std::nullopt;
    const std::optional<std::string> content = text(payload, "push_content");
    // An address the web screen cannot load drops the whole notice, title included.
    if (!content || !QYWebViewController::isLoadableAddress(content)) return std::nullopt;

    std::optional<std::string> title;
    // The title stays empty when aps or alert is missing or of another kind; for example
    // {"aps":{"alert":"Hi"}} gives the title "Hi", and an alert object gives its "body" string.
    if (auto aps = payload.find("aps"); aps != payload.end() && aps->is_object()) {
        if (auto alert = aps->find("alert"); alert != aps->end()) {
            if (alert->is_string())
                title = alert->get<std::string>();
            else if (alert->is_object())
                title = text(*alert, "body");
        }
    }
    return NoticePage{title, *content};
}

void AppDelegate::applicationdidReceiveRemoteNotification(UIApplication*, const json& payload) {
    // Before launch there is no window or root, so no page is shown, but the payload still reaches
    // the push client below.
    if (auto page = noticePageOf(payload); page && m_window && m_window->rootViewController()) {
        auto web = QYWebViewController::make(page->title, page->address);
        // Over whatever is presented already, so the page is not lost.
        UIViewController* top = m_window->rootViewController();
        while (top->presentedViewController()) top = top->presentedViewController();
        // The web page is wrapped in its own navigation controller and presented with animation
        // and no completion.
        top->presentViewControlleranimatedcompletion(std::make_shared<UINavigationController>(web), true);
    }
    // This runs for every payload, whether or not a page was opened.
    m_clients.handleRemoteNotification(payload);
}

void AppDelegate::applicationdidReceiveLocalNotification(UIApplication* application,
                                                         std::shared_ptr<UILocalNotification> notification) {
    // The delivered notification is removed from the scheduled ones; a null notification is
    // ignored.
    if (notification) application->cancelLocalNotification(notification);
}

bool AppDelegate::applicationopenURLsourceApplicationannotation(UIApplication*, const NSURL& url, const std::string&,
                                                                const json&) {
    // The payment program's return: its host is exactly "safepay".
    if (url.host() == "safepay") {
        // A URL with no query becomes an empty string; if unescaping fails, parsing is skipped,
        // but the URL still counts as handled.
        const std::optional<std::string> query = NSURL::stringByReplacingPercentEscapes(url.query().value_or(""));
        if (query) {
            const std::optional<PaymentResult> result = PaymentResultParser::parse(*query);
            // The success alert appears only for a paid status and only when the query lacks
            // "alipay_user_id="; it has no delegate.
            if (result && result->statusCode == PaymentResult::kPaid &&
                query->find("alipay_user_id=") == std::string::npos) {
                auto alert =
                    std::make_shared<UIAlertView>(std::string("提示"), std::string("充值成功！"), nullptr,
                                                  std::string("确定"));
                alert->show();
            }
        }
        // Any URL whose host is "safepay" is reported as handled, whatever the parse gave.
        return true;
    }
    const std::string& address = url.absoluteString();
    // The QQ client gets the URL only after saying it can handle it; every other URL goes to the
    // sharing client, whose answer is returned.
    if (m_clients.qqCanHandleOpenURL(address)) return m_clients.qqHandleOpenURL(address);
    return m_clients.shareHandleOpenURL(address);
}
