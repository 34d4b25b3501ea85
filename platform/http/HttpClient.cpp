#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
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

#include "platform/kit/RunLoop.h"

// CURLOPT_QUICK_EXIT, which keeps a hung name look-up from holding up the
// transfer thread, came with 7.87.
static_assert(LIBCURL_VERSION_NUM >= 0x075700, "libcurl 7.87 or later is needed");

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

// "16 MB", "4 GB", "1500 bytes": whole binary units when exact, else bytes.
std::string formatSize(uint64_t n) {
    constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    if (n >= kGB && n % kGB == 0) return std::to_string(n / kGB) + " GB";
    if (n >= kMB && n % kMB == 0) return std::to_string(n / kMB) + " MB";
    if (n >= kKB && n % kKB == 0) return std::to_string(n / kKB) + " KB";
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// The scheme of an address in lower case ("http", "https", "file"...), empty
// when it has none.
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool letter = c >= 'a' && c <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        const bool ok = letter || (i > 0 && other);
        if (!ok) return {};
        scheme += c;
    }
    return scheme;
}

bool fetched(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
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

    // The worker thread only.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    int fd = -1;
    bool bodyStarted = false;
    long rejectedStatus = 0;  // a download's non-2xx status, seen before its body
    std::string limitError;   // set when the reply went past maxBytes
    std::string fileError;
    std::string response;
    int64_t receivedBytes = 0;
    int64_t totalBytes = -1;
    double lastProgressPost = -1;
    int64_t postedReceived = 0;  // bytes known when the last progress report was posted
    char errorBuffer[CURL_ERROR_SIZE] = {};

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
// at most every kProgressInterval; the worker's loop posts what was held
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

// The thread running every transfer on one curl multi handle, whose
// connection cache and name cache all transfers share. The main thread gives
// it work through a command queue and wakes it with curl_multi_wakeup. Made
// on first use and never freed: at process exit stopAtExit() stops and joins
// its thread, after which the object stays as an inert shell so that
// transfers destroyed later (static destruction) find it in place.
class Worker {
public:
    static Worker& shared();
    // The worker when one was made, else null.
    static Worker* existing();

    void add(std::shared_ptr<Impl> t) { command({true, std::move(t)}); }
    void remove(std::shared_ptr<Impl> t) { command({false, std::move(t)}); }

private:
    struct Command {
        bool add;
        std::shared_ptr<Impl> transfer;
    };

    Worker();
    static void stopAtExit();

    void command(Command c);
    void run();
    void begin(const std::shared_ptr<Impl>& t);
    void end(const std::shared_ptr<Impl>& t);
    void complete(CURL* easy, CURLcode result);
    int waitMilliseconds() const;
    void discard(const std::shared_ptr<Impl>& t);

    static size_t onWrite(char* data, size_t size, size_t count, void* user);

    std::mutex m_mutex;
    std::deque<Command> m_commands;  // guarded by m_mutex
    bool m_stopping = false;         // guarded by m_mutex
    CURLM* m_multi = nullptr;        // set under m_mutex
    std::thread m_thread;
    std::unordered_map<CURL*, std::shared_ptr<Impl>> m_active;  // worker thread only
};

std::atomic<Worker*> g_worker{nullptr};
// Set before the worker's thread starts, read once on it.
std::function<void()> g_afterSetUp;

Worker& Worker::shared() {
    static Worker* worker = [] {
        // The main loop must outlive the worker: constructing it first makes
        // its destructor run after the atexit handler registered below.
        RunLoop::main();
        auto* w = new Worker();
        g_worker.store(w);
        std::atexit(&Worker::stopAtExit);
        return w;
    }();
    return *worker;
}

Worker* Worker::existing() {
    return g_worker.load();
}

Worker::Worker() {
    m_thread = std::thread([this] { run(); });
}

// Transfers still running are dropped. None of them holds the exit up: a
// name look-up still under way is left to finish on its own thread
// (CURLOPT_QUICK_EXIT) instead of being waited for.
void Worker::stopAtExit() {
    Worker* w = g_worker.load();
    if (!w) return;
    {
        std::lock_guard<std::mutex> lock(w->m_mutex);
        w->m_stopping = true;
        if (w->m_multi) curl_multi_wakeup(w->m_multi);
    }
    if (w->m_thread.joinable()) w->m_thread.join();
    curl_global_cleanup();
}

void Worker::command(Command c) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) return;
    m_commands.push_back(std::move(c));
    // Under the lock: the worker cleans the multi handle up only after it saw
    // m_stopping, which cannot be set while we hold the lock. Before the
    // worker made its multi handle it has not looked at the queue yet.
    if (m_multi) curl_multi_wakeup(m_multi);
}

void Worker::run() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (g_afterSetUp) std::exchange(g_afterSetUp, {})();
    CURLM* multi = curl_multi_init();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_multi = multi;
    }
    for (;;) {
        std::deque<Command> commands;
        bool stopping;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            commands.swap(m_commands);
            stopping = m_stopping;
        }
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
        // libcurl shortens the wait to its own next time-out.
        curl_multi_poll(m_multi, nullptr, 0, waitMilliseconds(), nullptr);
    }
    auto active = std::move(m_active);
    m_active.clear();
    for (auto& [easy, t] : active) discard(t);
    curl_multi_cleanup(m_multi);
}

// Below this many bytes a second (both ways, the head not counted) for the
// whole inactivity time-out a transfer fails: one that stalls, and one that
// stays just alive with a byte now and then.
constexpr long kLowSpeedBytesPerSecond = 100;

void Worker::begin(const std::shared_ptr<Impl>& t) {
    if (t->cancelled) return;
    CURL* e = curl_easy_init();
    if (!e) {
        Outcome o;
        o.error = "Could not create a transfer";
        postOutcome(t, std::move(o));
        return;
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Proxies: CURLOPT_PROXY and CURLOPT_NOPROXY stay unset, so that libcurl
    // takes them from the environment (http_proxy, https_proxy, all_proxy,
    // no_proxy) as the curl command does.
    // The name look-up, the connection and the TLS handshake within the
    // time-out; after that the low-speed rule.
    const double seconds = std::min(t->timeout, 24 * 3600.0);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000)));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    // libcurl measures the speed once a second: over a single second a
    // steady transfer could be taken for a stalled one.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(2L, static_cast<long>(std::ceil(seconds))));
    // Removing a transfer whose name look-up hangs does not wait for it.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // Large reads for downloads (fewer calls per megabyte; the pages of the
    // buffer a small reply never reaches are never touched).
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, t->kind == HttpTransfer::Kind::Download ? 1024L * 1024 : 256L * 1024);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    if (t->kind == HttpTransfer::Kind::FormPost) {
        t->headers = curl_slist_append(t->headers, ("Content-Type: " + t->contentType).c_str());
        // No "Expect: 100-continue" round trip before large bodies.
        t->headers = curl_slist_append(t->headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
    }
    if (curl_multi_add_handle(m_multi, e) != CURLM_OK) {
        Outcome o;
        o.error = "Could not start the transfer";
        discard(t);
        postOutcome(t, std::move(o));
        return;
    }
    m_active[e] = t;
}

void Worker::end(const std::shared_ptr<Impl>& t) {
    if (!t->easy) return;
    auto it = m_active.find(t->easy);
    if (it == m_active.end() || it->second != t) return;
    m_active.erase(it);
    discard(t);
}

void Worker::discard(const std::shared_ptr<Impl>& t) {
    if (t->easy) {
        curl_multi_remove_handle(m_multi, t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    curl_slist_free_all(t->headers);
    t->headers = nullptr;
    t->discardReply();
}

void Worker::complete(CURL* easy, CURLcode result) {
    auto it = m_active.find(easy);
    if (it == m_active.end()) return;
    std::shared_ptr<Impl> t = it->second;
    m_active.erase(it);

    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::string error;
    if (result != CURLE_OK) {
        error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(result));
        const char* where = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &where);
        long redirects = 0;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
        if (result == CURLE_OPERATION_TIMEDOUT)
            error = "Timed out: " + error;
        else if (result == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0 && where && !fetched(schemeOf(where)))
            error = "Redirected to an address that is neither http nor https";
    }
    std::optional<Outcome> o = t->outcome(code, length < 0 ? -1 : static_cast<int64_t>(length), error);
    discard(t);
    if (o) postOutcome(t, std::move(*o));
}

// Until the first progress report held back by the interval is due.
int Worker::waitMilliseconds() const {
    const double now = monotonicNow();
    double wait = 60;
    for (auto& [easy, t] : m_active) {
        if (t->receivedBytes != t->postedReceived && !t->progressPending)
            wait = std::min(wait, t->lastProgressPost + kProgressInterval - now);
    }
    return std::max(1, static_cast<int>(std::ceil(wait * 1000)));
}

size_t Worker::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Impl*>(user);
    const size_t len = size * count;
    if (t->cancelled) return 0;
    if (!t->bodyStarted) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        if (!t->headArrived(code, length < 0 ? -1 : static_cast<int64_t>(length))) return 0;
    }
    return t->bodyArrived(data, len, monotonicNow()) ? len : 0;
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
    if (fetched(schemeOf(m_url))) {
        Worker::shared().add(m_impl);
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
    if (Worker* worker = Worker::existing()) worker->remove(m_impl);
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

void warmUp(std::function<void()> thenOnThread) {
    if (!Worker::existing()) g_afterSetUp = std::move(thenOnThread);
    Worker::shared();
}

int transfersInFlight() {
    return g_transfersInFlight;
}

void setFreeSpaceQuery(FreeSpaceQuery query) {
    g_freeSpaceQuery = std::move(query);
}

}  // namespace HttpClient
