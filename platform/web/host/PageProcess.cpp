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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/kit/RunLoop.h"

extern char** environ;

namespace web {

namespace {

// Reports read but not yet handled past which the I/O thread stops reading
// (the page process then waits to write).
constexpr size_t kMostWaiting = 64;
// Bytes read from the socket before the frames in them are taken.
constexpr size_t kReadAtOnce = 1 << 20;

}  // namespace

struct PageProcess::Shared {
    // Main thread only.
    PageProcess* owner = nullptr;
    OnReport onReport;
    OnEnded onEnded;
    std::shared_ptr<Timer> nextTurn;

    // Set before the thread starts.
    int sock = -1;
    int wake = -1;
    int peer = -1;  // the page process's end, until it is started
    std::filesystem::path program;
    PageLimits limits;
    uint64_t maxMemory = 0;
    PageMessageReader reader{PageLimits{}};
    // Set by the I/O thread once the process is started.
    std::atomic<pid_t> pid{0};

    std::mutex mutex;
    // Frames to send, each made on the I/O thread (a page's copy is not the main thread's work).
    std::deque<std::function<std::string()>> out;
    // Reports for the main thread, and how the process ended (after them).
    std::deque<PageReport> inbox;
    std::optional<PageEnd> ended;
    bool drainPosted = false;
    std::atomic<bool> stop{false};
    bool started = false;  // the I/O thread runs

    std::weak_ptr<Shared> selfRef;

    ~Shared() {
        if (sock >= 0) ::close(sock);
        if (wake >= 0) ::close(wake);
        if (peer >= 0) ::close(peer);
    }
    void run();
    uint64_t residentBytes() const;
    size_t waiting() {
        std::lock_guard<std::mutex> lock(mutex);
        return inbox.size();
    }
    // I/O thread: hands reports (and the end) to the main thread.
    void deliver(std::vector<PageReport>& reports, std::optional<PageEnd> end = std::nullopt);
    // Main thread: handles up to kReportsPerTurn reports, the rest next turn.
    void drain();
};

void PageProcess::Shared::deliver(std::vector<PageReport>& reports, std::optional<PageEnd> end) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (PageReport& r : reports) inbox.push_back(std::move(r));
        if (end) ended = end;
        if (!drainPosted && (!inbox.empty() || ended)) post = drainPosted = true;
    }
    reports.clear();
    if (!post) return;
    std::weak_ptr<Shared> self = selfRef;
    RunLoop::main().post([self] {
        if (auto s = self.lock()) s->drain();
    });
}

void PageProcess::Shared::drain() {
    const auto start = std::chrono::steady_clock::now();
    for (int handled = 0; owner; ++handled) {
        std::optional<PageReport> report;
        std::optional<PageEnd> end;
        const bool turnDone = handled == kReportsPerTurn ||
                              (handled > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (turnDone && (!inbox.empty() || ended)) {
                // The rest on the loop's next turn, after what else waits.
                std::weak_ptr<Shared> self = selfRef;
                nextTurn = RunLoop::main().scheduleTimer(0, false, [self] {
                    if (auto s = self.lock()) s->drain();
                });
                return;
            }
            if (!inbox.empty()) {
                report = std::move(inbox.front());
                inbox.pop_front();
            } else if (ended) {
                end = ended;
                ended.reset();
            } else {
                drainPosted = false;
                return;
            }
        }
        if (report) {
            onReport(*report);
        } else if (end) {
            auto f = std::move(onEnded);
            onEnded = nullptr;
            if (f) f(*end);
        }
        if (report || end) {
            // The I/O thread may read again.
            const uint64_t one = 1;
            if (wake >= 0) [[maybe_unused]] ssize_t w = ::write(wake, &one, sizeof one);
        }
    }
}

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
    // Started from this thread, which lives as long as the process: the
    // process's parent-death signal follows this thread.
    const pid_t started = stop.load() ? 0 : spawn(program, limits, peer);
    ::close(peer);
    peer = -1;
    if (started == 0) {
        std::vector<PageReport> none;
        if (!stop.load()) deliver(none, PageEnd::NotStarted);
        return;
    }
    pid = started;
    std::string writing;  // the frame being written, and how much of it is out
    size_t written = 0;
    PageEnd end = PageEnd::Closed;
    bool killedForMemory = false;
    auto lastMemoryCheck = std::chrono::steady_clock::now();
    std::vector<char> chunk(kReadAtOnce);
    std::vector<PageReport> reports;
    while (!stop.load()) {
        if (writing.size() == written) {
            std::lock_guard<std::mutex> lock(mutex);
            writing.clear();
            written = 0;
            if (!out.empty()) {
                auto make = std::move(out.front());
                out.pop_front();
                writing = make();
            }
        }
        // While the main thread has many reports to handle, nothing more is read.
        const bool reading = waiting() < kMostWaiting;
        pollfd fds[2] = {{sock, short((reading ? POLLIN : 0) | (writing.size() > written ? POLLOUT : 0)), 0},
                         {wake, POLLIN, 0}};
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
            // Taken in once it is out (nothing it can bring back has been
            // read yet), while the page process reads it.
            if (n > 0 && written == writing.size()) reader.sent(writing);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(sock, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) break;
            if (!reader.read(std::string_view(chunk.data(), size_t(n)), reports)) {
                end = PageEnd::Broken;
                ::kill(pid, SIGKILL);
                break;
            }
            if (!reports.empty()) deliver(reports);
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
    } else if (end == PageEnd::Closed && WIFEXITED(status) && WEXITSTATUS(status) == kPageOutOfMemoryStatus) {
        end = PageEnd::OutOfMemory;
    }
    if (end == PageEnd::Closed && WIFEXITED(status) && WEXITSTATUS(status) != 0) end = PageEnd::Crashed;
    deliver(reports, end);
}

std::vector<std::string> PageProcess::pageEnvironment(char** environment) {
    static const char* const kKept[] = {"HOME=", "LANG=", "LANGUAGE=", "XDG_DATA_HOME=", "XDG_DATA_DIRS=",
                                        "XDG_CONFIG_HOME=", "XDG_CONFIG_DIRS=", "XDG_CACHE_HOME=",
                                        "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};
    static const char* const kKeptFamilies[] = {"LC_", "FONTCONFIG_"};
    std::vector<std::string> kept;
    for (char** e = environment; e && *e; ++e) {
        const std::string_view v(*e);
        bool keep = false;
        for (const char* k : kKept) keep = keep || v.rfind(k, 0) == 0;
        for (const char* k : kKeptFamilies) keep = keep || (v.rfind(k, 0) == 0 && v.find('=') != std::string_view::npos);
        if (keep) kept.emplace_back(v);
    }
    return kept;
}

pid_t PageProcess::spawn(const std::filesystem::path& program, const PageLimits& limits, int socket) {
    const std::string parent = std::to_string(::getpid());
    const std::string cpu = std::to_string(limits.cpuSeconds);
    const std::string memory = std::to_string(limits.maxMemoryBytes);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--parent"), const_cast<char*>(parent.c_str()),
                    const_cast<char*>("--cpu"),      const_cast<char*>(cpu.c_str()),  const_cast<char*>("--memory"),
                    const_cast<char*>(memory.c_str()), nullptr};
    std::vector<std::string> environment = pageEnvironment(environ);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket first (dup2 onto itself clears close-on-exec), then
    // standard input, output and error on /dev/null, nothing else.
    posix_spawn_file_actions_adddup2(&actions, socket, kPageProcessFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, kPageProcessFd + 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

PageProcess::PageProcess(const std::filesystem::path& program, const PageLimits& limits, OnReport onReport,
                         OnEnded onEnded)
    : m(std::make_shared<Shared>()) {
    m->selfRef = m;
    m->owner = this;
    m->onReport = std::move(onReport);
    m->onEnded = std::move(onEnded);
    m->program = program;
    m->limits = limits;
    m->maxMemory = limits.maxMemoryBytes;
    m->reader = PageMessageReader(limits);

    int pair[2];
    m->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m->wake < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::vector<PageReport> none;
        m->deliver(none, PageEnd::NotStarted);
        return;
    }
    m->sock = pair[0];
    m->peer = pair[1];
    ::fcntl(m->sock, F_SETFL, ::fcntl(m->sock, F_GETFL) | O_NONBLOCK);
    // The thread starts the process and keeps what it uses: it outlives the
    // PageProcess while it reaps the process.
    m->started = true;
    std::thread([s = m] { s->run(); }).detach();
}

PageProcess::~PageProcess() {
    m->owner = nullptr;
    if (m->nextTurn) m->nextTurn->invalidate();
    if (!m->started) return;
    // Killed at once, reaped by the I/O thread: closing never waits.
    m->stop = true;
    if (const pid_t pid = m->pid.load(); pid > 0) ::kill(pid, SIGKILL);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m->wake, &one, sizeof one);
}

void PageProcess::send(std::string frame) {
    send([frame = std::move(frame)]() mutable { return std::move(frame); });
}

void PageProcess::send(std::function<std::string()> make) {
    if (!m->started) return;
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        m->out.push_back(std::move(make));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m->wake, &one, sizeof one);
}

pid_t PageProcess::pid() const {
    return m->pid;
}

}  // namespace web
