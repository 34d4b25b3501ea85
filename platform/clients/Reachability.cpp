/*
 * Answers whether a host is reachable by trying TCP connections on detached threads, keeping
 * per-host results in a never-destroyed State behind one mutex. currentReachabilityStatus joins or
 * starts a probe for its host name, waits up to answerWait for one to finish, then answers from
 * the last finished probe, counting an unknown answer as reachable. probeAhead starts a probe
 * without waiting. A scripted answer skips probing entirely.
 */
#include "platform/clients/Reachability.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// What is known of one host.
struct Host {
    bool probing = false;
    // A caller compares this count before and after waiting to tell whether a probe finished after
    // it asked.
    uint64_t finished = 0;  // probes finished so far
    std::optional<bool> reachable;  // the last finished probe's answer
};

struct State {
    std::mutex mutex;
    std::condition_variable probed;
    // Probe limit and answer wait default to 1.5 s and 0.005 s; the setters and reset return to
    // these values.
    double timeout = 1.5;
    double answerWait = 0.005;
    std::optional<bool> scripted;
    std::vector<std::string> asked;
    std::map<std::string, Host> hosts;
};

// Never destroyed: a probe may still be looking a name up when the program
// ends, and reports here when it is done.
State& state() {
    static State* s = new State;
    return *s;
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool allDigits(const std::string& s) {
    // Five digits at most keeps stoi from overflowing; the 1 to 65535 range is checked by the
    // caller.
    if (s.empty() || s.size() > 5) return false;
    for (unsigned char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// One non-blocking connect, waited for until `deadline`.
bool connects(const addrinfo& ai, double deadline) {
    // Non-blocking, so connect returns EINPROGRESS and poll can enforce the deadline.
    int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) return false;
    bool ok = false;
    int rc = ::connect(fd, ai.ai_addr, ai.ai_addrlen);
    if (rc == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        for (;;) {
            double left = deadline - steadySeconds();
            if (left <= 0) break;
            pollfd p{fd, POLLOUT, 0};
            // The extra millisecond makes a remainder under 1 ms still wait: 0.0004 s left gives a
            // 1 ms poll instead of 0.
            int n = ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
            // An interrupted poll retries with the time left recomputed.
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                // A writable socket alone does not mean success; SO_ERROR carries the connect's
                // own result.
                ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
            // A poll timeout (n == 0) or error leaves the answer false.
            break;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return std::make_shared<Reachability>(hostName);
}

std::optional<std::pair<std::string, int>> Reachability::splitHostPort(const std::string& name) {
    std::string host;
    std::string port;
    // "[::1]:8080" splits into "::1" and 8080; "[::1]" alone takes port 80; "[::1]x" is rejected.
    if (!name.empty() && name.front() == '[') {
        size_t close = name.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = name.substr(1, close - 1);
        std::string rest = name.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else {
        size_t colon = name.find(':');
        // Two or more colons without brackets are read as a bare IPv6 address with the default
        // port, e.g. "fe80::1".
        if (colon != std::string::npos && name.find(':', colon + 1) != std::string::npos) {
            host = name;  // a bare IPv6 address
        } else if (colon != std::string::npos) {
            host = name.substr(0, colon);
            port = name.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        } else {
            host = name;
        }
    }
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
        if (c <= ' ' || c == 0x7f || c == '/' || c == '@') return std::nullopt;
    int p = 80;
    if (!port.empty()) {
        if (!allDigits(port)) return std::nullopt;
        p = std::stoi(port);
        if (p < 1 || p > 65535) return std::nullopt;
    }
    return std::make_pair(host, p);
}

namespace {

// Whether the host accepts a connection on the port within `limit` seconds.
bool reaches(const std::pair<std::string, int>& hp, double limit) {
    // One deadline covers every address tried, and it is checked before each connect.
    const double deadline = steadySeconds() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always the decimal port, so no service-name lookup is done.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(hp.second);
    if (::getaddrinfo(hp.first.c_str(), service.c_str(), &hints, &list) != 0 || !list) return false;
    bool ok = false;
    // Addresses are tried in the resolver's order until one connects.
    for (addrinfo* ai = list; ai && !ok; ai = ai->ai_next) {
        if (steadySeconds() >= deadline) break;
        ok = connects(*ai, deadline);
    }
    ::freeaddrinfo(list);
    return ok;
}

// Starts a probe of `name` (well formed, split as `hp`) on a thread of its own
// unless one is under way; returns how many of its probes had finished
// before. Called with the state's mutex held.
uint64_t startProbe(State& s, const std::string& name, const std::pair<std::string, int>& hp) {
    Host& host = s.hosts[name];
    const uint64_t before = host.finished;
    // At most one probe runs per name; callers arriving meanwhile share its answer.
    if (host.probing) return before;
    host.probing = true;
    try {
        // Name, address and limit are copied into the thread because it outlives this call; a
        // later setTimeout does not change a running probe.
        std::thread([name, hp, limit = s.timeout] {
            const bool ok = reaches(hp, limit);
            State& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            Host& host = s.hosts[name];
            host.probing = false;
            ++host.finished;
            host.reachable = ok;
            s.probed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread nothing is probed, and the next question tries again.
        host.probing = false;  // no thread to spare: nothing is learnt
    }
    return before;
}

}  // namespace

NetworkStatus Reachability::currentReachabilityStatus() const {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.asked.push_back(m_hostName);
    // Scripted true answers ReachableViaWiFi, false NotReachable.
    if (s.scripted) return *s.scripted ? ReachableViaWiFi : NotReachable;
    const auto hp = splitHostPort(m_hostName);
    // A malformed name is answered NotReachable without any probe.
    if (!hp) return NotReachable;
    const uint64_t before = startProbe(s, m_hostName, *hp);
    // Only a probe finishing after `before` ends the wait; otherwise the answer wait runs out.
    s.probed.wait_for(lock, std::chrono::duration<double>(s.answerWait),
                      [&] { return s.hosts[m_hostName].finished > before; });
    const std::optional<bool> known = s.hosts[m_hostName].reachable;
    // Only a known false is NotReachable: a first question whose probe is still running gets
    // ReachableViaWiFi.
    return known && !*known ? NotReachable : ReachableViaWiFi;
}

void Reachability::probeAhead(const std::string& hostName) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.scripted) return;
    if (const auto hp = splitHostPort(hostName)) startProbe(s, hostName, *hp);
}

void Reachability::setAnswerWait(double seconds) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // A negative wait falls back to 0.005 s; 0 means answer at once from what is already known.
    state().answerWait = seconds >= 0 ? seconds : 0.005;
}

double Reachability::answerWait() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().answerWait;
}

void Reachability::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Zero or a negative limit falls back to 1.5 s.
    state().timeout = seconds > 0 ? seconds : 1.5;
}

double Reachability::timeout() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().timeout;
}

void Reachability::setScriptedReachable(std::optional<bool> reachable) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().scripted = reachable;
}

const std::vector<std::string>& Reachability::askedHosts() {
    return state().asked;
}

void Reachability::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().scripted.reset();
    state().asked.clear();
    state().timeout = 1.5;
    state().answerWait = 0.005;
    // What probes under way learn is still recorded when they end.
    std::erase_if(state().hosts, [](const auto& entry) { return !entry.second.probing; });
}
