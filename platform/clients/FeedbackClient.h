#pragma once
// The feedback client: posts a dictionary (the feedback text and the contact)
// as JSON to the feedback address and reports the outcome once per post, on
// the main loop, to the delegate that was set when the post started, provided
// it is still the delegate: a post whose delegate was detached or replaced
// since then reports to nobody (a screen never hears of another's post).
//
//   FeedbackClient::sharedInstance().setAddress([] { return Settings::shared().feedbackAddress; });  // at start
//   FeedbackClient::sharedInstance().setAppkeydelegate(settings.feedbackAppKey, this);
//   FeedbackClient::sharedInstance().post({{"content", text}, {"contact", {{"email", mail}}}});
//   ... and in the delegate's destructor: FeedbackClient::sharedInstance().setDelegate(nullptr);
//
// The body is the dictionary with the application key added as "appkey".
// A post still under way when the delegate is detached is completed, but
// nobody is told.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class HttpTransfer;

class FeedbackClientDelegate {
public:
    virtual ~FeedbackClientDelegate() = default;
    // No error: the server took the feedback (a 2xx reply). Otherwise a
    // description of what went wrong.
    virtual void postFinishedWithError(const std::optional<std::string>& error) = 0;
};

class FeedbackClient {
public:
    static FeedbackClient& sharedInstance();

    // The address posted to (http or https), or a function asked at each post
    // (so that it follows the settings).
    void setAddress(std::string address);
    void setAddress(std::function<std::string()> provider) { m_address = std::move(provider); }
    std::string address() const { return m_address ? m_address() : std::string(); }

    void setAppkeydelegate(std::string appKey, FeedbackClientDelegate* delegate);
    const std::string& appKey() const { return m_appKey; }
    FeedbackClientDelegate* delegate() const { return m_delegate; }
    // nullptr detaches: no report of the posts started so far reaches anybody.
    void setDelegate(FeedbackClientDelegate* delegate);

    // Starts the post; the report follows on the main loop. A dictionary that
    // is no JSON object, or no address, is reported as an error.
    void post(const nlohmann::json& dictionary);

    // The bodies posted so far (tests).
    const std::vector<nlohmann::json>& posted() const { return m_posted; }
    size_t postsUnderWay() const { return m_running.size(); }
    // Cancels posts under way (without reports) and forgets the delegate, the
    // key and the record; the address stays.
    void reset();

private:
    // Reports to the delegate when it is still the one of the post's start.
    void report(unsigned delegateSerial, std::optional<std::string> error);

    std::function<std::string()> m_address;
    std::string m_appKey;
    FeedbackClientDelegate* m_delegate = nullptr;
    std::vector<std::shared_ptr<HttpTransfer>> m_running;
    std::vector<nlohmann::json> m_posted;
    unsigned m_generation = 0;
    // Changes whenever a different delegate is set (or detached), so that a
    // new delegate at the address of a gone one is not taken for it.
    unsigned m_delegateSerial = 0;
};
