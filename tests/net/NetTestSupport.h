#pragma once
// Helpers of the request tests: a delegate that counts its calls, settings
// pointing the three servers at a test address, a fixed wall clock, and
// decoding of the bodies the requests send.

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Settings.h"
#include "net/NetWork.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/TestHttpServer.h"

namespace nettest {

class Recorder : public NetWorkDelegate {
public:
    void NetWorkFinished(NetWork* request) override {
        ++calls;
        last = request;
        if (then) then(request);
    }
    // Runs the main loop until the delegate was called (at most 30 s).
    bool wait() {
        return RunLoop::main().runUntil([this] { return calls > 0; }, 30);
    }
    int calls = 0;
    NetWork* last = nullptr;
    std::function<void(NetWork*)> then;
};

// Installs settings whose three servers are `base`; restores them afterwards.
class ServerSettings {
public:
    explicit ServerSettings(const std::string& base) : m_saved(Settings::shared()) {
        Settings s = m_saved;
        s.accountServer = s.valueAddedServer = s.learningServer = base;
        Settings::install(s);
    }
    ~ServerSettings() { Settings::install(m_saved); }
    ServerSettings(const ServerSettings&) = delete;
    ServerSettings& operator=(const ServerSettings&) = delete;

private:
    Settings m_saved;
};

// One local moment.
inline std::tm moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

// Fixes the wall clock the requests read (NetWork::currentTime) to one local
// moment while it lives; the real clock is back afterwards.
class FixedClock {
public:
    FixedClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        const std::tm tm = moment(year, month, day, hour, minute, second);
        NetWork::setTimeSourceForTesting([tm] { return tm; });
    }
    ~FixedClock() { NetWork::setTimeSourceForTesting(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

inline std::string urlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The decoded value of one field of a form body ("" when missing).
inline std::string formField(const std::string& body, const std::string& name) {
    size_t start = 0;
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        std::string part = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = part.find('=');
        if (eq != std::string::npos && part.substr(0, eq) == name) return urlDecode(part.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return {};
}

// The JSON of a learning body ("jsonData=...").
inline nlohmann::json learningParams(const std::string& body) {
    return nlohmann::json::parse(formField(body, "jsonData"));
}

// A server answering every POST to the three servers' paths with `reply`,
// keeping the bodies it received.
class ReplyServer {
public:
    ReplyServer() {
        for (const char* path : {"/client.php", "/api.aspx", "/index.ashx"}) {
            http.postRaw(path, [this](const httplib::Request&, const std::string& body, httplib::Response& res) {
                std::lock_guard<std::mutex> lock(mutex);
                bodies.push_back(body);
                res.set_content(reply, contentType);
            });
        }
        http.start();
    }
    std::string url() const { return http.url(""); }
    void setReply(const std::string& text, const std::string& type = "application/json") {
        std::lock_guard<std::mutex> lock(mutex);
        reply = text;
        contentType = type;
    }
    std::string lastBody() {
        std::lock_guard<std::mutex> lock(mutex);
        return bodies.empty() ? std::string() : bodies.back();
    }

    testsupport::TestHttpServer http;
    std::mutex mutex;
    std::string reply = R"({"error":"0","data":[]})";
    std::string contentType = "application/json";
    std::vector<std::string> bodies;
};

// An address where nothing listens.
inline std::string closedAddress() {
    testsupport::TestHttpServer http;
    http.start();
    std::string url = http.url("");
    http.stop();
    return url;
}

// Sends the request and runs the main loop until its delegate was called.
template <class Request>
bool sendAndWait(Request& request, Recorder& rec) {
    request.delegate = &rec;
    request.SendMessage();
    return rec.wait();
}

}  // namespace nettest
