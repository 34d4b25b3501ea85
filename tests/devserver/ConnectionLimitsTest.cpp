// Slow, silent and half-sent requests cannot keep the server from answering:
// each is let go after the time-outs, and connections beyond the workers and
// their queue are refused rather than piled up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <gtest/gtest.h>

#include "tests/support/DevServerFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw loopback TCP connection, closed when destroyed.
class RawSocket {
public:
    explicit RawSocket(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) return;
        timeval limit{2, 0};  // a connect that finds the backlog full gives up
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether the server ended the connection before `until` (whatever it sent first is skipped).
    bool endedBy(Clock::time_point until) {
        char buf[512];
        for (int i = 0; i < 1000; ++i) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
            if (::recv(m_fd, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }

private:
    int m_fd = -1;
};

int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class ConnectionLimits : public testsupport::DevServerFixture {
protected:
    devserver::Options serverOptions() const override {
        auto o = DevServerFixture::serverOptions();
        o.readTimeout = 500ms;
        o.writeTimeout = 500ms;
        o.idleTimeout = 1000ms;
        o.requestTimeout = 1500ms;
        return o;
    }

    // Status of GET /store/app, retried while refused or failing, within `limit`.
    int getStorePage(std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        httplib::Client c("127.0.0.1", server().port());
        c.set_connection_timeout(2s);
        c.set_read_timeout(5s);
        for (int attempt = 0; attempt < 200 && Clock::now() < until; ++attempt) {
            auto res = c.Get("/store/app");
            if (res && res->status == 200) return 200;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
};

TEST_F(ConnectionLimits, AFloodOfHalfSentRequestsDoesNotKeepAWellFormedOneFromAnAnswer) {
    ASSERT_EQ(getStorePage(10s), 200);
    const int threadsBefore = threadCount();

    const std::string halves[] = {
        "",                                                    // silent
        "GET /store/app HT",                                   // half a request line
        "POST /client.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCont",  // half the headers
        "POST /api.aspx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nparam=",  // half the body
    };
    std::vector<std::unique_ptr<RawSocket>> flood;
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<RawSocket>(server().port());
        const std::string& half = halves[i % 4];
        if (s->connected() && (half.empty() || s->send(half))) flood.push_back(std::move(s));
    }
    ASSERT_GE(flood.size(), 150u);
    EXPECT_LT(threadCount(), threadsBefore + 10);  // no thread per connection

    EXPECT_EQ(getStorePage(10s), 200);

    // The server lets go of every half-sent request by itself.
    const auto until = Clock::now() + 10s;
    size_t ended = 0;
    for (auto& s : flood) ended += s->endedBy(until);
    EXPECT_EQ(ended, flood.size());
    flood.clear();
    EXPECT_EQ(getStorePage(10s), 200);
}

TEST_F(ConnectionLimits, ARequestTrickledByteByByteIsCutOffAtTheRequestTimeOut) {
    RawSocket slow(server().port());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send("GET /store/app HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    // Each byte comes well within the read time-out; only the whole request's limit ends it.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i)
        ended = !slow.send("a") || slow.endedBy(Clock::now() + 100ms);
    EXPECT_TRUE(ended);
}

}  // namespace
