/*
 * Serves the local HTTP endpoints with cpp-httplib. The constructor loads the keys, opens and
 * seeds the database, builds the asset catalogue and registers the routes. start binds the port,
 * widens the listen backlog and runs the accept loop on a background thread. Each accepted
 * connection goes to a BoundedPool worker, or is answered 503 on the accepting thread when there
 * is no room. LimitedServer then waits for the request to begin, reads it under a DeadlineStream
 * deadline and closes the socket after that one request. Handlers hold stateMutex while they touch
 * the database, and append a Received record under a separate lock.
 */
#include "devserver/DevServer.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "devserver/Assets.h"
#include "devserver/Database.h"
#include "devserver/Protocol.h"

namespace fs = std::filesystem;

namespace devserver {

namespace {

fs::path defaultSettingsFile() {
    // A non-empty MOCHUAN_SETTINGS environment variable wins; an empty one counts as unset.
    if (const char* env = std::getenv("MOCHUAN_SETTINGS"); env && *env) return env;
    return fs::path(MOCHUAN_RESOURCES_DIR) / "settings.json";
}

std::string htmlEscape(const std::string& s) {
    std::string out;
    // Only the four characters that could end text or a double-quoted attribute are replaced;
    // everything else, including single quotes, is copied unchanged.
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A relative path that stays below its folder: no "..", no absolute path,
// no backslash or control character.
bool safeRelative(const std::string& path) {
    // A length cap of 1024 bounds the work done on hostile paths.
    if (path.empty() || path.front() == '/' || path.size() > 1024) return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == '\\' || c == 0x7F) return false;
    std::stringstream ss(path);
    std::string part;
    // Each '/'-separated part is checked: "img/a.png" passes, "img/../a" fails at "..", and "a//b"
    // fails on the empty part.
    while (std::getline(ss, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

using Clock = std::chrono::steady_clock;

// Set on the accepting thread while it refuses a connection the pool has no
// room for: the connection is then answered 503 and closed, never read.
thread_local bool t_refusing = false;

// A fixed set of workers with a bounded queue. A connection that finds every
// worker busy and the queue full is refused on the accepting thread, so
// neither threads nor queued connections grow with the number of clients.
class BoundedPool : public httplib::TaskQueue {
public:
    // A negative queue size clamps to 0, and at least one worker is started even when workers is 0
    // or less.
    BoundedPool(int workers, int maxQueued) : m_maxQueued(static_cast<size_t>(std::max(0, maxQueued))) {
        for (int i = 0; i < std::max(1, workers); ++i) m_threads.emplace_back([this] { work(); });
    }
    ~BoundedPool() override { shutdown(); }
    BoundedPool(const BoundedPool&) = delete;
    BoundedPool& operator=(const BoundedPool&) = delete;

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Pending jobs may number at most the idle workers plus m_maxQueued. For example, with
            // 3 idle workers and a limit of 16, a 20th pending job is refused. Once stopping,
            // every new job is refused.
            if (!m_stopping && m_jobs.size() < m_idle + m_maxQueued) {
                m_jobs.push_back(std::move(fn));
                m_ready.notify_one();
                return;
            }
        }
        // The refused job runs inline with the flag set, so process_and_close_socket sends 503 and
        // closes without reading. The flag is thread_local, so only this call sees it.
        t_refusing = true;
        fn();
        t_refusing = false;
    }

    // Runs what is queued (the server has stopped, so each closes at once), then joins.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock so that a worker cannot check the predicate, miss the change and
            // then sleep forever.
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& t : m_threads)
            if (t.joinable()) t.join();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            // m_idle counts workers blocked here, which is what enqueue uses to decide how many
            // jobs can start at once.
            m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            // A stop with jobs still queued does not end the loop. A worker returns only when it
            // is woken with the queue empty, so queued connections are drained first.
            if (m_jobs.empty()) return;
            std::function<void()> fn = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Unlocked while the job runs, so that other workers and enqueue are not held up by a
            // slow request.
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    const size_t m_maxQueued;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    size_t m_idle = 0;  // workers waiting for a job
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The socket stream of one request, whose reads fail once the request has
// taken longer than its deadline (a client sending a byte now and then never
// trips the read time-out, which counts only silence).
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(httplib::Stream& inner, Clock::time_point deadline) : m_inner(inner), m_deadline(deadline) {}

    // After the deadline both checks fail, so httplib's parsing stops even while bytes keep
    // trickling in.
    bool is_readable() const override { return Clock::now() < m_deadline && m_inner.is_readable(); }
    bool is_writable() const override { return m_inner.is_writable(); }
    ssize_t read(char* ptr, size_t size) override { return Clock::now() < m_deadline ? m_inner.read(ptr, size) : -1; }
    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override { return m_inner.write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { m_inner.get_remote_ip_and_port(ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { m_inner.get_local_ip_and_port(ip, port); }
    socket_t socket() const override { return m_inner.socket(); }

private:
    httplib::Stream& m_inner;
    Clock::time_point m_deadline;
};

// httplib's server with the Options' limits: read and write time-outs, one
// request per connection that must begin within the idle time-out and arrive
// whole within the request time-out, and the bounded pool.
class LimitedServer : public httplib::Server {
public:
    void limit(const devserver::Options& o) {
        m_idleTimeout = o.idleTimeout;
        m_requestTimeout = o.requestTimeout;
        set_read_timeout(o.readTimeout);
        set_write_timeout(o.writeTimeout);
        const int workers = o.workerThreads, queued = o.maxQueuedConnections;
        // httplib builds its task queue from this factory, so limit must run before the server
        // starts listening.
        new_task_queue = [workers, queued] { return new BoundedPool(workers, queued); };
    }

    // httplib listens with a backlog of 5, too few for a burst of connections
    // to wait for the accepting thread; listen() again on the bound socket widens it.
    void widenBacklog() {
        socket_t sock = svr_sock_;
        // Calling listen again on a listening socket only updates its backlog; a failure leaves
        // httplib's backlog of 5 in place.
        if (sock != INVALID_SOCKET) ::listen(sock, kListenBacklog);
    }

private:
    static constexpr int kListenBacklog = 128;

    // httplib's own version is private, so this one does what it does for a
    // single request (its socket stream with the read and write time-outs,
    // then process_request), with the refusal, the idle wait and the deadline
    // around it. No connection is kept alive: none is left idle at stop.
    bool process_and_close_socket(socket_t sock) override {
        bool ok = false;
        // Set only while BoundedPool::enqueue runs a refused connection on the accepting thread.
        if (t_refusing) {
            static constexpr char busy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)::send(sock, busy, sizeof busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (requestBegins(sock)) {
            // The deadline starts only once the first bytes arrive. With the defaults, a client
            // gets 2 s to begin and then 20 s to send the whole request.
            const Clock::time_point deadline = Clock::now() + m_requestTimeout;
            ok = httplib::detail::process_client_socket(
                sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_,
                [this, deadline](httplib::Stream& strm) {
                    DeadlineStream limited(strm, deadline);
                    bool closed = false;
                    // Passing true makes this the connection's last request, so the reply carries
                    // Connection: close.
                    return process_request(limited, true, closed, nullptr);
                });
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    // Waits for the first bytes (or the end) of a request while the server runs.
    bool requestBegins(socket_t sock) const {
        const Clock::time_point until = Clock::now() + m_idleTimeout;
        // Polls in 50 ms slices so that a server stop is noticed within one slice; httplib's stop
        // clears svr_sock_.
        while (svr_sock_ != INVALID_SOCKET) {
            pollfd p{sock, POLLIN, 0};
            int n = ::poll(&p, 1, 50);
            // POLLIN is also reported at end of stream, so a closed connection passes here and
            // httplib's read finds the end. Hang-up or error without POLLIN gives false.
            if (n > 0) return (p.revents & POLLIN) != 0;
            // A signal interrupting poll just starts another slice.
            if (n < 0 && errno != EINTR) return false;
            if (Clock::now() >= until) return false;
        }
        return false;
    }

    // Defaults that apply until limit copies the Options values.
    std::chrono::milliseconds m_idleTimeout{devserver::Options::kIdleTimeout};
    std::chrono::milliseconds m_requestTimeout{devserver::Options::kRequestTimeout};
};

}  // namespace

struct DevServer::Impl {
    Options options;
    Keys keys;
    fs::path contentDir;
    std::shared_ptr<const assets::Catalogue> catalogue;

    std::mutex stateMutex;  // the database and everything the handlers touch
    std::unique_ptr<Database> db;

    LimitedServer server;
    std::thread thread;
    int port = 0;
    bool running = false;

    mutable std::mutex receivedMutex;
    std::vector<Received> received;

    std::atomic<std::time_t> fixedNow{0};  // 0: the system clock
    // Loaded atomically, so setNow may change it while handlers run without stateMutex.
    std::time_t now() const {
        const std::time_t fixed = fixedNow.load();
        return fixed ? fixed : std::time(nullptr);
    }

    void record(Received r) {
        std::lock_guard<std::mutex> lock(receivedMutex);
        received.push_back(std::move(r));
    }

    // A request that is no protocol call (a page, a file, an unknown path),
    // recorded with its HTTP method and the status answered.
    void recordPlain(const httplib::Request& req, int status) {
        Received r;
        r.path = req.path;
        r.body = req.body;
        r.method = req.method;
        r.status = status;
        record(std::move(r));
    }

    // The address the client reached us at, for the addresses in replies.
    std::string base(const httplib::Request& req) const {
        static const std::regex host(R"(^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)");
        std::string h = req.get_header_value("Host");
        if (h.empty() || h.size() > 255 || !std::regex_match(h, host)) h = options.host + ":" + std::to_string(port);
        return "http://" + h;
    }

    void protocol(const httplib::Request& req, httplib::Response& res,
                  Outcome (*handler)(Context&, const std::string&)) {
        Received r;
        r.path = req.path;
        r.body = req.body;
        try {
            std::lock_guard<std::mutex> lock(stateMutex);
            // now() is read once, so the whole handler sees a single moment.
            Context ctx{*db, keys, options, base(req), now()};
            Outcome out = handler(ctx, req.body);
            r.method = out.method;
            r.params = std::move(out.params);
            r.reply = out.reply;
            res.status = 200;
            res.set_content(out.reply, "application/json; charset=utf-8");
        } catch (const std::exception&) {
            res.status = 500;
            res.set_content("{\"error\":\"服务器内部错误\"}", "application/json; charset=utf-8");
        }
        r.status = res.status;
        record(std::move(r));
    }

    void file(const httplib::Request& req, httplib::Response& res, const std::string& folder) {
        Received r;
        r.path = req.path;
        r.method = req.method;
        // The route's capture: everything after "/images/" or "/files/".
        std::string rel = req.matches.size() > 1 ? req.matches[1].str() : std::string();
        res.status = 404;
        if (safeRelative(rel)) {
            // The built-in catalogue is tried before the disk folder; both use the key folder +
            // "/" + rel.
            if (auto f = catalogue->find(folder + "/" + rel)) {
                res.status = 200;
                res.set_content(f->bytes, f->contentType);
            } else if (auto bytes = diskFile(contentDir / folder, rel)) {
                res.status = 200;
                res.set_content(*bytes, assets::contentType(rel, *bytes));
            }
        }
        if (res.status == 404) res.set_content("not found", "text/plain");
        r.status = res.status;
        record(std::move(r));
    }

    // A regular file inside the folder, never through a link leaving it.
    static std::optional<std::string> diskFile(const fs::path& folder, const std::string& rel) {
        std::error_code ec;
        // weakly_canonical resolves symbolic links and ".." in the part of the path that exists.
        fs::path root = fs::weakly_canonical(folder, ec);
        if (ec) return std::nullopt;
        fs::path target = fs::weakly_canonical(folder / fs::u8path(rel), ec);
        if (ec) return std::nullopt;
        // The target must start with every component of the root. For example, root /c/images and
        // target /c/other/x differ at "other", so a link leading outside is refused.
        auto [end, _] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
        // is_regular_file also refuses directories and paths that do not exist.
        if (end != root.end() || !fs::is_regular_file(target, ec)) return std::nullopt;
        std::ifstream in(target, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void page(const httplib::Request& req, httplib::Response& res, const std::string& title, const std::string& text) {
        res.status = 200;
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                            "</title></head><body><h1>" + htmlEscape(title) + "</h1><p>" + htmlEscape(text) +
                            "</p></body></html>",
                        "text/html; charset=utf-8");
        recordPlain(req, res.status);
    }

    void trial(const httplib::Request& req, httplib::Response& res) {
        std::optional<Row> book;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            // The route admits at most nine digits, so stoll cannot overflow. The lock covers only
            // this lookup.
            book = db->first("SELECT bookname,intro FROM ebooks WHERE id=?", {std::stoll(req.matches[1].str())});
        }
        if (!book) {
            res.status = 404;
            recordPlain(req, 404);
            return;
        }
        // The PDF is generated from the id alone; the book's name and intro are used only on the
        // HTML page.
        if (req.matches[2] == "pdf") {
            res.status = 200;
            res.set_content(assets::pdf({{"Trial reading", "Book " + req.matches[1].str()},
                                         {"Trial reading", "Page 2"}}),
                            "application/pdf");
            recordPlain(req, res.status);
            return;
        }
        // page escapes both the name and the intro, and records the request.
        page(req, res, book->text(0) + " · 试读", book->text(1));
    }

    // A notice: Chinese text under a style sheet, a picture and a link to a
    // trial reading, all on this server.
    void notice(const httplib::Request& req, httplib::Response& res) {
        const std::string& what = req.matches[1].str();
        // The route admits only a number followed by ".html", "notice.css" or "banner.png".
        if (what == "notice.css") {
            res.set_content("body { margin: 8px; color: #333333; }\n"
                            "h1 { font-size: 20px; color: #c0392b; }\n"
                            "p { font-size: 16px; line-height: 24px; }\n"
                            "img { display: block; }\n",
                            "text/css; charset=utf-8");
        } else if (what == "banner.png") {
            res.set_content(assets::png(240, 120, 0x3a7bd5, 0xf1c40f), "image/png");
        } else {
            // The title takes the part before the first dot, so "12.html" gives 12. The relative
            // links resolve under /notice/ and come back through this same handler.
            res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>通知 " + what.substr(0, what.find('.')) +
                                "</title><link rel=\"stylesheet\" href=\"notice.css\"></head><body>"
                                "<h1>期末复习通知</h1>"
                                "<p>同学们好：期末考试将在下周开始，请大家抓紧时间复习，按时完成练习。</p>"
                                "<img src=\"banner.png\" width=\"240\" height=\"120\" alt=\"复习\">"
                                "<p><a href=\"/trial/1.html\">点击这里试读电子书</a></p>"
                                "</body></html>",
                            "text/html; charset=utf-8");
        }
        res.status = 200;
        recordPlain(req, res.status);
    }

    void feedback(const httplib::Request& req, httplib::Response& res) {
        Received r;
        r.path = req.path;
        r.body = req.body;
        r.method = "feedback";
        // Parsing with exceptions disabled: invalid JSON gives a discarded value, which is not an
        // object, so it is answered 400.
        nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
        auto content = j.is_object() ? j.find("content") : j.end();
        if (!j.is_object() || content == j.end() || !content->is_string() || content->get<std::string>().empty()) {
            res.status = 400;
            res.set_content("{\"error\":\"反馈内容不能为空\"}", "application/json; charset=utf-8");
        } else {
            try {
                std::lock_guard<std::mutex> lock(stateMutex);
                // Stores the re-serialised object rather than the raw body, together with the day
                // of now().
                db->run("INSERT INTO feedback(body,received) VALUES(?,?)",
                        {j.dump(), timefmt::today(now())});
                res.status = 200;
                res.set_content("{\"error\":\"0\"}", "application/json; charset=utf-8");
            } catch (const std::exception&) {
                res.status = 500;
            }
            // The params are recorded whether or not the insert succeeded.
            r.params = j;
        }
        r.status = res.status;
        record(std::move(r));
    }

    void routes() {
        // Must come before start, since the pool factory is only read when listening begins.
        server.limit(options);
        // Bodies larger than 1 MiB are refused by httplib before any handler runs.
        server.set_payload_max_length(1 << 20);
        server.Post("/api.aspx", [this](const httplib::Request& q, httplib::Response& s) { protocol(q, s, handleAccount); });
        server.Post("/index.ashx",
                    [this](const httplib::Request& q, httplib::Response& s) { protocol(q, s, handleValueAdded); });
        server.Post("/client.php",
                    [this](const httplib::Request& q, httplib::Response& s) { protocol(q, s, handleLearning); });
        server.Post("/feedback", [this](const httplib::Request& q, httplib::Response& s) { feedback(q, s); });
        server.Get(R"(/images/(.+))", [this](const httplib::Request& q, httplib::Response& s) { file(q, s, "images"); });
        server.Get(R"(/files/(.+))", [this](const httplib::Request& q, httplib::Response& s) { file(q, s, "files"); });
        server.Get(R"(/notice/([0-9]{1,9}\.html|notice\.css|banner\.png))",
                   [this](const httplib::Request& q, httplib::Response& s) { notice(q, s); });
        server.Get(R"(/trial/([0-9]{1,9})\.(html|pdf))", [this](const httplib::Request& q, httplib::Response& s) { trial(q, s); });
        server.Get("/store/app", [this](const httplib::Request& q, httplib::Response& s) {
            page(q, s, "应用商店", "这是本地开发服务器上的应用页面示例。");
        });
        server.Get("/store/review", [this](const httplib::Request& q, httplib::Response& s) {
            page(q, s, "评价本应用", "这是本地开发服务器上的评价页面示例。");
        });
        auto notFound = [this](const httplib::Request& q, httplib::Response& s) {
            s.status = 404;
            s.set_content("not found", "text/plain");
            recordPlain(q, 404);
        };
        // httplib tries handlers in the order they were registered, so these catch-alls must stay
        // last.
        server.Get(".*", notFound);
        server.Post(".*", notFound);
    }
};

DevServer::DevServer(Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    // An empty settingsFile falls back to the default file.
    fs::path settings = m_impl->options.settingsFile.empty() ? defaultSettingsFile() : m_impl->options.settingsFile;
    m_impl->keys = Keys::load(settings);
    m_impl->contentDir = m_impl->options.contentDir.empty() ? fs::path(MOCHUAN_DEVSERVER_CONTENT)
                                                            : m_impl->options.contentDir;
    // Throws DatabaseError if the file cannot be opened; the database is then seeded from the
    // content folder.
    m_impl->db = std::make_unique<Database>(m_impl->options.database);
    prepareDatabase(*m_impl->db, m_impl->contentDir);
    m_impl->catalogue = assets::Catalogue::forContent(m_impl->contentDir);
    m_impl->routes();
}

DevServer::~DevServer() {
    stop();
}

int DevServer::start() {
    // While running, a second start just returns the bound port.
    if (m_impl->running) return m_impl->port;
    const auto& o = m_impl->options;
    if (o.port == 0) {
        // bind_to_any_port returns the chosen port, or -1 on failure.
        m_impl->port = m_impl->server.bind_to_any_port(o.host);
    } else {
        m_impl->port = m_impl->server.bind_to_port(o.host, o.port) ? o.port : -1;
    }
    // Zero or less covers a failure of either bind call.
    if (m_impl->port <= 0)
        throw std::runtime_error("devserver: cannot listen on " + o.host + ":" + std::to_string(o.port));
    m_impl->server.widenBacklog();
    m_impl->running = true;
    // listen_after_bind runs the accept loop on this thread until the server is stopped.
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    // stop() only reaches a server whose accept loop has begun.
    for (int i = 0; i < 5000 && !m_impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_impl->port;
}

void DevServer::stop() {
    if (!m_impl->running) return;
    // Stopping closes the listening socket, ending the accept loop. The pool's shutdown then
    // drains queued connections, which close at once because requestBegins sees the cleared
    // socket.
    m_impl->server.stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
    m_impl->running = false;
}

int DevServer::port() const {
    return m_impl->port;
}

std::string DevServer::baseUrl() const {
    // Uses the configured host, unlike Impl::base, which prefers the request's Host header.
    return "http://" + m_impl->options.host + ":" + std::to_string(m_impl->port);
}

std::vector<Received> DevServer::received() const {
    std::lock_guard<std::mutex> lock(m_impl->receivedMutex);
    // Returns a copy, so the caller can read it while requests keep arriving.
    return m_impl->received;
}

void DevServer::clearReceived() {
    std::lock_guard<std::mutex> lock(m_impl->receivedMutex);
    m_impl->received.clear();
}

void DevServer::setNow(std::time_t moment) { m_impl->fixedNow = moment; }

std::string DevServer::today() const { return timefmt::today(m_impl->now()); }

void DevServer::exec(const std::string& sql) {
    // Holding stateMutex keeps test SQL from interleaving with a handler's statements.
    std::lock_guard<std::mutex> lock(m_impl->stateMutex);
    m_impl->db->exec(sql);
}

std::string DevServer::queryText(const std::string& sql) {
    std::lock_guard<std::mutex> lock(m_impl->stateMutex);
    auto row = m_impl->db->first(sql);
    // Gives the first column of the first row, or an empty string when there are no rows.
    return row ? row->text(0) : std::string();
}

}  // namespace devserver
