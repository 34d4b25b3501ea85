#pragma once
// What a person does to the application in a journey: taps a view, types into
// the focused field, presses Return or Escape, answers the alert or sheet on
// top by a button's title, and waits for something to show. One journey is
// written once against Driver and runs headless (taps through hit testing on
// the key window, the manual clock moved on while it waits) or in the
// desktop window (SDL events, real time).

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/UIKit.h"

namespace render {
class Window;
}

namespace journeys {

class Driver {
public:
    virtual ~Driver() = default;
    // "headless" or "window".
    virtual const char* mode() const = 0;
    // A tap at the view's centre; false when the view cannot be reached there
    // (hidden, covered, or an alert or sheet is up).
    virtual bool tap(UIView* view) = 0;
    // A tap at a point of the window (points).
    virtual bool tapAt(CGPoint point) = 0;
    // Wheel notches over a scroll view: positive ones bring later content
    // into view (about 40 points each).
    virtual void wheel(UIScrollView* view, int notches) = 0;
    // Text typed into the focused field.
    virtual void type(const std::string& text) = 0;
    virtual void pressReturn() = 0;
    virtual void pressEscape() = 0;
    // The button of the top alert (else of the top sheet) with this title;
    // false when none is up or it has no such button.
    virtual bool answer(const std::string& buttonTitle) = 0;
    // Lets the application run until `condition` holds; false after `seconds`.
    virtual bool waitUntil(const std::function<bool()>& condition, double seconds = 30) = 0;
};

// The key window's view tree, on the main loop with the manual clock.
// `onScreen` as for the window below (screenshots drawn from the views).
std::unique_ptr<Driver> makeHeadlessDriver(std::function<void()> onScreen = {});

// An open desktop window. `onScreen` is called before each action, on the
// screen as the person sees it then (screenshots of new screens).
std::unique_ptr<Driver> makeWindowDriver(render::Window& window, std::function<void()> onScreen);

// Whether the key window's hit testing at the view's centre reaches the view.
bool reachable(UIView* view);

}  // namespace journeys
