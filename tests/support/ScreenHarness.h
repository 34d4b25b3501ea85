#pragma once
// Screen tests: a gtest fixture with the devserver in-process (settings point
// at it), a fresh Documents folder, the manual clock, the device chosen by the
// test (phone, system 7 unless useDevice says otherwise) and the log captured.
//
//   class LoginScreen : public testsupport::ScreenTest {};
//   TEST_F(LoginScreen, EmptyName) {
//       useDevice(UIUserInterfaceIdiomPad, 7);
//       auto login = showScreen<QYLoginViewController>("QYLoginViewController_iPad");
//       ASSERT_TRUE(tapOutlet(login.get(), "btLogin"));
//       EXPECT_EQ(topAlert()->message(), "还没有输入用户名呢~");
//       answerAlert(0);
//   }

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/kit/UIKit.h"
#include "tests/support/DevServerFixture.h"

namespace testsupport {

class ScreenTest : public DevServerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The device for the screens made after it (SetUp: phone, system 7).
    void useDevice(UIUserInterfaceIdiom idiom, int systemMajorVersion);

    // Makes the screen from its nib and shows it as the root of a new
    // navigation controller in a key window.
    template <class T, class... Args>
    std::shared_ptr<T> showScreen(const std::string& nib, Args&&... args) {
        auto screen = std::make_shared<T>(nib, std::forward<Args>(args)...);
        show(std::make_shared<UINavigationController>(screen));
        return screen;
    }
    // Shows any controller as the window's root (a navigation controller, a
    // side-panel container...).
    void show(std::shared_ptr<UIViewController> root);
    // Shows a navigation controller over a plain first screen, pushes the
    // screen on it (as the screens that open it do) and lays out.
    std::shared_ptr<UINavigationController> pushScreen(std::shared_ptr<UIViewController> screen,
                                                       bool animated = false);
    UIWindow* window() const { return m_window.get(); }

    // Navigation and presentations.
    // The navigation controller on top: the last presented one, else the
    // root's (also the side-panel container's centre).
    UINavigationController* navigation() const;
    std::vector<UIViewController*> navigationStack() const;
    UIViewController* topScreen() const;
    // Presented controllers from the root outwards.
    std::vector<UIViewController*> presented() const;

    // Finding views (visible ones only, depth first, front to back).
    UIView* outlet(UIViewController* screen, const std::string& name) const;
    std::vector<UIView*> findViews(const std::function<bool(UIView*)>& match, UIView* root = nullptr) const;
    template <class V>
    std::vector<V*> viewsOfClass(UIView* root = nullptr) const {
        std::vector<V*> out;
        for (UIView* v : findViews([](UIView* x) { return dynamic_cast<V*>(x) != nullptr; }, root))
            out.push_back(dynamic_cast<V*>(v));
        return out;
    }
    UIButton* buttonTitled(const std::string& title, UIView* root = nullptr) const;
    UILabel* labelWithText(const std::string& text, UIView* root = nullptr) const;

    // Acting as the user. A tap goes through hit testing at the view's
    // centre; it returns false when the view was not reached (hidden, covered
    // by an overlay or another view, or an alert or sheet is up).
    bool tap(UIView* view);
    bool tapOutlet(UIViewController* screen, const std::string& name);
    // Taps the visible button titled so, else the visible label with that text.
    bool tapText(const std::string& text);
    // Gives the field the focus and types the text.
    void type(UITextField* field, const std::string& text);
    bool pressReturn(UITextField* field);
    // Drags past the bottom (reporting the scroll), or to an offset.
    void pullPastBottom(UIScrollView* view, double beyond = 30);
    void dragTo(UIScrollView* view, CGPoint offset);
    // The deceleration ends (settles inside the content and reports it).
    void endDecelerating(UIScrollView* view);

    // Alerts, sheets, toasts, overlays.
    UIAlertView* topAlert() const { return Modals::topAlert(); }
    const std::vector<std::shared_ptr<UIAlertView>>& alerts() const { return Modals::alerts(); }
    UIActionSheet* topSheet() const { return Modals::topSheet(); }
    // Taps a button of the top alert or sheet; false when none is up.
    bool answerAlert(int index);
    bool answerSheet(int index);
    std::vector<std::string> toasts() const;
    std::vector<std::string> toastHistory() const;
    // The toasts shown since the last call (since the test began at first): a
    // case of a loop that shows none gets an empty list, whatever an earlier
    // case showed.
    std::vector<std::string> newToasts();
    ProgressOverlay* overlayOn(UIView* view) const { return ProgressOverlay::topOn(view); }
    const std::vector<ProgressOverlay::Record>& overlayHistory() const { return ProgressOverlay::history(); }
    // The labels of the overlays shown or changed so far, empty ones left out.
    std::vector<std::string> overlayLabels() const;

    // Time and the loop: moves the manual clock (timers, toasts, animations),
    // or runs the loop until the condition holds (HTTP replies).
    void advance(double seconds);
    bool runUntil(const std::function<bool()>& condition, double timeout = 10);
    void settle();
    // Runs the loop until no HTTP transfer is in flight (every request sent
    // has been answered, also the ones its answers sent), then lays out.
    // Fails the test when transfers are still running after `timeout`.
    void waitForTransfers(double timeout = 20);

    // The requests of one protocol method the devserver received, in order.
    std::vector<devserver::Received> received(const std::string& method);
    // A user signed in as a login in this run leaves it (no request).
    void signIn(const std::string& name);
    // The view a screen's nib bound to the outlet, as its class (nullptr when none).
    template <class V>
    V* outletAs(UIViewController* screen, const std::string& name) const {
        return dynamic_cast<V*>(outlet(screen, name));
    }

    const Log::Capture& log() const { return *m_log; }

private:
    std::shared_ptr<UIWindow> m_window;
    std::unique_ptr<Log::Capture> m_log;
    size_t m_toastsSeen = 0;
};

// A screen test whose devserver serves its own copy of the sample content, to
// which the test adds files, and which records the files offered to other
// programs (handedOver) instead of only taking them.
class OwnContentScreenTest : public ScreenTest {
protected:
    OwnContentScreenTest();
    void SetUp() override;
    void TearDown() override;
    devserver::Options serverOptions() const override;

    // The copy of the content the devserver serves.
    const std::filesystem::path& content() const { return m_content.path(); }
    // A file the devserver serves below /files/ (written before it is asked for).
    void serveFile(const std::string& name, const std::string& bytes);

    std::vector<std::filesystem::path> handedOver;

private:
    TempDir m_content;
};

}  // namespace testsupport
