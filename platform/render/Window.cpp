#include "platform/render/Window.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kit/CarouselView.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UIImage.h"
#include "platform/kit/UIPickerView.h"
#include "platform/kit/UIScrollView.h"
#include "platform/kit/UITextField.h"
#include "platform/media/AVAudioPlayer.h"
#include "platform/render/FrameDrawer.h"
#include "platform/render/Images.h"
#include "platform/render/Overlays.h"
#include "platform/render/Painter.h"
#include "platform/render/SdlVideo.h"
#include "platform/render/Text.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace render {

namespace {

// Movement (points) after which a press becomes a drag.
constexpr double kDragThreshold = 4;
// Points scrolled by one notch of the wheel.
constexpr double kWheelStep = 40;
// Seconds without wheel motion after which the scrolling has ended.
constexpr double kWheelEnd = 0.15;
// Seconds between frames while something animates.
constexpr double kFrameInterval = 1.0 / 30;

// SDL's video start-up connects to the session bus for the input method and
// the screen saver; libdbus keeps state it never frees, under stacks the leak
// checker cannot name. What SDL allocates there is not checked.
struct IgnoreLibraryLeaks {
#if defined(__SANITIZE_ADDRESS__)
    IgnoreLibraryLeaks() { __lsan_disable(); }
    ~IgnoreLibraryLeaks() { __lsan_enable(); }
#endif
};

// SDL2, loaded by the first window that opens.
const SdlVideo* sdl = nullptr;

// The next event, waiting up to `ms` milliseconds for it.
bool nextEvent(SDL_Event& e, int ms) {
    return (ms <= 0 ? sdl->PollEvent(&e) : sdl->WaitEventTimeout(&e, ms)) != 0;
}

double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool scrollable(const UIScrollView* s, bool& horizontal, bool& vertical) {
    if (!s->isScrollEnabled() || !s->isVisibleInTree()) return false;
    horizontal = s->contentSize().width > s->bounds().size.width;
    vertical = s->contentSize().height > s->bounds().size.height;
    return horizontal || vertical;
}

// The nearest scroll view at or above `v` that can scroll.
UIScrollView* scrollViewAbove(UIView* v) {
    for (; v; v = v->superview()) {
        if (auto* s = dynamic_cast<UIScrollView*>(v)) {
            bool h = false, vert = false;
            if (scrollable(s, h, vert)) return s;
        }
    }
    return nullptr;
}

template <class T>
T* ancestorOfType(UIView* v) {
    for (; v; v = v->superview())
        if (auto* t = dynamic_cast<T*>(v)) return t;
    return nullptr;
}

// The form sheet shown over the window, if any: nothing outside it takes
// clicks.
UIView* topSheetContainer(UIView* root) {
    const auto& subs = root->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        UIView* v = it->get();
        if (v->isHidden() || v->className() != "UIPresentationContainerView") continue;
        return v->frame().size == root->bounds().size ? nullptr : v;
    }
    return nullptr;
}

// Whether a point (window coordinates) may reach the tree: not while an
// alert or sheet is up, not outside a form sheet.
bool reachesTree(UIView* root, CGPoint p) {
    if (modalShown()) return false;
    UIView* sheet = topSheetContainer(root);
    return !sheet || CGRectContainsPoint(sheet->frame(), p);
}

double sliderValueAt(UISlider* slider, CGPoint rootPoint) {
    const CGPoint p = slider->convertPointfromView(rootPoint, nullptr);
    auto thumb = slider->thumbImageForState(slider->state());
    const double tw = thumb ? thumb->size().width : 28;
    const double room = slider->bounds().size.width - tw;
    const double f = room > 0 ? std::clamp((p.x - tw / 2) / room, 0.0, 1.0) : 0;
    return slider->minimumValue() + f * (slider->maximumValue() - slider->minimumValue());
}

}  // namespace

struct Window::Impl {
    WindowOptions options;
    SDL_Window* window = nullptr;
    // The window's own pixels as cairo draws into them, or (when the window's
    // format is not 32-bit XRGB or ARGB) a frame blitted into them.
    cairo_surface_t* surface = nullptr;
    SDL_Surface* target = nullptr;  // the window's surface `surface` was made for
    bool converted = false;         // `surface` is the blitted frame
    bool showWhole = true;          // the next frame shows every pixel (exposed, new surface)
    double frameStarted = 0;        // when the turn that drew the last frame began
    size_t layoutsAtTurn = 0;       // text layouts made before that turn
    double lastFrameSeconds = 0;
    FrameCounts counts;
    FrameDrawer drawer;
    bool ownsVideo = false;
    // openAhead's thread and what it found.
    std::thread ahead;
    bool aheadOpened = false;
    std::string aheadError;
    // Set once the thread has chosen the scale (and the pictures' scale
    // with it), or given up.
    std::mutex scaleMutex;
    std::condition_variable scaleChosen;
    bool scaleKnown = false;
    bool firstFrameReported = false;
    bool closed = false;
    bool dirty = true;
    int frames = 0;
    double lastFrame = 0;
    CGSize points{0, 0};
    double windowScale = 1;  // window coordinates per point
    int pixelWidth = 0, pixelHeight = 0;
    Painter& painter = drawer.painter();
    uint32_t wakeEvent = 0;
    std::shared_ptr<std::atomic<bool>> wakePending = std::make_shared<std::atomic<bool>>(false);
    bool textInput = false;
    std::weak_ptr<UIView> textInputView;  // the field the input method's window follows
    CGRect textInputRect{};
    std::string composition;

    // The press of the left button.
    struct Press {
        bool down = false;
        bool modal = false;    // on an alert or a sheet
        bool blocked = false;  // outside a form sheet
        CGPoint start, last;
        std::weak_ptr<UIView> scroll;  // a UIScrollView
        CGPoint startOffset;
        bool dragging = false;
        bool horizontal = false, vertical = false;
        std::weak_ptr<UIView> control;  // a UIControl shown highlighted
        std::weak_ptr<UIView> slider;   // a UISlider following the pointer
        std::weak_ptr<UIView> carousel;  // a CarouselView under the press
        bool draggingCarousel = false;   // the drag moves the carousel
    } press;

    // Wheel scrolling in progress: ends after a short pause.
    std::weak_ptr<UIView> wheelScroll;
    double wheelEndAt = 0;

    UIView* root() const {
        return options.root ? options.root() : UIApplication::sharedApplication().keyWindow();
    }

    CGPoint toPoints(int x, int y) const { return {x / windowScale, y / windowScale}; }

    void handle(const SDL_Event& e);
    void pressAt(CGPoint p);
    void moveTo(CGPoint p);
    void releaseAt(CGPoint p);
    void wheel(CGPoint p, double dx, double dy);
    void endWheel();
    void key(const SDL_KeyboardEvent& k);
    void typed(const std::string& text);
    void updateTextInput();
    bool attachSurface();
    void paint();
    bool openDisplay(std::string* error);
    void tellScaleKnown() {
        {
            std::lock_guard<std::mutex> lock(scaleMutex);
            scaleKnown = true;
        }
        scaleChosen.notify_all();
    }
    void reportFirstFrame();
};

Window::Window(WindowOptions options) : m(std::make_unique<Impl>()) {
    m->options = std::move(options);
}

Window::~Window() {
    if (m->ahead.joinable()) m->ahead.join();
    RunLoop::main().setWaker(nullptr);
    if (m->surface) cairo_surface_destroy(m->surface);
    m->surface = nullptr;
    if (m->window) {
        sdl->DestroyWindow(m->window);
        if (m->options.pangoTextMeasurement) usePangoTextMeasurement(false);
        if (m->options.audio && m->firstFrameReported) AVAudioPlayer::setAudioOutputEnabled(false);
    }
    if (m->ownsVideo) sdl->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    UIImage::setResourceScale(2);
}

// Loads SDL2, opens the display and a window of `points` at the scale the
// options or the display choose. Runs on the main thread, or on openAhead's
// before open() looks at anything of SDL.
bool Window::Impl::openDisplay(std::string* error) {
    if (!sdl && options.beforeLoading) options.beforeLoading();
    if (!sdl) sdl = videoLibrary();
    if (!sdl) {
        if (error) *error = "cannot load SDL2 (libSDL2-2.0.so.0)";
        return false;
    }
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + sdl->GetError();
        return false;
    };
    if (sdl->WasInit(SDL_INIT_VIDEO) == 0) {
        [[maybe_unused]] IgnoreLibraryLeaks ignore;
        if (sdl->InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot open the display");
        ownsVideo = true;
    }
    double scale = options.scale;
    if (scale <= 0) {
        scale = 1;
        float ddpi = 0, hdpi = 0, vdpi = 0;
        SDL_Rect usable{};
        if (sdl->GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0 && hdpi >= 144 &&
            sdl->GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= points.width * 2 &&
            usable.h >= points.height * 2)
            scale = 2;
    }
    windowScale = scale;
    // Named pictures are loaded for the window's scale (the plain ones at 1).
    UIImage::setResourceScale(scale >= 2 ? 2 : 1);
    tellScaleKnown();
    const int w = int(std::lround(points.width * scale)), h = int(std::lround(points.height * scale));
    // Frames are drawn on the CPU and copied to the window's own surface
    // (shared memory on X11): no GL context is needed.
    sdl->SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    window = sdl->CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_SHOWN);
    if (!window) return fail("cannot open the window");
    if (!sdl->GetWindowSurface(window)) return fail("cannot draw in the window");
    pixelWidth = w;
    pixelHeight = h;
    return true;
}

void Window::openAhead() {
    if (m->ahead.joinable() || m->window || m->options.size.width <= 0 || m->options.size.height <= 0) return;
    if (sdl && sdl->WasInit(SDL_INIT_VIDEO) != 0) return;
    m->points = m->options.size;
    Impl* impl = m.get();
    m->ahead = std::thread([impl] {
        impl->aheadOpened = impl->openDisplay(&impl->aheadError);
        impl->tellScaleKnown();
    });
}

bool Window::open(std::string* error) {
    UIView* root = m->root();
    if (m->ahead.joinable()) {
        // While the thread makes the window, the pictures of the first frame
        // are decoded here, at the scale it chose, instead of in that frame.
        {
            std::unique_lock<std::mutex> lock(m->scaleMutex);
            m->scaleChosen.wait(lock, [&] { return m->scaleKnown; });
        }
        decodePicturesOf(root);
        m->ahead.join();
        if (!m->aheadOpened) {
            if (error) *error = m->aheadError;
            return false;
        }
        if (!root) {
            if (error) *error = "no window to show (no key window)";
            return false;
        }
    } else {
        if (!root) {
            if (error) *error = "no window to show (no key window)";
            return false;
        }
        m->points = m->options.size;
        if (m->points.width <= 0 || m->points.height <= 0)
            m->points = m->options.root ? root->bounds().size : UIScreen::mainScreen().bounds().size;
        if (m->points.width <= 0 || m->points.height <= 0) m->points = {320, 568};
        if (!m->openDisplay(error)) return false;
    }

    m->wakeEvent = sdl->RegisterEvents(1);
    auto pending = m->wakePending;
    const uint32_t type = m->wakeEvent;
    RunLoop::main().setWaker([pending, type] {
        if (pending->exchange(true)) return;
        SDL_Event e{};
        e.type = type;
        sdl->PushEvent(&e);
    });
    sdl->StopTextInput();  // on while a field has the focus
    if (m->options.pangoTextMeasurement) usePangoTextMeasurement(true);
    m->dirty = true;
    return true;
}

// After the first frame: the caller hears of it, and the audio output is
// switched on (SDL's audio starts with the first player).
void Window::Impl::reportFirstFrame() {
    if (firstFrameReported) return;
    firstFrameReported = true;
    if (options.firstFrameShown) options.firstFrameShown();
    if (options.audio) AVAudioPlayer::setAudioOutputEnabled(true);
}

bool Window::isOpen() const {
    return m->window && !m->closed;
}

double Window::scale() const {
    return m->windowScale;
}

CGSize Window::sizeInPoints() const {
    return m->points;
}

uint32_t Window::windowID() const {
    return m->window ? sdl->GetWindowID(m->window) : 0;
}

int Window::framesDrawn() const {
    return m->frames;
}

double Window::lastFrameSeconds() const {
    return m->lastFrameSeconds;
}

const Window::FrameCounts& Window::frameCounts() const {
    return m->counts;
}

void Window::close() {
    m->closed = true;
}

bool Window::step(double maxWait) {
    if (!isOpen()) return false;
    RunLoop& loop = RunLoop::main();
    double wait = m->dirty ? 0 : std::max(0.0, maxWait);
    const double next = loop.secondsUntilNextTimer();
    if (next >= 0) wait = std::min(wait, next);
    const double now = realNow();
    if (m->painter.animating()) wait = std::min(wait, std::max(0.0, m->lastFrame + kFrameInterval - now));
    if (!m->wheelScroll.expired()) wait = std::min(wait, std::max(0.0, m->wheelEndAt - now));

    SDL_Event e;
    const int ms = wait <= 0 ? 0 : std::max(1, int(std::ceil(wait * 1000)));
    const bool event = nextEvent(e, ms);
    m->frameStarted = realNow();
    m->layoutsAtTurn = TextEngine::shared().layoutsMade();
    if (event) {
        m->handle(e);
        while (!m->closed && nextEvent(e, 0)) m->handle(e);
    }
    if (m->closed) return false;
    if (!m->firstFrameReported) {
        // The first frame shows what the start made as soon as the window
        // is open; what came meanwhile (replies, pictures) is handled after
        // it, in this same turn.
        m->paint();
        m->reportFirstFrame();
        m->frameStarted = realNow();
    }
    if (loop.runOnce(0)) m->dirty = true;
    if (!m->wheelScroll.expired() && realNow() >= m->wheelEndAt) m->endWheel();
    if (m->painter.animating() && realNow() >= m->lastFrame + kFrameInterval) m->dirty = true;
    if (m->dirty) {
        m->paint();
        m->dirty = false;
        m->reportFirstFrame();
    }
    m->updateTextInput();
    return !m->closed;
}

void Window::run() {
    while (step(1.0)) {
    }
}

void Window::Impl::handle(const SDL_Event& e) {
    if (e.type == wakeEvent) {
        wakePending->store(false);
        return;
    }
    switch (e.type) {
        case SDL_QUIT: closed = true; return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closed = true; break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    dirty = true;
                    showWhole = true;
                    break;
                default: break;
            }
            return;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) pressAt(toPoints(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (!press.down) return;  // hovering changes nothing
            moveTo(toPoints(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && press.down) releaseAt(toPoints(e.button.x, e.button.y));
            break;
        case SDL_MOUSEWHEEL: {
            double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
            wheel(toPoints(e.wheel.mouseX, e.wheel.mouseY), dx, dy);
            break;
        }
        case SDL_KEYDOWN: key(e.key); break;
        case SDL_TEXTINPUT:
            composition.clear();
            painter.setComposition("");
            typed(e.text.text);
            break;
        case SDL_TEXTEDITING:
            composition = e.edit.text;
            painter.setComposition(composition);
            break;
        default: return;
    }
    UIView::layoutAllPending();
    dirty = true;
}

void Window::Impl::pressAt(CGPoint p) {
    UIView* r = root();
    press = Press{};
    press.down = true;
    press.start = press.last = p;
    if (!r) return;
    if (!wheelScroll.expired()) endWheel();
    if (modalShown()) {
        press.modal = true;
        return;
    }
    if (!reachesTree(r, p)) {
        press.blocked = true;
        return;
    }
    UIView* hit = r->hitTestwithEvent(p, nullptr);
    if (!hit) return;
    if (auto* slider = ancestorOfType<UISlider>(hit); slider && slider->isEnabled()) {
        press.slider = slider->weak_from_this();
        const double v = sliderValueAt(slider, p);
        if (slider->isContinuous()) slider->userSetValue(float(v));
        else slider->setValue(float(v));
        return;
    }
    if (auto* carousel = ancestorOfType<CarouselView>(hit); carousel && carousel->numberOfItems() > 1)
        press.carousel = carousel->weak_from_this();
    if (auto* s = scrollViewAbove(hit)) {
        press.scroll = s->weak_from_this();
        press.startOffset = s->contentOffset();
        scrollable(s, press.horizontal, press.vertical);
    }
    if (auto* c = ancestorOfType<UIControl>(hit); c && c->isEnabled() && dynamic_cast<UIButton*>(c)) {
        c->setHighlighted(true);
        press.control = c->weak_from_this();
    }
}

void Window::Impl::moveTo(CGPoint p) {
    press.last = p;
    if (press.modal || press.blocked) return;
    if (auto s = press.slider.lock()) {
        auto* slider = static_cast<UISlider*>(s.get());
        const double v = sliderValueAt(slider, p);
        if (slider->isContinuous()) slider->userSetValue(float(v));
        else slider->setValue(float(v));
        return;
    }
    auto scroll = press.scroll.lock();
    auto carousel = press.carousel.lock();
    if (!press.dragging && (scroll || carousel) &&
        std::hypot(p.x - press.start.x, p.y - press.start.y) > kDragThreshold) {
        press.dragging = true;
        // A sideways drag on a carousel turns it; else the scroll view under
        // it scrolls.
        press.draggingCarousel =
            carousel && std::fabs(p.x - press.start.x) >= std::fabs(p.y - press.start.y);
        if (auto c = press.control.lock()) static_cast<UIControl*>(c.get())->setHighlighted(false);
        press.control.reset();
    }
    if (press.dragging && press.draggingCarousel) {
        if (carousel) static_cast<CarouselView*>(carousel.get())->userDragBy(p.x - press.start.x);
        return;
    }
    if (press.dragging && scroll) {
        auto* s = static_cast<UIScrollView*>(scroll.get());
        CGPoint o = press.startOffset;
        if (press.horizontal) o.x -= p.x - press.start.x;
        if (press.vertical) o.y -= p.y - press.start.y;
        s->userDragTo(o);
        return;
    }
    // A highlighted button shows whether the pointer is still on it.
    if (auto c = press.control.lock()) {
        auto* control = static_cast<UIControl*>(c.get());
        const CGPoint local = control->convertPointfromView(p, nullptr);
        control->setHighlighted(CGRectContainsPoint(control->bounds(), local));
    }
}

void Window::Impl::releaseAt(CGPoint p) {
    Press done = press;
    press = Press{};
    if (done.modal) {
        // The button of the top alert or sheet under the pointer.
        if (auto hit = modalButtonAt(p, points)) hit->click();
        return;
    }
    if (done.blocked) return;
    if (auto s = done.slider.lock()) {
        auto* slider = static_cast<UISlider*>(s.get());
        if (!slider->isContinuous()) slider->userSetValue(float(sliderValueAt(slider, p)));
        return;
    }
    if (done.dragging && done.draggingCarousel) {
        if (auto c = done.carousel.lock()) static_cast<CarouselView*>(c.get())->userEndDrag();
        return;
    }
    if (done.dragging) {
        if (auto s = done.scroll.lock()) static_cast<UIScrollView*>(s.get())->userEndDecelerating();
        return;
    }
    bool onControl = true;
    if (auto c = done.control.lock()) {
        auto* control = static_cast<UIControl*>(c.get());
        onControl = CGRectContainsPoint(control->bounds(), control->convertPointfromView(p, nullptr));
        control->setHighlighted(false);
    }
    if (!onControl) return;  // slid off the button: no tap
    UIView* r = root();
    if (!r) return;
    UIView* hit = r->hitTestwithEvent(p, nullptr);
    if (auto* picker = ancestorOfType<UIPickerView>(hit)) {
        if (auto at = pickerRowAt(picker, picker->convertPointfromView(p, nullptr))) {
            picker->userSelectRow(at->row, at->component);
            return;
        }
    }
    UIView::deliverTap(r, p);
}

void Window::Impl::wheel(CGPoint p, double dx, double dy) {
    UIView* r = root();
    if (!r || !reachesTree(r, p)) return;
    UIView* hit = r->hitTestwithEvent(p, nullptr);
    if (auto* picker = ancestorOfType<UIPickerView>(hit)) {
        // A notch turns the column under the pointer by one row.
        if (auto at = pickerRowAt(picker, picker->convertPointfromView(p, nullptr)); at && dy != 0) {
            const int row = picker->selectedRowInComponent(at->component) + (dy > 0 ? -1 : 1);
            if (row >= 0 && row < picker->numberOfRowsInComponent(at->component))
                picker->userSelectRow(row, at->component);
        }
        return;
    }
    if (auto* carousel = ancestorOfType<CarouselView>(hit); carousel && dx != 0) {
        // A sideways notch turns the carousel by one item.
        carousel->scrollToItemAtIndexanimated(carousel->currentItemIndex() + (dx > 0 ? 1 : -1), true);
        return;
    }
    UIScrollView* s = scrollViewAbove(hit);
    if (!s) return;
    if (auto previous = wheelScroll.lock(); previous && previous.get() != s) endWheel();
    bool horizontal = false, vertical = false;
    scrollable(s, horizontal, vertical);
    // The wheel scrolls vertically, or sideways what only scrolls sideways;
    // a sideways wheel (positive to the right) scrolls sideways.
    double moveX = horizontal ? dx : 0, moveY = vertical ? -dy : 0;
    if (!vertical && horizontal && dx == 0) moveX = -dy;
    CGPoint o = s->contentOffset();
    if (s->isPagingEnabled()) {
        // A notch turns one page.
        const CGSize page = s->bounds().size;
        if (moveX != 0 && page.width > 0) o.x = (std::round(o.x / page.width) + (moveX > 0 ? 1 : -1)) * page.width;
        if (moveY != 0 && page.height > 0) o.y = (std::round(o.y / page.height) + (moveY > 0 ? 1 : -1)) * page.height;
    } else {
        o.x += moveX * kWheelStep;
        o.y += moveY * kWheelStep;
    }
    // The wheel stops at the edges; a view that bounces goes one notch past
    // them, as a drag pulls past the end (a list asks for its next page
    // there), and settles back when the wheel stops.
    const CGPoint min = s->minimumContentOffset(), max = s->maximumContentOffset();
    const double over = s->bounces() && !s->isPagingEnabled() ? kWheelStep : 0;
    auto limit = [over](double v, double moved, double low, double high) {
        if (moved == 0) return std::clamp(v, low, high);
        return std::clamp(v, moved < 0 ? low - over : low, moved > 0 ? high + over : high);
    };
    o = {limit(o.x, moveX, min.x, max.x), limit(o.y, moveY, min.y, max.y)};
    s->userDragTo(o);
    wheelScroll = s->weak_from_this();
    wheelEndAt = realNow() + kWheelEnd;
}

void Window::Impl::endWheel() {
    auto s = wheelScroll.lock();
    wheelScroll.reset();
    if (s) static_cast<UIScrollView*>(s.get())->userEndDecelerating();
    UIView::layoutAllPending();
    dirty = true;
}

void Window::Impl::typed(const std::string& text) {
    if (modalShown()) return;
    UIResponder* focused = UIResponder::currentFirstResponder();
    if (auto* field = dynamic_cast<UITextField*>(focused)) field->insertText(text);
    else if (auto* view = dynamic_cast<UITextView*>(focused)) view->insertText(text);
}

void Window::Impl::key(const SDL_KeyboardEvent& k) {
    if (!composition.empty()) return;  // the input method has the keys
    if (modalShown()) {
        // Escape answers the top alert or sheet with its cancel button.
        if (k.keysym.sym == SDLK_ESCAPE)
            if (auto cancel = modalCancel()) cancel->click();
        return;
    }
    UIResponder* focused = UIResponder::currentFirstResponder();
    auto* field = dynamic_cast<UITextField*>(focused);
    auto* view = dynamic_cast<UITextView*>(focused);
    switch (k.keysym.sym) {
        case SDLK_ESCAPE:
            // Escape closes an open side panel as a tap beside it does.
            if (UIView* r = root()) SidePanelController::cancelOpenPanelIn(r);
            break;
        case SDLK_BACKSPACE:
            if (field) {
                field->deleteBackward();
            } else if (view && view->isEditable() && !view->text().empty()) {
                std::string t = view->text();
                size_t i = t.size() - 1;
                while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
                t.erase(i);
                view->setText(t);
                if (view->delegate()) view->delegate()->textViewDidChange(view);
            }
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (field) field->pressReturn();
            else if (view) view->insertText("\n");
            break;
        case SDLK_v:
            if ((k.keysym.mod & KMOD_CTRL) && (field || view) && sdl->HasClipboardText()) {
                char* text = sdl->GetClipboardText();
                if (text) {
                    typed(text);
                    sdl->free(text);
                }
            }
            break;
        default: break;
    }
}

void Window::Impl::updateTextInput() {
    auto* focused = dynamic_cast<UIView*>(UIResponder::currentFirstResponder());
    const bool wants = dynamic_cast<UITextField*>(focused) ||
                       (dynamic_cast<UITextView*>(focused) && static_cast<UITextView*>(focused)->isEditable());
    if (wants) {
        const CGRect r = focused->convertRecttoView(focused->bounds(), nullptr);
        if (!textInput || textInputView.lock().get() != focused || !(r == textInputRect)) {
            // The input method's candidates go under the field.
            SDL_Rect rect{int(r.origin.x * windowScale), int(r.origin.y * windowScale),
                          int(r.size.width * windowScale), int(r.size.height * windowScale)};
            sdl->SetTextInputRect(&rect);
            textInputView = focused->weak_from_this();
            textInputRect = r;
        }
        if (!textInput) sdl->StartTextInput();
        textInput = true;
    } else if (textInput) {
        sdl->StopTextInput();
        textInput = false;
        textInputView.reset();
        composition.clear();
        painter.setComposition("");
    }
}

// The cairo surface over the window's surface: cairo draws straight into
// the window's pixels when they are 32-bit XRGB (or ARGB), else into a frame
// of its own that is blitted over.
bool Window::Impl::attachSurface() {
    SDL_Surface* now = sdl->GetWindowSurface(window);
    if (!now) return false;
    if (now == target && surface) return true;
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
    target = now;
    const uint32_t format = now->format->format;
    converted = format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888;
    if (converted || now->pitch % 4 != 0 || now->w != pixelWidth || now->h != pixelHeight)
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight), converted = true;
    else
        surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(now->pixels), CAIRO_FORMAT_RGB24,
                                                      now->w, now->h, now->pitch);
    showWhole = true;
    return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

void Window::Impl::paint() {
    UIView::layoutAllPending();
    if (!attachSurface()) return;
    const bool whole = showWhole;
    showWhole = false;
    const FrameDrawer::Result drawn = drawer.draw(surface, root(), points, options.statusBar, whole);
    ++counts.frames;
    if (whole || drawn.full) ++counts.whole;
    counts.paintedPixels += drawn.paintedPixels;
    if (drawn.movedX || drawn.movedY) counts.movedPixels += (long long)drawn.updated[0].width * drawn.updated[0].height;
    counts.viewsDrawn += (long long)drawn.viewsDrawn;
    // Made in the whole turn: the events and tasks lay out text too.
    counts.layoutsMade += (long long)(TextEngine::shared().layoutsMade() - layoutsAtTurn);
    std::vector<SDL_Rect> rects;
    if (whole || drawn.full) rects.push_back({0, 0, pixelWidth, pixelHeight});
    else
        for (const PixelRect& r : drawn.updated) rects.push_back({r.x, r.y, r.width, r.height});
    if (converted && !rects.empty()) {
        SDL_Surface* frame = sdl->CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface), pixelWidth,
                                                                pixelHeight, 32, cairo_image_surface_get_stride(surface),
                                                                SDL_PIXELFORMAT_ARGB8888);
        if (frame) {
            sdl->SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
            for (SDL_Rect r : rects) {
                SDL_Rect to = r;
                sdl->UpperBlit(frame, &r, target, &to);
            }
            sdl->FreeSurface(frame);
        }
    }
    if (!rects.empty()) sdl->UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    counts.rectsShown += (long long)rects.size();
    ++frames;
    lastFrame = realNow();
    lastFrameSeconds = lastFrame - frameStarted;
}

int runWindow(const WindowOptions& options) {
    Window window(options);
    std::string error;
    if (!window.open(&error)) {
        std::cerr << "mochuan: " << error << "\n";
        return 1;
    }
    window.run();
    return 0;
}

}  // namespace render
