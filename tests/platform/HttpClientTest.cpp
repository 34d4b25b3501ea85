/*
 * Exercises HttpTransfer and the process-wide HttpClient settings against local servers:
 * TestHttpServer (wrapping httplib), a raw-socket ScriptedServer that sends fixed bytes, and a
 * self-signed TLS server. Each test registers routes, starts the server, builds a transfer with
 * formPost, post, get or download, and attaches Reports callbacks. It then starts the transfer and
 * pumps RunLoop::main() until a finished or failed report arrives. Reports are only delivered
 * while the main loop runs, so the cancel and counting tests use waitFor to let work complete on
 * the worker while its report stays queued. TearDown resets the static HttpClient settings, and
 * most tests check that the downloads folder holds no partial or temporary file afterwards.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Every report a transfer gives, in order.
struct Reports {
    // Incremented once per onFinished or onFailed call; the tests expect exactly one of the two to
    // reach 1 for a transfer that reported, and both to stay 0 after a cancel.
    int finished = 0;
    int failed = 0;
    // Each (received, total) pair in arrival order; total is the announced length, or -1 when the
    // reply gave none (chunked).
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Set when a progress report arrives after the transfer already finished or failed; downloads
    // expect it to stay false.
    bool progressAfterEnd = false;

    // Overwrites all three callbacks of `t`; the lambdas capture `this`, so this Reports must
    // outlive any report the transfer can still deliver. Tests that reassign one callback
    // afterwards keep the other two from here.
    void watch(HttpTransfer& t) {
        t.onFinished = [this](HttpTransfer&) { ++finished; };
        t.onFailed = [this](HttpTransfer&) { ++failed; };
        t.onProgress = [this](HttpTransfer&, int64_t r, int64_t total) {
            if (ended()) progressAfterEnd = true;
            progress.emplace_back(r, total);
        };
    }
    // A terminal report arrived; used as the stop condition for the run loop.
    bool ended() const { return finished + failed > 0; }
    // Whether the transfer reported anything at all; the cancel tests expect false.
    bool any() const { return ended() || !progress.empty(); }
};

// Waits without running the main loop (so reports stay queued).
bool waitFor(const std::function<bool()>& cond, double seconds) {
    // The condition is checked before the deadline, so one that already holds returns true at
    // once; otherwise it is polled every 2 ms and false is returned once `seconds` passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Lists plain names of the folder's direct entries; a folder that does not exist gives an empty
// list instead of throwing, which the free-space test relies on when a destination folder was
// never created.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// The condition is never true, so the loop runs the full time, giving any report that should not
// exist the chance to be delivered.
void runLoopFor(double seconds) {
    RunLoop::main().runUntil([] { return false; }, seconds);
}

class HttpClientTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        // Each test downloads into its own folder, so filesIn(dir) sees only what that test left
        // behind.
        dir = documents() / "downloads";
        fs::create_directories(dir);
    }
    // The HttpClient settings are static and would leak into later tests; 10 s is the timeout
    // restored, 0 restores the default download limit (checked at the end of the download-limit
    // test), and an empty function removes the free-space hook.
    void TearDown() override {
        HttpClient::setInactivityTimeout(10);
        HttpClient::setMaxDownloadBytes(0);
        HttpClient::setFreeSpaceQuery({});
        DocumentsTest::TearDown();
    }

    // Starts `t` and runs the loop until it reported (or 20 s passed).
    bool run(const std::shared_ptr<HttpTransfer>& t, Reports& r) {
        // Callbacks are attached before start() so no report can be missed.
        r.watch(*t);
        t->start();
        // Returns false when 20 s pass without a finished or failed report; callers ASSERT on it.
        return RunLoop::main().runUntil([&] { return r.ended(); }, 20);
    }

    // A body that stops half-way until the server is stopped.
    void addStallingBody(const std::string& path) {
        // Announces 100000 bytes but writes only 100 on the first call; the second call blocks
        // until the server stops and then returns false, so the client holds a 200 reply with a
        // body that never completes. Only the inactivity timeout, a cancel or dropping the
        // transfer can end it.
        http.server().Get(path, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             std::string part(100, 'x');
                                             sink.write(part.data(), part.size());
                                             return true;
                                         }
                                         http.waitForStop(30);
                                         return false;
                                     });
        });
    }

    // GET and POST "/sized/<bytes>/<how>": a body of that many bytes, sent
    // "announced" (Content-Length), "chunked" (no length) or "stall" (the
    // length announced, then one piece and nothing more until the server stops).
    void addSizedBodies() {
        // Size and mode come from the two regex captures of the route.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            const size_t size = std::stoul(req.matches[1]);
            const std::string how = req.matches[2];
            // Writes up to 64 KiB of 'b' from `offset` and returns sink.write's result, so a
            // failed write stops the provider.
            auto piece = [size](size_t offset, httplib::DataSink& sink) {
                const std::string part(std::min<size_t>(64 * 1024, size - offset), 'b');
                return sink.write(part.data(), part.size());
            };
            // Chunked: no Content-Length is sent and done() ends the body once offset reaches
            // size. Example: size 100001 goes out as 65536 bytes, then 34465, then the end.
            if (how == "chunked") {
                res.set_chunked_content_provider("application/octet-stream",
                                                 [size, piece](size_t offset, httplib::DataSink& sink) {
                                                     if (offset >= size) {
                                                         sink.done();
                                                         return true;
                                                     }
                                                     return piece(offset, sink);
                                                 });
            } else {
                // With "stall" the full length is announced, the first piece (up to 64 KiB) is
                // written, and the next call blocks until the server stops. This lets the
                // size-limit tests tell refusal on the announced length apart from a timeout.
                const bool stall = how == "stall";
                res.set_content_provider(size, "application/octet-stream",
                                         [this, stall, piece](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (stall && offset > 0) {
                                                 http.waitForStop(30);
                                                 return false;
                                             }
                                             return piece(offset, sink);
                                         });
            }
        };
        // The same handler serves GET and POST, so get(), download(), formPost() and post() all
        // reach the same bodies.
        http.server().Get(R"(/sized/(\d+)/(announced|chunked|stall))", handler);
        http.server().Post(R"(/sized/(\d+)/(announced|chunked|stall))", handler);
    }
    // Example: sizedUrl(1000000, "announced") gives "/sized/1000000/announced" on the test server.
    std::string sizedUrl(size_t size, const std::string& how) {
        return http.url("/sized/" + std::to_string(size) + "/" + how);
    }

    // Routes must be registered before http.start().
    testsupport::TestHttpServer http;
    fs::path dir;
};

TEST_F(HttpClientTest, FormPostSendsTheBodyByteForByteWithOneContentType) {
    std::string body;
    // The body holds every byte value 0..255, UTF-8 text and 1 MiB of random bytes, so any
    // encoding, escaping or truncation of the body shows up as a difference.
    for (int i = 0; i < 256; ++i) body.push_back(static_cast<char>(i));
    body += "name=张三&city=北京";
    body += randomBytes(1 << 20, 1);

    // The reply carries a NUL byte and a control byte, so responseData must keep the full binary
    // length rather than stop at the NUL.
    const std::string reply = std::string("好的") + '\0' + "\x01ok";
    std::mutex m;
    std::string received;
    size_t contentTypes = 0;
    std::string contentType;
    bool expect = true;
    // The handler runs on the server thread, hence the mutex around everything it records.
    http.postRaw("/form", [&](const httplib::Request& req, const std::string& raw, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        received = raw;
        // A duplicated header would count more than once; exactly one Content-Type is expected.
        contentTypes = req.headers.count("Content-Type");
        contentType = req.get_header_value("Content-Type");
        // The client must not send an Expect header with its POST.
        expect = req.has_header("Expect");
        res.set_content(reply, "application/octet-stream");
    });
    http.start();

    auto t = HttpTransfer::formPost(http.url("/form"), body);
    Reports r;
    ASSERT_TRUE(run(t, r));
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(t->statusCode(), 200);
    EXPECT_EQ(t->responseData(), reply);
    EXPECT_TRUE(t->errorDescription().empty());
    EXPECT_TRUE(t->isFinished());
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(received == body) << "body differs, sizes " << received.size() << " / " << body.size();
    EXPECT_EQ(contentTypes, 1u);
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(expect);
}

TEST_F(HttpClientTest, FormPostHandsOverTheReplyWhateverTheStatus) {
    // Replies with the status taken from the path; formPost reports finished for 404, 500 and 503
    // alike, with the reply body kept, unlike a download.
    http.server().Post(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("reply " + req.matches[1].str(), "text/plain");
    });
    http.start();
    for (int status : {200, 404, 500, 503}) {
        SCOPED_TRACE(status);
        auto t = HttpTransfer::formPost(http.url("/status/" + std::to_string(status)), "a=1");
        Reports r;
        ASSERT_TRUE(run(t, r));
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(t->statusCode(), status);
        EXPECT_EQ(t->responseData(), "reply " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, DownloadWritesTheFileAndReportsMonotonicProgress) {
    // 3 MiB plus 17 bytes: served in 64 KiB pieces, that is 48 full pieces and a last one of 17
    // bytes.
    const std::string content = randomBytes(3 * 1024 * 1024 + 17, 2);
    http.server().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Bounded by what is left, so the last call writes the
                                     // remaining 17 bytes.
                                     size_t n = std::min<size_t>(64 * 1024, content.size() - offset);
                                     sink.write(content.data() + offset, n);
                                     return true;
                                 });
    });
    // The second pass reaches the same file through one redirect; the progress and file checks
    // must hold either way.
    http.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    http.start();

    for (std::string path : {"/file", "/moved"}) {
        SCOPED_TRACE(path);
        // substr(1) drops the leading slash, giving "bookfile.zip" and "bookmoved.zip".
        fs::path dest = dir / ("book" + path.substr(1) + ".zip");
        auto t = HttpTransfer::download(http.url(path), dest);
        Reports r;
        ASSERT_TRUE(run(t, r));
        ASSERT_EQ(r.finished, 1) << t->errorDescription();
        EXPECT_EQ(t->statusCode(), 200);
        EXPECT_TRUE(readFile(dest) == content);
        ASSERT_FALSE(r.progress.empty());
        const int64_t len = static_cast<int64_t>(content.size());
        // The last report must be (length, length), and every report carries the announced total
        // and a strictly larger received count than the one before.
        EXPECT_EQ(r.progress.back(), std::make_pair(len, len));
        for (size_t i = 0; i < r.progress.size(); ++i) {
            EXPECT_EQ(r.progress[i].second, len);
            if (i > 0) { EXPECT_GT(r.progress[i].first, r.progress[i - 1].first); }
        }
        EXPECT_FALSE(r.progressAfterEnd);
    }
    // Nothing besides the two files: no temporary left behind.
    EXPECT_EQ(filesIn(dir).size(), 2u);
}

TEST_F(HttpClientTest, DownloadOfUnknownLengthReportsMinusOne) {
    // Chunked, in lock-step: each chunk goes out once the previous bytes were
    // reported, so that progress held back by the coalescing still arrives.
    constexpr size_t kChunk = 64 * 1000;
    // Content is 8 * 64000 - 123 = 511877 bytes: seven chunks of 64000 and a last one of 63877.
    constexpr size_t kChunks = 8;
    const std::string content = randomBytes(kChunks * kChunk - 123, 3);
    // Counts progress reports; the server thread reads it, hence atomic.
    std::atomic<size_t> reported{0};
    http.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= content.size()) {
                sink.done();
                return true;
            }
            // Writes are always kChunk bytes, so offset / kChunk is the chunk's index: chunk i
            // waits until i reports arrived. isStopping keeps shutdown from waiting 10 s, and the
            // waitFor result is ignored, so after 10 s the chunk goes out anyway.
            waitFor([&] { return reported >= offset / kChunk || http.isStopping(); }, 10);
            size_t n = std::min(kChunk, content.size() - offset);
            sink.write(content.data() + offset, n);
            return true;
        });
    });
    http.start();

    fs::path dest = dir / "audio.mp3";
    auto t = HttpTransfer::download(http.url("/chunked"), dest);
    Reports r;
    r.watch(*t);
    // Replaces the callback from watch, so progressAfterEnd is not tracked in this test.
    t->onProgress = [&](HttpTransfer&, int64_t received, int64_t total) {
        r.progress.emplace_back(received, total);
        ++reported;
    };
    t->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return r.ended(); }, 20));
    ASSERT_EQ(r.finished, 1) << t->errorDescription();
    EXPECT_TRUE(readFile(dest) == content);
    // Each of the 8 chunks only goes out after a report, and the last report must cover all the
    // content, so at least 8 reports arrive.
    EXPECT_GE(r.progress.size(), kChunks);
    for (size_t i = 0; i < r.progress.size(); ++i) {
        // Chunked replies give no length, so every report's total is -1.
        EXPECT_EQ(r.progress[i].second, -1);
        if (i > 0) { EXPECT_GT(r.progress[i].first, r.progress[i - 1].first); }
    }
    EXPECT_EQ(r.progress.back().first, static_cast<int64_t>(content.size()));
}

TEST_F(HttpClientTest, EmptyDownloadCreatesAnEmptyFile) {
    http.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        // An empty 200 body must still create the destination, with size 0 and nothing else in the
        // folder.
        res.set_content("", "application/octet-stream");
    });
    http.start();
    fs::path dest = dir / "empty.bin";
    auto t = HttpTransfer::download(http.url("/empty"), dest);
    Reports r;
    ASSERT_TRUE(run(t, r));
    EXPECT_EQ(r.finished, 1) << t->errorDescription();
    EXPECT_TRUE(fs::exists(dest));
    EXPECT_EQ(fs::file_size(dest), 0u);
    EXPECT_EQ(filesIn(dir).size(), 1u);
}

TEST_F(HttpClientTest, FailedDownloadLeavesNoFileAndKeepsAnOldOne) {
    // Each error status sends a 200000-byte body, which must never end up in a file.
    http.server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content(std::string(200000, 'e'), "text/html");
    });
    http.start();
    // The pre-existing file must survive a failed download aimed at it.
    writeFile(dir / "kept.pdf", "old content");
    for (int status : {404, 500, 403}) {
        SCOPED_TRACE(status);
        // Each status is tried once with a new destination and once over the existing file.
        for (std::string name : {"new.pdf", "kept.pdf"}) {
            auto t = HttpTransfer::download(http.url("/status/" + std::to_string(status)), dir / name);
            Reports r;
            ASSERT_TRUE(run(t, r));
            EXPECT_EQ(r.failed, 1);
            EXPECT_EQ(r.finished, 0);
            EXPECT_EQ(t->statusCode(), status);
            // The error text is "HTTP " plus the status, and the status code itself is still
            // reported.
            EXPECT_EQ(t->errorDescription(), "HTTP " + std::to_string(status));
            EXPECT_TRUE(t->isFinished());
        }
    }
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"kept.pdf"});
    EXPECT_EQ(readFile(dir / "kept.pdf"), "old content");
}

// Files of this process may grow to `bytes` only while it lives: a write
// past that fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    // Saves the current limit and SIGXFSZ handler, ignores that signal so an oversized write
    // returns an error instead of ending the process, and lowers only the soft limit (rlim_cur).
    // The limit covers every file this process writes while it lives, so it is kept in a narrow
    // scope.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    // Restores the limit before the signal handler, so no write can hit the small limit with the
    // default handler back in place.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    // False when setrlimit failed; the test then stops instead of passing for the wrong reason.
    bool set() const { return m_set; }

private:
    struct rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false;
};

// A 64 KiB file size limit against a 1000000-byte download makes the disk write fail part-way.
TEST_F(HttpClientTest, AFileThatCannotBeWrittenFailsTheDownloadAndKeepsNothing) {
    addSizedBodies();
    http.start();
    writeFile(dir / "kept.pdf", "old content");
    {
        // The limit ends at the closing brace, before the folder is checked.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.set());
        for (const std::string name : {"new.pdf", "kept.pdf"}) {
            SCOPED_TRACE(name);
            auto t = HttpTransfer::download(sizedUrl(1000000, "announced"), dir / name);
            Reports r;
            ASSERT_TRUE(run(t, r));
            EXPECT_EQ(r.failed, 1);
            EXPECT_EQ(r.finished, 0);
            // rfind(prefix, 0) == 0 is a prefix test; the message names the destination path,
            // whichever file was actually being written.
            EXPECT_EQ(t->errorDescription().rfind("Cannot write " + (dir / name).string(), 0), 0u)
                << t->errorDescription();
        }
    }
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"kept.pdf"});
    EXPECT_EQ(readFile(dir / "kept.pdf"), "old content");
}

TEST_F(HttpClientTest, StalledServerFailsAfterTheInactivityTimeout) {
    // One second of silence is enough to fail a transfer, for both a POST that gets no reply and a
    // download whose body stalls after 100 bytes.
    HttpClient::setInactivityTimeout(1);
    EXPECT_EQ(HttpClient::inactivityTimeout(), 1);
    http.server().Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
        http.waitForStop(30);
        res.set_content("late", "text/plain");
    });
    addStallingBody("/stall");
    http.start();

    auto post = HttpTransfer::formPost(http.url("/slow"), "a=1");
    auto download = HttpTransfer::download(http.url("/stall"), dir / "part.bin");
    Reports rp, rd;
    rp.watch(*post);
    rd.watch(*download);
    const auto started = std::chrono::steady_clock::now();
    post->start();
    download->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rp.ended(); }, 20));
    // Given up once the time-out passed, not long after.
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    // Waiting at least 0.95 s and less than 5 s means the POST failed once the time-out passed and
    // not long after.
    EXPECT_GE(waited.count(), 0.95);
    EXPECT_LT(waited.count(), 5);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rd.ended(); }, 20));
    EXPECT_EQ(rp.failed, 1);
    EXPECT_EQ(rd.failed, 1);
    EXPECT_EQ(post->errorDescription().rfind("Timed out: ", 0), 0u) << post->errorDescription();
    EXPECT_EQ(download->errorDescription().rfind("Timed out: ", 0), 0u) << download->errorDescription();
    // The status is kept because the reply head had arrived before the body stalled.
    EXPECT_EQ(download->statusCode(), 200);  // the reply had begun
    EXPECT_FALSE(rd.progress.empty());
    // The partial download of the stalled body must not stay on disk.
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(HttpClientTest, TransportFailuresAreReported) {
    // A bound socket that does not listen refuses connections.
    int port = 0;
    // Port 0 picks a free port; the socket is bound but never listens, so connections to it are
    // refused for as long as it stays open.
    const int sock = testsupport::bindLoopback(0, &port);
    ASSERT_GE(sock, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/x";

    for (bool isPost : {true, false}) {
        SCOPED_TRACE(isPost);
        auto t = isPost ? HttpTransfer::formPost(refused, "a=1") : HttpTransfer::download(refused, dir / "x");
        Reports r;
        ASSERT_TRUE(run(t, r));
        EXPECT_EQ(r.failed, 1);
        // Status 0 means no reply was received.
        EXPECT_EQ(t->statusCode(), 0);
        EXPECT_FALSE(t->errorDescription().empty());
    }
    ::close(sock);
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFollowed) {
    const fs::path source = documents() / "secret.txt";
    writeFile(source, "private");
    // The redirect points at a local file; following it would copy "private" into the response or
    // the download.
    auto toFile = [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("file://" + source.string()); };
    http.server().Get("/to-file", toFile);
    http.server().Post("/to-file", toFile);
    http.start();

    const std::string notFetched = "Only http and https addresses are fetched";
    for (auto [url, error] : std::vector<std::pair<std::string, std::string>>{
             {"file://" + source.string(), notFetched},
             {"ftp://127.0.0.1:" + std::to_string(http.port()) + "/x", notFetched},
             {http.url("/to-file"), "Redirected to an address that is neither http nor https"}}) {
        SCOPED_TRACE(url);
        for (bool isPost : {true, false}) {
            auto t = isPost ? HttpTransfer::formPost(url, "a=1") : HttpTransfer::download(url, dir / "copy.txt");
            Reports r;
            ASSERT_TRUE(run(t, r));
            EXPECT_EQ(r.failed, 1);
            EXPECT_TRUE(t->responseData().empty());
            EXPECT_EQ(t->errorDescription(), error);
        }
    }
    EXPECT_TRUE(filesIn(dir).empty());
    // The source file is unchanged and nothing was copied into the downloads folder.
    EXPECT_EQ(readFile(source), "private");
}

// A server on 127.0.0.1 that answers every connection with the bytes it is
// given, whatever was asked, and closes it: replies no well-behaved server
// sends. It keeps the requests' heads. With `hold` it keeps the connection
// after the reply until the client closes it (at most 5 s), and says whether
// it did.
class ScriptedServer {
public:
    // Binds with a backlog of 8 and serves connections one at a time on its own thread until
    // accept fails, which the destructor causes. The head is read with readHead and its part
    // before the blank line is stored. The reply goes out in a single send with MSG_NOSIGNAL, so a
    // client that already closed causes no SIGPIPE.
    explicit ScriptedServer(std::string reply, bool hold = false)
        : m_reply(std::move(reply)) {
        m_listen = testsupport::bindLoopback(8, &m_port);
        m_thread = std::thread([this, hold] {
            for (;;) {
                const int c = ::accept(m_listen, nullptr, nullptr);
                if (c < 0) return;
                const std::string head = testsupport::readHead(c);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // find gives npos when no blank line arrived, and substr then keeps the whole
                    // head.
                    m_heads.push_back(head.substr(0, head.find("\r\n\r\n")));
                }
                ::send(c, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
                if (hold) {
                    // A 5 s receive timeout bounds the drain loop; bytes the client still sends
                    // are read and dropped.
                    timeval wait{5, 0};
                    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                    char buf[4096];
                    ssize_t n;
                    while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) {
                    }
                    // True when recv saw an orderly close (0) or a reset; false when the 5 s
                    // timeout ended the loop.
                    m_clientClosed = n == 0 || errno == ECONNRESET;
                }
                ::close(c);
            }
        });
    }
    // shutdown wakes the blocked accept so the thread returns before join; the listening socket is
    // closed only after that.
    ~ScriptedServer() {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }
    // Returns a copy under the lock, since the server thread appends to the list.
    std::vector<std::string> heads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heads;
    }
    bool clientClosed() const { return m_clientClosed; }

private:
    // Written by the server thread and read by the test thread, hence atomic.
    std::atomic<bool> m_clientClosed{false};
    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_heads;
};

TEST_F(HttpClientTest, ACancelledTransferClosesItsConnection) {
    // Announces 100000 bytes but sends 1000 and then holds the connection open, so only the client
    // closing it ends the wait.
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'), true);
    auto t = HttpTransfer::download(server.url("/big"), dir / "big.bin");
    Reports r;
    r.watch(*t);
    bool cancelled = false;
    // Cancels from inside the first progress report, replacing the callback from watch.
    t->onProgress = [&](HttpTransfer& self, int64_t, int64_t) {
        self.cancel();
        cancelled = true;
    };
    t->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return cancelled; }, 10));
    // The server hears the close long before the 10 s time-out would end it.
    EXPECT_TRUE(waitFor([&] { return server.clientClosed(); }, 3));
    // Gives a finished or failed report the chance to appear; a cancelled transfer must report
    // neither.
    runLoopFor(0.1);
    EXPECT_FALSE(r.ended());
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(HttpClientTest, CutOrBrokenRepliesFailAndKeepNothing) {
    // In order: a body shorter than its Content-Length, a chunked body without its last chunk, two
    // conflicting Content-Length headers, a chunk size that is not a number, a connection closed
    // without a byte, and a reply without a status line.
    const std::vector<std::string> replies = {
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhalf\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nhalf",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nnot-a-size\r\n",
        "",
        "<html>no status line</html>",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        // A new server per reply; it is destroyed at the end of each iteration, which ends its
        // thread.
        ScriptedServer server(reply);
        for (bool isPost : {true, false}) {
            auto t = isPost ? HttpTransfer::formPost(server.url("/x"), "a=1")
                            : HttpTransfer::download(server.url("/x"), dir / "cut.bin");
            Reports r;
            ASSERT_TRUE(run(t, r));
            EXPECT_EQ(r.finished, 0);
            EXPECT_EQ(r.failed, 1);
            EXPECT_TRUE(t->responseData().empty());
            EXPECT_FALSE(t->errorDescription().empty());
        }
        // Neither transfer may leave a file, partial or temporary.
        EXPECT_TRUE(filesIn(dir).empty());
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithTheMethodTheirStatusAsks) {
    std::mutex m;
    // GET requests carry no body, so a GET arrives as "GET " with a trailing space.
    std::vector<std::string> arrived;  // "METHOD body" at the target
    auto target = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        arrived.push_back(req.method + " " + req.body);
        res.set_content("target", "text/plain");
    };
    http.server().Get("/dir/target", target);
    http.server().Post("/dir/target", target);
    for (int status : {301, 302, 303, 307, 308}) {
        // Relative to the address redirected from.
        http.server().Post("/dir/from" + std::to_string(status),
                           [status](const httplib::Request&, httplib::Response& res) { res.set_redirect("target", status); });
    }
    // "/hop/<n>" is reached after n redirects from "/hop/0"; 10 and 11 answer.
    http.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // /hop/0 needs 10 redirects to reach /hop/10; /hop-1 adds one more, making 11.
        const int n = std::stoi(req.matches[1]);
        if (n >= 10)
            res.set_content("arrived", "text/plain");
        else
            res.set_redirect("/hop/" + std::to_string(n + 1), 302);
    });
    http.server().Get("/hop-1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hop/0", 302); });
    http.start();

    for (auto [status, method] : std::vector<std::pair<int, std::string>>{
             {301, "GET "}, {302, "GET "}, {303, "GET "}, {307, "POST a=1"}, {308, "POST a=1"}}) {
        SCOPED_TRACE(status);
        auto t = HttpTransfer::formPost(http.url("/dir/from" + std::to_string(status)), "a=1");
        Reports r;
        ASSERT_TRUE(run(t, r));
        EXPECT_EQ(r.finished, 1) << t->errorDescription();
        EXPECT_EQ(t->statusCode(), 200);
        EXPECT_EQ(t->responseData(), "target");
        std::lock_guard<std::mutex> lock(m);
        // Exactly one request reached the target per redirect, and the list is cleared for the
        // next status.
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0], method);
        arrived.clear();
    }

    // Ten redirects are followed, the eleventh is not.
    auto ten = HttpTransfer::download(http.url("/hop/0"), dir / "hops.bin");
    Reports r10;
    ASSERT_TRUE(run(ten, r10));
    EXPECT_EQ(r10.finished, 1) << ten->errorDescription();
    EXPECT_EQ(readFile(dir / "hops.bin"), "arrived");
    auto eleven = HttpTransfer::get(http.url("/hop-1"));
    Reports r11;
    ASSERT_TRUE(run(eleven, r11));
    EXPECT_EQ(r11.failed, 1);
    // The eleventh redirect fails the transfer with this exact message.
    EXPECT_EQ(eleven->errorDescription(), "Maximum (10) redirects followed");

    // A redirect status without a Location is the reply itself.
    ScriptedServer nowhere("HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nmove");
    auto stay = HttpTransfer::get(nowhere.url("/x"));
    Reports rs;
    ASSERT_TRUE(run(stay, rs));
    EXPECT_EQ(rs.finished, 1) << stay->errorDescription();
    EXPECT_EQ(stay->statusCode(), 302);
    EXPECT_EQ(stay->responseData(), "move");
    // A single request shows the client did not look for a second address.
    EXPECT_EQ(nowhere.heads().size(), 1u);
}

TEST_F(HttpClientTest, HostNamesAreResolvedAndUnknownOnesFail) {
    http.server().Post("/named", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("host " + req.get_header_value("Host"), "text/plain");
    });
    http.start();
    auto named = HttpTransfer::formPost("http://localhost:" + std::to_string(http.port()) + "/named", "a=1");
    Reports r;
    ASSERT_TRUE(run(named, r));
    EXPECT_EQ(r.finished, 1) << named->errorDescription();
    // The Host header carries the name and port as given in the address.
    EXPECT_EQ(named->responseData(), "host localhost:" + std::to_string(http.port()));

    // ".invalid" never resolves (RFC 2606).
    auto unknown = HttpTransfer::formPost("http://no-such-host.invalid/x", "a=1");
    Reports ru;
    ASSERT_TRUE(run(unknown, ru));
    EXPECT_EQ(ru.failed, 1);
    EXPECT_EQ(unknown->errorDescription(), "Could not resolve host: no-such-host.invalid");

    // An address a header could be smuggled through is not fetched at all.
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // The CR LF inside the path would start a new header; the transfer must fail without any
    // request reaching the server.
    auto smuggled = HttpTransfer::get(server.url("/x\r\nX-Injected: 1"));
    Reports rs;
    ASSERT_TRUE(run(smuggled, rs));
    EXPECT_EQ(rs.failed, 1);
    EXPECT_TRUE(server.heads().empty());
}

TEST_F(HttpClientTest, CancelledTransferReportsNothing) {
    std::atomic<int> answered{0};
    http.server().Post("/quick", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
        ++answered;
    });
    addStallingBody("/stall");
    http.start();

    // Before any reply.
    auto early = HttpTransfer::formPost(http.url("/quick"), "a=1");
    Reports re;
    re.watch(*early);
    early->start();
    early->cancel();

    // After the reply arrived but before it was delivered.
    auto late = HttpTransfer::formPost(http.url("/quick"), "a=2");
    Reports rl;
    rl.watch(*late);
    late->start();
    // The server answered, and after 100 ms more the reply has most likely reached the client with
    // its report queued; the cancel must drop that report.
    ASSERT_TRUE(waitFor([&] { return answered >= 1; }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    late->cancel();

    // During the body, from its own progress report.
    fs::path dest = dir / "part.bin";
    auto during = HttpTransfer::download(http.url("/stall"), dest);
    Reports rd;
    rd.watch(*during);
    // Starts with a sentinel entry, so the later emptiness check fails if the callback never ran.
    std::vector<std::string> filesAfterCancel{"unset"};
    during->onProgress = [&](HttpTransfer& t, int64_t r, int64_t total) {
        rd.progress.emplace_back(r, total);
        t.cancel();
        // Listed inside the callback, right after cancel: the partial file must already be gone by
        // the time cancel returns.
        filesAfterCancel = filesIn(dir);
    };
    during->start();

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !rd.progress.empty(); }, 10));
    runLoopFor(0.5);
    EXPECT_FALSE(re.any());
    EXPECT_FALSE(rl.any());
    // One progress report and nothing after it: the cancel stops any further report, including a
    // failure once the server stops.
    EXPECT_EQ(rd.progress.size(), 1u);
    EXPECT_FALSE(rd.ended());
    EXPECT_TRUE(filesAfterCancel.empty());
    EXPECT_TRUE(filesIn(dir).empty());
    // A cancelled transfer does not count as finished.
    EXPECT_FALSE(during->isFinished());
    // Starting again after a cancel does nothing.
    during->start();
    runLoopFor(0.2);
    EXPECT_FALSE(rd.ended());
}

TEST_F(HttpClientTest, DroppingTheLastOwnerCancels) {
    std::atomic<int> answered{0};
    http.server().Post("/quick", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
        ++answered;
    });
    addStallingBody("/stall");
    http.start();

    int reports = 0;
    // Every kind of report bumps the same counter, so any report after the reset is noticed.
    auto count = [&](HttpTransfer& t) {
        t.onFinished = [&](HttpTransfer&) { ++reports; };
        t.onFailed = [&](HttpTransfer&) { ++reports; };
        t.onProgress = [&](HttpTransfer&, int64_t, int64_t) { ++reports; };
    };

    auto post = HttpTransfer::formPost(http.url("/quick"), "a=1");
    count(*post);
    post->start();
    ASSERT_TRUE(waitFor([&] { return answered >= 1; }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Dropping the only owner after the reply arrived must drop its pending report too.
    post.reset();  // its report is probably queued by now

    auto download = HttpTransfer::download(http.url("/stall"), dir / "part.bin");
    count(*download);
    download->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports > 0; }, 10));  // its first progress
    // Dropping the owner during the body acts as a cancel: the partial file is gone at once and no
    // later report arrives.
    download.reset();
    EXPECT_TRUE(filesIn(dir).empty());
    // Reset after the first progress, so only reports that come after the drop are counted.
    reports = 0;
    runLoopFor(0.5);
    EXPECT_EQ(reports, 0);

    // Dropping the last owner from inside its own report is safe.
    std::shared_ptr<HttpTransfer> self = HttpTransfer::formPost(http.url("/quick"), "a=2");
    bool done = false;
    // The callback drops the last owner, yet `t` must still be readable until the callback
    // returns.
    self->onFinished = [&](HttpTransfer& t) {
        self.reset();
        EXPECT_EQ(t.responseData(), "done");
        done = true;
    };
    self->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 10));
    EXPECT_EQ(self, nullptr);
}

TEST_F(HttpClientTest, CancellingAnotherTransferFromACallback) {
    http.server().Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("small file", "text/plain");
    });
    http.start();

    auto a = HttpTransfer::download(http.url("/small"), dir / "a.txt");
    auto b = HttpTransfer::download(http.url("/small"), dir / "b.txt");
    Reports ra, rb;
    ra.watch(*a);
    rb.watch(*b);
    HttpTransfer* pa = a.get();
    HttpTransfer* pb = b.get();
    // Replaces onFinished from watch, keeping its onFailed and onProgress; raw pointers are used
    // so the lambdas do not hold ownership.
    a->onFinished = [&, pb](HttpTransfer&) {
        ++ra.finished;
        pb->cancel();
    };
    b->onFinished = [&, pa](HttpTransfer&) {
        ++rb.finished;
        pa->cancel();
    };
    a->start();
    b->start();
    // Both complete on the worker; their reports wait in the loop.
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "a.txt") && fs::exists(dir / "b.txt"); }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ra.ended() || rb.ended(); }, 10));
    runLoopFor(0.3);
    // Whichever report is delivered first cancels the other, so only one finished report arrives
    // and nothing fails.
    EXPECT_EQ(ra.finished + rb.finished, 1);
    EXPECT_EQ(ra.failed + rb.failed, 0);
    // Cancelling a transfer that already reported changes nothing.
    HttpTransfer* reported = ra.finished ? pa : pb;
    reported->cancel();
    EXPECT_TRUE(reported->isFinished());
    EXPECT_EQ(reported->statusCode(), 200);
}

TEST_F(HttpClientTest, ReplyPastSixteenMegabytesFailsAndIsNotKept) {
    addSizedBodies();
    http.start();
    // 16 MiB is 16777216 bytes; exactly that many is accepted and one byte more is refused.
    const size_t max = HttpClient::kMaxReplyBytes;
    ASSERT_EQ(max, 16u * 1024 * 1024);
    struct Case {
        size_t size;
        const char* how;
        bool json;  // post() with another content type instead of formPost()
        bool ok;
    } cases[] = {
        {max, "announced", false, true},
        {max, "chunked", true, true},
        {max + 1, "announced", false, false},
        {max + 1, "chunked", false, false},
        {max + 1, "chunked", true, false},
        {max + 1, "stall", false, false},  // refused on its announced length, not timed out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.how + (c.json ? " json" : ""));
        const std::string url = sizedUrl(c.size, c.how);
        // post() with a JSON content type follows the same size limit as formPost().
        auto t = c.json ? HttpTransfer::post(url, "{}", "application/json") : HttpTransfer::formPost(url, "a=1");
        Reports r;
        ASSERT_TRUE(run(t, r));
        EXPECT_EQ(r.finished, c.ok ? 1 : 0);
        EXPECT_EQ(r.failed, c.ok ? 0 : 1);
        // The status stays 200 even when the reply is refused for its size.
        EXPECT_EQ(t->statusCode(), 200);
        if (c.ok) {
            EXPECT_EQ(t->responseData().size(), c.size);
            EXPECT_TRUE(t->errorDescription().empty());
        } else {
            EXPECT_TRUE(t->responseData().empty());
            // The stall case fails with this message, not a time-out, so the announced length is
            // checked before the body arrives.
            EXPECT_EQ(t->errorDescription(), "The reply is larger than 16 MB");
        }
    }
}

TEST_F(HttpClientTest, DownloadPastTheLimitFailsAndLeavesNoFile) {
    addSizedBodies();
    http.start();
    constexpr size_t kMax = 100000;
    // Lowers the download limit to 100000 bytes for this test; TearDown restores the default.
    HttpClient::setMaxDownloadBytes(kMax);
    EXPECT_EQ(HttpClient::maxDownloadBytes(), kMax);
    struct Case {
        size_t size;
        const char* how;
        bool ok;
    } cases[] = {
        {kMax, "announced", true},
        {kMax, "chunked", true},
        {kMax + 1, "announced", false},
        {kMax + 1, "chunked", false},  // counted as the bytes arrive
        {kMax + 1, "stall", false},    // refused on its announced length, not timed out
        {kMax * 40, "chunked", false},
    };
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.how);
        // Example: the first case writes "100000announced.bin".
        const std::string name = std::to_string(c.size) + c.how + ".bin";
        auto t = HttpTransfer::download(sizedUrl(c.size, c.how), dir / name);
        Reports r;
        ASSERT_TRUE(run(t, r));
        EXPECT_EQ(r.finished, c.ok ? 1 : 0);
        EXPECT_EQ(r.failed, c.ok ? 0 : 1);
        if (c.ok) {
            kept.push_back(name);
            EXPECT_EQ(fs::file_size(dir / name), c.size);
        } else {
            EXPECT_EQ(t->errorDescription(), "The download is larger than 100000 bytes");
            EXPECT_FALSE(fs::exists(dir / name));
        }
        // No progress report ever shows more than the limit, so an oversized body fails before its
        // extra bytes are reported.
        for (auto& [received, total] : r.progress) EXPECT_LE(received, static_cast<int64_t>(kMax));
    }
    // No temporary file left behind either.
    std::vector<std::string> files = filesIn(dir);
    std::sort(files.begin(), files.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(files, kept);
    // 0 restores the default.
    HttpClient::setMaxDownloadBytes(0);
    // 0 brings back the default of 4 GiB, that is 4294967296 bytes.
    EXPECT_EQ(HttpClient::maxDownloadBytes(), 4ull * 1024 * 1024 * 1024);
}

TEST_F(HttpClientTest, FreeSpaceOfTheDiskLowersTheDownloadLimit) {
    addSizedBodies();
    http.start();
    // The cases match a limit equal to the smaller of the setting and the free space minus this
    // margin.
    const uint64_t margin = HttpClient::kFreeSpaceMargin;
    const std::string noRoom = "Not enough free space for the download";
    const std::string overSetting = "The download is larger than 4000 bytes";
    struct Case {
        uint64_t setting;
        std::optional<uint64_t> free;
        size_t size;
        std::string error;  // empty: the download completes
    } cases[] = {
        {10000, margin + 5000, 5000, ""},
        {10000, margin + 5000, 5001, noRoom},      // the free space is the smaller limit
        {4000, margin + 5000, 4001, overSetting},  // the setting is the smaller limit
        {4000, margin + 5000, 4000, ""},
        {10000, margin - 1, 1, noRoom},  // less free than the margin: nothing fits
        {10000, std::nullopt, 9000, ""},  // unknown free space: the setting alone
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        HttpClient::setMaxDownloadBytes(c.setting);
        std::vector<fs::path> asked;
        // The hook captures `asked` and `c` by reference and is replaced in each iteration; it
        // returns this case's free space.
        HttpClient::setFreeSpaceQuery([&](const fs::path& folder) {
            asked.push_back(folder);
            return c.free;
        });
        // Into folders that do not exist yet: the nearest existing one is measured.
        const fs::path dest = dir / ("case" + std::to_string(index++)) / "sub" / "file.bin";
        auto t = HttpTransfer::download(sizedUrl(c.size, "announced"), dest);
        Reports r;
        ASSERT_TRUE(run(t, r));
        // Asked exactly once, and for dir, the nearest folder that exists, since caseN/sub is not
        // created yet.
        EXPECT_EQ(asked, std::vector<fs::path>{dir});
        if (c.error.empty()) {
            EXPECT_EQ(r.finished, 1) << t->errorDescription();
            // On success the missing folders were created and hold only the file.
            EXPECT_EQ(filesIn(dest.parent_path()), std::vector<std::string>{"file.bin"});
        } else {
            EXPECT_EQ(r.failed, 1);
            EXPECT_EQ(t->errorDescription().rfind(c.error, 0), 0u) << t->errorDescription();
            // On failure the folder is left empty or was never made; filesIn gives an empty list
            // either way.
            EXPECT_TRUE(filesIn(dest.parent_path()).empty());
        }
    }
    HttpClient::setFreeSpaceQuery({});
}

TEST_F(HttpClientTest, TransfersInFlightCountFromStartUntilTheReport) {
    std::atomic<int> answered{0};
    http.server().Post("/quick", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
        ++answered;
    });
    http.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    addStallingBody("/stall");
    http.start();
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);

    // Made, or cancelled before its start: not counted.
    auto idle = HttpTransfer::formPost(http.url("/quick"), "a=0");
    auto dropped = HttpTransfer::formPost(http.url("/quick"), "a=0");
    dropped->cancel();
    dropped->start();
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);

    auto stalled = HttpTransfer::download(http.url("/stall"), dir / "stall.bin");
    stalled->start();
    // A second start of a running transfer does not count it twice.
    stalled->start();
    EXPECT_EQ(HttpClient::transfersInFlight(), 1);

    // Counted while its report waits in the loop; no longer when it runs, so
    // that a transfer started from the report counts again.
    auto post = HttpTransfer::formPost(http.url("/quick"), "a=1");
    std::shared_ptr<HttpTransfer> next;
    int inFinished = -1, afterNextStart = -1, inFailed = -1;
    post->onFinished = [&](HttpTransfer&) {
        // Inside its own report the transfer is no longer counted, leaving 1 for the stalled
        // download.
        inFinished = HttpClient::transfersInFlight();
        next = HttpTransfer::download(http.url("/missing"), dir / "missing.bin");
        // The 404 download fails; inside its report only the stalled download remains counted.
        next->onFailed = [&](HttpTransfer&) { inFailed = HttpClient::transfersInFlight(); };
        next->start();
        afterNextStart = HttpClient::transfersInFlight();
    };
    post->start();
    EXPECT_EQ(HttpClient::transfersInFlight(), 2);
    ASSERT_TRUE(waitFor([&] { return answered >= 1; }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The reply has arrived but its report still waits in the loop, so the POST still counts.
    EXPECT_EQ(HttpClient::transfersInFlight(), 2);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return inFailed >= 0; }, 10));
    EXPECT_EQ(inFinished, 1);
    EXPECT_EQ(afterNextStart, 2);
    EXPECT_EQ(inFailed, 1);
    EXPECT_EQ(HttpClient::transfersInFlight(), 1);

    // Cancelled (twice) or destroyed.
    stalled->cancel();
    stalled->cancel();
    // The first cancel removes the stalled download from the count and the second changes nothing.
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    auto again = HttpTransfer::download(http.url("/stall"), dir / "again.bin");
    again->start();
    EXPECT_EQ(HttpClient::transfersInFlight(), 1);
    // Dropping the last owner of a running transfer removes it from the count.
    again.reset();
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    // A transfer that reported is not counted again by a later cancel.
    post->cancel();
    next->cancel();
    runLoopFor(0.2);
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
}

// A TLS server with a self-signed certificate: the client must refuse it.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, cert);
        SSL_CTX_use_PrivateKey(m_ctx, key);
        X509_free(cert);
        EVP_PKEY_free(key);

        // Serves a single connection: if the handshake succeeds it sends a reply with the body
        // "secret"; a client that refuses the certificate ends the handshake and gets nothing.
        m_listen = testsupport::bindLoopback(4, &m_port);
        m_thread = std::thread([this] {
            int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0) return;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) {
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(c);
        });
    }
    // shutdown wakes a pending accept when no client came, so join cannot block.
    ~SelfSignedTlsServer() {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    int port() const { return m_port; }

private:
    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
    SelfSignedTlsServer tls;
    // The address is https, so the handshake with the self-signed certificate must fail before any
    // body is read.
    auto t = HttpTransfer::formPost("https://127.0.0.1:" + std::to_string(tls.port()) + "/", "a=1");
    Reports r;
    ASSERT_TRUE(run(t, r));
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(t->responseData().empty());
    EXPECT_FALSE(t->errorDescription().empty());
}

}  // namespace

TEST_F(HttpClientTest, ARedirectToHttpsGoesThroughTlsVerification) {
    SelfSignedTlsServer tls;
    // A plain http server redirects to the self-signed TLS server; following the redirect must
    // still verify the certificate.
    ScriptedServer redirect("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:" + std::to_string(tls.port()) +
                            "/\r\nContent-Length: 0\r\n\r\n");
    auto t = HttpTransfer::formPost(redirect.url("/x"), "a=1");
    Reports r;
    ASSERT_TRUE(run(t, r));
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(t->responseData().empty());
    EXPECT_FALSE(t->errorDescription().empty());
    // One request reached the redirecting server, and the transfer failed at the TLS step with no
    // data kept.
    EXPECT_EQ(redirect.heads().size(), 1u);
}

TEST_F(HttpClientTest, GetHandsOverTheReplyWhateverTheStatusWithinSixteenMegabytes) {
    addSizedBodies();
    std::string method;
    http.server().Get(R"(/status/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        // Records the method so the test can check that get() sends a GET.
        method = req.method;
        res.status = std::stoi(req.matches[1]);
        res.set_content("reply " + req.matches[1].str(), "text/html");
    });
    http.start();
    for (int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        auto t = HttpTransfer::get(http.url("/status/" + std::to_string(status)));
        // get() marks its transfer with Kind::Get.
        EXPECT_EQ(t->kind(), HttpTransfer::Kind::Get);
        Reports r;
        ASSERT_TRUE(run(t, r));
        // get() reports finished whatever the status, like formPost(), and hands over the reply
        // body.
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(method, "GET");
        EXPECT_EQ(t->statusCode(), status);
        EXPECT_EQ(t->responseData(), "reply " + std::to_string(status));
    }
    // Same 16 MiB reply limit as for POST: exactly the limit in chunked form passes; one byte more
    // fails whether the length was announced or not.
    const size_t max = HttpClient::kMaxReplyBytes;
    struct Case {
        size_t size;
        const char* how;
        bool ok;
    } cases[] = {
        {max, "chunked", true},
        {max + 1, "announced", false},
        {max + 1, "chunked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.how);
        auto t = HttpTransfer::get(sizedUrl(c.size, c.how));
        Reports r;
        ASSERT_TRUE(run(t, r));
        EXPECT_EQ(r.finished, c.ok ? 1 : 0);
        EXPECT_EQ(r.failed, c.ok ? 0 : 1);
        // A refused reply leaves responseData empty.
        EXPECT_EQ(t->responseData().size(), c.ok ? c.size : 0u);
    }
}
