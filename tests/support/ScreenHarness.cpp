/*
 * Drives screens the way a user would, on top of DevServerFixture. Nearly every action ends with
 * settle(). settle() waits for background folder listings and removals, then lays out pending
 * views, so the test always checks a quiet state. Lookups start at the window's root, follow its
 * chain of presented controllers and unwrap navigation and side-panel containers. View searches
 * walk the visible tree depth first, from front to back. Alerts, sheets, toasts and overlays are
 * read from their global registries. OwnContentScreenTest gives the server its own copy of the
 * content and records the files handed to other programs.
 */
#include "tests/support/ScreenHarness.h"

#include "platform/archive/FolderListing.h"
#include "platform/archive/SharedDownload.h"
#include "platform/archive/StagedFolder.h"

#include <gtest/gtest.h>

#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/media/UIDocumentInteractionController.h"

namespace testsupport {

void ScreenTest::SetUp() {
    DevServerFixture::SetUp();
    // This runs after the base SetUp, so the server is already running when the clock becomes
    // manual. From then on, timers fire only through advance().
    RunLoop::main().useManualClock();
    Kit::reset(UIUserInterfaceIdiomPhone, 7);
    m_log = std::make_unique<Log::Capture>();
}

void ScreenTest::TearDown() {
    // The window and the kit go first. The zero-length advance then runs whatever is due. The log
    // capture and the server come down after it, so that run is still logged and can still reach
    // the server.
    if (m_window) m_window->setRootViewController(nullptr);
    m_window.reset();
    Kit::reset();
    RunLoop::main().advance(0);
    m_log.reset();
    DevServerFixture::TearDown();
}

void ScreenTest::useDevice(UIUserInterfaceIdiom idiom, int system) {
    UIDevice::configure(idiom, system);
}

void ScreenTest::show(std::shared_ptr<UIViewController> root) {
    // Each call makes a new window. Assigning m_window releases the previous one.
    m_window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    m_window->setRootViewController(std::move(root));
    m_window->makeKeyAndVisible();
    settle();
}

std::shared_ptr<UINavigationController> ScreenTest::pushScreen(std::shared_ptr<UIViewController> screen,
                                                               bool animated) {
    // A plain first screen means the pushed screen sits second in the stack, with one below it.
    auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    show(nav);
    // The push happens after show(), so the navigation controller is already in the key window.
    nav->pushViewControlleranimated(std::move(screen), animated);
    settle();
    return nav;
}

void ScreenTest::settle() {
    // A content folder is looked through off the main loop; its listing comes back on it.
    if (folderListingsInFlight() > 0) {
        EXPECT_TRUE(runUntil([] { return folderListingsInFlight() == 0; }, 20)) << "a folder listing still under way";
    }
    // A removed content goes on being removed on a thread of its own: a test
    // that looks through or clears the store next must not meet it half gone.
    if (StagedFolder::removalsInFlight() > 0) {
        EXPECT_TRUE(runUntil([] { return StagedFolder::removalsInFlight() == 0; }, 20))
            << "a folder still being removed";
    }
    // Layout comes last so it reflects whatever the waits above delivered.
    UIView::layoutAllPending();
}

void ScreenTest::waitForTransfers(double timeout) {
    // A download's file is placed (unpacked) after its transfer, off the main thread.
    EXPECT_TRUE(runUntil(
        [] {
            // All three counts must be zero in the same check. Removals are not counted here; the
            // settle() below waits for them.
            return HttpClient::transfersInFlight() == 0 && SharedDownload::placementsInFlight() == 0 &&
                   folderListingsInFlight() == 0;
        },
        timeout))
        << HttpClient::transfersInFlight() << " transfers and " << SharedDownload::placementsInFlight()
        << " placements still under way";
    settle();
}

std::vector<devserver::Received> ScreenTest::received(const std::string& method) {
    std::vector<devserver::Received> out;
    // The filter keeps the order in which the server recorded the requests.
    for (auto& r : server().received())
        if (r.method == method) out.push_back(r);
    return out;
}

void ScreenTest::signIn(const std::string& name) {
    // This writes the user manager's name and profile state directly, so the server sees no
    // request.
    UserMgr::sharedMgr().userName = name;
    UserMgr::sharedMgr().m_enProfileState = 1;
}

namespace {
// A side panel is unwrapped to its centre recursively, so a panel nested in a panel still
// resolves. Any other controller gives nullptr.
UINavigationController* navOf(UIViewController* c) {
    if (!c) return nullptr;
    if (auto* n = dynamic_cast<UINavigationController*>(c)) return n;
    if (auto* s = dynamic_cast<SidePanelController*>(c)) return navOf(s->centerViewController());
    return nullptr;
}
}  // namespace

// The root itself is left out. For example, if the root presents A and A presents B, the result is
// [A, B].
std::vector<UIViewController*> ScreenTest::presented() const {
    std::vector<UIViewController*> out;
    UIViewController* c = m_window ? m_window->rootViewController() : nullptr;
    while (c && c->presentedViewController()) {
        c = c->presentedViewController();
        out.push_back(c);
    }
    return out;
}

UINavigationController* ScreenTest::navigation() const {
    auto p = presented();
    // The search runs from the innermost presentation outwards and falls back to the root's own
    // navigation controller.
    for (auto it = p.rbegin(); it != p.rend(); ++it)
        if (auto* n = navOf(*it)) return n;
    return navOf(m_window ? m_window->rootViewController() : nullptr);
}

std::vector<UIViewController*> ScreenTest::navigationStack() const {
    std::vector<UIViewController*> out;
    if (auto* n = navigation())
        for (auto& c : n->viewControllers()) out.push_back(c.get());
    return out;
}

UIViewController* ScreenTest::topScreen() const {
    auto p = presented();
    // The starting point is the last presented controller, or the root when nothing is presented.
    // A navigation controller there is replaced by its top screen.
    UIViewController* top = p.empty() ? (m_window ? m_window->rootViewController() : nullptr) : p.back();
    if (auto* n = navOf(top)) return n->topViewController();
    return top;
}

UIView* ScreenTest::outlet(UIViewController* screen, const std::string& name) const {
    return screen ? screen->nibOutlet(name) : nullptr;
}

std::vector<UIView*> ScreenTest::findViews(const std::function<bool(UIView*)>& match, UIView* root) const {
    std::vector<UIView*> out;
    std::function<void(UIView*)> walk = [&](UIView* v) {
        // A hidden or almost transparent view (alpha below 0.01) cuts off its whole subtree. A
        // parent is matched before its children. Subviews are walked last-added first, so the
        // frontmost sibling is searched first.
        if (v->isHidden() || v->alpha() < 0.01) return;
        if (match(v)) out.push_back(v);
        const auto& subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) walk(it->get());
    };
    // With no root given and no window, nothing is walked and the result is empty.
    UIView* start = root ? root : m_window.get();
    if (start) walk(start);
    return out;
}

UIButton* ScreenTest::buttonTitled(const std::string& title, UIView* root) const {
    auto found = findViews(
        [&](UIView* v) {
            auto* b = dynamic_cast<UIButton*>(v);
            return b && b->currentTitle() == title;
        },
        root);
    // front() picks the first match in walk order, which is the frontmost one.
    return found.empty() ? nullptr : static_cast<UIButton*>(found.front());
}

UILabel* ScreenTest::labelWithText(const std::string& text, UIView* root) const {
    auto found = findViews(
        [&](UIView* v) {
            auto* l = dynamic_cast<UILabel*>(v);
            return l && l->text() == text;
        },
        root);
    return found.empty() ? nullptr : static_cast<UILabel*>(found.front());
}

bool ScreenTest::tap(UIView* view) {
    // Settling first brings frames up to date before the centre is worked out.
    settle();
    if (!view || !Modals::alerts().empty() || !Modals::sheets().empty()) return false;
    // As a finger does: only what lies in a window can be touched.
    UIView* root = view->rootView();
    // A view not attached to a window gets no tap, and false is returned.
    if (!dynamic_cast<UIWindow*>(root)) return false;
    const CGRect b = view->bounds();
    // The bounds centre is converted to window coordinates, since nullptr means the window. For
    // example, bounds of 0,0,100,40 give (50,20) before the conversion.
    const CGPoint p = view->convertPointtoView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
    // This keeps the view alive if the tap's handler removes it from its superview.
    auto keep = view->sharedFromThis();
    UIView* hit = UIView::deliverTap(root, p);
    settle();
    // An ancestor that takes the hit also counts as reaching the view, unless that ancestor is a
    // ProgressOverlay. A view under an overlay therefore returns false.
    return hit && (hit == view || hit->isDescendantOfView(view) || (view->isDescendantOfView(hit) &&
                                                                      !dynamic_cast<ProgressOverlay*>(hit)));
}

bool ScreenTest::tapOutlet(UIViewController* screen, const std::string& name) {
    return tap(outlet(screen, name));
}

bool ScreenTest::tapText(const std::string& text) {
    settle();
    // Buttons are tried before labels. tap() settles again before it touches anything.
    if (UIButton* b = buttonTitled(text)) return tap(b);
    if (UILabel* l = labelWithText(text)) return tap(l);
    return false;
}

void ScreenTest::type(UITextField* field, const std::string& text) {
    if (!field) return;
    field->becomeFirstResponder();
    field->insertText(text);
    settle();
}

bool ScreenTest::pressReturn(UITextField* field) {
    if (!field) return false;
    bool r = field->pressReturn();
    settle();
    return r;
}

void ScreenTest::pullPastBottom(UIScrollView* view, double beyond) {
    if (!view) return;
    const double h = view->bounds().size.height;
    // The bottom offset is clamped at 0 for content shorter than the view. For example, content
    // 1000 high in a view 600 high gives a bottom of 400, and with beyond 30 the drag goes to 430.
    const double bottom = std::max(0.0, view->contentSize().height - h);
    view->userDragTo({view->contentOffset().x, bottom + beyond});
    settle();
}

void ScreenTest::dragTo(UIScrollView* view, CGPoint offset) {
    if (!view) return;
    view->userDragTo(offset);
    settle();
}

void ScreenTest::endDecelerating(UIScrollView* view) {
    if (!view) return;
    view->userEndDecelerating();
    settle();
}

bool ScreenTest::answerAlert(int index) {
    UIAlertView* a = Modals::topAlert();
    if (!a) return false;
    // The index goes to the alert unchecked; settle() then runs what the button did.
    a->clickButtonAtIndex(index);
    settle();
    return true;
}

bool ScreenTest::answerSheet(int index) {
    UIActionSheet* s = Modals::topSheet();
    if (!s) return false;
    s->clickButtonAtIndex(index);
    settle();
    return true;
}

std::vector<std::string> ScreenTest::toasts() const {
    std::vector<std::string> out;
    for (auto& t : Toast::visible()) out.push_back(t.text);
    return out;
}

std::vector<std::string> ScreenTest::toastHistory() const {
    std::vector<std::string> out;
    for (auto& t : Toast::history()) out.push_back(t.text);
    return out;
}

std::vector<std::string> ScreenTest::newToasts() {
    std::vector<std::string> all = toastHistory();
    // The history shrinking below the seen count means it was cleared. For example, if 5 were seen
    // and 2 remain, both 2 are returned.
    if (m_toastsSeen > all.size()) m_toastsSeen = 0;  // the history was cleared
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(m_toastsSeen), all.end());
    m_toastsSeen = all.size();
    return out;
}

std::vector<std::string> ScreenTest::overlayLabels() const {
    std::vector<std::string> out;
    for (const auto& r : overlayHistory())
        if (r.event != ProgressOverlay::Event::Hidden && !r.label.empty()) out.push_back(r.label);
    return out;
}

void ScreenTest::advance(double seconds) {
    RunLoop::main().advance(seconds);
    settle();
}

bool ScreenTest::runUntil(const std::function<bool()>& condition, double timeout) {
    // The loop runs until the condition holds or the timeout passes, and settle() runs either way.
    // The result says whether the condition was met.
    bool ok = RunLoop::main().runUntil(condition, timeout);
    settle();
    return ok;
}

OwnContentScreenTest::OwnContentScreenTest() {
    // The copy is made in the constructor, before SetUp. So serverOptions(), which the base SetUp
    // calls, already points at the filled folder.
    std::filesystem::copy(MOCHUAN_DEVSERVER_CONTENT, m_content.path(), std::filesystem::copy_options::recursive);
}

devserver::Options OwnContentScreenTest::serverOptions() const {
    auto o = ScreenTest::serverOptions();
    o.contentDir = m_content.path();
    return o;
}

void OwnContentScreenTest::SetUp() {
    ScreenTest::SetUp();
    // Each path handed over is appended to handedOver, and the callback returns true.
    UIDocumentInteractionController::configure({Utility::documentPath(), {}, [this](const std::filesystem::path& p) {
                                                    handedOver.push_back(p);
                                                    return true;
                                                }});
}

void OwnContentScreenTest::TearDown() {
    // The handler is reset before the base TearDown stops the server and removes the folders.
    UIDocumentInteractionController::reset();
    ScreenTest::TearDown();
}

void OwnContentScreenTest::serveFile(const std::string& name, const std::string& bytes) {
    // The file lands in the served copy's files folder, so the server finds it when it is asked
    // for.
    writeFile(m_content.path() / "files" / name, bytes);
}

}  // namespace testsupport
