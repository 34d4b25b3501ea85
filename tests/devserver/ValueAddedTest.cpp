// The value-added server ("/index.ashx") over real HTTP.

#include <ctime>

#include <gtest/gtest.h>

#include "tests/devserver/Client.h"
#include "tests/support/DevServerFixture.h"

using dsclient::json;

namespace {

// Each test talks to /index.ashx through a dsclient::Client on the port of the fixture's server.
class ValueAddedServer : public testsupport::DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        client = std::make_unique<dsclient::Client>(server().port());
    }
    // The decrypted result list of a successful reply.
    json result(const std::string& method, const json& params) {
        json reply = client->valueAdded(method, params);
        // Success is the string "200" in statusCode, not the HTTP status.
        EXPECT_EQ(reply.value("statusCode", ""), "200") << method << ": " << reply.dump();
        return reply.value("result", json::array());
    }
    std::string refusal(const std::string& method, const json& params) {
        return client->valueAdded(method, params).value("statusCode", "<none>");
    }
    std::unique_ptr<dsclient::Client> client;
};

std::vector<std::string> column(const json& list, const char* key) {
    std::vector<std::string> out;
    // A missing key reads "<missing>", so a failed comparison shows which entry lacked the field.
    for (const auto& e : list) out.push_back(e.value(key, "<missing>"));
    return out;
}

TEST_F(ValueAddedServer, SubjectsAndProvinces) {
    std::time_t t = std::time(nullptr);
    char today[16];
    // Today's local date in YYYY-MM-DD form. The slash form used at the end of the test is
    // refused.
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&t));
    json list = result("GetXueKeAndShengFen", {{"Date", today}});
    int subjects = 0, provinces = 0;
    for (const auto& e : list) {
        // LB "1" marks a subject and "2" a province; each comparison adds 0 or 1.
        subjects += e.at("LB") == "1";
        provinces += e.at("LB") == "2";
    }
    EXPECT_EQ(subjects, 9);
    EXPECT_GE(provinces, 10);
    EXPECT_EQ(list.at(0).at("BZ"), "3");  // arrives unsorted: the client sorts by BZ
    // A copy of the last request the server recorded.
    auto r = server().received().back();
    EXPECT_EQ(r.method, "GetXueKeAndShengFen");
    EXPECT_EQ(r.params.at("Date"), today);
    EXPECT_NE(refusal("GetXueKeAndShengFen", {{"Date", "2014/5/8"}}), "200");
}

TEST_F(ValueAddedServer, BookPagesFiltersAndSearch) {
    json first = result("GetAllZengZhiTuShuByWhere", {{"PageIndex", "1"}, {"PageSize", "10"}});
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0].at("ID"), "1");
    EXPECT_EQ(first[0].at("TSFM"), "zengzhi/cover1.png");  // relative to the image base address
    EXPECT_EQ(first[0].at("SYSF"), "北京,上海,广东");
    // Page 2 of size 10 holds two books, so there are twelve in all.
    EXPECT_EQ(result("GetAllZengZhiTuShuByWhere", {{"PageIndex", "2"}, {"PageSize", "10"}}).size(), 2u);

    json junior = result("GetAllZengZhiTuShuByWhere", {{"PageIndex", "1"}, {"PageSize", "10"}, {"KSLX", "中考"}});
    EXPECT_EQ(junior.size(), 6u);
    // The KSLX filter keeps only books whose KSLX matches the value sent.
    for (const auto& b : junior) EXPECT_EQ(b.at("KSLX"), "中考");

    json found = result("GetAllZengZhiTuShuByWhere", {{"PageIndex", "1"}, {"PageSize", "10"}, {"Key", "英语"}});
    // Key is matched against book names, and the matching books come back in this order.
    EXPECT_EQ(column(found, "TSMC"), (std::vector<std::string>{"高考英语听力突破", "初中英语阅读理解100篇"}));
    EXPECT_TRUE(result("GetAllZengZhiTuShuByWhere", {{"PageIndex", "1"}, {"PageSize", "10"}, {"Key", "没有这本"}}).empty());

    // PageIndex counts from 1: page 0 is refused, and so is a missing PageIndex.
    EXPECT_NE(refusal("GetAllZengZhiTuShuByWhere", {{"PageIndex", "0"}, {"PageSize", "10"}}), "200");
    EXPECT_NE(refusal("GetAllZengZhiTuShuByWhere", {{"PageSize", "10"}}), "200");
}

TEST_F(ValueAddedServer, CategoriesCountTheContentsForProvinceAndSubject) {
    json beijing = result("GetTuShuZengZhiFuWuXiangByID", {{"TSID", "1"}, {"XK", "语文"}, {"SF", "北京"}});
    json shanghai = result("GetTuShuZengZhiFuWuXiangByID", {{"TSID", "1"}, {"XK", "语文"}, {"SF", "上海"}});
    auto names = column(beijing, "FWXMC");
    EXPECT_NE(std::find(names.begin(), names.end(), "体验卡专区"), names.end());  // the client filters it
    // The two lists are compared by position, so both provinces must list the same categories in
    // the same order; only FWNRSL differs.
    for (size_t i = 0; i < beijing.size(); ++i) {
        if (beijing[i].at("FWXMC") == "北京卷真题") {
            EXPECT_EQ(beijing[i].at("FWNRSL"), "2");
            EXPECT_EQ(shanghai[i].at("FWNRSL"), "0");
        }
        if (beijing[i].at("FWXMC") == "同步练习") {
            EXPECT_EQ(beijing[i].at("FWNRSL"), "16");
        }
        EXPECT_EQ(beijing[i].at("TSID"), "1");
        // Picture paths start with "zengzhi/" and are relative to the image base address.
        EXPECT_EQ(beijing[i].at("TPLJ").get<std::string>().rfind("zengzhi/", 0), 0u);
    }
    // The unknown book id 999 is refused.
    EXPECT_NE(refusal("GetTuShuZengZhiFuWuXiangByID", {{"TSID", "999"}, {"XK", ""}, {"SF", ""}}), "200");
}

TEST_F(ValueAddedServer, ContentsPageByFifteenWithRawLinks) {
    json params = {{"PageIndex", "1"}, {"PageSize", "15"}, {"TSID", "1"}, {"FWXID", "102"}, {"XK", "语文"},
                   {"SYSF", "北京"}};
    // Category 102 has 16 contents: 15 on the first page and 1 on the second, matching the count
    // "16" in the category list.
    EXPECT_EQ(result("GetTuShuZengZhiNeiRongByWhere", params).size(), 15u);
    params["PageIndex"] = "2";
    EXPECT_EQ(result("GetTuShuZengZhiNeiRongByWhere", params).size(), 1u);

    params = {{"PageIndex", "1"}, {"PageSize", "15"}, {"TSID", "1"}, {"FWXID", "101"}, {"XK", "语文"}, {"SYSF", "北京"}};
    json files = result("GetTuShuZengZhiNeiRongByWhere", params);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files[0].at("LJDZ"), baseUrl() + "/files/zengzhi/七年级上 第一单元.zip");  // the client escapes it
    EXPECT_EQ(files[0].at("FWXMC"), "课件下载");
    // Download contents carry no XH field, while listening contents do.
    EXPECT_FALSE(files[0].contains("XH"));

    params["FWXID"] = "103";
    json listening = result("GetTuShuZengZhiNeiRongByWhere", params);
    ASSERT_EQ(listening.size(), 2u);
    EXPECT_EQ(listening[0].at("XH"), "101003");  // listening exercise 3

    params["FWXID"] = "105";
    EXPECT_EQ(result("GetTuShuZengZhiNeiRongByWhere", params).size(), 2u);
    params["SYSF"] = "上海";
    // The same category holds two contents for one province and none for the other, so SYSF
    // filters the contents.
    EXPECT_TRUE(result("GetTuShuZengZhiNeiRongByWhere", params).empty());
}

TEST_F(ValueAddedServer, MyBooksNeedAKnownUser) {
    json mine = result("GetUserZengZhiTuShuByWhere", {{"UserName", "demo"}});
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].at("TSID"), "1");
    EXPECT_EQ(mine[0].at("XK"), "语文");
    EXPECT_EQ(mine[0].at("SF"), "北京");
    // A known user with no books gets an empty list, not a refusal; an empty name is refused.
    EXPECT_TRUE(result("GetUserZengZhiTuShuByWhere", {{"UserName", "poor"}}).empty());
    EXPECT_NE(refusal("GetUserZengZhiTuShuByWhere", {{"UserName", ""}}).find("用户名不能为空"), std::string::npos);
}

TEST_F(ValueAddedServer, RefusesWhatItCannotCheck) {
    // A wrong application name, an unknown method, a value that is no AES text.
    EXPECT_NE(client->valueAdded("GetUserZengZhiTuShuByWhere", {{"UserName", "demo"}}, "Other").value("statusCode", ""),
              "200");
    EXPECT_NE(refusal("NoSuchMethod", {{"UserName", "demo"}}), "200");
    // The JSON goes as plain text, not AES text, so the server must report that it cannot decrypt
    // it.
    std::string body = "JSON=" + dsclient::urlEncode(R"({"UserName": "demo"})") +
                       "&Method=GetUserZengZhiTuShuByWhere&AppId=TuShuZengZhiAPP";
    json reply = json::parse(client->post("/index.ashx", body));
    EXPECT_NE(reply.at("statusCode").get<std::string>().find("解密"), std::string::npos);
    // Even this refusal has HTTP status 200; the failure is carried only in statusCode.
    EXPECT_EQ(server().received().back().status, 200);
    // A method name that is no UTF-8 is still answered with a refusal.
    json odd = json::parse(client->post("/index.ashx", "JSON=%7B%7D&Method=%FF&AppId=TuShuZengZhiAPP"));
    EXPECT_NE(odd.at("statusCode"), "200");
}

}  // namespace
