#include "tests/support/TestProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/Loopback.h"

namespace testsupport {

namespace {

bool sendAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test program. Partial sends continue from where they stopped.
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// The port of "127.0.0.1:<port>" at the start of `authority`, or -1 for any
// other host.
int loopbackPort(const std::string& authority) {
    const std::string host = "127.0.0.1:";
    if (authority.rfind(host, 0) != 0) return -1;
    try {
        return std::stoi(authority.substr(host.size()));
    } catch (const std::exception&) {
        return -1;
    }
}

// Copies bytes both ways until one side closes or `stopping` is set.
void pump(int a, int b, const std::atomic<bool>& stopping) {
    char buf[16384];
    while (!stopping) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 100 ms time-out makes the loop look at `stopping` at least that often, even on an
        // idle tunnel.
        if (::poll(fds, 2, 100) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            // Bytes read from one side go to the other (1 - i). End of file, a read error or a
            // failed send on either side ends both directions, and serve() then closes both
            // sockets.
            if (n <= 0 || !sendAll(fds[1 - i].fd, buf, static_cast<size_t>(n))) return;
        }
    }
}

}  // namespace

TestProxy::TestProxy() {
    m_listen = bindLoopback(16, &m_port);
    if (m_listen < 0) throw std::runtime_error("TestProxy: cannot listen on 127.0.0.1");
    m_acceptor = std::thread([this] {
        for (;;) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // After the destructor's shutdown(), accept4 fails. A connection that was accepted
            // just as stopping began is closed instead of served.
            if (c < 0 || m_stopping) {
                if (c >= 0) ::close(c);
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            // The thread is stored under m_mutex because the destructor swaps the list out.
            // serve() owns `c` and closes it.
            m_clients.emplace_back([this, c] { serve(c); });
        }
    });
}

TestProxy::~TestProxy() {
    // The flag is set first so that the acceptor drops any late connection. shutdown() wakes the
    // blocked accept4. The acceptor is joined before the listening socket is closed, so the
    // descriptor is not closed while accept4 may still use it.
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listen);
    std::vector<std::thread> clients;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The threads are joined outside the lock because client threads take m_mutex to record
        // requests. Joining them while holding it could deadlock. No new client can be added here,
        // since the acceptor has already ended.
        clients.swap(m_clients);
    }
    for (auto& t : clients) t.join();
}

std::string TestProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> TestProxy::requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void TestProxy::serve(int client) {
    std::string head;
    char buf[4096];
    size_t end;
    // Reading stops at the blank line that ends the head, at 64 KiB, on stopping, or on an error.
    // `end` is recomputed in the condition after each append, so after a break it matches the
    // current head.
    while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < 65536) {
        pollfd p{client, POLLIN, 0};
        if (m_stopping || ::poll(&p, 1, 100) < 0) break;
        if (p.revents == 0) continue;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    // When no complete head arrived, the connection is closed without a reply.
    if (end == std::string::npos) {
        ::close(client);
        return;
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The line is recorded before it is parsed, so requests that are refused or ignored also
        // appear in requests().
        m_requests.push_back(line);
    }
    // "METHOD TARGET VERSION"
    const size_t sp1 = line.find(' ');
    const size_t sp2 = line.rfind(' ');
    const std::string method = line.substr(0, sp1);
    const std::string target = sp1 != std::string::npos && sp2 > sp1 ? line.substr(sp1 + 1, sp2 - sp1 - 1) : "";
    int server = -1;
    if (method == "CONNECT") {
        const int port = loopbackPort(target);
        if (port > 0) server = connectLoopback(port);
        const std::string reply = server >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                              : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        if (sendAll(client, reply.data(), reply.size()) && server >= 0) {
            // Bytes the client sent after the head in the same reads, such as a TLS hello, are
            // sent on before pumping so that they are not lost.
            const std::string early = head.substr(end + 4);
            if (sendAll(server, early.data(), early.size())) pump(client, server, m_stopping);
        }
    } else if (target.rfind("http://", 0) == 0) {
        const size_t pathAt = target.find('/', 7);
        const std::string authority = target.substr(7, pathAt == std::string::npos ? std::string::npos : pathAt - 7);
        const int port = loopbackPort(authority);
        if (port > 0) server = connectLoopback(port);
        if (server >= 0) {
            const std::string path = pathAt == std::string::npos ? "/" : target.substr(pathAt);
            const std::string forwarded =
                method + " " + path + line.substr(sp2) + head.substr(line.size());
            if (sendAll(server, forwarded.data(), forwarded.size())) pump(client, server, m_stopping);
        } else {
            const std::string reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, reply.data(), reply.size());
        }
    }
    // A request that is neither CONNECT nor in absolute form gets no reply at all. Both sockets
    // are closed here once pump() returns or the reply is sent.
    if (server >= 0) ::close(server);
    ::close(client);
}

}  // namespace testsupport
