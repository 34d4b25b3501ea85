// The outside clients: reachability, payment result parser, feedback, QQ
// login, push client.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clients/DeviceIdentifier.h"
#include "platform/clients/FeedbackClient.h"
#include "platform/clients/PaymentResultParser.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/clients/Reachability.h"
#include "platform/kit/RunLoop.h"
#include "core/Settings.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestSupport.h"

namespace {

// Fixture shared by these tests. It adds nothing to testsupport::DocumentsTest, whose documents()
// folder the push test compares the device identifier against.
class Clients : public testsupport::DocumentsTest {};

// A loopback socket bound to a free port; listening or not.
class LoopbackPort {
public:
    // Binding to port 0 lets the system pick a free port, which bindLoopback writes into m_port.
    // If m_fd were declared first, m_port's own default initialiser would then reset the port to
    // 0. A socket that is bound but never listens refuses connections.
    explicit LoopbackPort(bool listen, int backlog = 4) : m_fd(testsupport::bindLoopback(0, &m_port)) {
        EXPECT_GE(m_fd, 0);
        if (listen) {
            EXPECT_EQ(::listen(m_fd, backlog), 0);
        }
    }
    // The socket stays open, and the port stays in its state, only as long as this object lives. A
    // test that needs a refused address must keep it in scope while asking.
    ~LoopbackPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_port = 0;  // before m_fd: set by its initialiser
    int m_fd = -1;
};

}  // namespace

// Compares real probes against a listening port and a refusing port, then shows that scripted mode
// answers in place of any probe.
TEST_F(Clients, ReachabilityTriesTheProbeHostsPort) {
    // Each question waits for its own probe here.
    Reachability::setAnswerWait(30);
    LoopbackPort listening(true);
    // Bound but not listening: connections are refused.
    LoopbackPort closed(false);

    auto open = Reachability::reachabilityWithHostName("127.0.0.1:" + std::to_string(listening.port()));
    EXPECT_NE(open->currentReachabilityStatus(), NotReachable);
    auto shut = Reachability::reachabilityWithHostName("127.0.0.1:" + std::to_string(closed.port()));
    EXPECT_EQ(shut->currentReachabilityStatus(), NotReachable);
    // A name that must be resolved, here localhost, reaches the listening port too. A reachable
    // host reports ReachableViaWiFi.
    EXPECT_EQ(Reachability::reachabilityWithHostName("localhost:" + std::to_string(listening.port()))
                  ->currentReachabilityStatus(),
              ReachableViaWiFi);
    // Each string fails to give a usable host and port: an empty host, an empty port, port 0, port
    // 70000, a non-digit port, an unclosed bracket, a space, or '@'. Each is reported
    // NotReachable, and the failing string is printed with the failure.
    for (const char* bad : {"", ":80", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:8x", "[::1",
                            "a b:80", "user@host"})
        EXPECT_EQ(Reachability::reachabilityWithHostName(bad)->currentReachabilityStatus(), NotReachable) << bad;

    // Scripted, no connection is tried; every question is recorded.
    Reachability::setScriptedReachable(true);
    // Scripted reachable wins even for the port that refuses connections.
    EXPECT_EQ(shut->currentReachabilityStatus(), ReachableViaWiFi);
    Reachability::setScriptedReachable(false);
    // Scripted unreachable wins even for the port that has a listener.
    EXPECT_EQ(open->currentReachabilityStatus(), NotReachable);
    ASSERT_FALSE(Reachability::askedHosts().empty());
    // Questions are recorded in scripted mode as well, and the last one asked was about open.
    EXPECT_EQ(Reachability::askedHosts().back(), open->hostName());
}

// A probe that cannot end soon never holds the question: a listener whose
// queue is full drops further connection attempts, so the probe's connect
// waits out its time-out. Meanwhile the question answers at once from what
// is known (nothing yet: reachable), and once the probe has ended, from it.
TEST_F(Clients, ReachabilityNeverWaitsForTheNetwork) {
    // A backlog of 0 lets the queue hold at most one pending connection, so after the filler below
    // takes it, further connection attempts to this port get no answer and the probe has to wait
    // out its time-out.
    LoopbackPort full(true, 0);
    // One connection fills a queue of none; it is never accepted.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The filler connects to the full listener's own port on 127.0.0.1. htonl and htons put the
    // address and port into network byte order.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(full.port()));
    ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // With a 0.5 time-out the probe ends and reports NotReachable well inside the 10-second
    // polling window below. That window ends early only because the probe does.
    Reachability::setTimeout(0.5);
    auto host = Reachability::reachabilityWithHostName("127.0.0.1:" + std::to_string(full.port()));

    using Clock = std::chrono::steady_clock;
    // Each question must come back in under 0.25, half the probe's time-out. A question that
    // blocked on the probe would take about 0.5 and fail here.
    auto ask = [&] {
        const testsupport::HeldClock held;
        const NetworkStatus status = host->currentReachabilityStatus();
        EXPECT_LT(held.seconds(), 0.25);
        return status;
    };
    // Nothing is known yet, so the first answer is reachable even though the port cannot be
    // connected to.
    EXPECT_EQ(ask(), ReachableViaWiFi);
    NetworkStatus later = ReachableViaWiFi;
    // Polls every 50 ms for at most 10 seconds and stops as soon as an answer reports
    // NotReachable. That answer can only come from the probe that timed out.
    for (const auto until = Clock::now() + std::chrono::seconds(10); later != NotReachable && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later = ask();
    }
    EXPECT_EQ(later, NotReachable);
    ::close(filler);
}

// splitHostPort gives a (host, port) pair. The port defaults to 80 when absent, brackets are
// removed from IPv6 hosts, and a bare "::1" is taken whole as the host rather than read as a port.
TEST_F(Clients, ReachabilityHostNames) {
    struct Case {
        const char* name;
        // nullopt means the name is refused. Here that covers ports outside 1 to 65535, an empty
        // port, text after the closing bracket, an empty name, and a slash.
        std::optional<std::pair<std::string, int>> split;
    };
    const Case cases[] = {
        {"example.org", std::make_pair("example.org", 80)},
        {"127.0.0.1:8640", std::make_pair("127.0.0.1", 8640)},
        {"[::1]:8080", std::make_pair("::1", 8080)},
        {"[::1]", std::make_pair("::1", 80)},
        {"::1", std::make_pair("::1", 80)},
        {"host:65535", std::make_pair("host", 65535)},
        {"host:1", std::make_pair("host", 1)},
        {"host:0", std::nullopt},
        {"host:-1", std::nullopt},
        {"host:", std::nullopt},
        {"[::1]x", std::nullopt},
        {"", std::nullopt},
        {"a/b", std::nullopt},
    };
    // The pair type is printable, so a mismatch shows the name and both values.
    for (const auto& c : cases) EXPECT_EQ(Reachability::splitHostPort(c.name), c.split) << c.name;
}

// Three input shapes parse. The first is JSON, either with a nested memo object whose ResultStatus
// or resultStatus is a digit string, or flat with a number; a leading '?' is skipped. The second
// uses key={value} pairs joined by ';'. The third uses key=value pairs joined by '&', where values
// may be quoted and keys may come in any order.
TEST_F(Clients, PaymentResultParserTable) {
    struct Case {
        std::string query;
        // nullopt means parsing must fail. That happens for a status that is not plain digits
        // fitting an int (for example -9000, 90x0, 9000.5 or twenty nines), for mismatched braces
        // and quotes, and for empty braces.
        std::optional<int> status;
        // The memo becomes statusMessage. It is empty when the input has none, as with "{4000}"
        // padded with spaces, which still parses to 4000.
        std::string memo;
    };
    const Case cases[] = {
        {R"({"memo":{"ResultStatus":"9000","memo":"","result":"partner=1"},"requestType":"safepay"})", 9000, ""},
        {R"({"memo":{"ResultStatus":"6001","memo":"用户中途取消"},"requestType":"safepay"})", 6001, "用户中途取消"},
        {R"({"resultStatus":9000,"memo":"ok"})", 9000, "ok"},
        {R"(?{"memo":{"resultStatus":"4000"}})", 4000, ""},
        {"resultStatus={9000};memo={};result={partner=\"2088\"&success=\"true\"}", 9000, ""},
        {"resultStatus={6002};memo={网络连接出错}", 6002, "网络连接出错"},
        {"resultStatus=9000&memo=done&alipay_user_id=2088", 9000, "done"},
        {"memo=x&resultStatus=8000", 8000, "x"},
        {"resultStatus=\"6001\"&memo=\"cancelled\"", 6001, "cancelled"},
        {"resultStatus= { 4000 } ", 4000, ""},
        // Nothing to read.
        {"", std::nullopt, ""},
        {"?", std::nullopt, ""},
        {"not a result", std::nullopt, ""},
        {"memo=only", std::nullopt, ""},
        {"resultStatus=", std::nullopt, ""},
        {"resultStatus={90x0}", std::nullopt, ""},
        {"resultStatus=-9000", std::nullopt, ""},
        {"resultStatus=99999999999999999999", std::nullopt, ""},
        {R"({"memo":{"ResultStatus":"abc"}})", std::nullopt, ""},
        {R"({"memo":{"ResultStatus":9000.5}})", std::nullopt, ""},
        {R"({"requestType":"safepay"})", std::nullopt, ""},
        {R"({"memo":)", std::nullopt, ""},
        {"[9000]", std::nullopt, ""},
        {"resultStatus={9000\"", std::nullopt, ""},
        {"resultStatus=\"9000}", std::nullopt, ""},
        {"resultStatus={}", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto r = PaymentResultParser::parse(c.query);
        // ASSERT stops at the first case whose success or failure is wrong, before dereferencing
        // an empty result.
        ASSERT_EQ(r.has_value(), c.status.has_value()) << c.query;
        if (!r) continue;
        EXPECT_EQ(r->statusCode, *c.status) << c.query;
        EXPECT_EQ(r->statusMessage, c.memo) << c.query;
        // Only 9000 counts as paid. For example 8000, 6001 and 4000 parse but isPaid() is false.
        EXPECT_EQ(r->isPaid(), *c.status == 9000) << c.query;
    }
    auto r = PaymentResultParser::parse("resultStatus={9000};memo={};result={partner=\"2088\"&success=\"true\"}");
    ASSERT_TRUE(r);
    // resultString keeps the text inside the result braces as it stands, quotes and '&' included,
    // without splitting it further.
    EXPECT_EQ(r->resultString, "partner=\"2088\"&success=\"true\"");
}

namespace {

// Keeps each report in order. nullopt stands for success, and a string is the error text the
// client passed on.
struct FeedbackRecorder : FeedbackClientDelegate {
    std::vector<std::optional<std::string>> reports;
    void postFinishedWithError(const std::optional<std::string>& error) override { reports.push_back(error); }
};

}  // namespace

// Covers the three ways a post can end: success, a 400 refusal from the server, and a refused
// connection. It also shows that non-dictionary input and an empty address are refused without
// sending.
TEST_F(Clients, FeedbackPostReachesTheServer) {
    testsupport::TestHttpServer http;
    // The handler runs on the server's thread while the test reads received, so both sides lock
    // this mutex.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> received;  // content type, body
    http.postRaw("/feedback", [&](const httplib::Request& req, const std::string& body, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        received.emplace_back(req.get_header_value("Content-Type"), body);
        // Passing false turns off exceptions, so a body that is not JSON yields a discarded value.
        // is_object() is then false and the request gets the success reply.
        nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
        if (j.is_object() && j.value("content", "") == "refuse") {
            res.status = 400;
            res.set_content(R"({"error":"反馈内容不能为空"})", "application/json");
        } else {
            // An "error" of "0" is taken as success: the delegate hears nullopt.
            res.set_content(R"({"error":"0"})", "application/json");
        }
    });
    http.start();

    // The client is a single shared instance, so its address and delegate carry over between
    // tests. Each test sets both before posting.
    FeedbackClient& client = FeedbackClient::sharedInstance();
    client.setAddress(http.url("/feedback"));
    FeedbackRecorder screen;
    // Sets the appkey, which the client adds to the posted body as "appkey", and the delegate that
    // hears this post's report.
    client.setAppkeydelegate("demofeedbackkey", &screen);
    nlohmann::json dict = {{"content", "题目太少了"}, {"contact", {{"email", "a@b.cn"}}}};
    client.post(dict);
    // Reports are delivered on the main run loop, so the loop is pumped until one arrives or the
    // limit of 20 runs out.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen.reports.empty(); }, 20));
    ASSERT_EQ(screen.reports.size(), 1u);
    EXPECT_EQ(screen.reports[0], std::nullopt);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].first, "application/json; charset=utf-8");
        nlohmann::json body = nlohmann::json::parse(received[0].second);
        EXPECT_EQ(body["content"], "题目太少了");
        EXPECT_EQ(body["contact"]["email"], "a@b.cn");
        EXPECT_EQ(body["appkey"], "demofeedbackkey");
    }

    // A refusal and a dead address come back as errors.
    client.post({{"content", "refuse"}});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen.reports.size() == 2; }, 20));
    // The error field of the 400 reply becomes the report text.
    EXPECT_EQ(screen.reports[1], std::optional<std::string>("反馈内容不能为空"));
    LoopbackPort closed(false);
    client.setAddress("http://127.0.0.1:" + std::to_string(closed.port()) + "/feedback");
    client.post(dict);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen.reports.size() == 3; }, 20));
    // A refused connection still produces exactly one report, with some error text.
    EXPECT_TRUE(screen.reports[2].has_value());
    EXPECT_EQ(client.postsUnderWay(), 0u);

    // What is not a dictionary, or has nowhere to go, is refused unsent.
    client.setAddress(http.url("/feedback"));
    client.post(nlohmann::json::array({"content", "x"}));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen.reports.size() == 4; }, 20));
    // The array is refused before sending, and the report still comes through the main loop.
    EXPECT_EQ(screen.reports[3], std::optional<std::string>("the feedback is not a dictionary"));
    client.setAddress("");
    client.post(dict);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen.reports.size() == 5; }, 20));
    EXPECT_EQ(screen.reports[4], std::optional<std::string>("no feedback address"));
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first post and the refused one reached the server. The dead address, the array and
    // the empty address sent nothing to it.
    EXPECT_EQ(received.size(), 2u);
}

class FeedbackToDevServer : public testsupport::DevServerFixture {};

TEST_F(FeedbackToDevServer, PostReachesTheFeedbackEndpoint) {
    // The address comes from the settings, which point at the devserver.
    FeedbackClient& client = FeedbackClient::sharedInstance();
    // The client's address is already set from Settings when this fixture runs, and matches the
    // devserver's /feedback endpoint.
    EXPECT_EQ(client.address(), baseUrl() + "/feedback");
    FeedbackRecorder screen;
    client.setAppkeydelegate(Settings::shared().feedbackAppKey, &screen);
    client.post({{"content", "听力题的音频有杂音"}, {"contact", {{"email", "student@example.cn"}}}});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen.reports.empty(); }, 20));
    EXPECT_EQ(screen.reports[0], std::nullopt);

    // The devserver records each request it handled, with path, status and parsed parameters, so
    // the test can check the appkey the client added.
    auto received = server().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/feedback");
    EXPECT_EQ(received[0].status, 200);
    EXPECT_EQ(received[0].params["content"], "听力题的音频有杂音");
    EXPECT_EQ(received[0].params["contact"]["email"], "student@example.cn");
    EXPECT_EQ(received[0].params["appkey"], Settings::shared().feedbackAppKey);
    // The devserver stores the posted body in its feedback table, so the stored text is checked as
    // well as the received one.
    nlohmann::json stored = nlohmann::json::parse(server().queryText("SELECT body FROM feedback"));
    EXPECT_EQ(stored["content"], "听力题的音频有杂音");

    // The server refuses an empty text: the delegate hears its error.
    client.post({{"content", ""}, {"contact", {{"email", "student@example.cn"}}}});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen.reports.size() == 2; }, 20));
    // The devserver refuses empty content with the same message the local test server used, and
    // the client passes it to the delegate unchanged.
    EXPECT_EQ(screen.reports[1], std::optional<std::string>("反馈内容不能为空"));
}

TEST_F(Clients, FeedbackDelegateDetachedHearsNothing) {
    testsupport::TestHttpServer http;
    std::atomic<int> served{0};
    // served is atomic because the server thread increments it while the test thread reads it.
    http.postRaw("/feedback", [&](const httplib::Request&, const std::string&, httplib::Response& res) {
        res.set_content("{}", "application/json");
        ++served;
    });
    http.start();

    FeedbackClient& client = FeedbackClient::sharedInstance();
    client.setAddress(http.url("/feedback"));
    {
        FeedbackRecorder screen;
        client.setAppkeydelegate("k", &screen);
        client.post({{"content", "x"}});
        // Detaching before screen is destroyed at the end of this block means the later reply has
        // no delegate to call. The post itself stays under way.
        client.setDelegate(nullptr);  // the screen goes before the reply
    }
    FeedbackRecorder later;  // a bystander that must not be called either
    // Waits for the post to finish so any late report would already have been delivered.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return client.postsUnderWay() == 0; }, 20));
    EXPECT_EQ(served.load(), 1);  // the feedback itself was delivered
    EXPECT_TRUE(later.reports.empty());

    // No address: an error, on the main loop, not at once.
    client.setAddress(std::string());
    client.setAppkeydelegate("k", &later);
    client.post({{"content", "x"}});
    // The error for an empty address is never delivered synchronously inside post(), even though
    // nothing is sent.
    EXPECT_TRUE(later.reports.empty());
    // It arrives once the main loop runs.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !later.reports.empty(); }, 5));
    EXPECT_TRUE(later.reports[0].has_value());
}

// Shows that each report is tied to the delegate that was set when its post was made, not to
// whichever delegate is current when the answer comes.
TEST_F(Clients, FeedbackReportGoesOnlyToTheDelegateOfItsPost) {
    testsupport::TestHttpServer http;
    http.postRaw("/feedback", [&](const httplib::Request&, const std::string&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    http.start();
    FeedbackClient& client = FeedbackClient::sharedInstance();
    client.setAddress(http.url("/feedback"));

    // A first screen posts and goes; a second one posts before the first
    // post is answered: it hears its own report only.
    auto first = std::make_unique<FeedbackRecorder>();
    client.setAppkeydelegate("k", first.get());
    client.post({{"content", "first"}});
    client.setDelegate(nullptr);
    // The first recorder is destroyed before its post is answered.
    first.reset();
    // Possibly at the address the first one had.
    auto second = std::make_unique<FeedbackRecorder>();
    client.setAppkeydelegate("k", second.get());
    client.post({{"content", "second"}});
    // The same delegate posting again hears both of its posts.
    client.setAppkeydelegate("k", second.get());
    client.post({{"content", "third"}});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return client.postsUnderWay() == 0; }, 20));
    // Runs whatever is already due on the main loop, so any report queued as the last post
    // finished is counted.
    RunLoop::main().advance(0);
    EXPECT_EQ(second->reports.size(), 2u);
    // Every post is recorded, including the one whose delegate left before the answer.
    EXPECT_EQ(client.posted().size(), 3u);

    // A post whose delegate was replaced before the answer reports to nobody.
    FeedbackRecorder third;
    client.post({{"content", "fourth"}});
    client.setDelegate(&third);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return client.postsUnderWay() == 0; }, 20));
    RunLoop::main().advance(0);
    EXPECT_TRUE(third.reports.empty());
    // The fourth post was made with second as delegate, which was then replaced by third. Neither
    // hears it: second stays at two and third hears nothing.
    EXPECT_EQ(second->reports.size(), 2u);
}

namespace {

// Turns each delegate callback into a word so a whole sequence of calls can be compared at once.
struct QQRecorder : QQLoginClientDelegate {
    std::vector<std::string> calls;
    void tencentDidLogin() override { calls.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancelled" : "failed"); }
    void tencentDidNotNetWork() override { calls.push_back("network"); }
};

const std::vector<std::string> kPermissions = {"get_user_info", "get_simple_userinfo"};

}  // namespace

TEST_F(Clients, QQLoginScriptedOutcomes) {
    // Without configure, QQ counts as not installed. That is why the scripted runs below need the
    // browser flag.
    EXPECT_FALSE(QQLoginClient::iphoneQQInstalled());  // off unless configured
    struct Case {
        QQLoginClient::Outcome outcome;
        const char* call;
    };
    const Case cases[] = {
        {QQLoginClient::Outcome::Success, "login"},
        {QQLoginClient::Outcome::Cancelled, "cancelled"},
        {QQLoginClient::Outcome::Failed, "failed"},
        {QQLoginClient::Outcome::NoNetwork, "network"},
    };
    for (const auto& c : cases) {
        // Each scripted outcome carries a token and an open id. Only a success copies them into
        // the client.
        QQLoginClient::setScriptedOutcome(QQLoginClient::Script{c.outcome, "token-1", "open-1"});
        QQRecorder panel;
        QQLoginClient qq("100000001", &panel);
        // Passing true allows the browser. With QQ not installed this is the only way the
        // authorisation starts, and it returns true once started.
        ASSERT_TRUE(qq.authorizeinSafari(kPermissions, true));
        EXPECT_TRUE(panel.calls.empty());  // reported on the main loop
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !panel.calls.empty(); }, 5));
        EXPECT_EQ(panel.calls, std::vector<std::string>{c.call});
        bool ok = c.outcome == QQLoginClient::Outcome::Success;
        EXPECT_EQ(qq.accessToken(), ok ? "token-1" : "");
        EXPECT_EQ(qq.openId(), ok ? "open-1" : "");
    }
    // Each of the four started authorisations is recorded with its permissions and its browser
    // flag.
    ASSERT_EQ(QQLoginClient::authorizations().size(), 4u);
    EXPECT_EQ(QQLoginClient::authorizations()[0].permissions, kPermissions);
    EXPECT_TRUE(QQLoginClient::authorizations()[0].inSafari);

    // Without QQ and without the browser nothing starts.
    QQRecorder panel;
    QQLoginClient qq("100000001", &panel);
    // With QQ not installed and the browser not allowed, nothing starts, false is returned, and no
    // authorisation is recorded.
    EXPECT_FALSE(qq.authorizeinSafari(kPermissions, false));
    EXPECT_EQ(QQLoginClient::authorizations().size(), 4u);

    // A client released before its report hears nothing (and nothing crashes).
    {
        QQLoginClient gone("100000001", &panel);
        gone.authorizeinSafari(kPermissions, true);
    }
    // The predicate is never true, so this just runs the main loop for 0.05 to let the released
    // client's pending report come due. The return value is ignored.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(panel.calls.empty());
}

TEST_F(Clients, QQLoginUrlClaimAndHandOver) {
    // Configures application id 100000001 with QQ marked installed. Return URLs use the scheme
    // tencent followed by that id.
    QQLoginClient::configure({"100000001", true});
    EXPECT_TRUE(QQLoginClient::iphoneQQInstalled());
    // The scheme is matched without regard to case, and the rest of the URL does not matter for
    // the claim.
    EXPECT_TRUE(QQLoginClient::CanHandleOpenURL("tencent100000001://qzapp/mqzone/0?access_token=a"));
    EXPECT_TRUE(QQLoginClient::CanHandleOpenURL("Tencent100000001://x"));
    EXPECT_FALSE(QQLoginClient::CanHandleOpenURL("tencent100000002://x"));
    EXPECT_FALSE(QQLoginClient::CanHandleOpenURL("wx0123456789abcdef://x"));
    EXPECT_FALSE(QQLoginClient::CanHandleOpenURL("http://safepay/?x"));
    // A URL that is not claimed is not handled and returns false. It is also left out of
    // handedURLs below.
    EXPECT_FALSE(QQLoginClient::HandleOpenURL("wx0123456789abcdef://x"));
    // Claimed with nobody waiting: swallowed.
    EXPECT_TRUE(QQLoginClient::HandleOpenURL("tencent100000001://qzapp?access_token=a&openid=b"));

    QQRecorder panel;
    QQLoginClient qq("100000001", &panel);
    // QQ now counts as installed, so the authorisation starts without the browser.
    ASSERT_TRUE(qq.authorizeinSafari(kPermissions, false));
    // Query values are percent-decoded, so %2D gives '-' and %20 gives a space, and expires_in is
    // read as a number. The delegate is called synchronously inside HandleOpenURL, without pumping
    // the loop.
    EXPECT_TRUE(QQLoginClient::HandleOpenURL(
        "tencent100000001://qzapp/mqzone/0?openid=OPEN%2D1&access_token=TOKEN%201&expires_in=7776000"));
    EXPECT_EQ(panel.calls, std::vector<std::string>{"login"});
    EXPECT_EQ(qq.accessToken(), "TOKEN 1");
    EXPECT_EQ(qq.openId(), "OPEN-1");
    EXPECT_EQ(qq.expiresIn(), 7776000);
    // The authorisation is over: a second return changes nothing.
    EXPECT_TRUE(QQLoginClient::HandleOpenURL("tencent100000001://qzapp#error=cancel"));
    EXPECT_EQ(panel.calls.size(), 1u);

    // An error can come in the fragment or the query. cancel and user_cancel map to cancelled,
    // network maps to network, and any other error maps to failed. A token without an openid also
    // fails, and no token is kept.
    const std::pair<const char*, const char*> returns[] = {
        {"tencent100000001://qzapp#error=cancel", "cancelled"},
        {"tencent100000001://qzapp?error=user_cancel", "cancelled"},
        {"tencent100000001://qzapp?error=network", "network"},
        {"tencent100000001://qzapp?error=denied", "failed"},
        {"tencent100000001://qzapp?access_token=only", "failed"},
    };
    for (const auto& [url, call] : returns) {
        QQRecorder p;
        QQLoginClient client("100000001", &p);
        client.authorizeinSafari(kPermissions, false);
        EXPECT_TRUE(QQLoginClient::HandleOpenURL(url));
        EXPECT_EQ(p.calls, std::vector<std::string>{call}) << url;
        EXPECT_EQ(client.accessToken(), "") << url;
    }
    // Eight claimed URLs are recorded: the one swallowed with nobody waiting, the login, the late
    // cancel, and the five returns above.
    EXPECT_EQ(QQLoginClient::handedURLs().size(), 8u);

    // A client of another application waiting for its return claims its own
    // scheme, and only while it waits.
    {
        QQRecorder p;
        QQLoginClient other("100000002", &p);
        // Before its client waits, another application's scheme is not claimed, because only the
        // configured id is claimed up front.
        EXPECT_FALSE(QQLoginClient::CanHandleOpenURL("tencent100000002://x"));
        ASSERT_TRUE(other.authorizeinSafari(kPermissions, false));
        EXPECT_TRUE(QQLoginClient::CanHandleOpenURL("tencent100000002://x"));
        EXPECT_FALSE(QQLoginClient::CanHandleOpenURL("tencent100000003://x"));
        EXPECT_TRUE(QQLoginClient::HandleOpenURL("tencent100000002://qzapp?access_token=T&openid=O&expires_in=60"));
        EXPECT_EQ(p.calls, std::vector<std::string>{"login"});
        EXPECT_EQ(other.expiresIn(), 60);
        // Once the return is handled the wait is over, and the scheme is no longer claimed.
        EXPECT_FALSE(QQLoginClient::CanHandleOpenURL("tencent100000002://x"));
        // Asking again forgets what the last login gave.
        ASSERT_TRUE(other.authorizeinSafari(kPermissions, false));
        EXPECT_EQ(other.accessToken(), "");
        EXPECT_EQ(other.openId(), "");
        EXPECT_EQ(other.expiresIn(), 0);
    }
}

TEST_F(Clients, PushClientRecordsAndSuppliesTheDeviceIdentifier) {
    // The three flags together are recorded as 7.
    PushClient::registerForRemoteNotificationTypes(PushClient::TypeBadge | PushClient::TypeSound |
                                                   PushClient::TypeAlert);
    nlohmann::json launchPayload = {{"aps", {{"alert", "新内容"}}}, {"push_type", "1"}, {"push_content", "http://x/"}};
    // Passing a launch notification through the options marks the client started and records that
    // payload first.
    PushClient::setupWithOption({{PushClient::kLaunchRemoteNotificationKey, launchPayload}});
    // The raw token bytes are recorded as lowercase hex, two digits per byte: 0x01, 0xab and 0xff
    // give "01abff".
    PushClient::registerDeviceToken(std::string("\x01\xab\xff", 3));
    nlohmann::json payload = {{"aps", {{"alert", "hi"}}}, {"push_type", "2"}};
    PushClient::handleRemoteNotification(payload);

    const auto& r = PushClient::record();
    EXPECT_EQ(r.registeredTypes, 7);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.deviceToken, "01abff");
    // Notifications are kept in arrival order, the launch payload before the one handled
    // afterwards.
    EXPECT_EQ(r.notifications, (std::vector<nlohmann::json>{launchPayload, payload}));

    // The identifier kept beside the Documents folder, the one the requests send.
    std::string id = PushClient::deviceIdentifier();
    EXPECT_TRUE(DeviceIdentifier::isUuid(id));
    // The identifier is the one DeviceIdentifier keeps for this test's Documents folder, so the
    // push client and requests send the same value.
    EXPECT_EQ(id, DeviceIdentifier::identifier(documents()));
    // Asking again returns the same identifier rather than a new UUID.
    EXPECT_EQ(PushClient::deviceIdentifier(), id);
    PushClient::setAlias(id);
    EXPECT_EQ(r.aliases, std::vector<std::string>{id});

    PushClient::reset();
    // After reset, the identifier is no longer supplied: asking for it throws std::logic_error.
    EXPECT_THROW(PushClient::deviceIdentifier(), std::logic_error);
}
