#include "platform/http/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/http/PlainHttp.h"
#include "platform/kit/RunLoop.h"

namespace fs = std::filesystem;

namespace {

std::atomic<double> g_inactivityTimeout{10.0};

constexpr uint64_t kDefaultMaxDownloadBytes = 4ull * 1024 * 1024 * 1024;
std::atomic<uint64_t> g_maxDownloadBytes{kDefaultMaxDownloadBytes};

// Main thread only.
int g_transfersInFlight = 0;
HttpClient::FreeSpaceQuery g_freeSpaceQuery;

// Progress reports of a transfer are posted at most this often (seconds).
constexpr double kProgressInterval = 0.05;

double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// What the worker hands to the main loop when a transfer is over.
struct Outcome {
    bool ok = false;
    int status = 0;
    std::string response;
    std::string error;
    int64_t received = 0;
    int64_t total = -1;
};

std::string formatSeconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// "16 MB", "4 GB", "1500 bytes": whole binary units when exact, else bytes.
std::string formatSize(uint64_t n) {
    constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    if (n >= kGB && n % kGB == 0) return std::to_string(n / kGB) + " GB";
    if (n >= kMB && n % kMB == 0) return std::to_string(n / kMB) + " MB";
    if (n >= kKB && n % kKB == 0) return std::to_string(n / kKB) + " KB";
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::optional<uint64_t> statvfsFreeSpace(const fs::path& folder) {
    struct statvfs v {};
    if (::statvfs(folder.c_str(), &v) != 0) return std::nullopt;
    // A folder that cannot be written at all (a read-only disk reports no
    // free space) has no limit here: making the file then fails with its
    // real reason instead of blaming the free space.
    if ((v.f_flag & ST_RDONLY) != 0 || ::access(folder.c_str(), W_OK) != 0) return std::nullopt;
    return static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
}

// The folder a download's file will be made in, or the nearest existing one
// above it when the download is to create it.
fs::path nearestExistingFolder(const fs::path& destination) {
    fs::path p = destination.parent_path();
    std::error_code ec;
    while (!p.empty() && !fs::is_directory(p, ec)) {
        fs::path up = p.parent_path();
        if (up == p) break;
        p = up;
    }
    return p.empty() ? fs::path(".") : p;
}

}  // namespace

// The state of one transfer shared by the HttpTransfer (main thread), the
// worker thread and the reports waiting in the main loop. The worker never
// touches the HttpTransfer itself, which may be gone at any time.
struct HttpTransfer::Impl : std::enable_shared_from_this<HttpTransfer::Impl> {
    // Fixed before the transfer is handed to the worker.
    Kind kind = Kind::FormPost;
    std::string url;
    std::string body;
    std::string contentType = "application/x-www-form-urlencoded";
    fs::path destination;
    double timeout = 10;
    uint64_t maxBytes = HttpClient::kMaxReplyBytes;  // of the reply body or the file
    std::string tooLarge = "The reply is larger than " + formatSize(HttpClient::kMaxReplyBytes);

    // Shared between the threads.
    std::atomic<bool> cancelled{false};
    std::mutex fileMutex;  // orders temp-file creation and rename against cancel()
    fs::path tempPath;     // guarded by fileMutex; empty when no partial file exists
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> total{-1};
    std::atomic<bool> progressPending{false};

    // Main thread only.
    std::weak_ptr<HttpTransfer> owner;
    bool started = false;
    bool reported = false;
    bool inFlight = false;  // counted in transfersInFlight()
    int64_t shownReceived = -1;
    int64_t shownTotal = -2;

    // The worker thread that has the transfer only (a transfer redirected
    // from http to https moves from the plain worker to libcurl's).
    std::string currentUrl;  // the address asked for now, after redirects
    bool sendBody = false;   // a POST (a redirect may turn it into a GET)
    CURL* easy = nullptr;    // libcurl's worker
    curl_slist* headers = nullptr;
    int fd = -1;
    bool bodyStarted = false;
    long rejectedStatus = 0;  // a download's non-2xx status, seen before its body
    std::string limitError;   // set when the reply went past maxBytes
    std::string fileError;
    std::string response;
    int64_t receivedBytes = 0;
    int64_t totalBytes = -1;
    double lastActivity = 0;
    curl_off_t lastMoved = -1;
    double lastProgressPost = -1;
    int64_t postedReceived = 0;  // bytes known when the last progress report was posted
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The plain worker's connection.
    enum class Phase { Resolving, Connecting, Sending, Receiving };
    struct Endpoint {
        sockaddr_storage address{};
        socklen_t length = 0;
    };
    Phase phase = Phase::Resolving;
    uint64_t generation = 0;  // of the request under way: older resolver answers are ignored
    int sock = -1;
    std::vector<Endpoint> endpoints;  // still to try
    std::string connectError;
    std::string requestBytes;
    size_t sent = 0;
    std::optional<plainhttp::ReplyReader> reader;
    std::string redirectTo;
    int redirects = 0;

    // Main thread: delivers a progress report unless nothing changed.
    void showProgress(int64_t r, int64_t t);
    // Main thread: delivers the single final report.
    void deliver(Outcome outcome);
    // Main thread: makes sure no report arrives any more and no partial file remains.
    void cancel();
    // Main thread: the transfer no longer counts as in flight.
    void land();
    // Main thread, before the worker gets the transfer: a download's limit.
    void fixDownloadLimit();

    // Worker thread: the reply's head arrived with its status and announced
    // body length (-1 when unknown). False stops the transfer.
    bool headArrived(long status, int64_t length);
    // Worker thread: the next bytes of the body. False stops the transfer.
    bool bodyArrived(const char* data, size_t len, double now);
    // Worker thread: what the transfer comes to once its reply ended or it
    // failed (`transportError` empty when it went through); nullopt when it
    // was cancelled meanwhile and nobody listens.
    std::optional<Outcome> outcome(long status, int64_t announced, const std::string& transportError);
    // Worker thread: gives up the file and the reply kept so far.
    void discardReply();

    // Worker thread.
    bool openTempFile();
    bool writeAll(const char* data, size_t len);
    void closeFile();
    void removeTempFile();
    bool commitFile();
};

namespace {

using Impl = HttpTransfer::Impl;

// Posts a transfer's progress: at most one report of a transfer waits in the
// main loop (it reads the latest numbers when it runs), and they are posted
// at most every kProgressInterval; each worker's loop posts what was held
// back.
void reportProgress(Impl* t, double now) {
    if (t->receivedBytes == t->postedReceived) return;
    t->received.store(t->receivedBytes);
    if (now - t->lastProgressPost < kProgressInterval) return;
    if (t->progressPending.exchange(true)) return;
    t->lastProgressPost = now;
    t->postedReceived = t->receivedBytes;
    RunLoop::main().post([s = t->shared_from_this()] {
        s->progressPending.store(false);
        const int64_t total = s->total.load();
        const int64_t received = s->received.load();
        s->showProgress(received, total);
    });
}

void postOutcome(const std::shared_ptr<Impl>& t, Outcome outcome) {
    RunLoop::main().post([t, o = std::move(outcome)]() mutable { t->deliver(std::move(o)); });
}

// How long a worker may sleep: until the first transfer's inactivity
// time-out or a progress report held back by the interval.
template <class Active>
int waitMilliseconds(const Active& active) {
    if (active.empty()) return 60 * 1000;
    const double now = monotonicNow();
    double wait = 1.0;
    for (auto& [key, t] : active) {
        wait = std::min(wait, t->lastActivity + t->timeout - now);
        if (t->receivedBytes != t->postedReceived && !t->progressPending)
            wait = std::min(wait, t->lastProgressPost + kProgressInterval - now);
    }
    return std::max(1, static_cast<int>(std::ceil(wait * 1000)));
}

std::string timedOut(const Impl& t) {
    return "Timed out: nothing received for " + formatSeconds(t.timeout) + " seconds";
}

// The transfers whose inactivity time-out has passed.
template <class Active>
std::vector<std::shared_ptr<Impl>> expiredIn(const Active& active) {
    const double now = monotonicNow();
    std::vector<std::shared_ptr<Impl>> expired;
    for (auto& [key, t] : active)
        if (now - t->lastActivity >= t->timeout) expired.push_back(t);
    return expired;
}

// The commands other threads give a worker. `wake` runs under the lock, so a
// worker that reads the queue's stopping flag cannot tear down what waking it
// uses meanwhile; once stopped, later commands are dropped.
template <class Command>
class WorkQueue {
public:
    template <class Wake>
    void push(Command c, Wake&& wake) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        m_commands.push_back(std::move(c));
        wake();
    }
    template <class Wake>
    void stop(Wake&& wake) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        wake();
    }
    // The commands given so far; `stopping` tells whether stop() was called.
    std::deque<Command> take(bool& stopping) {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopping = m_stopping;
        return std::exchange(m_commands, {});
    }
    // Runs `f` under the lock (for what `wake` reads).
    template <class F>
    void locked(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        f();
    }

private:
    std::mutex m_mutex;
    std::deque<Command> m_commands;
    bool m_stopping = false;
};

// A worker made on first use and never freed: at process exit its
// stopAtExit() stops and joins its thread (stopKeptWorker), after which the
// object stays as an inert shell so that transfers destroyed later (static
// destruction) find it in place. `slot` tells others whether it was made.
template <class W>
W& keptWorker(std::atomic<W*>& slot) {
    static W* worker = [&slot] {
        // The main loop must outlive the worker: constructing it first makes
        // its destructor run after the atexit handler registered below.
        RunLoop::main();
        auto* w = new W();
        slot.store(w);
        std::atexit(&W::stopAtExit);
        return w;
    }();
    return *worker;
}

// Stops the worker in `slot` and waits for its thread; false when none was made.
template <class W>
bool stopKeptWorker(std::atomic<W*>& slot) {
    W* w = slot.load();
    if (!w) return false;
    w->m_queue.stop([w] { w->wake(); });
    if (w->m_thread.joinable()) w->m_thread.join();
    return true;
}

// ---- libcurl's worker: https -----------------------------------------------

// The thread running every https transfer on a curl multi handle, made for
// the first one: a program whose servers are all reached over plain http
// never loads libcurl and its TLS libraries (see CurlLibrary.cpp). The main
// thread (or the plain worker, handing over a redirect) gives it work
// through a command queue and wakes it with curl_multi_wakeup.
class CurlWorker {
public:
    static CurlWorker& shared();
    // The worker when one was made, else null.
    static CurlWorker* existing();

    void add(std::shared_ptr<Impl> t) { m_queue.push({true, std::move(t)}, [this] { wake(); }); }
    void remove(std::shared_ptr<Impl> t) { m_queue.push({false, std::move(t)}, [this] { wake(); }); }

private:
    template <class W>
    friend W& keptWorker(std::atomic<W*>& slot);
    template <class W>
    friend bool stopKeptWorker(std::atomic<W*>& slot);
    CurlWorker();
    static void stopAtExit();

    // Under the queue's lock.
    void wake();
    void run();
    void begin(const std::shared_ptr<Impl>& t);
    void end(const std::shared_ptr<Impl>& t);
    void complete(CURL* easy, CURLcode result);
    void checkTimeouts();
    void discard(const std::shared_ptr<Impl>& t);

    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

    struct Command {
        bool add;
        std::shared_ptr<Impl> transfer;
    };

    WorkQueue<Command> m_queue;
    CURLM* m_multi = nullptr;  // set under the queue's lock
    std::thread m_thread;
    std::unordered_map<CURL*, std::shared_ptr<Impl>> m_active;  // worker thread only
};

std::atomic<CurlWorker*> g_curlWorker{nullptr};

CurlWorker& CurlWorker::shared() {
    return keptWorker(g_curlWorker);
}

CurlWorker* CurlWorker::existing() {
    return g_curlWorker.load();
}

CurlWorker::CurlWorker() {
    m_thread = std::thread([this] { run(); });
}

void CurlWorker::stopAtExit() {
    if (stopKeptWorker(g_curlWorker)) curl_global_cleanup();
}

// The worker cleans the multi handle up only after it saw the queue stopping,
// which cannot happen while the lock is held. Before the worker made its
// multi handle it has not looked at the queue yet.
void CurlWorker::wake() {
    if (m_multi) curl_multi_wakeup(m_multi);
}

void CurlWorker::run() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    m_queue.locked([&] { m_multi = multi; });
    for (;;) {
        bool stopping;
        std::deque<Command> commands = m_queue.take(stopping);
        for (auto& c : commands) {
            if (c.add)
                begin(c.transfer);
            else
                end(c.transfer);
        }
        if (stopping) break;

        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg == CURLMSG_DONE) complete(msg->easy_handle, msg->data.result);
        }
        const double now = monotonicNow();
        for (auto& [easy, t] : m_active) reportProgress(t.get(), now);  // bytes held back by the interval
        checkTimeouts();
        curl_multi_poll(m_multi, nullptr, 0, waitMilliseconds(m_active), nullptr);
    }
    auto active = std::move(m_active);
    m_active.clear();
    for (auto& [easy, t] : active) discard(t);
    curl_multi_cleanup(m_multi);
}

void CurlWorker::begin(const std::shared_ptr<Impl>& t) {
    if (t->cancelled) return;
    CURL* e = curl_easy_init();
    if (!e) {
        Outcome o;
        o.error = "Could not create a transfer";
        postOutcome(t, std::move(o));
        return;
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, t->currentUrl.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, 10 - t->redirects)));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlWorker::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlWorker::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    if (t->sendBody) {
        t->headers = curl_slist_append(t->headers, ("Content-Type: " + t->contentType).c_str());
        // No "Expect: 100-continue" round trip before large bodies.
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
    }
    t->lastActivity = monotonicNow();
    if (curl_multi_add_handle(m_multi, e) != CURLM_OK) {
        Outcome o;
        o.error = "Could not start the transfer";
        discard(t);
        postOutcome(t, std::move(o));
        return;
    }
    m_active[e] = t;
}

void CurlWorker::end(const std::shared_ptr<Impl>& t) {
    if (!t->easy) return;
    auto it = m_active.find(t->easy);
    if (it == m_active.end() || it->second != t) return;
    m_active.erase(it);
    discard(t);
}

void CurlWorker::discard(const std::shared_ptr<Impl>& t) {
    if (t->easy) {
        curl_multi_remove_handle(m_multi, t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    curl_slist_free_all(t->headers);
    t->headers = nullptr;
    t->discardReply();
}

void CurlWorker::complete(CURL* easy, CURLcode result) {
    auto it = m_active.find(easy);
    if (it == m_active.end()) return;
    std::shared_ptr<Impl> t = it->second;
    m_active.erase(it);

    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::string error;
    if (result != CURLE_OK)
        error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(result));
    std::optional<Outcome> o = t->outcome(code, length < 0 ? -1 : static_cast<int64_t>(length), error);
    discard(t);
    if (o) postOutcome(t, std::move(*o));
}

void CurlWorker::checkTimeouts() {
    for (auto& t : expiredIn(m_active)) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        m_active.erase(t->easy);
        discard(t);
        Outcome o;
        o.status = static_cast<int>(code);
        o.error = timedOut(*t);
        postOutcome(t, std::move(o));
    }
}

size_t CurlWorker::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Impl*>(user);
    const size_t len = size * count;
    const double now = monotonicNow();
    t->lastActivity = now;
    if (t->cancelled) return 0;
    if (!t->bodyStarted) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        if (!t->headArrived(code, length < 0 ? -1 : static_cast<int64_t>(length))) return 0;
    }
    return t->bodyArrived(data, len, now) ? len : 0;
}

int CurlWorker::onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Impl*>(user);
    if (t->cancelled) return 1;
    const curl_off_t moved = dlnow + ulnow;
    if (moved != t->lastMoved) {
        t->lastMoved = moved;
        t->lastActivity = monotonicNow();
    }
    return 0;
}

// ---- The plain worker: http ------------------------------------------------

// The thread running every http transfer itself (PlainHttp.h): one
// non-blocking connection per transfer, all of them in one poll(). Host
// names are resolved on a short thread of their own each, so a slow
// resolver holds up no other transfer. The main thread gives it work through
// a command queue and wakes it with an eventfd.
class PlainWorker {
public:
    static PlainWorker& shared();
    static PlainWorker* existing();

    void add(std::shared_ptr<Impl> t) { command({Command::Add, std::move(t), 0, {}, {}}); }
    void remove(std::shared_ptr<Impl> t) { command({Command::Remove, std::move(t), 0, {}, {}}); }

private:
    struct Command {
        enum What { Add, Remove, Resolved } what;
        std::shared_ptr<Impl> transfer;
        uint64_t generation;
        std::vector<Impl::Endpoint> endpoints;
        std::string error;
    };

    template <class W>
    friend W& keptWorker(std::atomic<W*>& slot);
    template <class W>
    friend bool stopKeptWorker(std::atomic<W*>& slot);
    PlainWorker();
    static void stopAtExit();

    void command(Command c) { m_queue.push(std::move(c), [this] { wake(); }); }
    void wake();
    void run();
    void begin(const std::shared_ptr<Impl>& t);
    void resolved(Command& c);
    void connectNext(const std::shared_ptr<Impl>& t);
    void ready(const std::shared_ptr<Impl>& t, short revents);
    bool send(const std::shared_ptr<Impl>& t);
    bool receive(const std::shared_ptr<Impl>& t);
    void replyEnded(const std::shared_ptr<Impl>& t);
    void redirect(const std::shared_ptr<Impl>& t);
    void fail(const std::shared_ptr<Impl>& t, const std::string& error);
    void checkTimeouts();
    void drop(const std::shared_ptr<Impl>& t);
    static void closeSocket(Impl& t);

    WorkQueue<Command> m_queue;
    int m_wake = -1;
    std::thread m_thread;
    std::unordered_map<Impl*, std::shared_ptr<Impl>> m_active;  // worker thread only
    std::unique_ptr<char[]> m_buffer;                           // worker thread only
};

constexpr size_t kReadBuffer = 256 * 1024;
std::atomic<PlainWorker*> g_plainWorker{nullptr};

PlainWorker& PlainWorker::shared() {
    return keptWorker(g_plainWorker);
}

PlainWorker* PlainWorker::existing() {
    return g_plainWorker.load();
}

PlainWorker::PlainWorker() : m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_thread = std::thread([this] { run(); });
}

void PlainWorker::stopAtExit() {
    stopKeptWorker(g_plainWorker);
}

void PlainWorker::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
}

void PlainWorker::run() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Impl>> polled;
    for (;;) {
        bool stopping;
        std::deque<Command> commands = m_queue.take(stopping);
        for (auto& c : commands) {
            if (c.what == Command::Add) {
                begin(c.transfer);
            } else if (c.what == Command::Remove) {
                auto it = m_active.find(c.transfer.get());
                if (it != m_active.end()) drop(c.transfer);
            } else {
                resolved(c);
            }
        }
        if (stopping) break;

        const double now = monotonicNow();
        for (auto& [key, t] : m_active) reportProgress(t.get(), now);  // bytes held back by the interval
        checkTimeouts();

        fds.assign(1, pollfd{m_wake, POLLIN, 0});
        polled.clear();
        for (auto& [key, t] : m_active) {
            if (t->sock < 0) continue;
            const short events = t->phase == Impl::Phase::Receiving ? POLLIN : POLLOUT;
            fds.push_back(pollfd{t->sock, events, 0});
            polled.push_back(t);
        }
        ::poll(fds.data(), fds.size(), waitMilliseconds(m_active));
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(m_wake, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            const std::shared_ptr<Impl>& t = polled[i - 1];
            // Still the same connection of a transfer still here.
            if (fds[i].revents == 0 || t->sock != fds[i].fd || !m_active.count(t.get())) continue;
            ready(t, fds[i].revents);
        }
    }
    auto active = std::move(m_active);
    m_active.clear();
    for (auto& [key, t] : active) {
        closeSocket(*t);
        t->discardReply();
    }
}

void PlainWorker::begin(const std::shared_ptr<Impl>& t) {
    if (t->cancelled) return;
    m_active[t.get()] = t;
    t->lastActivity = monotonicNow();
    t->redirectTo.clear();
    const std::optional<plainhttp::Address> address = plainhttp::parseAddress(t->currentUrl);
    if (!address) {
        fail(t, "Malformed address");
        return;
    }
    t->requestBytes = plainhttp::request(*address, t->sendBody, t->contentType, t->sendBody ? t->body : "");
    t->sent = 0;
    t->connectError.clear();
    t->reader.emplace();
    Impl* raw = t.get();
    t->reader->onHead = [raw] {
        const int status = raw->reader->status();
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirect && !raw->reader->location().empty()) {
            raw->redirectTo = plainhttp::resolveLocation(raw->currentUrl, raw->reader->location());
            return false;
        }
        return raw->headArrived(status, raw->reader->contentLength());
    };
    t->reader->onBody = [raw](const char* data, size_t len) { return raw->bodyArrived(data, len, monotonicNow()); };

    // A literal address needs no resolver.
    const uint64_t generation = ++t->generation;
    t->phase = Impl::Phase::Resolving;
    Impl::Endpoint literal;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&literal.address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&literal.address);
    if (::inet_pton(AF_INET, address->host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address->port);
        literal.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address->host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address->port);
        literal.length = sizeof(sockaddr_in6);
    }
    if (literal.length != 0) {
        t->endpoints = {literal};
        connectNext(t);
        return;
    }
    std::thread([this, t, generation, host = address->host, port = address->port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* list = nullptr;
        Command c{Command::Resolved, t, generation, {}, {}};
        const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
        if (rc != 0) {
            c.error = "Could not resolve host: " + host;
        } else {
            for (addrinfo* a = list; a; a = a->ai_next) {
                if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
                Impl::Endpoint e;
                std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
                e.length = a->ai_addrlen;
                c.endpoints.push_back(e);
            }
            ::freeaddrinfo(list);
            if (c.endpoints.empty()) c.error = "Could not resolve host: " + host;
        }
        command(std::move(c));
    }).detach();
}

void PlainWorker::resolved(Command& c) {
    const std::shared_ptr<Impl>& t = c.transfer;
    if (!m_active.count(t.get()) || t->generation != c.generation || t->phase != Impl::Phase::Resolving) return;
    if (!c.error.empty()) {
        fail(t, c.error);
        return;
    }
    t->endpoints = std::move(c.endpoints);
    connectNext(t);
}

// Tries the addresses left in turn until one connects or starts to.
void PlainWorker::connectNext(const std::shared_ptr<Impl>& t) {
    closeSocket(*t);
    while (!t->endpoints.empty()) {
        const Impl::Endpoint e = t->endpoints.front();
        t->endpoints.erase(t->endpoints.begin());
        const int s = ::socket(e.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) {
            t->connectError = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        t->sock = s;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&e.address), e.length) == 0) {
            t->phase = Impl::Phase::Sending;
            return;
        }
        if (errno == EINPROGRESS) {
            t->phase = Impl::Phase::Connecting;
            return;
        }
        t->connectError = std::strerror(errno);
        closeSocket(*t);
    }
    const std::optional<plainhttp::Address> address = plainhttp::parseAddress(t->currentUrl);
    fail(t, "Failed to connect to " + (address ? address->hostHeader : std::string("the server")) + ": " +
                (t->connectError.empty() ? std::string("no address") : t->connectError));
}

void PlainWorker::ready(const std::shared_ptr<Impl>& t, short revents) {
    if (t->cancelled) {
        drop(t);
        return;
    }
    if (t->phase == Impl::Phase::Connecting) {
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(t->sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        if (error == 0 && (revents & (POLLERR | POLLHUP)) != 0) error = ECONNREFUSED;
        if (error != 0) {
            t->connectError = std::strerror(error);
            connectNext(t);
            return;
        }
        t->phase = Impl::Phase::Sending;
    }
    if (t->phase == Impl::Phase::Sending) {
        send(t);
        return;
    }
    receive(t);
}

bool PlainWorker::send(const std::shared_ptr<Impl>& t) {
    while (t->sent < t->requestBytes.size()) {
        const ssize_t n = ::send(t->sock, t->requestBytes.data() + t->sent, t->requestBytes.size() - t->sent,
                                 MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            fail(t, std::string("Failed sending the request: ") + std::strerror(errno));
            return false;
        }
        t->sent += static_cast<size_t>(n);
        t->lastActivity = monotonicNow();
    }
    t->requestBytes.clear();
    t->requestBytes.shrink_to_fit();
    t->phase = Impl::Phase::Receiving;
    return true;
}

bool PlainWorker::receive(const std::shared_ptr<Impl>& t) {
    if (!m_buffer) m_buffer.reset(new char[kReadBuffer]);
    // A few reads per wake: one fast transfer does not hold up the others.
    for (int i = 0; i < 4; ++i) {
        const ssize_t n = ::recv(t->sock, m_buffer.get(), kReadBuffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            fail(t, std::string("Failed receiving the reply: ") + std::strerror(errno));
            return false;
        }
        t->lastActivity = monotonicNow();
        const auto state = n == 0 ? t->reader->closed() : t->reader->feed(m_buffer.get(), static_cast<size_t>(n));
        if (t->cancelled) {
            drop(t);
            return false;
        }
        if (state != plainhttp::ReplyReader::State::Reading) {
            replyEnded(t);
            return false;
        }
        if (static_cast<size_t>(n) < kReadBuffer) return true;
    }
    return true;
}

void PlainWorker::replyEnded(const std::shared_ptr<Impl>& t) {
    closeSocket(*t);
    if (t->reader->state() == plainhttp::ReplyReader::State::Done && !t->redirectTo.empty()) {
        redirect(t);
        return;
    }
    std::string error;
    if (t->reader->state() == plainhttp::ReplyReader::State::Failed)
        error = t->reader->error().empty() ? "The transfer was stopped" : t->reader->error();
    const int64_t announced = t->reader->contentLength();
    std::optional<Outcome> o = t->outcome(t->reader->status(), announced, error);
    drop(t);
    if (o) postOutcome(t, std::move(*o));
}

// Follows a redirect as libcurl does: at most 10, only to http and https; a
// 303, and a 301 or 302 of a POST, ask for the new address with a GET.
void PlainWorker::redirect(const std::shared_ptr<Impl>& t) {
    const int status = t->reader->status();
    const std::string target = t->redirectTo;
    if (++t->redirects > 10) {
        fail(t, "Maximum (10) redirects followed");
        return;
    }
    const std::string scheme = plainhttp::schemeOf(target);
    if (scheme != "http" && scheme != "https") {
        fail(t, "Redirected to an address that is neither http nor https");
        return;
    }
    if (status == 303 || ((status == 301 || status == 302) && t->sendBody)) t->sendBody = false;
    t->currentUrl = target;
    if (scheme == "http") {
        begin(t);
        return;
    }
    m_active.erase(t.get());
    t->reader.reset();
    CurlWorker::shared().add(t);
}

void PlainWorker::fail(const std::shared_ptr<Impl>& t, const std::string& error) {
    Outcome o;
    o.status = t->reader ? t->reader->status() : 0;
    o.error = error;
    drop(t);
    if (!t->cancelled) postOutcome(t, std::move(o));
}

void PlainWorker::checkTimeouts() {
    for (auto& t : expiredIn(m_active)) fail(t, timedOut(*t));
}

void PlainWorker::drop(const std::shared_ptr<Impl>& t) {
    m_active.erase(t.get());
    closeSocket(*t);
    ++t->generation;  // an answer of the resolver still on its way is dropped
    t->discardReply();
}

void PlainWorker::closeSocket(Impl& t) {
    if (t.sock >= 0) ::close(t.sock);
    t.sock = -1;
}

}  // namespace

// ---- Impl -----------------------------------------------------------------

void HttpTransfer::Impl::showProgress(int64_t r, int64_t t) {
    if (cancelled || reported) return;
    if (r == shownReceived && t == shownTotal) return;
    std::shared_ptr<HttpTransfer> self = owner.lock();
    if (!self) return;
    shownReceived = r;
    shownTotal = t;
    auto callback = self->onProgress;  // survives reassignment inside the call
    if (callback) callback(*self, r, t);
}

void HttpTransfer::Impl::deliver(Outcome o) {
    if (cancelled || reported) return;
    // Held for the duration of the calls: an owner dropping its last
    // reference inside a callback destroys the transfer afterwards.
    std::shared_ptr<HttpTransfer> self = owner.lock();
    if (!self) {
        land();
        return;
    }
    if (o.ok) showProgress(o.received, o.total);
    if (cancelled || reported) return;
    reported = true;
    land();
    self->m_status = o.status;
    self->m_response = std::move(o.response);
    self->m_error = std::move(o.error);
    self->m_done = true;
    auto callback = o.ok ? self->onFinished : self->onFailed;
    if (callback) callback(*self);
}

void HttpTransfer::Impl::cancel() {
    std::lock_guard<std::mutex> lock(fileMutex);
    cancelled = true;
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());  // the worker may still write to the open descriptor
        tempPath.clear();
    }
}

void HttpTransfer::Impl::land() {
    if (!inFlight) return;
    inFlight = false;
    --g_transfersInFlight;
}

void HttpTransfer::Impl::fixDownloadLimit() {
    const uint64_t setting = HttpClient::maxDownloadBytes();
    maxBytes = setting;
    tooLarge = "The download is larger than " + formatSize(setting);
    const fs::path folder = nearestExistingFolder(destination);
    const std::optional<uint64_t> free = g_freeSpaceQuery ? g_freeSpaceQuery(folder) : statvfsFreeSpace(folder);
    if (!free) return;
    const uint64_t room = *free > HttpClient::kFreeSpaceMargin ? *free - HttpClient::kFreeSpaceMargin : 0;
    if (room < setting) {
        maxBytes = room;
        tooLarge = "Not enough free space for the download: it is larger than " + formatSize(room) +
                   " (the disk's free space less " + formatSize(HttpClient::kFreeSpaceMargin) + ")";
    }
}

bool HttpTransfer::Impl::headArrived(long status, int64_t length) {
    bodyStarted = true;
    totalBytes = length;
    total.store(totalBytes);
    if (cancelled) return false;
    if (kind == Kind::Download && (status < 200 || status >= 300)) {
        // An error page is not worth downloading.
        rejectedStatus = status;
        return false;
    }
    // An announced length past the limit fails before anything is kept.
    if (totalBytes >= 0 && static_cast<uint64_t>(totalBytes) > maxBytes) {
        limitError = tooLarge;
        return false;
    }
    return kind != Kind::Download || openTempFile();
}

bool HttpTransfer::Impl::bodyArrived(const char* data, size_t len, double now) {
    lastActivity = now;
    if (cancelled) return false;
    // The length may be missing or wrong: the bytes themselves are counted.
    if (static_cast<uint64_t>(receivedBytes) + len > maxBytes) {
        limitError = tooLarge;
        return false;
    }
    if (kind != Kind::Download) {
        response.append(data, len);
    } else if (!writeAll(data, len)) {
        return false;
    }
    receivedBytes += static_cast<int64_t>(len);
    reportProgress(this, now);
    return true;
}

std::optional<Outcome> HttpTransfer::Impl::outcome(long code, int64_t announced, const std::string& transportError) {
    Outcome o;
    o.status = static_cast<int>(code);
    o.received = receivedBytes;
    o.total = bodyStarted ? totalBytes : announced;
    if (rejectedStatus != 0) {
        o.status = static_cast<int>(rejectedStatus);
        o.error = "HTTP " + std::to_string(rejectedStatus);
    } else if (!limitError.empty()) {
        o.error = limitError;
    } else if (!fileError.empty()) {
        o.error = fileError;
    } else if (!transportError.empty()) {
        o.error = transportError;
    } else if (kind != Kind::Download) {
        o.ok = true;
        o.response = std::move(response);
    } else if (code < 200 || code >= 300) {
        o.error = "HTTP " + std::to_string(code);
    } else if (commitFile()) {
        o.ok = true;
    } else if (!fileError.empty()) {
        o.error = fileError;
    } else {
        return std::nullopt;  // cancelled while completing: nobody listens any more
    }
    return o;
}

void HttpTransfer::Impl::discardReply() {
    closeFile();
    removeTempFile();
    response.clear();
    response.shrink_to_fit();
}

bool HttpTransfer::Impl::openTempFile() {
    std::lock_guard<std::mutex> lock(fileMutex);
    if (cancelled) return false;
    std::error_code ec;
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), ec);
    std::string name = destination.string() + ".XXXXXX.part";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    int f = ::mkostemps(buf.data(), 5, O_CLOEXEC);
    if (f < 0) {
        fileError = "Cannot create " + destination.string() + ".part: " + std::strerror(errno);
        return false;
    }
    fd = f;
    tempPath = buf.data();
    return true;
}

bool HttpTransfer::Impl::writeAll(const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError = "Cannot write " + destination.string() + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void HttpTransfer::Impl::closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void HttpTransfer::Impl::removeTempFile() {
    std::lock_guard<std::mutex> lock(fileMutex);
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
}

// Worker thread, after a complete 2xx reply: moves the file into place.
// Returns false when cancelled (nothing left behind) or on a file error.
bool HttpTransfer::Impl::commitFile() {
    if (fd < 0 && !cancelled) {
        // An empty body: the file is still created.
        if (!openTempFile()) return false;
    }
    if (fd >= 0 && ::close(fd) != 0) {
        fd = -1;
        fileError = "Cannot write " + destination.string() + ": " + std::strerror(errno);
        return false;
    }
    fd = -1;
    std::lock_guard<std::mutex> lock(fileMutex);
    if (cancelled || tempPath.empty()) return false;
    if (::rename(tempPath.c_str(), destination.c_str()) != 0) {
        fileError = "Cannot create " + destination.string() + ": " + std::strerror(errno);
        return false;
    }
    tempPath.clear();
    return true;
}

// ---- HttpTransfer ---------------------------------------------------------

HttpTransfer::HttpTransfer(Kind kind, std::string url, std::string body, fs::path destination)
    : m_kind(kind),
      m_url(std::move(url)),
      m_body(std::move(body)),
      m_destination(std::move(destination)),
      m_impl(std::make_shared<Impl>()) {
    m_impl->kind = m_kind;
    m_impl->url = m_url;
    m_impl->body = m_body;
    m_impl->destination = m_destination;
}

std::shared_ptr<HttpTransfer> HttpTransfer::formPost(std::string url, std::string body) {
    std::shared_ptr<HttpTransfer> t(new HttpTransfer(Kind::FormPost, std::move(url), std::move(body), {}));
    t->m_impl->owner = t;
    return t;
}

std::shared_ptr<HttpTransfer> HttpTransfer::post(std::string url, std::string body, std::string contentType) {
    auto t = formPost(std::move(url), std::move(body));
    bool clean = !contentType.empty();
    for (unsigned char c : contentType)
        if (c < 0x20 || c == 0x7f) clean = false;
    if (clean) t->m_impl->contentType = std::move(contentType);
    return t;
}

std::shared_ptr<HttpTransfer> HttpTransfer::get(std::string url) {
    std::shared_ptr<HttpTransfer> t(new HttpTransfer(Kind::Get, std::move(url), {}, {}));
    t->m_impl->owner = t;
    return t;
}

std::shared_ptr<HttpTransfer> HttpTransfer::download(std::string url, fs::path destination) {
    std::shared_ptr<HttpTransfer> t(new HttpTransfer(Kind::Download, std::move(url), {}, std::move(destination)));
    t->m_impl->owner = t;
    return t;
}

HttpTransfer::~HttpTransfer() {
    cancel();
}

void HttpTransfer::start() {
    Impl& impl = *m_impl;
    if (impl.started || impl.cancelled) return;
    impl.started = true;
    impl.timeout = HttpClient::inactivityTimeout();
    if (m_kind == Kind::Download) impl.fixDownloadLimit();
    impl.inFlight = true;
    ++g_transfersInFlight;
    impl.currentUrl = m_url;
    impl.sendBody = m_kind == Kind::FormPost;
    const std::string scheme = plainhttp::schemeOf(m_url);
    if (scheme == "http") {
        PlainWorker::shared().add(m_impl);
    } else if (scheme == "https") {
        CurlWorker::shared().add(m_impl);
    } else {
        Outcome o;
        o.error = "Only http and https addresses are fetched";
        postOutcome(m_impl, std::move(o));
    }
}

void HttpTransfer::cancel() {
    Impl& impl = *m_impl;
    if (impl.reported || impl.cancelled) return;
    impl.cancel();
    impl.land();
    if (!impl.started) return;
    // A transfer redirected from http to https has moved to libcurl's worker.
    if (PlainWorker* plain = PlainWorker::existing()) plain->remove(m_impl);
    if (CurlWorker* curl = CurlWorker::existing()) curl->remove(m_impl);
}

namespace HttpClient {

void setInactivityTimeout(double seconds) {
    if (!(seconds > 0)) seconds = 10;
    g_inactivityTimeout.store(seconds);
}

double inactivityTimeout() {
    return g_inactivityTimeout.load();
}

void setMaxDownloadBytes(uint64_t bytes) {
    g_maxDownloadBytes.store(bytes == 0 ? kDefaultMaxDownloadBytes : bytes);
}

uint64_t maxDownloadBytes() {
    return g_maxDownloadBytes.load();
}

void warmUp() { PlainWorker::shared(); }

int transfersInFlight() {
    return g_transfersInFlight;
}

void setFreeSpaceQuery(FreeSpaceQuery query) {
    g_freeSpaceQuery = std::move(query);
}

}  // namespace HttpClient
