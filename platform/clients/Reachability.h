#pragma once
// Whether a host can be reached: one synchronous question, answered by trying
// a TCP connection to the host's port (80 unless "host:port" names another)
// within a short time-out. The caller names the host (the probe host of the
// settings):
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

    // Asks now: NotReachable when the name does not resolve or no address of it
    // accepts a connection within timeout() seconds; ReachableViaWiFi otherwise.
    NetworkStatus currentReachabilityStatus() const;
    const std::string& hostName() const { return m_hostName; }

    // The whole time one question may take (default 1.5 s).
    static void setTimeout(double seconds);
    static double timeout();

    // Tests: a scripted answer replaces the connection attempt (nullopt: ask
    // the network again). Every question is recorded with its host.
    static void setScriptedReachable(std::optional<bool> reachable);
    static const std::vector<std::string>& askedHosts();
    // Forgets the script and the record.
    static void reset();

    // Splits "host:port" (port 80 when absent); nullopt for a malformed name.
    static std::optional<std::pair<std::string, int>> splitHostPort(const std::string& hostName);

private:
    std::string m_hostName;
};
