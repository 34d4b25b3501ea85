#include "tests/support/TestHttpServer.h"

#include <chrono>
#include <stdexcept>

namespace testsupport {

TestHttpServer::TestHttpServer() : m_server(std::make_unique<httplib::Server>()) {
    // One request per connection: an idle kept-alive connection would hold
    // the server's stop for the whole keep-alive time-out.
    m_server->set_keep_alive_max_count(1);
}

TestHttpServer::~TestHttpServer() {
    stop();
}

int TestHttpServer::start() {
    if (m_thread.joinable()) return m_port;
    // Listens right away: connections made before the thread accepts wait in the backlog.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("TestHttpServer: cannot bind 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only works once the server runs.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void TestHttpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void TestHttpServer::postRaw(const std::string& pattern, RawPostHandler handler) {
    m_server->Post(pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
        std::string body;
        reader([&](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
        handler(req, body, res);
    });
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

bool TestHttpServer::waitForStop(double seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopping; });
}

bool TestHttpServer::isStopping() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

}  // namespace testsupport
