/*
 * Implements the two ways a journey acts on the application. HeadlessDriver works on the view tree
 * in process: hit-tested taps, scroll offsets set directly, text inserted into the first
 * responder, and modal buttons clicked by index. After each action it turns the main run loop,
 * moving a manual clock on when one is set. SdlDriver turns each action into window input through
 * testsupport::WindowDriver and lets one frame pass. Both call the optional onScreen callback
 * before acting. Both refuse a tap while an alert or sheet is up or while reachable finds the
 * view's centre covered.
 */
#include "tests/journeys/JourneyDriver.h"

#include <algorithm>
#include <chrono>

#include "platform/kit/RunLoop.h"
#include "platform/render/Overlays.h"
#include "platform/render/Window.h"
#include "tests/support/WindowDriver.h"

namespace journeys {

namespace {

// Looked up on every call, so a key window that changes during a journey is still found.
UIView* keyWindow() { return UIApplication::sharedApplication().keyWindow(); }

// True while any alert or sheet is up; taps are refused then because the modal stands in front of
// every view.
bool modalUp() { return !Modals::alerts().empty() || !Modals::sheets().empty(); }

// The index of the button titled so on the top alert (else the top sheet).
struct ModalChoice {
    // At most one of alert and sheet is set: the alert is tried first, and the sheet only when no
    // alert is up.
    UIAlertView* alert = nullptr;
    UIActionSheet* sheet = nullptr;
    // Stays -1 when nothing is up or no title matches; callers read that as "no such button".
    int index = -1;
};
// Scans every title without stopping, so when several match the last one wins; e.g. titles
// {"OK","Cancel"} and "Cancel" give index 1.
ModalChoice choiceTitled(const std::string& title) {
    ModalChoice c;
    const std::vector<std::string>* titles = nullptr;
    if ((c.alert = Modals::topAlert())) titles = &c.alert->buttonTitles();
    else if ((c.sheet = Modals::topSheet())) titles = &c.sheet->buttonTitles();
    if (titles)
        for (size_t i = 0; i < titles->size(); ++i)
            if ((*titles)[i] == title) c.index = int(i);
    return c;
}

// Delivers each action straight to the views, then calls turn() so that the timers, animations and
// layout the action set off can run.
class HeadlessDriver : public Driver {
public:
    explicit HeadlessDriver(std::function<void()> onScreen) : m_onScreen(std::move(onScreen)) {}
    const char* mode() const override { return "headless"; }

    // Pending layout runs first so reachable hit-tests current frames, and onScreen sees the
    // screen before the check; keep holds a shared reference to the view while the tap is
    // delivered.
    bool tap(UIView* view) override {
        UIView::layoutAllPending();
        shown();
        if (!view || modalUp() || !reachable(view)) return false;
        auto keep = view->sharedFromThis();
        UIView::deliverTap(view->rootView(), testsupport::centreOf(view));
        turn();
        return true;
    }
    // The return says only whether the point hit some view; unlike tap, it makes no reachability
    // check.
    bool tapAt(CGPoint point) override {
        UIView::layoutAllPending();
        shown();
        if (modalUp() || !keyWindow()) return false;
        const bool hit = UIView::deliverTap(keyWindow(), point) != nullptr;
        turn();
        return hit;
    }
    // Moves only y, by 40 points a notch, clamped to the content offset range: with y 100, maximum
    // y 150 and 2 notches, 100 + 80 = 180 becomes 150.
    void wheel(UIScrollView* view, int notches) override {
        shown();
        // As a drag there and the deceleration's end.
        const CGPoint min = view->minimumContentOffset(), max = view->maximumContentOffset();
        const CGPoint o = view->contentOffset();
        view->userDragTo({o.x, std::clamp(o.y + 40.0 * notches, min.y, max.y)});
        view->userEndDecelerating();
        turn();
    }
    // With no first responder, or one that is neither a text field nor a text view, nothing is
    // inserted, but the loop still turns.
    void type(const std::string& text) override {
        shown();
        UIResponder* focused = UIResponder::currentFirstResponder();
        if (auto* field = dynamic_cast<UITextField*>(focused)) field->insertText(text);
        else if (auto* view = dynamic_cast<UITextView*>(focused)) view->insertText(text);
        turn();
    }
    // A text field handles Return itself, and this can move focus or submit a form; a text view
    // only gets a newline.
    void pressReturn() override {
        shown();
        UIResponder* focused = UIResponder::currentFirstResponder();
        if (auto* field = dynamic_cast<UITextField*>(focused)) field->pressReturn();
        else if (auto* view = dynamic_cast<UITextView*>(focused)) view->insertText("\n");
        turn();
    }
    void pressEscape() override {
        // As the window: the top alert's or sheet's cancel button, else an
        // open side panel closes.
        shown();
        if (modalUp()) {
            // When render::modalCancel gives nothing, Escape has no effect on the modal.
            if (auto cancel = render::modalCancel()) cancel->click();
        } else if (keyWindow()) {
            SidePanelController::cancelOpenPanelIn(keyWindow());
        }
        turn();
    }
    // The title is checked before onScreen runs, so a missing button returns false without a
    // screenshot.
    bool answer(const std::string& title) override {
        ModalChoice c = choiceTitled(title);
        if (c.index < 0) return false;
        shown();
        if (c.alert) c.alert->clickButtonAtIndex(c.index);
        else c.sheet->clickButtonAtIndex(c.index);
        turn();
        return true;
    }
    // The deadline is measured on the steady clock, not the run loop's clock. Each round waits up
    // to 5 ms in runOnce, and the manual clock moves 0.05 s a round.
    bool waitUntil(const std::function<bool()>& condition, double seconds) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            UIView::layoutAllPending();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            turn(0.005);
        }
    }

private:
    // One turn of the loop: what is due runs, and the manual clock moves on a
    // little (animations, toasts and timers run their course as the user
    // waits).
    static void turn(double wait = 0) {
        RunLoop& loop = RunLoop::main();
        loop.runOnce(wait);
        // With no manual clock set (real time), nothing is advanced here.
        if (loop.hasManualClock()) loop.advance(0.05);
        // Runs after the turn so the next action's hit testing sees the frames the handlers just
        // changed.
        UIView::layoutAllPending();
    }

private:
    // What the person looks at before acting on it.
    void shown() {
        if (m_onScreen) m_onScreen();
    }

    // May be empty (makeHeadlessDriver's default), which is why shown() checks it before calling.
    std::function<void()> m_onScreen;
};

// Sends synthetic window input through WindowDriver, and after each action lets one frame pass
// instead of turning the loop itself.
class SdlDriver : public Driver {
public:
    SdlDriver(render::Window& window, std::function<void()> onScreen)
        : m_window(window), m_d(window), m_onScreen(std::move(onScreen)) {}

    const char* mode() const override { return "window"; }

    bool tap(UIView* view) override {
        UIView::layoutAllPending();
        // Makes the same checks as the headless tap, then clicks the view's centre in window
        // points.
        if (!view || modalUp() || !reachable(view)) return false;
        return tapAt(testsupport::centreOf(view));
    }
    // Always true: whether the click hit anything is not known here.
    bool tapAt(CGPoint point) override {
        shown();
        m_d.click(point);
        m_d.nextFrame();
        return true;
    }
    void wheel(UIScrollView* view, int notches) override {
        shown();
        // The sign is flipped so that positive notches bring later content into view, as in the
        // headless driver.
        m_d.wheel(testsupport::centreOf(view), 0, -notches);
        m_d.nextFrame();
    }
    void type(const std::string& text) override {
        shown();
        m_d.type(text);
        m_d.nextFrame();
    }
    void pressReturn() override {
        shown();
        m_d.key(SDLK_RETURN);
        m_d.nextFrame();
    }
    void pressEscape() override {
        shown();
        m_d.key(SDLK_ESCAPE);
        m_d.nextFrame();
    }
    // The modals are drawn by render, so the button rects come from the same layout function for
    // the current window size; false when the layout has no button with that index.
    bool answer(const std::string& title) override {
        ModalChoice c = choiceTitled(title);
        if (c.index < 0) return false;
        shown();
        const CGSize screen = m_window.sizeInPoints();
        const render::ModalLayout layout = c.alert ? render::layoutAlert(*c.alert, screen)
                                                   : render::layoutSheet(*c.sheet, screen);
        for (const auto& button : layout.buttons)
            if (button.index == c.index) {
                m_d.click(testsupport::centreOf(button.rect));
                m_d.nextFrame();
                return true;
            }
        return false;
    }
    bool waitUntil(const std::function<bool()>& condition, double seconds) override {
        // Layout runs before each check so that conditions on frames see current values.
        const bool met = m_d.turnUntil(
            [&] {
                UIView::layoutAllPending();
                return condition();
            },
            seconds);
        return met;
    }

private:
    // What the person looks at before acting on it.
    void shown() {
        if (m_onScreen) m_onScreen();
    }

    // A reference: Journey's TearDown destroys the driver before the window it refers to.
    render::Window& m_window;
    testsupport::WindowDriver m_d;
    std::function<void()> m_onScreen;
};

}  // namespace

// Three tests. The view's root must be the key window. No view from it up to the root may be
// hidden or have alpha under 0.01. Hit testing its centre must land on the view, inside it, or on
// an ancestor of it. A ProgressOverlay hit is refused even when it contains the view, so taps wait
// while progress covers the screen.
bool reachable(UIView* view) {
    if (!view) return false;
    UIView* root = view->rootView();
    if (!root || root != keyWindow()) return false;
    for (UIView* v = view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    UIView* hit = root->hitTestwithEvent(testsupport::centreOf(view), nullptr);
    return hit && (hit == view || hit->isDescendantOfView(view) ||
                   (view->isDescendantOfView(hit) && !dynamic_cast<ProgressOverlay*>(hit)));
}

std::unique_ptr<Driver> makeHeadlessDriver(std::function<void()> onScreen) {
    return std::make_unique<HeadlessDriver>(std::move(onScreen));
}

std::unique_ptr<Driver> makeWindowDriver(render::Window& window, std::function<void()> onScreen) {
    return std::make_unique<SdlDriver>(window, std::move(onScreen));
}

}  // namespace journeys
