#include "tests/support/Xvfb.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

Xvfb::Xvfb(const std::string& screen, int dpi) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Made before the fork: the child only closes and executes. The server
    // does not reset when its last client leaves: a program that closes its
    // display and opens it again (a test opening a second window) would
    // otherwise be refused while the server resets, as it is at times on a
    // busy machine.
    const std::string fd = std::to_string(fds[1]);
    const std::string dots = std::to_string(dpi);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        // The server ends with the program that started it, even one that
        // ended without destructors (an uncaught exception, a signal).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::close(fds[0]);
        if (dpi > 0)
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", dots.c_str(),
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        else
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

Xvfb::~Xvfb() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

bool Xvfb::useForWindows() const {
    if (!m_display.empty()) ::setenv("DISPLAY", m_display.c_str(), 1);
    else if (!std::getenv("DISPLAY")) return false;
    ::setenv("SDL_VIDEODRIVER", "x11", 0);
    return true;
}

}  // namespace testsupport
