#pragma once
// A page process and the socket to it, seen from the web view's process.
//
// The process is started with posix_spawn: its socket as kPageProcessFd,
// standard input, output and error on /dev/null, every other descriptor
// closed, an environment of only what finding fonts and the language need,
// under the page's processor-time and memory limits; it confines itself
// (platform/web/PageSandbox.h) and ends with this process.
//
// One I/O thread per process moves frames both ways without ever blocking
// the main thread: send() only queues; what arrives is read and checked by
// a PageMessageReader on the I/O thread (a tile's pixels made into a
// picture there) and handed to the main loop as reports, at most
// kReportsPerTurn a turn of the loop. A frame breaking a rule ends the
// process (Broken). The thread also watches the process's resident memory.
// Reports (onReport, then at most one onEnded) come on the main loop and
// never after the PageProcess is destroyed; destroying it kills the process
// and never waits for it: the I/O thread reaps it.

#include <cairo.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/host/PageMessageReader.h"

namespace web {

enum class PageEnd {
    NotStarted,   // its program could not be started
    Closed,       // it closed its socket and exited
    Crashed,      // a signal ended it, or it broke the protocol
    OutOfTime,    // past its processor time
    OutOfMemory,  // past its memory
    Broken,       // it sent a frame breaking a rule
};

class PageProcess {
public:
    // Reports the main thread handles in one turn of its loop.
    static constexpr int kReportsPerTurn = 16;

    using OnReport = std::function<void(PageReport& report)>;
    using OnEnded = std::function<void(PageEnd end)>;

    // Starts `program`; a process that cannot be started reports onEnded
    // (NotStarted) from the main loop.
    PageProcess(const std::filesystem::path& program, const PageLimits& limits, OnReport onReport, OnEnded onEnded);
    ~PageProcess();
    PageProcess(const PageProcess&) = delete;
    PageProcess& operator=(const PageProcess&) = delete;

    // Queues a frame (PageWriter::frame()) for the process.
    void send(std::string frame);
    // Queues a frame made when its turn comes, on the I/O thread.
    void send(std::function<std::string()> make);
    // The process's id (0 until it is started, or when it could not be).
    pid_t pid() const;

    struct Shared;

    // Starts `program` as a page process on `socket` (which it gets as
    // kPageProcessFd), bound to end with this process. 0 when it could not
    // be started.
    static pid_t spawn(const std::filesystem::path& program, const PageLimits& limits, int socket);
    // The environment a page process gets: of `environment`, only the
    // language, fonts' and home folders' variables (and the sanitizers').
    static std::vector<std::string> pageEnvironment(char** environment);

private:
    std::shared_ptr<Shared> m;
};

}  // namespace web
