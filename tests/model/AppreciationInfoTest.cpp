/*
 * Checks how the value-added model types read reply objects and build download records. Book
 * records split the province text on commas into entries and put the image base address in front
 * of cover addresses. Service and content records turn texts into counts, listening ids and
 * escaped links. A content record's getDic writes four keys and looks for the content's folder
 * under Utility::zengzhiPath(). Parsing again replaces earlier values, and a missing key leaves
 * its optional field unset.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Utility.h"
#include "model/AppreciationInfo.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

// Each case pairs a province text with the names expected. An empty text still yields one empty
// name. "a, b," gives three pieces, because the trailing comma leaves an empty last piece.
TEST(AppreciationBookInfo, SplitsProvincesAndPrefixesTheCover) {
    const std::string base = Settings::shared().imageBaseAddress;
    struct Case {
        json sysf;
        std::vector<std::string> names;
    } cases[] = {
        {"北京,上海,广东", {"北京", "上海", "广东"}},
        {"北京", {"北京"}},
        {"", {""}},
        {"a, b,", {"a", " b", ""}},  // pieces are not trimmed
    };
    for (auto& c : cases) {
        AppreciationBookInfo book;
        // Read twice (a book's details come again): the second replaces the first.
        book.parse({{"ID", "7"}, {"TSMC", "语文"}, {"TSFM", "covers/7.png"}, {"SYSF", c.sysf}});
        // Parsing the same object twice must not append: three provinces would otherwise show up
        // as six entries in the size check below.
        book.parse({{"ID", "7"}, {"TSMC", "语文"}, {"TSFM", "covers/7.png"}, {"SYSF", c.sysf}});
        ASSERT_EQ(book.SYSF.size(), c.names.size()) << c.sysf;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(book.SYSF[i]->MC, c.names[i]);
            // Province entries made from SYSF carry LB 0.
            EXPECT_EQ(book.SYSF[i]->LB, 0);
        }
        EXPECT_EQ(book.TSID, "7");
        // The cover is the configured image base address followed by TSFM exactly as given, with
        // no separator added.
        EXPECT_EQ(book.TSFM, base + "covers/7.png");
    }
    AppreciationBookInfo none;
    // From an empty object there are no provinces, and both the optional cover and the optional id
    // stay unset.
    none.parse(json::object());
    EXPECT_TRUE(none.SYSF.empty());
    EXPECT_FALSE(none.TSFM);
    EXPECT_FALSE(none.TSID);
}

TEST(AppreciationServiceInfo, ReadsCountAndImage) {
    AppreciationServiceInfo s;
    // FWNRSL arrives as the text "12" and is read as an integer. TPLJ gets the same image base
    // prefix as book covers.
    s.parse({{"TSID", "1"}, {"FWXID", "9"}, {"FWXMC", "同步听力"}, {"FWNRSL", "12"}, {"TPLJ", "t/9.png"}});
    EXPECT_EQ(s.FWNRSL, 12);
    EXPECT_EQ(s.TPLJ, Settings::shared().imageBaseAddress + "t/9.png");
    // A reparse without TPLJ or FWNRSL clears them, so the image is unset and the count is 0. Old
    // fields are not merged in.
    s.parse({{"FWXMC", "x"}});
    EXPECT_FALSE(s.TPLJ);
    EXPECT_EQ(s.FWNRSL, 0);
}

TEST(AppreciationContentInfo, ListeningIdFromSequenceNumber) {
    struct Case {
        json xh;
        int32_t id;
    } cases[] = {{"101000", 0}, {"101001", 1}, {101057, 57}, {"100990", -10}, {"abc", -101000}};
    for (auto& c : cases) {
        AppreciationContentInfo info;
        info.parse({{"XH", c.xh}});
        EXPECT_EQ(info.iTingID, c.id) << c.xh;
    }
    AppreciationContentInfo info;
    // A preset id, to show that a parse without XH leaves it alone.
    info.iTingID = 5;
    info.parse(json::object());
    EXPECT_EQ(info.iTingID, 5);  // unchanged without "XH"
}

TEST(AppreciationContentInfo, EscapesTheLink) {
    AppreciationContentInfo info;
    // Spaces and non-ASCII bytes become percent escapes, while / ? & and = stay as they are. An
    // existing "%" is escaped again, so "%20" becomes "%2520".
    info.parse({{"LJDZ", "http://h/a b/中.rar?x=1&y=%20"}});
    EXPECT_EQ(info.LJDZ, "http://h/a%20b/%E4%B8%AD.rar?x=1&y=%2520");
    info.parse(json::object());
    EXPECT_FALSE(info.LJDZ);
}

class AppreciationContentDic : public testsupport::DocumentsTest {};

TEST_F(AppreciationContentDic, DownloadRecordHoldsFourKeysAndFindsTheFolder) {
    AppreciationContentInfo info;
    // The link's last path part "abc.def.rar" gives the folder name "abc", the text before its
    // first dot.
    info.parse({{"NRID", "n1"}, {"LJDZ", "http://h/files/abc.def.rar"}, {"STMC", "第一课"}, {"XH", "101003"}});
    json d = info.getDic();
    // Before the folder exists, downLoadPath is written as empty text. FWXMC was never set, so it
    // is written as empty text too. LJDZ and XH do not go into the record.
    EXPECT_EQ(d, json({{"NRID", "n1"}, {"FWXMC", ""}, {"STMC", "第一课"}, {"downLoadPath", ""}}));

    // Once zengzhiPath()/abc exists, getDic finds it, writes its path and also stores it in
    // downLoadPath.
    fs::create_directories(fs::path(Utility::zengzhiPath()) / "abc");
    d = info.getDic();
    EXPECT_EQ(d["downLoadPath"], (fs::path(Utility::zengzhiPath()) / "abc").string());
    EXPECT_EQ(info.downLoadPath, d["downLoadPath"].get<std::string>());

    // Read back from the record: four fields, nothing else.
    AppreciationContentInfo back;
    // Parsing the record back reads only its four keys. With no XH present, iTingID keeps its
    // default of 0.
    back.parse(d);
    EXPECT_EQ(back.NRID, "n1");
    EXPECT_EQ(back.FWXMC, "");
    EXPECT_EQ(back.downLoadPath, info.downLoadPath);
    EXPECT_FALSE(back.LJDZ);
    EXPECT_EQ(back.iTingID, 0);
}

TEST_F(AppreciationContentDic, MissingContentFolderKeepsThePath) {
    const fs::path folder = fs::path(Utility::zengzhiPath()) / "abc";
    struct Case {
        std::optional<std::string> before;
        std::string written;
    } cases[] = {
        {"/kept/abc", "/kept/abc"},
        {std::nullopt, ""},
    };
    for (auto& c : cases) {
        AppreciationContentInfo info;
        info.parse({{"NRID", "n1"}, {"LJDZ", "http://h/files/abc.def.rar"}});
        // The folder is never created here. A preset path is written unchanged, an unset one is
        // written as empty text, and downLoadPath itself is not altered.
        info.downLoadPath = c.before;
        EXPECT_EQ(info.getDic()["downLoadPath"], c.written);
        EXPECT_EQ(info.downLoadPath, c.before);
    }
    // Found once, then removed: the path found is kept.
    AppreciationContentInfo info;
    info.parse({{"LJDZ", "http://h/files/abc.def.rar"}});
    fs::create_directories(folder);
    // This call finds the folder and stores its path. After the folder is removed, the next call
    // keeps the stored path instead of clearing it.
    info.getDic();
    fs::remove(folder);
    EXPECT_EQ(info.getDic()["downLoadPath"], folder.string());
    EXPECT_EQ(info.downLoadPath, folder.string());
}

TEST_F(AppreciationContentDic, LinksWithoutAFolderNameKeepThePath) {
    // No dot, nothing before the dot, or no file part at all: none of these gives a folder name,
    // so the preset path is written as it is.
    for (std::string link : {"http://h/files/noext", "http://h/files/.rar", "http://h/"}) {
        AppreciationContentInfo info;
        info.parse({{"LJDZ", link}});
        info.downLoadPath = "/kept";
        EXPECT_EQ(info.getDic()["downLoadPath"], "/kept") << link;
        EXPECT_FALSE(info.contentFolderName()) << link;
    }
    // The folder of all downloads itself is never taken for a content folder.
    fs::create_directories(Utility::zengzhiPath());
    AppreciationContentInfo info;
    // ".zip" has an empty name before its dot. Even though zengzhiPath() exists, it must not match
    // as the content folder, so the path stays empty.
    info.parse({{"LJDZ", "http://h/.zip"}});
    EXPECT_EQ(info.getDic()["downLoadPath"], "");
}

TEST(AppreciationCodeInfo, ReadsTheUsersBook) {
    AppreciationCodeInfo c;
    // TSFM gets the image base prefix, while XK and SF are read as plain text.
    c.parse({{"TSID", "3"}, {"TSMC", "英语"}, {"TSFM", "c.png"}, {"XK", "英语"}, {"SF", "北京"}});
    EXPECT_EQ(c.TSID, "3");
    EXPECT_EQ(c.TSFM, Settings::shared().imageBaseAddress + "c.png");
    EXPECT_EQ(c.XK, "英语");
    EXPECT_EQ(c.SF, "北京");
}
