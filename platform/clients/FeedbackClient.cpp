/*
 * Posts feedback as JSON through HttpTransfer and reports each outcome through report(), which
 * compares the delegate serial captured when the post started with the current m_delegateSerial.
 * Running transfers are owned by m_running until their callback finds and drops them. reset()
 * bumps m_generation and cancels them, so queued error reports and cancelled posts end without
 * telling anyone.
 */
#include "platform/clients/FeedbackClient.h"

#include <algorithm>

#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"

FeedbackClient& FeedbackClient::sharedInstance() {
    static FeedbackClient client;
    return client;
}

void FeedbackClient::setAddress(std::string address) {
    // The string is copied into the provider, so later posts keep using it whatever happens to the
    // caller's variable.
    m_address = [address] { return address; };
}

void FeedbackClient::setAppkeydelegate(std::string appKey, FeedbackClientDelegate* delegate) {
    m_appKey = std::move(appKey);
    setDelegate(delegate);
}

void FeedbackClient::setDelegate(FeedbackClientDelegate* delegate) {
    // Setting the same delegate again keeps the serial, so its pending posts still report to it.
    if (delegate == m_delegate) return;
    m_delegate = delegate;
    ++m_delegateSerial;
}

void FeedbackClient::report(unsigned delegateSerial, std::optional<std::string> error) {
    if (m_delegate && delegateSerial == m_delegateSerial) m_delegate->postFinishedWithError(error);
}

void FeedbackClient::post(const nlohmann::json& dictionary) {
    std::string target = address();
    if (!dictionary.is_object() || target.empty()) {
        unsigned generation = m_generation;
        unsigned serial = m_delegateSerial;
        std::string why = dictionary.is_object() ? "no feedback address" : "the feedback is not a dictionary";
        // Even an immediate error is reported from the main loop, never from inside post(); the
        // captured generation drops it if reset() runs first.
        RunLoop::main().post([this, generation, serial, why] {
            if (generation == m_generation) report(serial, why);
        });
        return;
    }
    nlohmann::json body = dictionary;
    body["appkey"] = m_appKey;
    m_posted.push_back(body);

    auto transfer = HttpTransfer::post(target, body.dump(), "application/json; charset=utf-8");
    HttpTransfer* raw = transfer.get();
    const unsigned serial = m_delegateSerial;
    // Looks the transfer up by raw pointer, since a captured shared_ptr would make the transfer
    // hold itself through its own callbacks; after reset() it is no longer in m_running and keep
    // stays empty.
    auto done = [this, raw, serial](std::optional<std::string> error) {
        // Keep the transfer alive while its report runs; drop it afterwards.
        auto it = std::find_if(m_running.begin(), m_running.end(),
                               [raw](const std::shared_ptr<HttpTransfer>& t) { return t.get() == raw; });
        std::shared_ptr<HttpTransfer> keep;
        if (it != m_running.end()) {
            keep = *it;
            m_running.erase(it);
        }
        report(serial, std::move(error));
        if (keep) RunLoop::main().releaseLater(keep);
    };
    transfer->onFinished = [done](HttpTransfer& t) {
        int status = t.statusCode();
        if (status >= 200 && status < 300) {
            done(std::nullopt);
            return;
        }
        std::string why = "HTTP status " + std::to_string(status);
        // Parsed without exceptions: a body that is not JSON yields a discarded value, fails
        // is_object(), and the message stays, for example, "HTTP status 500".
        nlohmann::json reply = nlohmann::json::parse(t.responseData(), nullptr, false);
        if (reply.is_object() && reply.contains("error") && reply["error"].is_string())
            why = reply["error"].get<std::string>();
        done(why);
    };
    transfer->onFailed = [done](HttpTransfer& t) {
        done(t.errorDescription().empty() ? std::string("the feedback could not be sent") : t.errorDescription());
    };
    m_running.push_back(transfer);
    transfer->start();
}

void FeedbackClient::reset() {
    // Incremented before cancelling so error reports that post() has already queued are dropped.
    ++m_generation;
    for (auto& t : m_running) t->cancel();
    m_running.clear();
    m_posted.clear();
    setDelegate(nullptr);
    m_appKey.clear();
}
