// The request frame over real HTTP against small servers of the test's own:
// signing on the wire, statuses, unreadable replies, release before the
// reply, the reply cache, transport failures and requests without delegate.
#include <atomic>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "net/NetWork.h"
#include "net/NetWorkAccount.h"
#include "net/NetWorkAppreciation.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

using nlohmann::json;
using nettest::Recorder;
using nettest::ReplyServer;
using nettest::closedAddress;

namespace {

// A learning request reduced to the frame: a method, a "uid", an optional
// cache key, and the "data" list's length as its result.
class Probe : public NetWorkSelf {
public:
    // Returned by cacheKey(). Left empty, the probe has no reply cache. Tests that set it share
    // one stored entry under that key.
    std::optional<std::string> key;
    // Counts calls to buildResults, so a test can tell whether a reply got past status reading
    // into result building.
    int built = 0;
    size_t items = 0;

    // The URL is read from the installed Settings when the request is sent, so a ServerSettings
    // created beforehand routes the probe to the test's server.
    std::string GetUrl() const override { return Settings::shared().learningServer + "/client.php"; }
    void SendMessage() override {
        // The non-ASCII "uid" makes the signature and body checks cover UTF-8 text as well as
        // plain ASCII.
        json params = {{"method", "getUserPoint"}, {"uid", "小明"}};
        startPost(GetPostData(params));
    }

protected:
    std::optional<json> readStatus(const std::string& text) override { return ParseMessage(text); }
    // Counts the call before reading anything. A missing or non-array "data" gives 0 items rather
    // than failing.
    void buildResults(const json& reply) override {
        ++built;
        auto it = reply.find("data");
        items = (it != reply.end() && it->is_array()) ? it->size() : 0;
    }
    std::optional<std::string> cacheKey() const override { return key; }
};

class Frame : public testsupport::DocumentsTest {};

}  // namespace

// The signature is checked by rebuilding it. The keys go in sorted order ("method", "time",
// "uid"), each followed by its value, then the signing constant, and the whole is hashed with MD5.
// The time is read back from the sent body because no FixedClock is installed here.
TEST_F(Frame, SignedBodyOnTheWire) {
    ReplyServer server;
    nettest::ServerSettings settings(server.url());
    Probe p;
    Recorder rec;
    p.delegate = &rec;
    p.SendMessage();
    ASSERT_TRUE(rec.wait());

    json sent = nettest::learningParams(server.lastBody());
    ASSERT_TRUE(sent.contains("time"));
    const std::string time = sent["time"];
    EXPECT_EQ(sent["auth"], Utility::md5HexDigest("methodgetUserPointtime" + time + "uid小明" +
                                                  Settings::shared().signingConstant));
    // The server's default reply has "error" "0", which gives rCode 1.
    EXPECT_EQ(p.rCode, 1);
    EXPECT_FALSE(p.isSending());
}

// Each case sets a reply and its expected outcome. An "error" of "0" gives rCode 1 and builds. No
// "error" still builds, with rCode 1 and no error text. Any other error text gives rCode 0, with
// "<br/>" turned into a newline and no build. HTML and a top-level array give rCode 0, no error
// and no build.
TEST_F(Frame, StatusesOfLiveReplies) {
    struct Case {
        std::string reply;
        int rCode;
        std::optional<std::string> error;
        int built;
    } cases[] = {
        {R"({"error":"0","data":[1,2]})", 1, "0", 1},
        {R"({"data":[]})", 1, std::nullopt, 1},
        {R"({"error":"今日积分已用完<br/>明天再来"})", 0, "今日积分已用完\n明天再来", 0},
        {"<html><head><title>502 Bad Gateway</title></head></html>", 0, std::nullopt, 0},
        {R"([{"error":"0"}])", 0, std::nullopt, 0},
    };
    ReplyServer server;
    nettest::ServerSettings settings(server.url());
    for (auto& c : cases) {
        // The reply is served as text/html to show that it is parsed whatever its content type.
        server.setReply(c.reply, "text/html");
        Probe p;
        Recorder rec;
        p.delegate = &rec;
        p.SendMessage();
        ASSERT_TRUE(rec.wait()) << c.reply;
        // The predicate is never true, so the loop is pumped for 0.05 s. That lets a stray second
        // callback arrive before the calls are counted.
        RunLoop::main().runUntil([] { return false; }, 0.05);  // nothing more arrives
        EXPECT_EQ(rec.calls, 1) << c.reply;
        EXPECT_EQ(rec.last, &p);
        EXPECT_EQ(p.rCode, c.rCode) << c.reply;
        EXPECT_EQ(p.error, c.error) << c.reply;
        EXPECT_EQ(p.built, c.built) << c.reply;
    }
}

// The handler holds its reply until the request has been destroyed, so the reply reaches the
// client after its request is gone.
TEST_F(Frame, ReleasedBeforeTheReplyNeverCallsBack) {
    testsupport::TestHttpServer http;
    std::atomic<bool> arrived{false}, answered{false};
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Runs on the server's thread. The 20 s cap keeps a stuck test from blocking the handler for
    // good.
    http.postRaw("/client.php", [&](const httplib::Request&, const std::string&, httplib::Response& res) {
        arrived = true;
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        res.set_content(R"({"error":"0"})", "application/json");
        answered = true;
    });
    http.start();
    nettest::ServerSettings settings(http.url(""));

    Recorder rec;
    auto p = std::make_unique<Probe>();
    p->delegate = &rec;
    p->SendMessage();
    // Waiting until the request reached the server makes sure the transfer is in flight when the
    // request is destroyed.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return arrived.load(); }, 20));
    p.reset();
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // "answered" only says the handler finished. The client side of that transfer is processed by
    // the loop pumped during the later request.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.load(); }, 20));

    // A later request on the same loop completes; the released one stays silent.
    http.stop();
    ReplyServer other;
    nettest::ServerSettings again(other.url());
    Probe q;
    Recorder rq;
    q.delegate = &rq;
    q.SendMessage();
    // Pumping the loop for this request also processes the released request's finished transfer.
    // rec staying at 0 shows that no callback reached the old delegate.
    ASSERT_TRUE(rq.wait());
    EXPECT_EQ(rec.calls, 0);
}

TEST_F(Frame, DelegateMayDropTheRequestInsideItsCallback) {
    ReplyServer server;
    nettest::ServerSettings settings(server.url());
    auto p = std::make_unique<Probe>();
    Recorder rec;
    // The callback runs inside NetWorkFinished, so destroying p here frees the request while its
    // own callback is still on the stack.
    rec.then = [&](NetWork* r) {
        EXPECT_FALSE(r->isSending());  // already forgotten its transfer
        p.reset();
    };
    p->delegate = &rec;
    p->SendMessage();
    ASSERT_TRUE(rec.wait());
    // The delegate really did drop the request.
    EXPECT_EQ(p, nullptr);

    // Replacing it by a new request inside the callback works the same way.
    p = std::make_unique<Probe>();
    Recorder second;
    int sent = 0;
    // The first callback replaces p, which destroys the request that is calling back, and sends a
    // new one. The second callback comes from that new request, so calls reaches 2.
    second.then = [&](NetWork*) {
        if (sent++ == 0) {
            p = std::make_unique<Probe>();
            p->delegate = &second;
            p->SendMessage();
        }
    };
    p->delegate = &second;
    p->SendMessage();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return second.calls == 2; }, 30));
}

// The steps run in order on one key: a failure with nothing stored, then a refusal and a success
// against a live server, then replays of the stored entry and of damaged entries.
TEST_F(Frame, CacheReplaysTheLastGoodReplyAfterATransportFailure) {
    const std::string key = "NetWorkMyTingList0";
    {
        // Nothing stored yet: the failure is reported.
        nettest::ServerSettings settings(closedAddress());
        Probe p;
        p.key = key;
        Recorder rec;
        p.delegate = &rec;
        // Collects log lines while it lives. Here it is checked for the "requestFailed" entry.
        Log::Capture log;
        p.SendMessage();
        ASSERT_TRUE(rec.wait());
        // rCode -1 with the fixed failure text marks a transport failure. built stays 0 because no
        // reply was read.
        EXPECT_EQ(p.rCode, -1);
        EXPECT_EQ(p.error, "网络连接失败");
        EXPECT_EQ(p.built, 0);
        EXPECT_TRUE(log.contains("requestFailed"));
    }
    const std::string good = R"({"error":"0","data":[{"id":1},{"id":2},{"id":3}]})";
    {
        // A refusal stores nothing; a success is stored even without a delegate.
        ReplyServer server;
        nettest::ServerSettings settings(server.url());
        // A reply with a non-"0" error. The cache must stay empty after it.
        server.setReply(R"({"error":"请先登录"})");
        Probe refused;
        refused.key = key;
        Recorder rec;
        refused.delegate = &rec;
        refused.SendMessage();
        ASSERT_TRUE(rec.wait());
        EXPECT_FALSE(Utility::getNetWorkData(key));

        server.setReply(good);
        Probe silent;
        silent.key = key;
        silent.SendMessage();
        // With no delegate there is no callback to wait for, so the loop runs until isSending
        // turns false.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !silent.isSending(); }, 30));
        EXPECT_EQ(silent.rCode, 1);
        // The stored entry is the exact text of the reply.
        EXPECT_EQ(Utility::getNetWorkData(key), good);
    }
    {
        // Back on a closed address, the stored reply is replayed: rCode 1, error "0", three items
        // and exactly one delegate call.
        nettest::ServerSettings settings(closedAddress());
        Probe p;
        p.key = key;
        Recorder rec;
        p.delegate = &rec;
        p.SendMessage();
        ASSERT_TRUE(rec.wait());
        EXPECT_EQ(p.rCode, 1);
        EXPECT_EQ(p.error, "0");
        EXPECT_EQ(p.items, 3u);
        EXPECT_EQ(rec.calls, 1);

        // A damaged entry never reports success.
        for (std::string damaged : {"garbage", "[1,2]", "\"text\""}) {
            Utility::setNetWorkData(key, damaged);
            Probe d;
            d.key = key;
            Recorder rd;
            d.delegate = &rd;
            d.SendMessage();
            ASSERT_TRUE(rd.wait());
            EXPECT_EQ(d.rCode, -1) << damaged;
            EXPECT_EQ(d.error, "网络连接失败");
            EXPECT_EQ(d.built, 0);
        }
    }
}

TEST_F(Frame, UncachedFailuresAreLoggedAndReported) {
    // Connection refused on 127.0.0.1, for a request without a reply cache of
    // each server and for one whose cache holds nothing yet (the learning
    // frame's case is in the test above).
    struct Case {
        const char* name;
        // "make" builds a fresh request for each case, so every request starts unsent.
        std::function<std::unique_ptr<NetWork>()> make;
    } cases[] = {
        {"learning, no cache", [] { return std::make_unique<Probe>(); }},
        {"value-added, no cache", [] { return std::make_unique<NetWorkGetAppreciationBook>(); }},
        {"value-added, nothing cached", [] { return std::make_unique<NetWorkGetMyAppreciationBook>(); }},
        {"account",
         [] {
             // The account case sets a user name before sending.
             auto r = std::make_unique<NetWorkCheckLogin>();
             r->userName = "u";
             return r;
         }},
    };
    // closedAddress yields a port where nothing listens, so every send fails on connection.
    nettest::ServerSettings settings(closedAddress());
    for (auto& c : cases) {
        auto r = c.make();
        Recorder rec;
        r->delegate = &rec;
        Log::Capture log;
        r->SendMessage();
        ASSERT_TRUE(rec.wait()) << c.name;
        EXPECT_EQ(r->rCode, -1) << c.name;
        EXPECT_EQ(r->error, "网络连接失败") << c.name;
        // The joined log is printed on failure to show what was logged instead.
        EXPECT_TRUE(log.contains("requestFailed")) << c.name << ": " << log.joined();
    }
}

// With no delegate the failure still sets rCode to -1. The test can only wait on isSending.
TEST_F(Frame, FailureWithoutDelegateIsSilent) {
    nettest::ServerSettings settings(closedAddress());
    Probe p;
    p.SendMessage();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !p.isSending(); }, 30));
    EXPECT_EQ(p.rCode, -1);
}
