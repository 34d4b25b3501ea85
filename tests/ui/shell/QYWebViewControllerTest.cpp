/*
 * Tests the web page screen in its two uses: presented alone in its own navigation controller as a
 * notice, or pushed onto the application's stack. The tests check the title label and its colour
 * by device, the status bar style, and that exactly one address is requested and loaded. They also
 * check that the back button dismisses a presented screen but pops a pushed one, and that only
 * http or https addresses are loaded. Bar background and shadow images and the back button size
 * are compared by idiom and system version. The bar and page geometry must match those of screens
 * pushed onto the stack.
 */
#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/shell/QYWebViewController.h"

namespace {

class WebPageScreen : public testsupport::ScreenTest {
protected:
    // A web page screen presented alone in its own navigation controller
    // over a plain root screen, as a pushed notice is shown.
    std::shared_ptr<QYWebViewController> presentNotice(const std::optional<std::string>& title,
                                                       const std::optional<std::string>& url) {
        // A root is shown first so that the window has a controller to present from. Each call
        // replaces the earlier root, which gives every loop iteration a fresh notice.
        show(std::make_shared<UINavigationController>(std::make_shared<UIViewController>()));
        auto web = QYWebViewController::make(title, url);
        window()->rootViewController()->presentViewControlleranimatedcompletion(
            std::make_shared<UINavigationController>(web), true);
        settle();
        return web;
    }
    UIButton* backButton(QYWebViewController* web) {
        auto item = web->navigationItem()->leftBarButtonItem();
        // The back control is the custom view of the left bar item. The lookup yields nullptr when
        // there is no item or the view is not a button, and the asserts then stop the test.
        return item ? dynamic_cast<UIButton*>(item->customView().get()) : nullptr;
    }
};

TEST_F(WebPageScreen, NoticeShowsTitleLoadsAddressAndBackDismisses) {
    auto web = presentNotice(std::string("新活动"), std::string("https://example.com/notice?id=3"));
    ASSERT_EQ(presented().size(), 1u);
    EXPECT_EQ(topScreen(), web.get());
    EXPECT_EQ(web->navigationItem()->title(), "新活动");
    auto* label = dynamic_cast<UILabel*>(web->navigationItem()->titleView().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "新活动");
    // Phone: label style 2.
    EXPECT_TRUE(label->textColor() == UIColor::fromRGB255(73, 73, 73));
    // A notice on a phone leaves the status bar in the default style.
    EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), UIStatusBarStyleDefault);

    ASSERT_NE(web->webview, nullptr);
    // A single requested address shows the page was asked to load once, not once per appearance.
    EXPECT_EQ(web->webview->requestedAddresses(), (std::vector<std::string>{"https://example.com/notice?id=3"}));
    EXPECT_EQ(web->webview->loadedAddress(), "https://example.com/notice?id=3");
    // The web view fills the screen under the bar.
    EXPECT_EQ(web->webview->frame().size.width, 320);

    UIButton* back = backButton(web.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleForState(UIControlStateNormal), "返回");
    // A presented notice has nothing beneath it in its own stack, so back dismisses it and the
    // presented list becomes empty.
    ASSERT_TRUE(tap(back));
    settle();
    EXPECT_TRUE(presented().empty());
}

TEST_F(WebPageScreen, PushedOntoAStackBackPops) {
    // The device is set before make(), so the tablet styling applies to this screen.
    useDevice(UIUserInterfaceIdiomPad, 7);
    auto root = showScreen<UIViewController>("");
    auto web = QYWebViewController::make(std::string("试读"), std::string("http://127.0.0.1:8640/trial/1.html"));
    navigation()->pushViewControlleranimated(web, true);
    settle();
    ASSERT_EQ(navigationStack().size(), 2u);
    auto* label = dynamic_cast<UILabel*>(web->navigationItem()->titleView().get());
    ASSERT_NE(label, nullptr);
    // Tablet: label style 1, a back button without a title.
    EXPECT_TRUE(label->textColor() == UIColor::fromRGB255(66, 66, 66));
    UIButton* back = backButton(web.get());
    ASSERT_NE(back, nullptr);
    // On a tablet the back button has no title and carries only its background image.
    EXPECT_FALSE(back->titleForState(UIControlStateNormal).has_value());
    EXPECT_EQ(back->backgroundImageForState(UIControlStateNormal)->name(), "bt_nav_mochuan_back_pad");
    ASSERT_TRUE(tap(back));
    settle();
    // Back pops to the root and presents nothing.
    EXPECT_EQ(navigationStack(), (std::vector<UIViewController*>{root.get()}));
    EXPECT_TRUE(presented().empty());
}

TEST_F(WebPageScreen, LoadsOnlyWebAddresses) {
    // Refused inputs are: an absent address, an empty address, non-web schemes, text with no
    // scheme, and an http address with no host. None of them reaches the web view.
    const std::vector<std::optional<std::string>> refused = {
        std::nullopt,
        std::string(""),
        std::string("file:///etc/passwd"),
        std::string("javascript:alert(1)"),
        std::string("ftp://example.com/a"),
        std::string("mochuan://open"),
        std::string("not an address"),
        std::string("http:no-host"),
    };
    for (const auto& url : refused) {
        SCOPED_TRACE(url.value_or("(absent)"));
        auto web = presentNotice(std::string("t"), url);
        ASSERT_NE(web->webview, nullptr);
        EXPECT_TRUE(web->webview->requestedAddresses().empty());
        EXPECT_FALSE(web->webview->loadedAddress().has_value());
    }
    // The scheme check ignores case, and the accepted address is loaded exactly as given. An
    // absent title yields an empty label.
    auto web = presentNotice(std::nullopt, std::string("HTTP://Example.com/x"));
    EXPECT_EQ(web->webview->loadedAddress(), "HTTP://Example.com/x");
    // An absent title shows nothing.
    auto* label = dynamic_cast<UILabel*>(web->navigationItem()->titleView().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "");
}

TEST_F(WebPageScreen, BarImagesPerDeviceAndSystem) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        int system;
        const char* background;
        const char* shadow;
        CGSize back;
    };
    // On phones the bar background name changes with the system version while the shadow stays the
    // same. Tablets use their own background and shadow names. The back button is 52 by 30 on
    // phones and 40 by 30 on tablets, whatever the system.
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, 7, "bar_navigation_w_128", "line_shadow", {52, 30}},
        {UIUserInterfaceIdiomPhone, 6, "bar_navigation_w_88", "line_shadow", {52, 30}},
        {UIUserInterfaceIdiomPad, 7, "nav64_iPad", "bkclear", {40, 30}},
        {UIUserInterfaceIdiomPad, 6, "nav44_iPad", "bkclear", {40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        useDevice(c.idiom, c.system);
        auto web = presentNotice(std::string("t"), std::string("http://example.com/"));
        UINavigationBar* bar = web->navigationController()->navigationBar();
        ASSERT_NE(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), nullptr);
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(), c.background);
        ASSERT_NE(bar->shadowImage(), nullptr);
        EXPECT_EQ(bar->shadowImage()->name(), c.shadow);
        EXPECT_EQ(backButton(web.get())->frame().size, c.back);
    }
}

TEST_F(WebPageScreen, BarSitsWhereThePushedScreensBarsSitAndThePageStartsBelowIt) {
    const std::pair<UIUserInterfaceIdiom, int> devices[] = {
        {UIUserInterfaceIdiomPhone, 6}, {UIUserInterfaceIdiomPhone, 7}, {UIUserInterfaceIdiomPad, 6}, {UIUserInterfaceIdiomPad, 7}};
    for (const auto& [idiom, system] : devices) {
        SCOPED_TRACE(std::to_string(int(idiom)) + " system " + std::to_string(system));
        useDevice(idiom, system);
        // Another screen pushed onto the application's stack.
        auto root = showScreen<UIViewController>("");
        auto other = std::make_shared<UIViewController>();
        navigation()->pushViewControlleranimated(other, false);
        settle();
        UINavigationBar* stackBar = navigation()->navigationBar();
        // The expected rectangle is the stack's bar in window coordinates, because converting to
        // nullptr gives window space. The web screen's bar must land in the same place.
        const CGRect expected = stackBar->convertRecttoView(stackBar->bounds(), nullptr);

        // The page origin must sit exactly at the bar's bottom edge with a top inset of 0. The
        // offset comes from the frame alone, so the page is not shifted twice.
        auto check = [&](QYWebViewController* web) {
            UINavigationBar* bar = web->navigationController()->navigationBar();
            EXPECT_EQ(bar->convertRecttoView(bar->bounds(), nullptr), expected);
            const CGRect page = web->webview->convertRecttoView(web->webview->bounds(), nullptr);
            EXPECT_EQ(page.origin.y, CGRectGetMaxY(expected));
            EXPECT_EQ(web->webview->contentInset().top, 0);
        };
        // Pushed onto the stack (trial reading), then presented alone (a notice).
        auto pushed = QYWebViewController::make(std::string("试读"), std::string("http://example.com/"));
        navigation()->pushViewControlleranimated(pushed, false);
        settle();
        check(pushed.get());
        // The presented notice is built after the pushed one but must meet the same geometry.
        check(presentNotice(std::string("t"), std::string("http://example.com/")).get());
    }
}

}  // namespace
