/*
 * Tests the parsing of test questions, listening items and book store records. Question images
 * wider than 320 are scaled to width 290, with the height scaled in the same ratio and cut to an
 * integer. Entries without an image address are dropped from all three parallel image lists.
 * Questions and listening items replace every field on each parse. BookStoreInfo merges only the
 * keys present, decrypts its download address with the value-added AES key and cuts it after the
 * first ".pdf". A category keeps "type" as whatever JSON kind it arrived in.
 */
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Utility.h"
#include "model/BookStoreInfo.h"
#include "model/TestInfo.h"
#include "model/TingInfo.h"

using nlohmann::json;

namespace {
std::string encUrl(const std::string& s) {
    // Uses the same key that BookStoreInfo decrypts with, so a test can start from a plain
    // address.
    return Utility::AES_Block_EncryptByKey(s, Settings::shared().valueAddedAesKey);
}
}  // namespace

TEST(TestItemInfo, ImagesWiderThanThePhoneAreScaledTo290) {
    struct Case {
        json w, h;
        int32_t ew, eh;
    } cases[] = {
        {640, 480, 290, 217}, {580, 290, 290, 145}, {321, 100, 290, 90},
        {320, 500, 320, 500}, {"640", "480", 290, 217}, {json(), 50, 0, 50},
    };
    for (auto& c : cases) {
        TestItemInfo item;
        item.parse({{"text", "看图"}, {"images", {{{"image", "http://i/1.png"}, {"width", c.w}, {"height", c.h}}}}});
        ASSERT_EQ(item.images.size(), 1u);
        EXPECT_EQ(item.imageWidths[0], c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(item.imageHeights[0], c.eh) << c.w << "x" << c.h;
    }
}

TEST(TestItemInfo, ImageListsStayEquallyLong) {
    TestItemInfo item;
    // The second entry lacks "image" and the third is not an object. Both are skipped in images,
    // widths and heights alike, so index i means the same image in all three lists.
    item.parse({{"text", "t"},
                {"images",
                 {{{"image", "a"}, {"width", 10}, {"height", 20}},
                  {{"width", 30}, {"height", 40}},  // no address: left out
                  "not an object",
                  {{"image", "b"}, {"width", 50}, {"height", 60}}}}});
    EXPECT_EQ(item.images, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(item.imageWidths, (std::vector<int32_t>{10, 50}));
    EXPECT_EQ(item.imageHeights, (std::vector<int32_t>{20, 60}));

    // When "images" is not an array, all three lists are cleared instead of keeping the earlier
    // ones.
    item.parse({{"text", "plain"}, {"images", "wrong kind"}});  // earlier lists are dropped
    EXPECT_TRUE(item.images.empty());
    EXPECT_TRUE(item.imageWidths.empty());
    EXPECT_TRUE(item.imageHeights.empty());
}

TEST(TestInfo, QuestionWithOptionsKeepsItsIdKind) {
    json q = {{"id", "15"},
              {"title", {{"text", "下列说法正确的是"}}},
              {"answer", {{{"text", "A"}}, {{"text", "B"}}, {{"text", "C"}}}},
              {"result", "2"},
              {"type", 3},
              {"explain", "解析"}};
    TestInfo t;
    t.parse(q);
    // qID keeps the raw JSON id, so the text "15" and the number 15 are different values.
    EXPECT_EQ(t.qID, json("15"));
    ASSERT_EQ(t.answers.size(), 3u);
    // result "2" is read as an index into answers, so it picks the third answer, "C".
    EXPECT_EQ(t.answers[t.result]->text, "C");
    EXPECT_EQ(t.type, 3);
    EXPECT_EQ(t.title->text, "下列说法正确的是");
    EXPECT_EQ(t.explain, "解析");

    q["id"] = 15;
    q.erase("answer");
    q.erase("title");
    // A reparse without "answer" or "title" empties answers. title is still present, but its text
    // is unset.
    t.parse(q);
    EXPECT_EQ(t.qID, json(15));
    EXPECT_TRUE(t.answers.empty());
    ASSERT_TRUE(t.title);
    EXPECT_FALSE(t.title->text);
}

TEST(TingInfo, ListFormAndDetail) {
    TingInfo t;
    // id and point arrive as text and down as a number; all three are read as integers.
    t.parse({{"id", "15"}, {"title", "听力一"}, {"audio", "a.zip"}, {"subtitle", "s"}, {"point", "30"}, {"down", 7}});
    EXPECT_EQ(t.ID, 15);
    EXPECT_EQ(t.point, 30);
    EXPECT_EQ(t.down, 7);
    // A list-form parse replaces every field. subtitle is absent here, so it becomes unset, and
    // point becomes 0.
    t.parse({{"id", 15}, {"title", "听力一"}});
    EXPECT_EQ(t.ID, 15);
    EXPECT_FALSE(t.subtitle);  // a missing key clears
    EXPECT_EQ(t.point, 0);

    json question = {{"id", 1}, {"title", {{"text", "q"}}}, {"answer", json::array()}, {"result", 0}};
    // parseDetail stores "captions" in subtitle, takes audio, and builds one TestInfo per
    // question.
    t.parseDetail({{"captions", "字幕"}, {"audio", "b.zip"}, {"question", {question, question}}});
    EXPECT_EQ(t.subtitle, "字幕");
    EXPECT_EQ(t.audio, "b.zip");
    EXPECT_EQ(t.testInfos.size(), 2u);
    t.parseDetail({{"question", {question}}});
    EXPECT_EQ(t.testInfos.size(), 1u);  // replaced, not appended
    // parseDetail leaves list fields such as title untouched.
    EXPECT_EQ(t.title, "听力一");
    // An empty detail object empties the questions and unsets audio.
    t.parseDetail(json::object());
    EXPECT_TRUE(t.testInfos.empty());
    EXPECT_FALSE(t.audio);

    TingResultInfo r;
    // listenid is kept as text, while count and rightnum are read as integers from either text or
    // a number.
    r.parse({{"title", "听力一"}, {"listenid", "15"}, {"count", "5"}, {"rightnum", 4}});
    EXPECT_EQ(r.listenid, "15");
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(r.rightnum, 4);
}

TEST(BookStoreInfo, DownloadAddressIsDecryptedAndCutAfterPdf) {
    struct Case {
        std::string plain, expected;
    } cases[] = {
        {"http://h/b/1.pdf?sig=abc", "http://h/b/1.pdf"},
        {"http://h/b/1.pdf", "http://h/b/1.pdf"},
        {"http://h/b/1.PDF?x", "http://h/b/1.PDF?x"},
        {"http://h/b/1.zip", "http://h/b/1.zip"},
        {"http://h/a.pdf/b.pdf", "http://h/a.pdf"},
    };
    for (auto& c : cases) {
        BookStoreInfo b;
        b.parse({{"bookurl", encUrl(c.plain)}});
        EXPECT_EQ(b.bookurl, c.expected) << c.plain;
    }
}

TEST(BookStoreInfo, DetailMergesOnlyThePresentKeys) {
    BookStoreInfo b;
    b.parse({{"id", "8"},
             {"bookname", "书"},
             {"image", "c.png"},
             {"image_adv", ""},
             {"point", 20},
             {"bookurl", encUrl("http://h/8.pdf")}});
    EXPECT_EQ(b.ID, 8);
    EXPECT_FALSE(b.image_adv);  // an empty banner address is not taken

    // A detail parse sets only the keys it carries. bookname, image, point and bookurl from the
    // list parse remain.
    b.parse({{"intro", "简介"}, {"down", "99"}});
    EXPECT_EQ(b.intro, "简介");
    EXPECT_EQ(b.down, 99);
    EXPECT_EQ(b.bookname, "书");
    EXPECT_EQ(b.image, "c.png");
    EXPECT_EQ(b.point, 20);
    EXPECT_EQ(b.bookurl, "http://h/8.pdf");

    // An address that does not decrypt leaves the one the list gave.
    for (json bad : {json("@@not base64@@"), json(Utility::AES_Block_EncryptByKey(std::string("x"), "WrongKeyWrongKey")),
                     json(5)}) {
        // Text that is not base64, a ciphertext made with another key, and a number each leave the
        // stored address unchanged.
        b.parse({{"bookurl", bad}});
        EXPECT_EQ(b.bookurl, "http://h/8.pdf") << bad;
    }
    // A numeric id replaces the text one, and a non-empty banner address is taken.
    b.parse({{"id", 9}, {"image_adv", "adv.png"}});
    EXPECT_EQ(b.ID, 9);
    EXPECT_EQ(b.image_adv, "adv.png");
}

TEST(BookStoreCategory, CodeKeepsItsKind) {
    BookStoreCategory c;
    // "type" is stored as its JSON value, so "3" stays text. Each object in "book" becomes one
    // BookStoreInfo, with ids read from number or text.
    c.parse({{"type", "3"}, {"typename", "教辅"}, {"book", {{{"id", 1}}, {{"id", "2"}}}}});
    EXPECT_EQ(c.code, json("3"));
    ASSERT_EQ(c.bookStoreInfos.size(), 2u);
    EXPECT_EQ(c.bookStoreInfos[1]->ID, 2);
    c.parse({{"type", 4}, {"book", {{"id", 1}}}});  // "book" of the wrong kind
    // A reparse replaces everything: name is unset without "typename", and the book list is empty.
    EXPECT_EQ(c.code, json(4));
    EXPECT_FALSE(c.name);
    EXPECT_TRUE(c.bookStoreInfos.empty());
}
