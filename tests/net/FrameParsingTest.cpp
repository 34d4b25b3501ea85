// The frame's pure parts: the signed learning body, the status readings, the
// value-added result text and the time patterns.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Utility.h"
#include "net/NetWork.h"
#include "net/NetWorkAppreciation.h"
#include "tests/net/NetTestSupport.h"

using nlohmann::json;
using nettest::FixedClock;
using nettest::moment;

namespace {

// Tests the network frame's parts that need no server: time patterns, the signed learning body,
// how learning and value-added replies set rCode and error, and how the list is cut out of
// decrypted value-added text. Probe is a minimal NetWorkSelf whose send does nothing and whose
// status reading goes straight to ParseMessage, so GetPostData and the parsers can be called
// directly. Its address is never contacted here. The signing test fixes the clock with FixedClock
// so that the body's time and the auth digest are known in advance.
class Probe : public NetWorkSelf {
public:
    std::string GetUrl() const override { return "http://127.0.0.1:9/"; }
    void SendMessage() override {}

protected:
    std::optional<json> readStatus(const std::string& text) override { return ParseMessage(text); }
    void buildResults(const json&) override {}
};

// Turns each %XX into one byte and keeps all other characters, so the body's JSON can be parsed
// back. A '%' with fewer than two characters after it is kept as is, and '+' is not turned into a
// space.
std::string urlDecode(const std::string& s) {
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

}  // namespace

// M, d, H and m print without padding, while MM, dd, HH and mm pad to two digits; so 9:05 under
// H:m gives 9:5.
TEST(NetWorkTime, Patterns) {
    std::tm t = moment(2014, 5, 8, 9, 5, 3);
    EXPECT_EQ(NetWork::formatTime(t, "yyyy/M/d H:mm:ss"), "2014/5/8 9:05:03");
    EXPECT_EQ(NetWork::formatTime(t, "yyyy/M/d H:m:ss"), "2014/5/8 9:5:03");
    EXPECT_EQ(NetWork::formatTime(t, "yyyy-MM-dd HH:mm:ss"), "2014-05-08 09:05:03");
    EXPECT_EQ(NetWork::formatTime(t, "yyyy-MM-dd"), "2014-05-08");
    std::tm u = moment(2015, 1, 3, 14, 7, 9);
    EXPECT_EQ(NetWork::formatTime(u, "yyyy/M/d H:mm:ss"), "2015/1/3 14:07:09");
    EXPECT_EQ(NetWork::formatTime(u, "yyyy/M/d H:m:ss"), "2015/1/3 14:7:09");
    EXPECT_EQ(NetWork::formatTime(moment(2020, 12, 31, 23, 59, 59), "yyyy/M/d H:mm:ss"), "2020/12/31 23:59:59");
}

TEST(NetWorkSelfBody, SignsKeysInCharacterCodeOrderThenTheConstant) {
    FixedClock fixed(2014, 5, 8, 9, 5, 3);
    Probe p;
    json params = {{"method", "getUserPoint"}, {"uid", "小明"}};
    // GetPostData adds time and auth to params itself, which is why params is then compared with
    // the decoded body.
    std::string body = p.GetPostData(params);
    const std::string time = "2014-05-08 09:05:03";
    const std::string constant = Settings::shared().signingConstant;
    // "time" sorts between "method" and "uid".
    EXPECT_EQ(params["auth"], Utility::md5HexDigest("methodgetUserPointtime" + time + "uid小明" + constant));
    // The body is the jsonData= prefix followed by URL-encoded JSON, and substr(9) skips that
    // prefix.
    ASSERT_EQ(body.rfind("jsonData=", 0), 0u);
    json sent = json::parse(urlDecode(body.substr(9)));
    EXPECT_EQ(sent, params);
    EXPECT_EQ(sent["time"], time);
    // The indented form.
    EXPECT_NE(urlDecode(body).find("{\n  \"auth\": \""), std::string::npos);

    // Numbers sign as their decimal text and are sent as JSON numbers; upper
    // case sorts before lower case.
    json numbers = {{"method", "getTestRandom"}, {"type", 2}, {"num", 1}, {"Z", -5}};
    p.GetPostData(numbers);
    // Worked order: Z, method, num, time, type, with each key joined straight to its value as
    // text, such as Z-5 and num1.
    EXPECT_EQ(numbers["auth"],
              Utility::md5HexDigest("Z-5methodgetTestRandomnum1time" + time + "type2" + constant));
    EXPECT_TRUE(numbers["type"].is_number());

    // Signing the same parameters again (a request sent once more) leaves the
    // earlier signature out of the new one.
    const json signedOnce = numbers;
    // With the clock fixed, two identical bodies show that the auth added by the first call played
    // no part in the second signature.
    EXPECT_EQ(p.GetPostData(numbers), p.GetPostData(numbers));
    // Re-signing leaves the parameters exactly as they were after the first signing, time and auth
    // included.
    EXPECT_EQ(numbers, signedOnce);

    // The logged form never shows the signature.
    std::string logged = NetWorkSelf::bodyForLog(params);
    EXPECT_EQ(logged.find(params["auth"].get<std::string>()), std::string::npos);
    EXPECT_NE(urlDecode(logged).find("\"auth\": \"********\""), std::string::npos);
    // The logged form does not contain the signing constant in plain text either.
    EXPECT_EQ(logged.find(constant), std::string::npos);
}

TEST(NetWorkSelfStatus, LearningReplies) {
    // A zero error, as text or number, or no error at all means success with rCode 1. Any other
    // value fails with rCode 0 and its text, with each <br/> turned into a newline. object tells
    // whether ParseMessage returns a value, which happens only for a JSON object.
    struct Case {
        std::string reply;
        int rCode;
        std::optional<std::string> error;
        bool object;
    } cases[] = {
        {R"({"error":"0","data":[]})", 1, "0", true},
        {R"({"data":[]})", 1, std::nullopt, true},
        {R"({"error":null})", 1, std::nullopt, true},
        {R"({"error":0})", 1, "0", true},
        {R"({"error":3})", 0, "3", true},
        {R"({"error":"积分不足<br/>请充值"})", 0, "积分不足\n请充值", true},
        {R"({"error":"a<br/>b<br/>c"})", 0, "a\nb\nc", true},
        {R"({"error":false})", 0, "false", true},
        {"<html><body>502</body></html>", 7, "kept", false},
        {R"(["error","0"])", 7, "kept", false},
        {R"("0")", 7, "kept", false},
        {"", 7, "kept", false},
        {"\xff\xfe{}", 7, "kept", false},
    };
    // Each case starts from rCode 7 and error "kept", so a reply that is not an object is seen to
    // change neither.
    for (auto& c : cases) {
        Probe p;
        p.rCode = 7;
        p.error = "kept";
        auto reply = p.ParseMessage(c.reply);
        EXPECT_EQ(reply.has_value(), c.object) << c.reply;
        EXPECT_EQ(p.rCode, c.rCode) << c.reply;
        EXPECT_EQ(p.error, c.error) << c.reply;
    }
}

TEST(NetWorkSelfStatus, ValueAddedReplies) {
    struct Case {
        std::string reply;
        int rCode;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"statusCode":"200","JSON":""})", 1, "200"},
        {R"({"statusCode":200})", 1, "200"},
        {R"({"JSON":""})", 1, std::nullopt},
        {R"({"statusCode":"500"})", 0, "500"},
        {R"({"statusCode":"参数错误<br/>请重试"})", 0, "参数错误\n请重试"},
        {R"({"statusCode":"200 "})", 0, "200 "},
        {"not json", 0, std::nullopt},
        {"[200]", 0, std::nullopt},
    };
    // statusCode 200, as text or number, succeeds, while "200 " with a space fails. Unlike a
    // learning reply, a reply that is not an object gives rCode 0 with no error.
    for (auto& c : cases) {
        Probe p;
        p.ParseMessageMoChuan(c.reply);
        EXPECT_EQ(p.rCode, c.rCode) << c.reply;
        EXPECT_EQ(p.error, c.error) << c.reply;
    }
}

TEST(NetWorkAppreciationResult, FirstCompleteValueOfTheDecryptedText) {
    struct Case {
        std::string text;
        std::optional<size_t> count;
    } cases[] = {
        {R"([{"a":"1"},{"a":"2"}])", 2},
        {R"([{"a":"1"}]stray}]junk)", 1},
        {"[{\"TSMC\":\"书名}]里\"},{\"TSMC\":\"b\"}]", 2},
        {R"([{"a":[{"b":1}]},{"c":2}])", 2},
        {"  []", 0},
        {"[]}]", 0},
        {R"({"a":1}])", std::nullopt},
        {"no list", std::nullopt},
        {"[{\"a\":", std::nullopt},
    };
    // resultList takes the first complete array after leading spaces and ignores what follows.
    // Brackets inside strings do not end the array, and text that starts with an object or stops
    // mid-value gives nothing.
    for (auto& c : cases) {
        auto list = NetWorkAppreciation::resultList(c.text);
        ASSERT_EQ(list.has_value(), c.count.has_value()) << c.text;
        if (list) {
            EXPECT_EQ(list->size(), *c.count) << c.text;
        }
    }
}

// A reply nested thousands of levels deep (a few kilobytes) once overflowed
// the stack when its status was read as text; such replies are unreadable,
// while the nesting real replies use still reads.
TEST(NetWorkSelfStatus, DeeplyNestedRepliesAreUnreadable) {
    // depth opening brackets, then inner, then depth closing brackets.
    auto nested = [](int depth, const std::string& inner) {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    const std::string deep = nested(100000, "");
    for (const std::string& reply : {R"({"error":)" + deep + "}", R"({"error":"0","data":)" + deep + "}",
                                     R"({"statusCode":)" + deep + "}"}) {
        Probe p;
        EXPECT_FALSE(p.ParseMessage(reply));
        EXPECT_FALSE(p.ParseMessageMoChuan(reply));
        // Both readers reject the reply, and rCode ends at 0.
        EXPECT_EQ(p.rCode, 0);
    }
    EXPECT_FALSE(NetWorkAppreciation::resultList(deep));
    // The limit lies between 64 and 65 levels: 65 is refused here, while 64 is accepted at the end
    // of the test.
    EXPECT_FALSE(NetWorkAppreciation::resultList(nested(65, "")));

    // Brackets inside a string (after an escaped quote) do not count.
    Probe p;
    // The error value is 60 levels deep, within the limit, so the reply reads; being no success
    // value, it gives rCode 0.
    auto reply = p.ParseMessage(R"({"error":)" + nested(60, "") + R"(,"text":"a\")" + std::string(200, '[') + R"("})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(p.rCode, 0);
    EXPECT_EQ((*reply)["text"], "a\"" + std::string(200, '['));
    // The 100 trailing open brackets never close, but like any text after the first complete value
    // they are ignored.
    ASSERT_TRUE(NetWorkAppreciation::resultList(nested(64, "") + std::string(100, '[')));
}
