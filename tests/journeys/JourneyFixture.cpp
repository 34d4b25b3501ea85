/*
 * Runs each journey by launching the application and calling one road member function, which
 * drives the application only through the Driver. Every step waits for its precondition, acts, and
 * waits for its effect; so state passes through the live application rather than through fixture
 * fields. A step that cannot go on records a failure and throws Stopped, which journey() catches
 * so that its end still runs: waiting for HTTP transfers, a last screenshot, and the log scan for
 * secrets. The driver calls saveShotIfNewScreen before each action, and m_lastShot and m_stepAt
 * carry what it needs from one call to the next.
 */
#include "tests/journeys/JourneyFixture.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <typeinfo>

#include "app/Startup.h"
#include "app/WebPagesModule.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "platform/clients/Reachability.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "platform/render/Canvas.h"
#include "platform/render/Window.h"
#include "platform/render/Text.h"
#include "tests/support/Settle.h"
#include "tests/support/WindowDriver.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYRegViewController.h"
#include "ui/account/QYSettingViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYModuleViewController.h"

namespace fs = std::filesystem;

namespace journeys {

namespace {

// Used for reports and screenshot file names. When demangling fails the mangled name is used;
// __cxa_demangle allocates with malloc, hence free, and free(nullptr) does nothing.
std::string className(const void* object, const std::type_info& type) {
    (void)object;
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

// A view and its superviews, with their frames (for reports).
std::string chain(UIView* v) {
    // Each view from the given one up to its root appears as <Class x,y wxh>, in its superview's
    // coordinates with values truncated to int; null gives an empty string.
    std::string out;
    for (; v; v = v->superview()) {
        const CGRect f = v->frame();
        out += "<" + className(v, typeid(*v)) + " " + std::to_string(int(f.origin.x)) + "," +
               std::to_string(int(f.origin.y)) + " " + std::to_string(int(f.size.width)) + "x" +
               std::to_string(int(f.size.height)) + (v->isHidden() ? " hidden" : "") + ">";
    }
    return out;
}

}  // namespace

// Reachability reports a connection from the start, and the web pages module is installed before
// any journey launches the application.
void Journey::SetUp() {
    ScreenTest::SetUp();
    Reachability::setScriptedReachable(true);
    WebPagesModule::install(MOCHUAN_PAGE_PROGRAM);
}

// The driver goes before the window it refers to, and text measurement is switched back before the
// window closes. The application singletons are reset after the delegate is released, and the X
// server is stopped only after everything else.
void Journey::TearDown() {
    m_driver.reset();
    render::usePangoTextMeasurement(false);
    m_window.reset();
    m_delegate.reset();
    UIApplication::sharedApplication().reset();
    UIDocumentInteractionController::reset();
    UIWebView::setPageFactory({});
    ScreenTest::TearDown();
    m_xvfb.reset();
}

devserver::Options Journey::serverOptions() const {
    devserver::Options o = ScreenTest::serverOptions();
    // A devserver user starts each day with 3 answer points, so a practising journey can use them
    // up within a few answers.
    o.dailyAnswerPoints = 3;
    return o;
}

bool Journey::pad() const { return UIDevice::currentDevice().isPad(); }

void Journey::journey(const std::string& name, UIUserInterfaceIdiom idiom, Mode mode, Road road) {
    m_name = name;
    m_mode = mode;
    Kit::reset(idiom, 7);
    // Only the first start finds no student role stored.
    if (road != &Journey::firstStart) {
        // Written to the runtime plist before launch, so the stored role is there when Startup
        // reads it.
        RunTimeState::sharedRun().nRole = 1;
        RunTimeState::sharedRun().writeRuntimePlist();
    }
    if (mode == Mode::Window) {
        m_xvfb = std::make_unique<testsupport::Xvfb>();
        // GTEST_SKIP returns from journey(), so nothing is launched.
        if (!m_xvfb->useForWindows()) GTEST_SKIP() << "no X server could be started (Xvfb missing) and no DISPLAY";
        // Removing the manual clock puts the window journey on real time, and turn() then advances
        // nothing.
        RunLoop::main().setClock(nullptr);
    }
    // Text is measured as the window draws it from the first layout on, as
    // the program does; so for the tablet's pictures drawn from its views.
    if (mode == Mode::Window || (pad() && shotsFolder())) render::usePangoTextMeasurement(true);
    m_delegate = Startup::launch();
    // Starts the step clock at launch, so the first settle counts toasts since launch as this
    // step's.
    m_stepAt = RunLoop::main().now();
    if (mode == Mode::Window) {
        m_window = testsupport::WindowDriver::openOnKeyWindow();
        ASSERT_TRUE(m_window && m_window->isOpen());
        // The callback captures this; TearDown resets the driver before the fixture goes away.
        m_driver = makeWindowDriver(*m_window, [this] { saveShotIfNewScreen(); });
    } else {
        // The window shows the phone's screens; the tablet's are drawn from
        // its views.
        m_driver = pad() ? makeHeadlessDriver([this] { saveShotIfNewScreen(); }) : makeHeadlessDriver();
    }
    // road is a pointer to member and is called on this fixture; Stopped ends it early, but the
    // steps below still run.
    try {
        (this->*road)();
    } catch (const Stopped&) {
        // The failure was reported where the journey could not go on.
    }
    // What the journey left running finishes before the log is read.
    d().waitUntil([] { return HttpClient::transfersInFlight() == 0; }, 30);
    // A last shot of the final screen, for the same journeys that take shots before each action.
    if (mode == Mode::Window || pad()) saveShotIfNewScreen();
    scanLog();
}

// --- looking at the application -------------------------------------------

UIWindow* Journey::keyWindow() { return UIApplication::sharedApplication().keyWindow(); }

// Follows the root controller through a side panel controller's centre to a navigation controller,
// and returns its bottom controller only when it is the main controller. It stays the home screen
// while other screens are pushed above it.
QYMainViewController* Journey::home() const {
    UIWindow* w = keyWindow();
    UIViewController* root = w ? w->rootViewController() : nullptr;
    if (auto* panels = dynamic_cast<SidePanelController*>(root)) root = panels->centerViewController();
    auto* nav = dynamic_cast<UINavigationController*>(root);
    return nav && !nav->viewControllers().empty()
               ? dynamic_cast<QYMainViewController*>(nav->viewControllers().front().get())
               : nullptr;
}

// First climbs to the topmost presented controller, then unwraps: an open side panel gives the
// panel on its open side, a closed one its centre, and a navigation controller its top. It stops
// at the first controller that is none of these; with no key window it returns null.
UIViewController* Journey::front() {
    UIWindow* w = keyWindow();
    UIViewController* c = w ? w->rootViewController() : nullptr;
    while (c && c->presentedViewController()) c = c->presentedViewController();
    for (;;) {
        if (auto* panels = dynamic_cast<SidePanelController*>(c)) {
            c = panels->isOpen() ? panels->panel(panels->openSideValue()) : panels->centerViewController();
        } else if (auto* nav = dynamic_cast<UINavigationController*>(c)) {
            c = nav->topViewController();
        } else {
            return c;
        }
    }
}

// Returns the first match in viewsOfClass order, null when none has the tag.
UIButton* Journey::buttonTagged(int tag, UIView* root) const {
    for (UIButton* b : viewsOfClass<UIButton>(root))
        if (b->tag() == tag) return b;
    return nullptr;
}

CGPoint Journey::rowCentre(UITableView* table, int row, int section) {
    // The row's rect in table coordinates, converted to window coordinates (a null target view),
    // then its centre.
    return testsupport::centreOf(
        table->convertRecttoView(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, section)), nullptr));
}

// --- steps ------------------------------------------------------------------

void Journey::require(bool ok, const std::string& what) {
    if (ok) return;
    // A non-fatal failure is recorded and Stopped then unwinds the road to journey().
    ADD_FAILURE() << what;
    throw Stopped{};
}

void Journey::tap(UIView* view, const std::string& what) {
    // Fails at once for a null view, naming the class of the screen in front.
    require(view != nullptr, "no " + what + " on " + (front() ? className(front(), typeid(*front())) : "?"));
    // A view is tapped once nothing covers it (an overlay going, an
    // animation ending).
    d().waitUntil([&] { return reachable(view) && Modals::alerts().empty() && Modals::sheets().empty(); }, 20);
    if (d().tap(view)) return;
    // What stands in the way, for the report.
    const CGPoint c = testsupport::centreOf(view);
    UIView* hit = keyWindow() ? keyWindow()->hitTestwithEvent(c, nullptr) : nullptr;
    require(false, "the tap did not reach " + what + " on " + (front() ? className(front(), typeid(*front())) : "?") +
                       " (" + className(view, typeid(*view)) + " at " +
                       std::to_string(c.x) + "," + std::to_string(c.y) + "; hit: " +
                       (hit ? className(hit, typeid(*hit)) : std::string("nothing")) + " " + chain(hit) + ")");
}

void Journey::answer(const std::string& title) {
    // Waits up to 30 s for any alert or sheet, so an answer can follow a step whose modal arrives
    // later.
    waitFor([] { return Modals::topAlert() || Modals::topSheet(); }, "an alert or sheet to answer with " + title);
    require(d().answer(title), "no button " + title + " on the alert or sheet on top");
}

void Journey::waitFor(const std::function<bool()>& condition, const std::string& what, double seconds) {
    if (d().waitUntil(condition, seconds)) return;
    // The report names the screen in front, the top alert's message if any, and the toast history,
    // for a failed wait.
    require(false, "waited in vain for " + what + "; front: " +
                       (front() ? className(front(), typeid(*front())) : "none") + "; alert: " +
                       (Modals::topAlert() && Modals::topAlert()->message() ? *Modals::topAlert()->message() : "") +
                       "; toasts: " + testing::PrintToString(toastHistory()));
}

void Journey::reveal(UIScrollView* scroll, const std::function<UIView*()>& find, const std::string& what) {
    require(scroll != nullptr, "no scroll view to find " + what + " in");
    // At most 60 notches of about 40 points each (some 2400 points) before giving up.
    for (int notch = 0; notch < 60; ++notch) {
        UIView::layoutAllPending();
        UIView* v = find();
        if (v && reachable(v)) return;
        // Its centre inside the scroll view's visible part: no further.
        if (v) {
            const CGRect shown = scroll->convertRecttoView(scroll->bounds(), nullptr);
            const CGRect r = v->convertRecttoView(v->bounds(), nullptr);
            const double centre = r.origin.y + r.size.height / 2;
            // The view's centre is already inside the scroll view's visible rect in window
            // coordinates, e.g. rect y 100 to 500 and centre 480; it then waits up to 2 s for the
            // view to become reachable, and wheels on only if it does not.
            if (centre >= shown.origin.y && centre <= shown.origin.y + shown.size.height &&
                d().waitUntil([&] { return reachable(find()); }, 2))
                return;
        }
        d().wheel(scroll, 1);
    }
    require(false, "wheeled in vain to find " + what);
}

void Journey::fill(UITextField* field, const std::string& text, bool secret) {
    require(field != nullptr, "no text field");
    // The tap focuses the field; typing waits until the field reports editing.
    tap(field, "a text field");
    waitFor([&] { return field->isEditing(); }, "the field's focus");
    d().type(text);
    // The field's text must then equal `text` exactly.
    waitFor([&] { return field->text() == text; }, "the typed text in its field");
    // Recorded only once the typing succeeded, for scanLog to look for.
    if (secret) m_secrets.push_back(text);
}

void Journey::waitForHome() {
    waitFor(
        [this] { return home() && Startup::pageReady(0); },
        "the home screen's first page");
}

void Journey::chooseModule(int number) {
    QYMainViewController* h = home();
    require(h != nullptr, "no home screen");
    if (pad()) {
        // Tablet: the tab button whose tag equals the screen number, in the home view; with none,
        // require throws, so the phone path below is never reached.
        for (UIButton* b : viewsOfClass<UIButton>(h->view().get()))
            if (b->tag() == number) {
                tap(b, "the tab button " + std::to_string(number));
                return;
            }
        require(false, "no tab button " + std::to_string(number));
    }
    auto* panels = SidePanelController::of(h);
    require(panels != nullptr, "no side panels");
    tap(h->navigationItem()->leftBarButtonItem()->customView().get(), "the menu button");
    waitFor([&] { return panels->isOpen() && frontAs<QYModuleViewController>(); }, "the module menu");
    auto* module = frontAs<QYModuleViewController>();
    // Any number other than the four named picks the settings entry.
    UIButton* entry = number == ScreenNumber::kTing        ? module->btiting.get()
                      : number == ScreenNumber::kZengZhi   ? module->btzengzhi.get()
                      : number == ScreenNumber::kTest      ? module->btceshi.get()
                      : number == ScreenNumber::kBookStore ? module->btyuedu.get()
                                                           : module->btsetting.get();
    tap(entry, "the menu entry " + std::to_string(number));
    // The step ends only when the side panel has closed again.
    waitFor([&] { return !panels->isOpen(); }, "the menu to close");
}

QYProfileViewController* Journey::openPersonal() {
    QYMainViewController* h = home();
    require(h != nullptr, "no home screen");
    if (pad()) chooseModule(ScreenNumber::kProfile);
    else tap(h->navigationItem()->rightBarButtonItem()->customView().get(), "the person button");
    waitFor([] { return frontAs<QYProfileViewController>() != nullptr; }, "the personal panel");
    return frontAs<QYProfileViewController>();
}

void Journey::openLogin() {
    auto* profile = frontAs<QYProfileViewController>();
    require(profile != nullptr, "no personal panel in front");
    tap(pad() ? profile->btnUnLogin.get() : profile->btbyMochuan.get(), "the own-account login");
    waitFor([] { return frontAs<QYLoginViewController>() != nullptr; }, "the login screen");
}

void Journey::submitLogin(const std::string& name, const std::string& password, const std::string& what) {
    auto* login = frontAs<QYLoginViewController>();
    require(login != nullptr, "no login screen in front");
    fill(login->textName.get(), name);
    fill(login->textPsw.get(), password, true);
    d().pressReturn();  // the name's Return moves on; the password's logs in
    // Success means the user manager's profile state reaches 1 and the login screen has left the
    // front.
    waitFor([&] { return UserMgr::sharedMgr().m_enProfileState == 1 && !frontAs<QYLoginViewController>(); }, what);
}

void Journey::logIn(const std::string& name, const std::string& password) {
    openLogin();
    submitLogin(name, password);
    // EXPECT, not require: a wrong user name is reported but the journey goes on.
    EXPECT_EQ(UserMgr::sharedMgr().userName, std::optional<std::string>(name));
}

void Journey::logInFromHome(const std::string& name, const std::string& password) {
    waitForHome();
    openPersonal();
    logIn(name, password);
}

void Journey::logInAndChooseModule(const std::string& name, const std::string& password, int number) {
    logInFromHome(name, password);
    if (frontAs<QYProfileViewController>()) {
        // The tablet's personal screen is pushed and is left by its back button; the phone's panel
        // closes on Escape.
        if (pad()) back();
        else d().pressEscape();
    }
    waitFor([] { return frontAs<QYMainViewController>() != nullptr; }, "the home screen");
    chooseModule(number);
}

void Journey::registerUser(const std::string& name, const std::string& password, const std::string& mail) {
    openLogin();
    // The title differs by device: tablet and phone show different button text.
    tap(button(pad() ? "注册" : "注册新用户"), "the registration button");
    waitFor([] { return frontAs<QYRegViewController>() != nullptr; }, "the registration screen");
    auto* reg = frontAs<QYRegViewController>();
    fill(reg->textName.get(), name);
    fill(reg->textPsw.get(), password, true);
    fill(reg->textPsw2.get(), password, true);
    fill(reg->textMail.get(), mail);
    if (pad()) tap(button("注册", reg->view().get()), "the register button");
    else d().pressReturn();  // Return in the last field registers
    // Done once the devserver has received a register request and the login screen is in front
    // again.
    waitFor([this] { return !received("register").empty() && frontAs<QYLoginViewController>() != nullptr; },
            "the way back to the login screen");
}

QYSettingViewController* Journey::openSettings() {
    if (pad()) {
        waitFor([] { return frontAs<QYProfileViewController>() != nullptr; }, "the personal screen");
        tap(button("设置"), "the settings button");
    } else {
        // On the phone the personal panel closes first so the menu can open.
        if (frontAs<QYProfileViewController>()) d().pressEscape();  // the panel closes
        waitFor([] { return frontAs<QYMainViewController>() != nullptr; }, "the home screen");
        chooseModule(ScreenNumber::kSetting);
    }
    waitFor([] { return frontAs<QYSettingViewController>() != nullptr; }, "the settings");
    return frontAs<QYSettingViewController>();
}

void Journey::back() {
    UIViewController* c = front();
    require(c != nullptr, "no screen in front");
    // Each screen's back button is the custom view of its left bar button item.
    auto item = c->navigationItem()->leftBarButtonItem();
    require(item && item->customView(), "no back button");
    tap(item->customView().get(), "the back button");
}

// --- the log and the screenshots -------------------------------------------

void Journey::scanLog() {
    // Pairs a description with each value that must not appear in the log: typed passwords, the
    // settings' keys and signing values, and every auth digest the devserver received.
    const Settings& s = Settings::shared();
    std::vector<std::pair<std::string, std::string>> secrets;
    for (const auto& p : m_secrets) secrets.emplace_back("a typed password", p);
    secrets.emplace_back("the account AES key", s.accountAesKey);
    secrets.emplace_back("the value-added AES key", s.valueAddedAesKey);
    secrets.emplace_back("the account signing value", s.accountSign);
    secrets.emplace_back("the learning server's signing constant", s.signingConstant);
    secrets.emplace_back("the sharing key", s.shareAppKey);
    secrets.emplace_back("the feedback key", s.feedbackAppKey);
    secrets.emplace_back("the push key", s.pushAppKey);
    size_t learning = 0, digests = 0;
    // Counts /client.php requests and, separately, requests carrying a string "auth" parameter;
    // the check below expects the two counts to match.
    for (const auto& r : server().received()) {
        if (r.path == "/client.php") ++learning;
        if (r.params.is_object() && r.params.contains("auth") && r.params["auth"].is_string()) {
            ++digests;
            secrets.emplace_back("an auth digest sent with " + r.method, r.params["auth"].get<std::string>());
        }
    }
    // Every learning request's digest is looked for.
    EXPECT_EQ(digests, learning);
    // The capture holds the journey's console lines (each request's body at least).
    EXPECT_FALSE(log().lines().empty());
    for (const auto& line : log().lines())
        for (const auto& [what, value] : secrets)
            if (!value.empty()) {
                EXPECT_EQ(line.find(value), std::string::npos) << what << " in the log: " << line;
            }
}

const char* Journey::shotsFolder() {
    const char* folder = std::getenv("MOCHUAN_JOURNEY_SHOTS");
    // A set but empty variable counts as unset.
    return folder && *folder ? folder : nullptr;
}

namespace {

// The alert, sheet or screen in front, and its class.
std::pair<const void*, std::string> inFront(UIViewController* front) {
    // An alert before a sheet before a controller; the object's address identifies the screen, so
    // an unchanged pointer means no new screen.
    if (UIAlertView* alert = Modals::topAlert()) return {alert, "UIAlertView"};
    if (UIActionSheet* sheet = Modals::topSheet()) return {sheet, "UIActionSheet"};
    if (front) return {front, className(front, typeid(*front))};
    return {nullptr, {}};
}

}  // namespace

// Settles and shoots only when the thing in front differs from the last shot. Settling runs
// through the driver, and headless mode also draws a frame. What is in front is then read again,
// because settling can change it. m_stepAt is reset on every call, even with no shot.
void Journey::saveShotIfNewScreen() {
    const char* folder = shotsFolder();
    if (!folder) return;
    const void* id = nullptr;
    std::string cls;
    std::tie(id, cls) = inFront(front());
    if (id && id != m_lastShot) {
        // As the person sees it before acting: what it asked for arrived, its
        // pages drawn, the toasts of earlier steps gone (those of the step
        // that led here stay).
        testsupport::SettleLoop loop;
        loop.runUntil = [this](const std::function<bool()>& condition, double seconds) {
            return d().waitUntil(condition, seconds);
        };
        if (m_mode == Mode::Headless) loop.drawFrame = [] { render::renderScreen(); };
        const std::string waiting = testsupport::settle(loop, m_stepAt);
        if (!waiting.empty())
            std::fprintf(stderr, "journey %s: the screen %s did not settle (waiting for %s)\n", m_name.c_str(),
                         cls.c_str(), waiting.c_str());
        std::tie(id, cls) = inFront(front());
    }
    // The person acts next.
    m_stepAt = RunLoop::main().now();
    if (!id || id == m_lastShot) return;
    m_lastShot = id;
    char number[8];
    // Shots are numbered from 01 in two digits; the third tablet shot of "search" on
    // QYSettingViewController becomes tablet-search-03-QYSettingViewController.png.
    std::snprintf(number, sizeof number, "%02d", ++m_shots);
    const std::string device = pad() ? "tablet" : "phone";
    std::error_code ec;
    // An error from creating the folder is not thrown; writeScreenshot's false result then fails
    // the expectation below.
    fs::create_directories(folder, ec);
    const fs::path file = fs::path(folder) / (device + "-" + m_name + "-" + number + "-" + cls + ".png");
    EXPECT_TRUE(render::writeScreenshot(file)) << file;
}

}  // namespace journeys
