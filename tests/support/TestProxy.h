#pragma once
// A forward HTTP proxy for tests on 127.0.0.1, on a free port: requests in
// absolute form ("GET http://host:port/path HTTP/1.1") are passed on to their
// server in origin form, and CONNECT opens a tunnel. One request per client
// connection; it keeps every request line it was sent.
//
//   testsupport::TestProxy proxy;
//   setenv("http_proxy", proxy.url().c_str(), 1);
//   ... proxy.requests() == {"GET http://127.0.0.1:4711/x HTTP/1.1"}

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TestProxy {
public:
    TestProxy();
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string url() const;
    // The request lines received so far, in order.
    std::vector<std::string> requests();

private:
    void serve(int client);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;  // guarded by m_mutex
    std::vector<std::thread> m_clients;   // guarded by m_mutex
};

}  // namespace testsupport
