#pragma once
// A cpp-httplib server for tests, listening on 127.0.0.1 on a free port in its
// own thread. Register handlers on server() before start(); the destructor
// stops the server and joins its thread.
//
//   testsupport::TestHttpServer http;
//   http.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hi", "text/plain");
//   });
//   http.start();
//   auto t = HttpTransfer::download(http.url("/hello"), dir / "hello.txt");

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace testsupport {

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    httplib::Server& server() { return *m_server; }

    // A POST handler given the raw body, of any size and content type.
    // httplib's own body reading answers 413 to form bodies above 8 KB
    // (application/x-www-form-urlencoded) without calling the handler.
    using RawPostHandler =
        std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
    void postRaw(const std::string& pattern, RawPostHandler handler);

    // Binds 127.0.0.1 on a free port and serves until destruction. Returns
    // the port; the server accepts connections once this returns.
    int start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;

    // For handlers that must hang: waits until the server is being stopped or
    // `seconds` have passed. Returns true when the server is stopping.
    bool waitForStop(double seconds);
    bool isStopping();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
};

}  // namespace testsupport
