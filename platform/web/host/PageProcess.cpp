#include "platform/web/host/PageProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/kit/RunLoop.h"

extern char** environ;

namespace web {

struct PageProcess::Shared {
    // Main thread only.
    PageProcess* owner = nullptr;
    OnMessage onMessage;
    OnTile onTile;
    OnEnded onEnded;

    // Set before the thread starts.
    pid_t pid = 0;
    int sock = -1;
    int wake = -1;
    uint64_t maxMemory = 0;

    std::mutex mutex;
    std::deque<std::string> out;
    std::atomic<bool> stop{false};
    std::thread thread;

    void post(std::function<void(Shared&)> f) {
        std::weak_ptr<Shared> self = selfRef;
        RunLoop::main().post([self, f = std::move(f)] {
            if (auto s = self.lock(); s && s->owner) f(*s);
        });
    }
    std::weak_ptr<Shared> selfRef;

    void run();
    uint64_t residentBytes() const;
};

namespace {

// TileDone: id, generation, width, height, stride (pixels), pixels.
PageProcess::ArrivedTile arrivedTile(const std::string& payload) {
    PageProcess::ArrivedTile tile;
    PageReader r(payload);
    tile.id = r.u32();
    tile.generation = r.u64();
    const uint32_t pw = r.u32();
    const uint32_t ph = r.u32();
    const uint32_t stride = r.u32();
    const std::string_view pixels = r.bytes();
    tile.read = r.ok();
    if (!r.ok() || pw == 0 || ph == 0 || pw > 32768 || ph > 32768 ||
        int(stride) != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, int(pw)) ||
        pixels.size() != size_t(stride) * ph)
        return tile;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(pw), int(ph));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_stride(surface) != int(stride)) {
        cairo_surface_destroy(surface);
        return tile;
    }
    cairo_surface_flush(surface);
    std::memcpy(cairo_image_surface_get_data(surface), pixels.data(), pixels.size());
    cairo_surface_mark_dirty(surface);
    tile.surface = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    return tile;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

uint64_t PageProcess::Shared::residentBytes() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int n = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

void PageProcess::Shared::run() {
    std::string in;
    std::string writing;  // the frame being written, and how much of it is out
    size_t written = 0;
    PageEnd end = PageEnd::Closed;
    bool killedForMemory = false;
    auto lastMemoryCheck = std::chrono::steady_clock::now();
    char chunk[1 << 16];
    while (!stop.load()) {
        if (writing.size() == written) {
            std::lock_guard<std::mutex> lock(mutex);
            writing.clear();
            written = 0;
            if (!out.empty()) {
                writing = std::move(out.front());
                out.pop_front();
            }
        }
        pollfd fds[2] = {{sock, short(POLLIN | (writing.size() > written ? POLLOUT : 0)), 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 100);
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(wake, &v, sizeof v);
        }
        if (stop.load()) break;
        const auto now = std::chrono::steady_clock::now();
        if (maxMemory && now - lastMemoryCheck > std::chrono::milliseconds(50)) {
            lastMemoryCheck = now;
            if (residentBytes() > maxMemory) {
                ::kill(pid, SIGKILL);
                killedForMemory = true;
            }
        }
        if (fds[0].revents & POLLOUT) {
            const ssize_t n = ::send(sock, writing.data() + written, writing.size() - written, MSG_NOSIGNAL);
            if (n > 0) written += size_t(n);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            bool closed = false;
            for (;;) {
                const ssize_t n = ::recv(sock, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n > 0) {
                    in.append(chunk, size_t(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            // Payloads move on to the main thread; a tile's pixels are copied
            // into their picture here.
            const bool sound = takeFrames(in, [&](PageMessage type, std::string&& payload) {
                if (type == PageMessage::TileDone) {
                    auto tile = std::make_shared<ArrivedTile>(arrivedTile(payload));
                    post([tile](Shared& s) {
                        if (s.onTile) s.onTile(std::move(*tile));
                    });
                    return;
                }
                post([type, payload = std::move(payload)](Shared& s) { s.onMessage(type, payload); });
            });
            if (!sound) {
                end = PageEnd::Crashed;
                ::kill(pid, SIGKILL);
                break;
            }
            if (closed) break;
        }
    }
    // The process is ended whatever it is doing; its status says why.
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stop.load()) return;
    if (killedForMemory) {
        end = PageEnd::OutOfMemory;
    } else if (end == PageEnd::Closed && WIFSIGNALED(status)) {
        end = WTERMSIG(status) == SIGXCPU ? PageEnd::OutOfTime : PageEnd::Crashed;
    }
    if (end == PageEnd::Closed && WIFEXITED(status) && WEXITSTATUS(status) != 0) end = PageEnd::Crashed;
    post([end](Shared& s) {
        auto onEnded = s.onEnded;
        s.onEnded = nullptr;
        if (onEnded) onEnded(end);
    });
}

PageProcess::PageProcess(const std::filesystem::path& program, const PageLimits& limits, OnMessage onMessage,
                         OnTile onTile, OnEnded onEnded)
    : m(std::make_shared<Shared>()) {
    m->selfRef = m;
    m->owner = this;
    m->onMessage = std::move(onMessage);
    m->onTile = std::move(onTile);
    m->onEnded = std::move(onEnded);
    m->maxMemory = limits.maxMemoryBytes;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m->post([](Shared& s) { s.onEnded(PageEnd::NotStarted); });
        return;
    }
    m->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const std::string cpu = std::to_string(limits.cpuSeconds);
    const std::string memory = std::to_string(limits.maxMemoryBytes);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--cpu"), const_cast<char*>(cpu.c_str()),
                    const_cast<char*>("--memory"), const_cast<char*>(memory.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // (dup2 onto itself clears close-on-exec.)
    posix_spawn_file_actions_adddup2(&actions, pair[1], kPageProcessFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kPageProcessFd + 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (rc != 0 || m->wake < 0) {
        ::close(pair[0]);
        if (rc == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        m->post([](Shared& s) { s.onEnded(PageEnd::NotStarted); });
        return;
    }
    m->pid = pid;
    m->sock = pair[0];
    ::fcntl(m->sock, F_SETFL, ::fcntl(m->sock, F_GETFL) | O_NONBLOCK);
    m->thread = std::thread([s = m.get()] { s->run(); });
}

PageProcess::~PageProcess() {
    m->owner = nullptr;
    m->stop = true;
    if (m->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(m->wake, &one, sizeof one);
        m->thread.join();
    }
    closeFd(m->sock);
    closeFd(m->wake);
}

void PageProcess::send(std::string frame) {
    if (m->sock < 0) return;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->out.push_back(std::move(frame));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m->wake, &one, sizeof one);
}

pid_t PageProcess::pid() const {
    return m->pid;
}

}  // namespace web
