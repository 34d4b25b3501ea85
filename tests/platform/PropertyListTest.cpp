#include "platform/kit/PropertyList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const std::string kNul(1, '\0');

std::string xmlList(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// A binary property list of one dictionary {key: value}; `key` and `value`
// are encoded string objects (marker byte, then the characters).
std::string binaryDict(const std::string& key, const std::string& value) {
    std::string out = "bplist00";
    const size_t dict = out.size();
    out += std::string("\xD1\x01\x02", 3);  // one pair: object 1 -> object 2
    const size_t keyAt = out.size();
    out += key;
    const size_t valueAt = out.size();
    out += value;
    const size_t table = out.size();
    out += static_cast<char>(dict);
    out += static_cast<char>(keyAt);
    out += static_cast<char>(valueAt);
    std::string trailer(32, '\0');
    trailer[6] = 1;                               // offset size
    trailer[7] = 1;                               // reference size
    trailer[15] = 3;                              // objects
    trailer[23] = 0;                              // root object
    trailer[31] = static_cast<char>(table);       // offset table
    return out + trailer;
}

std::string ascii(const std::string& s) { return static_cast<char>(0x50 | s.size()) + s; }

// A dictionary whose key is the object at offset 3, inside "bplist00": its
// "l" (0x6C) reads as a UTF-16 string of 12 units, "st", "00", then the two
// zero bytes after the header (libplist takes objects from offset 0 on).
std::string keyInsideTheHeader() {
    std::string out = std::string("bplist00") + kNul + kNul;
    out += std::string("\xD1\x01\x02", 3) + ascii("x") + std::string(13, 'x');  // dict at 10, value at 13
    const size_t table = out.size();
    out += std::string("\x0A\x03\x0D", 3);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 3;
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

// UTF-16 big-endian string object of the given units.
std::string utf16(std::initializer_list<unsigned> units) {
    std::string out(1, static_cast<char>(0x60 | units.size()));
    for (unsigned u : units) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

}  // namespace

TEST(PropertyList, ReadsXmlAndBinaryLists) {
    EXPECT_EQ(PropertyList::parse(xmlList("<dict><key>a</key><string>中文 &amp; more</string>"
                                          "<key>n</key><integer>-3</integer><key>t</key><true/></dict>")),
              json({{"a", "中文 & more"}, {"n", -3}, {"t", true}}));
    EXPECT_EQ(PropertyList::parse(binaryDict(ascii("key"), utf16({0x4E2D, 'y'}))), json({{"key", "中y"}}));
    EXPECT_EQ(PropertyList::parse(binaryDict(utf16({0x4E2D}), ascii("xyz"))), json({{"中", "xyz"}}));
}

// libplist asserts (the process aborts) when it hands out a string or key
// holding NUL; other such strings it cuts short. The texts are parsed in a
// child process, which must end normally, every text read as nothing.
TEST(PropertyList, TextsWithNulReadAsDamagedWithoutAborting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"XML, raw NUL in a string", xmlList("<dict><key>a</key><string>a" + kNul + "b</string></dict>")},
        {"XML, raw NUL in CDATA", xmlList("<array><string><![CDATA[a" + kNul + "b]]></string></array>")},
        {"XML, raw NUL in a key", xmlList("<dict><key>a" + kNul + "b</key><string>x</string></dict>")},
        {"XML, raw NUL after the list", xmlList("<dict/>") + kNul},
        {"XML, &#0; in a string", xmlList("<dict><key>a</key><string>a&#0;b</string></dict>")},
        {"XML, &#x0; in a string", xmlList("<array><string>&#x0;</string></array>")},
        {"XML, &#0; in a key", xmlList("<dict><key>a&#0;b</key><string>x</string></dict>")},
        {"binary, NUL in an ASCII string", binaryDict(ascii("key"), ascii("x" + kNul + "z"))},
        {"binary, NUL in an ASCII key", binaryDict(ascii("k" + kNul + "y"), ascii("xyz"))},
        {"binary, U+0000 in a UTF-16 string", binaryDict(ascii("key"), utf16({0x4E2D, 0}))},
        {"binary, U+0000 in a UTF-16 key", binaryDict(utf16({0x4E2D, 0, 'y'}), ascii("x"))},
        {"binary, U+0000 in a UTF-16 string of long form",
         binaryDict(ascii("key"), std::string("\x6F\x10\x02\x4E\x2D\x00\x00", 7))},
        {"binary, U+0000 in a UTF-16 key starting inside the header", keyInsideTheHeader()},
    };
    TempDir dir;
    const fs::path file = dir.path() / "userinfo.plist";
    writeFile(file, cases[0].text);
    // The child names on stderr each text it read as something.
    auto parseAll = [&] {
        for (const Case& c : cases)
            if (PropertyList::parse(c.text)) std::fprintf(stderr, "read: %s\n", c.what);
        if (PropertyList::readFile(file)) std::fprintf(stderr, "read: the file\n");
        std::exit(0);
    };
    EXPECT_EXIT(parseAll(), ::testing::ExitedWithCode(0), "^$");
}

TEST(PropertyList, ValuesHoldingNulAreNotWritten) {
    TempDir dir;
    const fs::path file = dir.path() / "network.plist";
    ASSERT_TRUE(PropertyList::writeFile(file, {{"a", "1"}}));
    const std::string before = readFile(file);

    for (const json& v : {json({{"a", "x" + kNul + "y"}}), json({{"a" + kNul + "b", "1"}}),
                          json({{"list", json::array({"ok", kNul})}})}) {
        EXPECT_EQ(PropertyList::toXml(v), "") << v.dump();
        EXPECT_FALSE(PropertyList::writeFile(file, v)) << v.dump();
        EXPECT_EQ(readFile(file), before);
    }
    EXPECT_EQ(PropertyList::readFile(file), json({{"a", "1"}}));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"network.plist"});
}

// Temporaries that killed writes left are removed by the next write of the
// same file; nothing else is: other names, other files' temporaries, folders,
// links, and a temporary another write still holds locked.
TEST(PropertyList, WriteRemovesTheStaleTemporariesOfItsFileOnly) {
    TempDir dir;
    const fs::path folder = dir.path();
    const fs::path file = folder / "userinfo.plist";
    ASSERT_TRUE(PropertyList::writeFile(file, {{"v", 1}}));

    const std::vector<std::string> stale = {"userinfo.plist.tmp1234567890", "userinfo.plist.tmp0",
                                            "userinfo.plist.tmp4294967295", "userinfo.plist.tmp42"};
    for (auto& name : stale) writeFile(folder / name, std::string(1000, 'x'));
    std::vector<std::string> kept = {"userinfo.plist.tmp",          "userinfo.plist.tmp12a",
                                     "userinfo.plist.tmp012",       "userinfo.plist.tmp4294967296",
                                     "userinfo.plist.tmp12345678901", "userinfo.plist.tmp-1",
                                     "userinfo.plist.tmp 1",        "userinfo.plist.bak1",
                                     "userinfo.plist1",             "xuserinfo.plist.tmp123",
                                     "network.plist.tmp123",        "userinfo.plist.tmp99"};
    for (auto& name : kept) writeFile(folder / name, "keep");
    fs::create_directory(folder / "userinfo.plist.tmp77");
    writeFile(folder / "elsewhere", "outside");
    fs::create_symlink(folder / "elsewhere", folder / "userinfo.plist.tmp88");
    kept.insert(kept.end(), {"userinfo.plist.tmp77", "userinfo.plist.tmp88", "elsewhere", "userinfo.plist"});

    // Another write in progress holds its temporary locked.
    const int busy = ::open((folder / "userinfo.plist.tmp99").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    ASSERT_TRUE(PropertyList::writeFile(file, {{"v", 2}}));
    ::close(busy);

    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(readFile(folder / "elsewhere"), "outside");
    EXPECT_EQ(readFile(folder / "userinfo.plist.tmp99"), "keep");
    EXPECT_EQ(PropertyList::readFile(file), json({{"v", 2}}));

    // Unlocked now: the next write takes it away.
    ASSERT_TRUE(PropertyList::writeFile(file, {{"v", 3}}));
    EXPECT_FALSE(fs::exists(folder / "userinfo.plist.tmp99"));
}
