// The learning server ("/client.php") over real HTTP.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devserver/Client.h"
#include "tests/support/DevServerFixture.h"

using dsclient::json;

namespace {

// Each test talks to /client.php through a dsclient::Client on the port of the fixture's server.
class LearningServer : public testsupport::DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        client = std::make_unique<dsclient::Client>(server().port());
    }
    // The "data" of a successful reply.
    json data(const json& params) {
        json reply = client->learning(params);
        EXPECT_EQ(reply.value("error", "<none>"), "0") << params.dump() << " -> " << reply.dump();
        // Returns null JSON when "data" is missing; the EXPECT above has already recorded the
        // failure.
        return reply.value("data", json());
    }
    // Returns the error text, which is "0" for a successful call.
    std::string error(const json& params) { return client->learning(params).value("error", "<none>"); }
    std::string points(const std::string& user) {
        // queryText returns the single column value as text, such as "13".
        return server().queryText("SELECT points FROM users WHERE username='" + user + "'");
    }
    std::unique_ptr<dsclient::Client> client;
};

TEST_F(LearningServer, RefusesABadSignatureOrTime) {
    json params = {{"method", "getIlistenList"}, {"num", "0,10"}};
    // Thirty-two '0' characters, the length of an MD5 hex digest, replace the real signature.
    std::string refused = client->learning(params, std::string(32, '0')).value("error", "");
    EXPECT_NE(refused.find("签名校验失败"), std::string::npos) << refused;
    // The refused request is still recorded with its method and parsed parameters.
    EXPECT_EQ(server().received().back().method, "getIlistenList");
    EXPECT_EQ(server().received().back().params.at("num"), "0,10");

    // A body signed without the constant, and one whose time is not in the pattern.
    json unsigned_ = params;
    unsigned_["time"] = dsclient::nowLearning();
    // The adjacent literals join at compile time. auth is MD5 of each key followed by its value,
    // in key order, with nothing after the time, so the server must refuse it.
    unsigned_["auth"] = dsclient::md5("method" "getIlistenList" "num" "0,10" "time" + unsigned_["time"].get<std::string>());
    json reply = json::parse(client->post("/client.php", "jsonData=" + dsclient::urlEncode(unsigned_.dump())));
    EXPECT_NE(reply.at("error").get<std::string>().find("签名"), std::string::npos);

    json badTime = {{"method", "getIlistenList"}, {"num", "0,10"}, {"time", "2015-1-3 14:07:09"}};
    // Here the constant is appended and the signature is right, so only the time's format can
    // cause the refusal.
    badTime["auth"] = dsclient::md5("method" "getIlistenList" "num" "0,10" "time" "2015-1-3 14:07:09" +
                                    client->keys().constant);
    reply = json::parse(client->post("/client.php", "jsonData=" + dsclient::urlEncode(badTime.dump())));
    EXPECT_NE(reply.at("error").get<std::string>().find("时间"), std::string::npos) << reply.dump();

    // After both refusals a correctly signed call still succeeds.
    EXPECT_EQ(error(params), "0");
}

TEST_F(LearningServer, RefusesAnEmptyOrUnknownUser) {
    EXPECT_NE(error({{"method", "getUserPoint"}, {"uid", ""}}).find("用户名不能为空"), std::string::npos);
    EXPECT_NE(error({{"method", "getUserIbookList"}, {"uid", ""}, {"num", "0,10"}}).find("用户名不能为空"),
              std::string::npos);
    // An empty uid and an unknown uid are refused with different texts.
    EXPECT_NE(error({{"method", "getUserPoint"}, {"uid", "nobody"}}).find("用户不存在"), std::string::npos);
    // Device registration sends the empty user name on purpose.
    EXPECT_EQ(error({{"method", "addUserImei"}, {"imei", "device-1"}, {"username", ""}, {"type", "2"}}), "0");
    // The device row keeps the type it was sent with.
    EXPECT_EQ(server().queryText("SELECT type FROM devices WHERE imei='device-1'"), "2");
    EXPECT_EQ(error({{"method", "delUserImei"}, {"imei", "device-1"}}), "0");
    // Removal deletes the row, and no other device rows remain afterwards.
    EXPECT_EQ(server().queryText("SELECT count(*) FROM devices"), "0");
}

TEST_F(LearningServer, PurchasesSpendAccountPointsAndAreRefusedWithoutEnough) {
    // poor has 0 points; listening 1 costs 5.
    std::string refused = error({{"method", "buyIlisten"}, {"uid", "poor"}, {"listenid", "1"}});
    EXPECT_NE(refused.find("点数不足"), std::string::npos) << refused;
    // The refusal text carries an HTML line break.
    EXPECT_NE(refused.find("<br/>"), std::string::npos);
    EXPECT_EQ(points("poor"), "0");
    EXPECT_EQ(data({{"method", "checkIlistenStatus"}, {"uid", "poor"}, {"idstr", "1"}}).at(0).at("buy"), "0");
    // demo's 100 points do not cover book 13, and the balance is left unchanged.
    EXPECT_NE(error({{"method", "buyIbook"}, {"uid", "demo"}, {"bookid", "13"}}).find("点数不足"), std::string::npos);
    EXPECT_EQ(points("demo"), "100");

    // student has 30: listening 5 costs 5, e-book 2 costs 12; buying again costs nothing.
    EXPECT_EQ(error({{"method", "buyIlisten"}, {"uid", "student"}, {"listenid", "5"}}), "0");
    EXPECT_EQ(error({{"method", "buyIlisten"}, {"uid", "student"}, {"listenid", "5"}}), "0");
    EXPECT_EQ(error({{"method", "buyIbook"}, {"uid", "student"}, {"bookid", "2"}}), "0");
    // 30 − 5 − 12 = 13, so the second purchase of listening 5 charged nothing.
    EXPECT_EQ(points("student"), "13");
    json status = data({{"method", "checkIlistenStatus"}, {"uid", "student"}, {"idstr", "5"}});
    EXPECT_EQ(status.at(0).at("buy"), "1");
    EXPECT_EQ(status.at(0).at("point"), "5");
    EXPECT_EQ(data({{"method", "checkIbookStatus"}, {"uid", "student"}, {"idstr", "2"}}).at(0).at("buy"), "1");
    EXPECT_EQ(data({{"method", "getUserIlistenList"}, {"uid", "student"}, {"num", "0,12"}}).at(0).at("id"), "5");
    EXPECT_EQ(data({{"method", "getUserIbookList"}, {"uid", "student"}, {"num", "0,1000"}}).at(0).at("id"), "2");
    // The repeated purchase adds no second row.
    EXPECT_EQ(server().queryText("SELECT count(*) FROM listening_purchases WHERE username='student'"), "1");
}

TEST_F(LearningServer, AnswerPointsAndNotebook) {
    // The daily answer allowance reads 10; setUserPoint then sets it to 7.
    EXPECT_EQ(data({{"method", "getUserPoint"}, {"uid", "student"}}).at("point"), "10");
    EXPECT_EQ(error({{"method", "setUserPoint"}, {"uid", "student"}, {"point", 7}}), "0");
    EXPECT_EQ(data({{"method", "getUserPoint"}, {"uid", "student"}}).at("point"), "7");
    // point must be a JSON number; the same value sent as a string is refused.
    EXPECT_NE(error({{"method", "setUserPoint"}, {"uid", "student"}, {"point", "7"}}).find("参数类型错误"),
              std::string::npos);
    // A new day brings the allowance back.
    server().exec("UPDATE answer_points SET day='2014-05-08'");
    EXPECT_EQ(data({{"method", "getUserPoint"}, {"uid", "student"}}).at("point"), "10");

    json questions = data({{"method", "getTestRandom"}, {"type", 2}, {"num", 1}});
    ASSERT_EQ(questions.size(), 1u);
    json q = questions[0];
    EXPECT_EQ(q.at("type"), "2");
    EXPECT_EQ(error({{"method", "addNotebook"}, {"uid", "student"}, {"qid", q.at("id")}, {"type", 2}}), "0");
    // qid is accepted as a string or as a number.
    EXPECT_EQ(error({{"method", "addNotebook"}, {"uid", "student"}, {"qid", 2001}, {"type", 2}}), "0");  // a number too
    // This call with qid "9" must not succeed.
    EXPECT_NE(error({{"method", "addNotebook"}, {"uid", "student"}, {"qid", "9"}, {"type", 2}}), "0");
    json notebook = data({{"method", "getUserNotebookList"}, {"uid", "student"}, {"type", 2}, {"num", "0,12"}});
    // If the drawn question is 2001 itself, both calls add the same question and the list holds
    // one entry; otherwise it holds two.
    EXPECT_EQ(notebook.size(), q.at("id") == "2001" ? 1u : 2u);
    // The type 3 notebook stays empty, so entries are kept per type.
    EXPECT_TRUE(data({{"method", "getUserNotebookList"}, {"uid", "student"}, {"type", 3}, {"num", "0,12"}}).empty());
}

TEST_F(LearningServer, QuestionsOfEverySubject) {
    for (int type = 1; type <= 9; ++type) {
        json list = data({{"method", "getTestRandom"}, {"type", type}, {"num", 50}});
        ASSERT_GE(list.size(), 3u) << type;
        for (const auto& q : list) {
            EXPECT_EQ(q.at("type"), std::to_string(type));
            EXPECT_TRUE(q.at("title").at("images").is_array());
            EXPECT_GE(q.at("answer").size(), 2u);
            // result is a string index into answer and must be below the number of answers.
            EXPECT_LT(std::stoi(q.at("result").get<std::string>()), static_cast<int>(q.at("answer").size()));
        }
    }
    // Type 10 lies past the nine subjects, and type "2" as a string is refused because type must
    // be a number.
    EXPECT_NE(error({{"method", "getTestRandom"}, {"type", 10}, {"num", 1}}), "0");
    EXPECT_NE(error({{"method", "getTestRandom"}, {"type", "2"}, {"num", 1}}), "0");
}

// With a question seed every draw comes in the same order (the memory
// benchmark opens the practice screen round after round).
class SeededLearningServer : public LearningServer {
protected:
    devserver::Options serverOptions() const override {
        auto options = LearningServer::serverOptions();
        // A fixed seed makes every getTestRandom draw repeat the same order.
        options.questionSeed = 7;
        return options;
    }
};

TEST_F(SeededLearningServer, EveryDrawOfRandomQuestionsIsTheSame) {
    auto ids = [&](int num) {
        std::vector<std::string> out;
        for (const auto& q : data({{"method", "getTestRandom"}, {"type", 1}, {"num", num}}))
            out.push_back(q.at("id").get<std::string>());
        return out;
    };
    const auto first = ids(50);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(ids(50), first);
    // A smaller draw gives the first items of the larger one: ids(2) equals the first two ids of
    // ids(50).
    EXPECT_EQ(ids(2), std::vector<std::string>(first.begin(), first.begin() + 2));
}

TEST_F(LearningServer, ListeningListsDetailAndResults) {
    json first = data({{"method", "getIlistenList"}, {"num", "0,10"}});
    ASSERT_EQ(first.size(), 10u);
    // num is "offset,count". "10,10" skips ten items and finds the last two, so the list holds 12
    // in all.
    EXPECT_EQ(data({{"method", "getIlistenList"}, {"num", "10,10"}}).size(), 2u);
    // Every field comes back as a JSON string, numbers included.
    for (const char* key : {"id", "title", "audio", "subtitle", "point", "down"}) EXPECT_TRUE(first[0].at(key).is_string());

    json detail = data({{"method", "getIlistenQuestion"}, {"num", "0,100"}, {"listenid", "1"}});
    EXPECT_FALSE(detail.at("captions").get<std::string>().empty());
    EXPECT_EQ(detail.at("audio"), first[0].at("audio"));
    // The detail for listening 1 reuses the audio path from the list and holds three questions.
    EXPECT_EQ(detail.at("question").size(), 3u);

    json results = data({{"method", "getUserResulRecord"}, {"uid", "demo"}, {"num", "0,12"}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].at("listenid"), "2");
    EXPECT_EQ(results[0].at("rightnum"), "3");

    json found = data({{"method", "getIlistenSearch"}, {"keyword", "图书馆"}, {"num", "0,10"}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at("id"), "4");
    // "0-10" is not in the "offset,count" form and is refused.
    EXPECT_NE(error({{"method", "getIlistenList"}, {"num", "0-10"}}), "0");
}

TEST_F(LearningServer, BookStore) {
    json reply = client->learning({{"method", "getIbookIndex"}});
    ASSERT_EQ(reply.at("error"), "0");
    ASSERT_GE(reply.at("data").size(), 3u);
    ASSERT_FALSE(reply.at("adv").empty());
    for (const auto& b : reply.at("adv")) EXPECT_FALSE(b.at("image_adv").get<std::string>().empty());

    // Each category code goes back in the kind it came in.
    for (const auto& c : reply.at("data")) {
        json list = data({{"method", "getIbookList"}, {"type", c.at("type")}, {"num", "0,8"}});
        EXPECT_FALSE(list.empty());
        // A string code is resent as a number and a number code as its JSON text, so "3" becomes 3
        // and 3 becomes "3"; each must be refused.
        json wrongKind = c.at("type").is_string() ? json(std::stoi(c.at("type").get<std::string>()))
                                                  : json(c.at("type").dump());
        EXPECT_NE(error({{"method", "getIbookList"}, {"type", wrongKind}, {"num", "0,8"}}), "0");
    }
    // Offset 8 leaves exactly one book, so category "2" holds nine.
    EXPECT_EQ(data({{"method", "getIbookList"}, {"type", "2"}, {"num", "8,8"}}).size(), 1u);

    json book = data({{"method", "getIbookShow"}, {"bookid", "1"}});
    // bookurl is AES text; with the value-added key it decrypts to an absolute URL under the
    // server's base address.
    auto url = dsclient::unaes(book.at("bookurl"), client->keys().valueAdded);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, baseUrl() + "/files/ibook/book01.pdf");
    EXPECT_EQ(book.at("id"), "1");

    // The keyword search returns nine books.
    EXPECT_EQ(data({{"method", "getIbookSearch"}, {"keyword", "高考"}, {"num", "0,10"}}).size(), 9u);
}

}  // namespace
