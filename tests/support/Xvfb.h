#pragma once
// A private Xvfb server for window tests, on a free display chosen by the
// server (-displayfd). useForWindows() points SDL at it, or at the session's
// own display when Xvfb is missing; false when there is neither. The
// benchmarks start it too, with a screen large enough for the tablet at 2
// pixels a point and the resolution that makes the window choose 2.

#include <string>
#include <sys/types.h>

namespace testsupport {

class Xvfb {
public:
    // `screen`: the screen's width x height x depth; `dpi`: its dots per
    // inch (0: Xvfb's own).
    explicit Xvfb(const std::string& screen = "1280x1024x24", int dpi = 0);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server could not be started.
    const std::string& display() const { return m_display; }
    // Sets DISPLAY (and SDL's X11 driver) for the windows opened after it.
    bool useForWindows() const;

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace testsupport
