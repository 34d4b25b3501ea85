#pragma once
// A page process and the socket to it, seen from the web view's process.
//
// The process is started with posix_spawn (its socket as kPageProcessFd,
// every other descriptor closed) under the page's processor-time and memory
// limits. One I/O thread per process moves frames both ways without ever
// blocking the main thread: send() only queues, and each frame that arrives
// is posted to the main run loop. A drawn tile's pixels are made into a
// picture on the I/O thread and handed over ready to paint (onTile). The
// thread also watches the process's resident memory. Reports (onMessage,
// then at most one onEnded) come on the main loop and never after the
// PageProcess is destroyed; destroying it kills the process.

#include <cairo.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/web/host/PageProtocol.h"

namespace web {

enum class PageEnd {
    NotStarted,   // its program could not be started
    Closed,       // it closed its socket and exited
    Crashed,      // a signal ended it, or it broke the protocol
    OutOfTime,    // past its processor time
    OutOfMemory,  // past its memory
};

class PageProcess {
public:
    // A TileDone frame as the main thread gets it.
    struct ArrivedTile {
        bool read = false;  // its id and generation could be read
        uint32_t id = 0;
        uint64_t generation = 0;
        // Its pixels (RGB24); none when the process sent none or they do
        // not match their size.
        std::shared_ptr<cairo_surface_t> surface;
    };
    using OnMessage = std::function<void(PageMessage type, std::string payload)>;
    using OnTile = std::function<void(ArrivedTile tile)>;
    using OnEnded = std::function<void(PageEnd end)>;

    // Starts `program`; a process that cannot be started reports onEnded
    // (NotStarted) from the main loop.
    PageProcess(const std::filesystem::path& program, const PageLimits& limits, OnMessage onMessage, OnTile onTile,
                OnEnded onEnded);
    ~PageProcess();
    PageProcess(const PageProcess&) = delete;
    PageProcess& operator=(const PageProcess&) = delete;

    // Queues a frame (PageWriter::frame()) for the process.
    void send(std::string frame);
    // The process's id (0 when it could not be started).
    pid_t pid() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m;
};

}  // namespace web
