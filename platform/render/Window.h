#pragma once
// The desktop window: an SDL2 window showing the view tree, fed by the main
// run loop. A click becomes a tap on what is under it (UIView::deliverTap:
// controls, table rows...) or on the button of the alert or sheet on top
// (nothing else takes clicks while one is up; Escape is its cancel button;
// nothing outside a form sheet takes clicks; otherwise Escape closes an open
// side panel); the wheel and a drag scroll the scroll view under the pointer
// with its delegate's reports, the end of the motion ending the deceleration
// (a view that bounces goes one wheel notch past its edges, as a drag pulls
// past the end, and settles back); a sideways drag or wheel notch turns a
// carousel; a slider follows the pointer; typed text and input-method
// text go to the focused field or text view, Backspace deletes, Return
// presses Return. The window redraws only after an event, a task or a timer
// ran, or while something animates.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/kit/UIView.h"

namespace render {

struct WindowOptions {
    // The tree shown; by default the application's key window.
    std::function<UIView*()> root;
    // Size in points; zero takes the main screen's size (phone 320 x 568,
    // tablet 1024 x 768, as the device was chosen), or the given root's.
    CGSize size{0, 0};
    // The status bar over the top of the screen.
    bool statusBar = true;
    // Window pixels per point; zero chooses 2 on a high-density screen where
    // the window fits, else 1.
    double scale = 0;
    std::string title = "mochuan";
    // Pango measures text while the window is open (then the deterministic
    // metric comes back).
    bool pangoTextMeasurement = true;
    // Audio players play through SDL while the window is open (from just
    // after its first frame).
    bool audio = true;
    // Called once, on the main thread, when the first frame has been handed
    // to the display (after SDL_UpdateWindowSurface returned).
    std::function<void()> firstFrameShown;
    // Called on the thread that opens the display, before SDL2 is loaded
    // (openAhead's, or the main thread in open()): where SDL's messages go.
    std::function<void()> beforeLoading;
};

class Window {
public:
    explicit Window(WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts loading SDL2, opening the display and the window on a thread of
    // its own, so that they are ready by the time open() is called while the
    // main thread builds what the window will show. Needs the size in points
    // (options.size) and no SDL video opened yet; otherwise it does nothing
    // and open() does it all. Nothing of SDL is used on the main thread
    // until open() has waited for that thread.
    void openAhead();
    // Initialises SDL's video and opens the window (or takes what openAhead
    // opened). False (with a message in `error`) when no display can be
    // opened.
    bool open(std::string* error = nullptr);
    bool isOpen() const;

    // One turn: waits up to `maxWait` seconds for an event (less when a
    // timer falls due or an animation runs), handles the events, runs the
    // main loop's due tasks and timers, lays out and redraws when something
    // changed. Returns false once the window has been closed.
    bool step(double maxWait);
    // Turns until the window is closed or close() is called.
    void run();
    void close();

    // Window pixels per point.
    double scale() const;
    CGSize sizeInPoints() const;
    // SDL's identifier of the window (for events made by tests).
    uint32_t windowID() const;
    // Frames drawn so far (a frame in which nothing changed counts too).
    int framesDrawn() const;
    // Seconds the last frame took, from the start of the turn that drew it
    // (its events, tasks and timers) to its pixels shown.
    double lastFrameSeconds() const;
    // What the frames so far did: how many were painted whole, the device
    // pixels painted and moved, the views drawn, the text layouts made
    // (shaped) while they were drawn, and the rectangles shown.
    struct FrameCounts {
        int frames = 0;
        int whole = 0;
        long long paintedPixels = 0;
        long long movedPixels = 0;
        long long viewsDrawn = 0;
        long long layoutsMade = 0;
        long long rectsShown = 0;
    };
    const FrameCounts& frameCounts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Opens the window and turns until it is closed. Returns 0, or 1 when the
// window could not be opened (the reason is logged).
int runWindow(const WindowOptions& options);

}  // namespace render
