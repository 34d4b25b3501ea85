/*
 * Launches the application delegate through the shared UIApplication with scripted clients, then
 * checks what the launch builds and how notifications and handed-back URLs are routed. The
 * AppLaunch fixture stores a role and marks the network reachable before each test, and after it
 * resets the application and drops the delegate. launch() builds an AppDelegate from a set of
 * client functions, launches it and settles. Several tests wrap realClients() entries in lambdas
 * that record a trace and then call through, so the order and arguments of outside calls can be
 * compared as one list.
 */
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/clients/Reachability.h"
#include "platform/clients/SocialShareClient.h"
#include "tests/support/ScreenHarness.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYWebViewController.h"

using nlohmann::json;

namespace {

class AppLaunch : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Reachability::setScriptedReachable(true);
        // A role is stored: the home screen asks no role question.
        RunTimeState::sharedRun().nRole = 1;
        RunTimeState::sharedRun().writeRuntimePlist();
    }
    void TearDown() override {
        UIApplication::sharedApplication().reset();
        delegate.reset();
        ScreenTest::TearDown();
    }
    // Launches as the platform does; the delegate's window becomes the key window.
    void launch(const json& options = json::object(), AppDelegate::Clients clients = AppDelegate::realClients()) {
        delegate = std::make_shared<AppDelegate>(std::move(clients));
        // A failing fatal assertion in this helper returns only from launch(), so the caller
        // carries on with whatever was set up.
        ASSERT_TRUE(UIApplication::sharedApplication().launch(delegate, options));
        settle();
    }
    UIApplication* app() { return &UIApplication::sharedApplication(); }
    UIViewController* root() { return delegate->window()->rootViewController(); }
    std::vector<UIAlertView*> alertsTitled(const std::string& title) {
        std::vector<UIAlertView*> out;
        // Alerts are matched by their exact title.
        for (auto& a : Modals::alerts())
            if (a->title() == title) out.push_back(a.get());
        return out;
    }
    // The presented controllers from the window's root outwards.
    std::vector<UIViewController*> presentedChain() {
        std::vector<UIViewController*> out;
        // The root itself is not included, so the list is empty when nothing is presented.
        for (UIViewController* c = root(); c && c->presentedViewController(); c = c->presentedViewController())
            out.push_back(c->presentedViewController());
        return out;
    }
    QYWebViewController* webPageOf(UIViewController* presented) {
        auto* nav = dynamic_cast<UINavigationController*>(presented);
        // Only a navigation controller holding exactly one child counts, and that child must be
        // the web page controller.
        if (!nav || nav->viewControllers().size() != 1) return nullptr;
        return dynamic_cast<QYWebViewController*>(nav->topViewController());
    }

    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppLaunch, PhoneRootIsTheSidePanelContainerAroundTheHomeScreen) {
    // The status bar is hidden before launch, so the check below shows that the launch makes it
    // visible again.
    app()->setStatusBarHidden(true);
    launch();
    EXPECT_FALSE(app()->isStatusBarHidden());
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_EQ(app()->keyWindow(), delegate->window().get());
    EXPECT_EQ(delegate->window()->frame(), UIScreen::mainScreen().bounds());
    auto* panels = dynamic_cast<SidePanelController*>(root());
    ASSERT_NE(panels, nullptr);
    auto* nav = dynamic_cast<UINavigationController*>(panels->centerViewController());
    ASSERT_NE(nav, nullptr);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto* home = dynamic_cast<QYMainViewController*>(nav->topViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->nibName(), "QYMainViewController");
    EXPECT_TRUE(home->isViewLoaded());
    // Reachable: no warning.
    EXPECT_TRUE(alertsTitled("出错了").empty());
}

TEST_F(AppLaunch, TabletRootIsANavigationControllerWithoutSidePanels) {
    // The tablet idiom is chosen before the delegate is made.
    useDevice(UIUserInterfaceIdiomPad, 7);
    launch();
    auto* nav = dynamic_cast<UINavigationController*>(root());
    ASSERT_NE(nav, nullptr);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto* home = dynamic_cast<QYMainViewController*>(nav->topViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->nibName(), "QYMainViewController_iPad");
    EXPECT_EQ(SidePanelController::of(home), nullptr);
}

TEST_F(AppLaunch, NoNetworkWarnsExactlyOnceAndTheHomeScreenStillLoads) {
    Reachability::setScriptedReachable(false);
    launch();
    // Asked at launch (the phone home screen asks again as it appears).
    ASSERT_FALSE(Reachability::askedHosts().empty());
    // Every host asked about is the settings' probe host.
    for (const auto& host : Reachability::askedHosts()) EXPECT_EQ(host, Settings::shared().probeHost);
    auto warnings = alertsTitled("出错了");
    // The host is asked more than once, yet only one warning is shown.
    ASSERT_EQ(warnings.size(), 1u);
    UIAlertView* alert = warnings[0];
    EXPECT_EQ(alert->message(), ":( 貌似没有网络啊。");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"好吧"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->delegate(), delegate.get());
    auto* panels = dynamic_cast<SidePanelController*>(root());
    ASSERT_NE(panels, nullptr);
    auto* nav = dynamic_cast<UINavigationController*>(panels->centerViewController());
    ASSERT_NE(dynamic_cast<QYMainViewController*>(nav->topViewController()), nullptr);

    // The button only dismisses it.
    alert->clickButtonAtIndex(0);
    EXPECT_TRUE(alertsTitled("出错了").empty());
    EXPECT_EQ(dynamic_cast<SidePanelController*>(root()), panels);
    EXPECT_TRUE(presentedChain().empty());
}

TEST_F(AppLaunch, OutsideClientsAreSetUpInOrderAfterTheWarningAndTheHomeScreen) {
    Reachability::setScriptedReachable(false);
    auto scheduled = std::make_shared<UILocalNotification>();
    // This notification is counted as scheduled when push starts, and it is gone once the launch
    // finishes.
    app()->scheduleLocalNotification(scheduled);

    std::vector<std::string> trace;
    AppDelegate::Clients clients = AppDelegate::realClients();
    auto reachable = clients.hostReachable;
    clients.hostReachable = [&, reachable](const std::string& host) {
        // Asked before the window exists.
        trace.push_back(std::string("reachability") + (app()->keyWindow() ? " after window" : ""));
        return reachable(host);
    };
    auto shareKey = clients.setShareAppKey;
    clients.setShareAppKey = [&, shareKey](const std::string& key) {
        // The warning is up and the home screen is on screen behind it.
        const bool homeShown = app()->keyWindow() && app()->keyWindow()->rootViewController() &&
                               Modals::alerts().size() == 1;
        trace.push_back(std::string("share key ") + key + (homeShown ? " over home" : ""));
        shareKey(key);
    };
    auto shareWX = clients.setShareWXAppIdurl;
    clients.setShareWXAppIdurl = [&, shareWX](const std::string& id, const std::string& url) {
        trace.push_back("share wechat " + id + " " + url);
        shareWX(id, url);
    };
    auto reg = clients.registerForRemoteNotificationTypes;
    clients.registerForRemoteNotificationTypes = [&, reg](int types) {
        trace.push_back("push register " + std::to_string(types));
        reg(types);
    };
    auto start = clients.startPush;
    clients.startPush = [&, start](const json& options) {
        trace.push_back("push start " + options.dump() + " local " +
                        std::to_string(app()->scheduledLocalNotifications().size()));
        start(options);
    };
    const json options = {{"origin", "test"}};
    launch(options, clients);

    const Settings& s = Settings::shared();
    // The list must match exactly, so both the order and the arguments of every outside call are
    // checked.
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "reachability",
                         "share key " + s.shareAppKey + " over home",
                         "share wechat " + s.wechatAppId + " " + s.storePageAddress,
                         "push register 7",
                         "push start " + options.dump() + " local 1",
                     }));
    // Local notifications are cancelled last.
    EXPECT_TRUE(app()->scheduledLocalNotifications().empty());
    EXPECT_EQ(SocialShareClient::appKey(), s.shareAppKey);
    EXPECT_EQ(PushClient::record().registeredTypes, 7);
    EXPECT_TRUE(PushClient::record().started);
    EXPECT_EQ(PushClient::record().launchOptions, options);
}

TEST_F(AppLaunch, LaunchingNotificationReachesThePushClientOnlyAndTokenIsHandedOver) {
    const json notice = {{"aps", {{"alert", "新活动"}}}, {"push_type", "1"}, {"push_content", "http://example.com/a"}};
    launch({{PushClient::kLaunchRemoteNotificationKey, notice}});
    // A notice given in the launch options presents nothing. It is only handed to the push client.
    EXPECT_TRUE(presentedChain().empty());
    ASSERT_EQ(PushClient::record().notifications.size(), 1u);
    EXPECT_EQ(PushClient::record().notifications[0], notice);

    // The two token bytes 0x01 0xab are expected as "01ab": two lowercase hex digits per byte.
    delegate->applicationdidRegisterForRemoteNotificationsWithDeviceToken(app(), std::string("\x01\xab", 2));
    EXPECT_EQ(PushClient::record().deviceToken, "01ab");
}

TEST_F(AppLaunch, RemoteNotificationsOpenAWebPageOnlyForTypeOneWithAWebAddress) {
    launch();
    struct Case {
        const char* name;
        json payload;
        bool opens;
        std::optional<std::string> title;
    };
    // A page opens only when push_type is the string "1" and push_content is an http(s) string.
    // Its title is the aps alert string or the alert dictionary's body, and otherwise there is
    // none. A numeric type, a non-string content, and file or javascript addresses open nothing.
    const std::vector<Case> cases = {
        {"type 1", {{"aps", {{"alert", "新活动"}}}, {"push_type", "1"}, {"push_content", "https://example.com/n"}},
         true, "新活动"},
        {"alert dictionary", {{"aps", {{"alert", {{"body", "正文"}}}}}, {"push_type", "1"},
                              {"push_content", "http://example.com/n"}}, true, "正文"},
        {"alert of another kind", {{"aps", {{"alert", 5}}}, {"push_type", "1"}, {"push_content", "http://e.com/"}},
         true, std::nullopt},
        {"no aps", {{"push_type", "1"}, {"push_content", "http://e.com/"}}, true, std::nullopt},
        {"type 2", {{"aps", {{"alert", "x"}}}, {"push_type", "2"}, {"push_content", "http://e.com/"}}, false, {}},
        {"type as number", {{"aps", {{"alert", "x"}}}, {"push_type", 1}, {"push_content", "http://e.com/"}}, false, {}},
        {"no type", {{"aps", {{"alert", "x"}}}, {"push_content", "http://e.com/"}}, false, {}},
        {"no content", {{"aps", {{"alert", "x"}}}, {"push_type", "1"}}, false, {}},
        {"content of another kind", {{"push_type", "1"}, {"push_content", json::array({"http://e.com/"})}}, false, {}},
        {"file content", {{"push_type", "1"}, {"push_content", "file:///etc/passwd"}}, false, {}},
        {"script content", {{"push_type", "1"}, {"push_content", "javascript:alert(1)"}}, false, {}},
        {"not a dictionary", json::array({1, 2}), false, {}},
    };
    // The count starts from the notifications the launch has already handed over.
    size_t handed = PushClient::record().notifications.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->applicationdidReceiveRemoteNotification(app(), c.payload);
        // Settling lets a presented page appear before the chain is read.
        settle();
        // Every payload reaches the push client.
        ASSERT_EQ(PushClient::record().notifications.size(), ++handed);
        EXPECT_EQ(PushClient::record().notifications.back(), c.payload);
        auto chain = presentedChain();
        if (!c.opens) {
            EXPECT_TRUE(chain.empty());
            continue;
        }
        ASSERT_EQ(chain.size(), 1u);
        QYWebViewController* web = webPageOf(chain[0]);
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->strtilte(), c.title);
        EXPECT_EQ(web->url(), c.payload["push_content"].get<std::string>());
        ASSERT_NE(web->webview, nullptr);
        // The web view loads exactly the notice's address, unchanged.
        EXPECT_EQ(web->webview->loadedAddress(), c.payload["push_content"].get<std::string>());
        // Its back button dismisses it.
        web->btOnExit();
        settle();
        EXPECT_TRUE(presentedChain().empty());
    }
}

TEST_F(AppLaunch, ANoticeIsPresentedOverWhatIsAlreadyPresented) {
    launch();
    auto other = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    root()->presentViewControlleranimatedcompletion(other, false);
    settle();
    const json notice = {{"aps", {{"alert", "一"}}}, {"push_type", "1"}, {"push_content", "http://e.com/1"}};
    // Both notices arrive over another presented controller, so the chain becomes that controller,
    // a page, then a page. Dismissing the top page leaves two.
    delegate->applicationdidReceiveRemoteNotification(app(), notice);
    delegate->applicationdidReceiveRemoteNotification(app(), notice);
    settle();
    auto chain = presentedChain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], other.get());
    ASSERT_NE(webPageOf(chain[1]), nullptr);
    QYWebViewController* top = webPageOf(chain[2]);
    ASSERT_NE(top, nullptr);
    top->btOnExit();
    settle();
    EXPECT_EQ(presentedChain().size(), 2u);
}

TEST_F(AppLaunch, ArrivingLocalNotificationIsCancelled) {
    launch();
    auto n = std::make_shared<UILocalNotification>();
    auto other = std::make_shared<UILocalNotification>();
    app()->scheduleLocalNotification(n);
    app()->scheduleLocalNotification(other);
    delegate->applicationdidReceiveLocalNotification(app(), n);
    // Only the arriving notification is cancelled; a null one changes nothing.
    delegate->applicationdidReceiveLocalNotification(app(), nullptr);
    ASSERT_EQ(app()->scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app()->scheduledLocalNotifications()[0], other);
}

TEST_F(AppLaunch, HandedBackURLsGoToPaymentThenQQThenSharing) {
    // The login client is configured before launch, so its can-handle check knows the app id used
    // in qqReturn.
    QQLoginClient::configure({Settings::shared().qqAppId, false});
    // Which client each URL reaches.
    std::vector<std::string> route;
    AppDelegate::Clients clients = AppDelegate::realClients();
    auto qqCan = clients.qqCanHandleOpenURL;
    clients.qqCanHandleOpenURL = [&, qqCan](const std::string& url) {
        route.push_back("qq?");
        return qqCan(url);
    };
    auto qq = clients.qqHandleOpenURL;
    clients.qqHandleOpenURL = [&, qq](const std::string& url) {
        route.push_back("qq");
        return qq(url);
    };
    auto share = clients.shareHandleOpenURL;
    clients.shareHandleOpenURL = [&, share](const std::string& url) {
        route.push_back("share");
        return share(url);
    };
    launch(json::object(), clients);

    const std::string qqReturn = "tencent" + Settings::shared().qqAppId + "://qzapp/mqzone/0?access_token=t&openid=o";
    const std::string wechat = Settings::shared().wechatAppId + "://platformId=wechat";
    using Route = std::vector<std::string>;
    struct Case {
        std::string url;
        bool answer;
        bool paidAlert;
        Route route;  // empty: the payment return
    };
    // Every safepay return answers true and reaches neither client, and only the first two expect
    // the paid alert. The host is matched by case, so "SafePay" falls through to the other
    // clients. Every other URL asks the QQ can-handle check first, then goes to the QQ handler or,
    // failing that, to sharing.
    const std::vector<Case> cases = {
        {"mochuan://safepay/?resultStatus%3D%7B9000%7D%3Bmemo%3D%7B%7D%3Bresult%3D%7Bsuccess%7D", true, true, {}},
        {"mochuan://safepay/?resultStatus=9000&memo=ok", true, true, {}},
        {"mochuan://safepay/?resultStatus%3D%7B9000%7D%3Bresult%3D%7Balipay_user_id%3D2088%7D", true, false, {}},
        {"mochuan://safepay/?resultStatus%3D%7B6001%7D", true, false, {}},
        {"mochuan://safepay/?garbage", true, false, {}},
        {"mochuan://safepay/", true, false, {}},
        {"mochuan://SafePay/?resultStatus=9000", false, false, {"qq?", "share"}},
        {qqReturn, true, false, {"qq?", "qq"}},
        {wechat, true, false, {"qq?", "share"}},
        {"mochuan://other/", false, false, {"qq?", "share"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        route.clear();
        auto url = NSURL::URLWithString(c.url);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(delegate->applicationopenURLsourceApplicationannotation(app(), *url, "com.other", json()),
                  c.answer);
        EXPECT_EQ(route, c.route);
        auto paid = alertsTitled("提示");
        if (c.paidAlert) {
            ASSERT_EQ(paid.size(), 1u);
            EXPECT_EQ(paid[0]->message(), "充值成功！");
            EXPECT_EQ(paid[0]->buttonTitles(), (std::vector<std::string>{"确定"}));
            // The paid alert has no delegate, and clicking it clears it so that the next case sees
            // none.
            EXPECT_EQ(paid[0]->delegate(), nullptr);
            paid[0]->clickButtonAtIndex(0);
        } else {
            EXPECT_TRUE(paid.empty());
        }
    }
    // Sharing was reached by three URLs, yet only the wechat one is expected in its record. QQ's
    // record holds only its own return.
    EXPECT_EQ(QQLoginClient::handedURLs(), (std::vector<std::string>{qqReturn}));
    EXPECT_EQ(SocialShareClient::handedURLs(), (std::vector<std::string>{wechat}));
}

}  // namespace
