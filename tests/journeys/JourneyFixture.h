#pragma once
// Journeys through the whole application: each starts from a fresh launch
// (Startup::launch) against the in-process devserver over real HTTP and goes
// as a person would, from the home screen, by taps, typing and answers only
// (screens are looked at to find views, never called). A journey is written
// once, as a member function of Journey, and run headless on either device
// or in the desktop window under Xvfb (skipped without an X server).
//
// Every console line of a journey is captured; at its end no line may hold a
// password typed in it, a key or signing constant of the settings, or an
// "auth" value the devserver received.
//
// With MOCHUAN_JOURNEY_SHOTS naming a folder, a window journey (the phone)
// and a headless tablet journey save a PNG of
// every new screen it reaches: <device>-<journey>-<nn>-<screenclass>.png,
// drawn once the screen has settled (tests/support/Settle.h) and with text
// measured as the window measures it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/render/Window.h"
#include "tests/journeys/JourneyDriver.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/Xvfb.h"

class QYMainViewController;
class QYProfileViewController;
class QYSettingViewController;

namespace journeys {

class Journey : public testsupport::ScreenTest {
public:
    // The roads (one per journey; they differ by device where the screens do).
    void firstStart();
    void registerAndLogIn();
    void practiseUntilPointsRunOut();
    void notebookOnlineAndOffline();
    void listeningExercise();
    void ebooks();
    void settings();
    void handedOverPageAndPayment();
    void valueAddedBook();
    void search();

protected:
    enum class Mode { Headless, Window };
    using Road = void (Journey::*)();

    void SetUp() override;
    void TearDown() override;
    // Answer points a devserver user has each new day.
    devserver::Options serverOptions() const override;

    // Launches the application on the device and drives `road` through it;
    // then scans the journey's log.
    void journey(const std::string& name, UIUserInterfaceIdiom idiom, Mode mode, Road road);

    Driver& d() { return *m_driver; }
    bool pad() const;

    // The application as it stands.
    static UIWindow* keyWindow();
    QYMainViewController* home() const;
    // The screen in front: the last presented controller, an open side
    // panel, or the top of a navigation stack.
    static UIViewController* front();
    template <class T>
    static T* frontAs() {
        return dynamic_cast<T*>(front());
    }
    // Visible views of a class under the key window (or `root`).
    template <class V>
    std::vector<V*> views(UIView* root = nullptr) const {
        return viewsOfClass<V>(root ? root : keyWindow());
    }
    UIButton* button(const std::string& title, UIView* root = nullptr) const {
        return buttonTitled(title, root ? root : keyWindow());
    }
    UILabel* label(const std::string& text, UIView* root = nullptr) const {
        return labelWithText(text, root ? root : keyWindow());
    }
    // A visible button with this tag under `root`.
    UIButton* buttonTagged(int tag, UIView* root) const;

    // A journey that cannot go on: the failure is reported and the journey
    // stops (its end checks still run).
    struct Stopped {};
    static void require(bool ok, const std::string& what);

    // Steps a person takes, each failing the test and stopping the journey
    // when it cannot be done.
    void tap(UIView* view, const std::string& what);
    void answer(const std::string& buttonTitle);
    void waitFor(const std::function<bool()>& condition, const std::string& what, double seconds = 30);
    // Wheels the scroll view until the view that `find` gives can be tapped.
    void reveal(UIScrollView* scroll, const std::function<UIView*()>& find, const std::string& what);
    // Taps the field and types the text (a password is remembered as a secret).
    void fill(UITextField* field, const std::string& text, bool secret = false);
    // The home screen's first list page is in.
    void waitForHome();
    // Phone: the module menu's entry; tablet: the tab button (screen numbers).
    void chooseModule(int number);
    // Phone: the personal panel opens; tablet: the personal screen is pushed.
    QYProfileViewController* openPersonal();
    // From the personal panel or screen: the login screen, name, password, Return.
    void logIn(const std::string& name, const std::string& password);
    // Its steps. From the personal panel or screen: the own-account login.
    void openLogin();
    // On the login screen: name, password, Return, until the login succeeded
    // (`what` names the wait in a failure).
    void submitLogin(const std::string& name, const std::string& password,
                     const std::string& what = "the login to succeed");
    // From the start: the home screen's first page, the personal panel or
    // screen, the login.
    void logInFromHome(const std::string& name, const std::string& password);
    // logInFromHome, then the personal panel or screen closed and the module
    // chosen on the home screen.
    void logInAndChooseModule(const std::string& name, const std::string& password, int number);
    // From the personal panel or screen: the login screen's registration,
    // filled in and sent, until the login screen is back.
    void registerUser(const std::string& name, const std::string& password, const std::string& mail);
    // From the personal panel or screen after a login: the settings (the
    // tablet's personal screen's button, the phone's menu).
    QYSettingViewController* openSettings();
    // Back: the bar's back button of the screen in front.
    void back();
    // The row's centre of a table in window points.
    static CGPoint rowCentre(UITableView* table, int row, int section = 0);

private:
    void scanLog();
    // The folder MOCHUAN_JOURNEY_SHOTS names, else nullptr.
    static const char* shotsFolder();
    // A new screen in front is drawn once it has settled.
    void saveShotIfNewScreen();

    Mode m_mode = Mode::Headless;
    std::string m_name;
    std::unique_ptr<testsupport::Xvfb> m_xvfb;
    std::unique_ptr<render::Window> m_window;
    std::unique_ptr<Driver> m_driver;
    std::shared_ptr<AppDelegate> m_delegate;
    std::vector<std::string> m_secrets;
    int m_shots = 0;
    const void* m_lastShot = nullptr;
    // When the person last acted (the run loop's clock): toasts shown before
    // it are an earlier screen's.
    double m_stepAt = 0;
};

}  // namespace journeys
