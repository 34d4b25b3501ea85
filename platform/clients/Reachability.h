#pragma once
// Whether a host can be reached: one synchronous question that never makes
// its caller wait on the network. A probe (the host's name looked up, then a
// TCP connection tried to its port, 80 unless "host:port" names another,
// within a time-out) runs on a thread of its own, one at a time for a host.
// A question starts a probe unless one is under way and waits for it at most
// a few milliseconds; a probe that takes longer is answered for by the host's
// last finished probe, and a host with none counts as reachable: nothing is
// called unreachable unless a probe said so. The caller names the host (the
// probe host of the settings), and start-up probes it ahead so that the
// question at launch finds the answer:
//
//   if (Reachability::reachabilityWithHostName(host)->currentReachabilityStatus() == NotReachable) ...
//
// Tests script the answer (no connection is tried then) and read the hosts asked.

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum NetworkStatus {
    NotReachable = 0,
    ReachableViaWiFi,
    ReachableViaWWAN,
};

class Reachability {
public:
    // "host", "host:port", "[v6-address]" or "[v6-address]:port".
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);

    explicit Reachability(std::string hostName) : m_hostName(std::move(hostName)) {}

    // NotReachable when the name is malformed, or when the probe waited for
    // (or else the last one finished) found that the name does not resolve or
    // that no address of it accepts a connection within timeout() seconds;
    // ReachableViaWiFi otherwise.
    NetworkStatus currentReachabilityStatus() const;
    const std::string& hostName() const { return m_hostName; }

    // Starts a probe of the host now (unless one is under way, the answer is
    // scripted or the name is malformed), for a later question.
    static void probeAhead(const std::string& hostName);

    // The whole time one probe may take (default 1.5 s).
    static void setTimeout(double seconds);
    static double timeout();
    // How long a question waits for its probe (default 5 ms).
    static void setAnswerWait(double seconds);
    static double answerWait();

    // Tests: a scripted answer replaces the connection attempt (nullopt: ask
    // the network again). Every question is recorded with its host.
    static void setScriptedReachable(std::optional<bool> reachable);
    static const std::vector<std::string>& askedHosts();
    // Forgets the script, the record and what finished probes found, and
    // restores both waits.
    static void reset();

    // Splits "host:port" (port 80 when absent); nullopt for a malformed name.
    static std::optional<std::pair<std::string, int>> splitHostPort(const std::string& hostName);

private:
    std::string m_hostName;
};
