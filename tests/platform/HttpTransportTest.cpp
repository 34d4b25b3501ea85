// What the HTTP client gets from libcurl underneath: the environment's
// proxies, connections and name look-ups reused, replies that never end cut
// off, and name look-ups that hang holding up nothing else.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestProxy.h"

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// ---- A resolver under the tests' control ----------------------------------

// Names ending in kHung never get an answer until releaseHungLookUps() (or
// 60 s); names ending in kCounted are 127.0.0.1 and their look-ups are
// counted. A look-up that hangs holds one of libcurl's resolver threads as a
// dead name server would.
constexpr const char* kHung = ".hung.mochuan-test";
constexpr const char* kCounted = ".counted.mochuan-test";
std::atomic<int> g_hungLookUps{0};
std::atomic<int> g_releases{0};
std::mutex g_countedMutex;
std::map<std::string, int> g_countedLookUps;  // guarded by g_countedMutex

bool endsWith(const char* s, const char* suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

void releaseHungLookUps() {
    ++g_releases;
}

int countedLookUps(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_countedMutex);
    return g_countedLookUps[name];
}

// A name of its own for each use: libcurl keeps answers for a minute.
std::string uniqueName(const char* suffix) {
    static std::atomic<int> next{0};
    return "n" + std::to_string(::getpid()) + "-" + std::to_string(next++) + suffix;
}

}  // namespace

// libcurl's resolver threads call getaddrinfo; this program's own definition
// comes before the C library's, so look-ups of the names above are answered
// here and every other one is passed on.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && endsWith(node, kHung)) {
        const int releases = g_releases;
        ++g_hungLookUps;
        const auto until = Steady::now() + std::chrono::seconds(60);
        while (g_releases == releases && Steady::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return EAI_NONAME;
    }
    if (node && endsWith(node, kCounted)) {
        {
            std::lock_guard<std::mutex> lock(g_countedMutex);
            ++g_countedLookUps[node];
        }
        node = "127.0.0.1";
    }
    return real(node, service, hints, res);
}

namespace {

// ---- Helpers ----------------------------------------------------------------

struct Result {
    bool finished = false;
    bool failed = false;
    int status = 0;
    std::string body;
    std::string error;
    double seconds = 0;
};

// Runs `t` on the main loop until it reported (or `limit` seconds passed).
Result run(const std::shared_ptr<HttpTransfer>& t, double limit = 30) {
    Result r;
    t->onFinished = [&](HttpTransfer& x) {
        r.finished = true;
        r.status = x.statusCode();
        r.body = x.responseData();
    };
    t->onFailed = [&](HttpTransfer& x) {
        r.failed = true;
        r.status = x.statusCode();
        r.error = x.errorDescription();
    };
    const auto start = Steady::now();
    t->start();
    RunLoop::main().runUntil([&] { return r.finished || r.failed; }, limit);
    r.seconds = secondsSince(start);
    return r;
}

bool waitFor(const std::function<bool()>& cond, double seconds) {
    const auto deadline = Steady::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (Steady::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The proxy variables libcurl reads, set as given for the object's life and
// then put back as they were (every other one unset meanwhile).
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : kNames) {
            if (const char* v = std::getenv(name)) m_saved[name] = v;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (const char* name : kNames) {
            auto it = m_saved.find(name);
            if (it == m_saved.end())
                ::unsetenv(name);
            else
                ::setenv(name, it->second.c_str(), 1);
        }
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::map<std::string, std::string> m_saved;
};

// A server on 127.0.0.1 that reads each request's head and then hands the
// connection to `script` (on its own thread, one connection at a time), which
// sends what it likes until the client goes or the server stops.
class ScriptServer {
public:
    using Script = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    explicit ScriptServer(Script script) : m_script(std::move(script)) {
        m_listen = testsupport::bindLoopback(8, &m_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;
                testsupport::readHead(c);
                m_script(c, m_stopping);
                ::close(c);
            }
        });
    }
    ~ScriptServer() {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x"; }

private:
    Script m_script;
    std::atomic<bool> m_stopping{false};
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

bool sendText(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Sends `head`, then `piece` every `pace` until `count` pieces went (0: no
// end), the client left or the server stops.
ScriptServer::Script paced(std::string head, std::string piece, std::chrono::milliseconds pace, int count = 0) {
    return [=](int fd, const std::atomic<bool>& stopping) {
        if (!sendText(fd, head)) return;
        for (int i = 0; (count == 0 || i < count) && !stopping; ++i) {
            std::this_thread::sleep_for(pace);
            if (!sendText(fd, piece)) return;
        }
    };
}

class HttpTransportTest : public ::testing::Test {
protected:
    void TearDown() override {
        HttpClient::setInactivityTimeout(10);
        releaseHungLookUps();
    }
};

// ---- Proxies ---------------------------------------------------------------

TEST_F(HttpTransportTest, TheEnvironmentsProxiesCarryRequestsAsCurlTakesThem) {
    testsupport::TestHttpServer http;
    http.server().Get(R"(/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("served " + req.matches[1].str(), "text/plain");
    });
    http.start();
    testsupport::TestProxy proxy;
    const std::string origin = "127.0.0.1:" + std::to_string(http.port());
    const std::string tls = "https://" + origin;

    struct Case {
        std::map<std::string, std::string> env;
        std::string url;
        std::string seen;  // the request line the proxy gets; empty: none
    } cases[] = {
        {{{"http_proxy", proxy.url()}}, http.url("/a"), "GET http://" + origin + "/a HTTP/1.1"},
        {{{"all_proxy", proxy.url()}}, http.url("/b"), "GET http://" + origin + "/b HTTP/1.1"},
        {{{"http_proxy", proxy.url()}, {"no_proxy", "127.0.0.1"}}, http.url("/c"), ""},
        {{{"http_proxy", proxy.url()}, {"NO_PROXY", "localhost,127.0.0.1"}}, http.url("/d"), ""},
        // Upper case names the proxy of plain http for CGI programs; curl
        // does not take it, and neither do we.
        {{{"HTTP_PROXY", proxy.url()}}, http.url("/e"), ""},
        {{{"https_proxy", proxy.url()}}, tls + "/f", "CONNECT " + origin + " HTTP/1.1"},
        {{{"HTTPS_PROXY", proxy.url()}}, tls + "/g", "CONNECT " + origin + " HTTP/1.1"},
        {{{"HTTPS_PROXY", proxy.url()}, {"no_proxy", "127.0.0.1"}}, tls + "/h", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.env.begin()->first);
        const size_t before = proxy.requests().size();
        Result r;
        {
            ProxyEnvironment env(c.env);
            r = run(HttpTransfer::get(c.url));
        }
        const std::vector<std::string> seen = proxy.requests();
        if (c.seen.empty()) {
            EXPECT_EQ(seen.size(), before);
        } else {
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(seen.back(), c.seen);
        }
        if (c.url.rfind("https", 0) == 0) {
            // The test server speaks no TLS, through the tunnel or not.
            EXPECT_TRUE(r.failed);
        } else {
            EXPECT_TRUE(r.finished) << r.error;
            EXPECT_EQ(r.body, "served " + c.url.substr(c.url.size() - 1));
        }
    }
}

// ---- Reuse -----------------------------------------------------------------

TEST_F(HttpTransportTest, ConnectionsAndNameLookUpsAreReused) {
    // One server keeps connections open between requests, the other closes
    // each after its reply; both note the client's port of each request.
    testsupport::TestHttpServer keeping, closing;
    keeping.server().set_keep_alive_max_count(100);
    keeping.server().set_keep_alive_timeout(1);
    std::mutex m;
    std::vector<int> keptPorts, closedPorts;
    keeping.server().Get("/n", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        keptPorts.push_back(req.remote_port);
        res.set_content("kept", "text/plain");
    });
    closing.server().Get("/n", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        closedPorts.push_back(req.remote_port);
        res.set_content("closed", "text/plain");
    });
    keeping.start();
    closing.start();

    for (auto* server : {&keeping, &closing}) {
        const std::string name = uniqueName(kCounted);
        const std::string url = "http://" + name + ":" + std::to_string(server->port()) + "/n";
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(url + " #" + std::to_string(i));
            const Result r = run(HttpTransfer::get(url));
            EXPECT_TRUE(r.finished) << r.error;
        }
        EXPECT_EQ(countedLookUps(name), 1) << url;
    }
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(keptPorts.size(), 3u);
    EXPECT_EQ(std::set<int>(keptPorts.begin(), keptPorts.end()).size(), 1u);  // one connection
    ASSERT_EQ(closedPorts.size(), 3u);
    EXPECT_EQ(std::set<int>(closedPorts.begin(), closedPorts.end()).size(), 3u);
}

// ---- Replies that never end --------------------------------------------------

TEST_F(HttpTransportTest, RepliesThatNeverEndFailWithinTheirLimits) {
    using std::chrono::milliseconds;
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    struct Case {
        const char* what;
        double timeout;
        ScriptServer::Script script;
        double within;  // seconds
        bool timedOut;  // by the low-speed rule, else by a limit on heads
    } cases[] = {
        // Each interim reply is a whole head; libcurl bounds them together,
        // long before the time-out.
        {"100 Continue without end", 10, paced("", "HTTP/1.1 100 Continue\r\n\r\n", milliseconds(0)), 5, false},
        {"102 Processing every 200 ms", 1, paced("", "HTTP/1.1 102 Processing\r\n\r\n", milliseconds(200)), 8, true},
        {"a head a byte every 200 ms", 1, paced("HTTP/1.1 200 OK\r\nX-Slow: ", "x", milliseconds(200)), 8, true},
        {"a body a byte every 200 ms", 1, paced(ok, "x", milliseconds(200)), 8, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptServer server(c.script);
        HttpClient::setInactivityTimeout(c.timeout);
        const Result r = run(HttpTransfer::get(server.url()), 30);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error.rfind("Timed out", 0) == 0, c.timedOut) << r.error;
        EXPECT_TRUE(r.body.empty());
        EXPECT_LT(r.seconds, c.within) << r.error;
    }
}

TEST_F(HttpTransportTest, ASlowButSteadyReplyIsNotTimedOut) {
    // 500 bytes a second, for twice the time-out.
    HttpClient::setInactivityTimeout(2);
    ScriptServer server(paced("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n", std::string(50, 's'),
                              std::chrono::milliseconds(100), 40));
    const Result r = run(HttpTransfer::get(server.url()));
    EXPECT_TRUE(r.finished) << r.error;
    EXPECT_EQ(r.body, std::string(2000, 's'));
    EXPECT_GT(r.seconds, 3.5);
}

// ---- Name look-ups that hang ---------------------------------------------------

TEST_F(HttpTransportTest, AHungNameLookUpHoldsUpNoOtherTransfer) {
    testsupport::TestHttpServer http;
    http.server().Get("/quick", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("quick", "text/plain");
    });
    http.start();
    auto quick = [&] {
        const Result r = run(HttpTransfer::get(http.url("/quick")));
        EXPECT_TRUE(r.finished) << r.error;
        EXPECT_LT(r.seconds, 5);
    };

    // While one transfer waits for its name, others go on.
    const int before = g_hungLookUps;
    auto hung = HttpTransfer::get("http://" + uniqueName(kHung) + "/x");
    bool hungReported = false;
    hung->onFinished = hung->onFailed = [&](HttpTransfer&) { hungReported = true; };
    hung->start();
    ASSERT_TRUE(waitFor([&] { return g_hungLookUps > before; }, 10));
    quick();
    // Cancelling it does not wait for the look-up either.
    const auto cancelled = Steady::now();
    hung->cancel();
    EXPECT_LT(secondsSince(cancelled), 1);
    quick();
    EXPECT_FALSE(hungReported);

    // A look-up past the connection time-out fails the transfer without
    // waiting for the look-up.
    HttpClient::setInactivityTimeout(1);
    const Result late = run(HttpTransfer::get("http://" + uniqueName(kHung) + "/x"));
    EXPECT_TRUE(late.failed);
    EXPECT_EQ(late.error.rfind("Timed out", 0), 0u) << late.error;
    EXPECT_LT(late.seconds, 5);
    quick();
}

TEST_F(HttpTransportTest, AHungNameLookUpDoesNotHoldUpTheExit) {
    // The child is this program run again for this test only: it starts a
    // transfer whose look-up hangs for a minute, and exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = Steady::now();
    EXPECT_EXIT(
        {
            auto hung = HttpTransfer::get("http://" + uniqueName(kHung) + "/x");
            hung->start();
            std::exit(waitFor([] { return g_hungLookUps > 0; }, 20) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(secondsSince(start), 30);
}

}  // namespace
