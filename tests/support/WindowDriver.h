#pragma once
// Drives a desktop window in a test as a user would: SDL events pushed as
// the X server would deliver them (pointer positions in points), and turns
// of the window until a condition holds. For test programs that link the
// window (platform/render).

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/render/Window.h"

namespace testsupport {

// The centre of a rectangle, and of a view in window points.
inline CGPoint centreOf(const CGRect& r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }
inline CGPoint centreOf(UIView* v) { return centreOf(v->convertRecttoView(v->bounds(), nullptr)); }

class WindowDriver {
public:
    explicit WindowDriver(render::Window& window) : m_w(window) {}

    // Turns the window until `condition` holds (or `seconds` have passed).
    bool turnUntil(const std::function<bool()>& condition, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_w.step(0.02)) return condition();
            if (condition()) return true;
        }
        return condition();
    }
    // Turns until a frame has been drawn after the events pushed so far.
    bool nextFrame() {
        const int frames = m_w.framesDrawn();
        return turnUntil([&] { return m_w.framesDrawn() > frames; });
    }

    void press(CGPoint p) { button(SDL_MOUSEBUTTONDOWN, p); }
    void release(CGPoint p) { button(SDL_MOUSEBUTTONUP, p); }
    void click(CGPoint p) {
        press(p);
        release(p);
    }
    // The pointer moves with the left button held.
    void move(CGPoint p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_w.windowID();
        e.motion.x = int(p.x * m_w.scale());
        e.motion.y = int(p.y * m_w.scale());
        e.motion.state = SDL_BUTTON_LMASK;
        push(e);
    }
    // Wheel notches at `p`: dy positive away from the user (up), dx positive
    // to the right.
    void wheel(CGPoint p, double dx, double dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = m_w.windowID();
        e.wheel.x = int(dx);
        e.wheel.y = int(dy);
        e.wheel.preciseX = float(dx);
        e.wheel.preciseY = float(dy);
        e.wheel.mouseX = int(p.x * m_w.scale());
        e.wheel.mouseY = int(p.y * m_w.scale());
        push(e);
    }
    // Typed text as the input method delivers it (to the focused field).
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = m_w.windowID();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        push(e);
    }
    void key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = m_w.windowID();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        push(e);
    }

    // A desktop window on the application's key window at one pixel per
    // point, with the X server's own pointer kept out of it, once it has
    // drawn its first frame. Fails the test when it cannot open.
    static std::unique_ptr<render::Window> openOnKeyWindow() {
        render::WindowOptions o;
        o.scale = 1;
        o.audio = false;
        auto window = std::make_unique<render::Window>(o);
        std::string error;
        EXPECT_TRUE(window->open(&error)) << error;
        SDL_WarpMouseGlobal(0, 0);
        WindowDriver(*window).turnUntil([&] { return window->framesDrawn() > 0; });
        return window;
    }

private:
    void button(uint32_t type, CGPoint p) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = m_w.windowID();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(p.x * m_w.scale());
        e.button.y = int(p.y * m_w.scale());
        push(e);
    }
    static void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    render::Window& m_w;
};

}  // namespace testsupport
