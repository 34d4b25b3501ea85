#pragma once
// When the application's screen has settled, as a person looks at it before
// acting: every picture of the project (the journeys' and the README's) is
// taken then, not the moment a screen appears. Needs the kit and the HTTP
// client only (no test framework): the README's picture program builds it
// too.

#include <functional>
#include <limits>
#include <string>

namespace testsupport {

// What the key window's screen still waits for, or "" once it has settled:
// an HTTP transfer in flight (a request, a download, a picture's fetch), a
// picture being fetched or decoded for an image view, a content folder being
// looked through, a web page on screen
// still loading or not drawn whole by the last frame (its tiles come from its
// page process after a frame asked for them), or a toast shown before
// `toastsShownBefore` (the run loop's clock: a toast of an earlier screen)
// still up.
std::string unsettled(double toastsShownBefore);

// How a picture taker runs the application while it waits.
struct SettleLoop {
    // Runs the application until the condition holds; false once `seconds`
    // have passed.
    std::function<bool(const std::function<bool()>& condition, double seconds)> runUntil;
    // Draws one frame of the screen as a window would, so that web pages ask
    // their page process for what the frame lacks; empty where a window draws
    // its own frames.
    std::function<void()> drawFrame;
};

// The main run loop (its own clock), turned until the condition holds.
SettleLoop mainLoopSettling(std::function<void()> drawFrame);

// Runs the application until the screen has settled (unsettled() is empty)
// or `timeoutSeconds` have passed. "" when it settled, else what it still
// waited for. Every toast counts as an earlier screen's by default.
std::string settle(const SettleLoop& loop, double toastsShownBefore = std::numeric_limits<double>::infinity(),
                   double timeoutSeconds = 20);

}  // namespace testsupport
