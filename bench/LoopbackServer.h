#pragma once
// A cpp-httplib server of a benchmark, running on a free port of 127.0.0.1
// on a thread of its own from construction until stop() or destruction.

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace bench {

class LoopbackServer {
public:
    explicit LoopbackServer(httplib::Server& server) : m_server(server), m_port(server.bind_to_any_port("127.0.0.1")) {
        if (m_port <= 0) return;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Running before the first request, so that stop() ends it.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // False when no loopback port could be bound.
    bool listening() const { return m_port > 0; }
    // "http://127.0.0.1:<port>"
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void stop() {
        if (!m_thread.joinable()) return;
        m_server.stop();
        m_thread.join();
    }

private:
    httplib::Server& m_server;
    int m_port;
    std::thread m_thread;
};

}  // namespace bench
