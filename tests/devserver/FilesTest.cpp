// Every file a reply names is served with its Content-Length; nothing else is.

#include <map>
#include <set>

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "tests/devserver/Client.h"
#include "tests/support/DevServerFixture.h"

using dsclient::json;

namespace {

// Collects the path of every file that learning and value-added replies name, then fetches each
// one over HTTP.
class ServedFiles : public testsupport::DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        client = std::make_unique<dsclient::Client>(server().port());
    }
    // A reply without the key gives an empty array, so a failed call adds no paths instead of
    // throwing.
    json learning(const json& params) { return client->learning(params).value("data", json::array()); }
    json valueAdded(const std::string& method, const json& params) {
        return client->valueAdded(method, params).value("result", json::array());
    }
    // Escapes what a URL path cannot hold as it is (as the application does:
    // ASCII letters, digits and - _ . ! ~ * ' ( ) ; / ? : @ & = + $ , stay).
    static std::string escapePath(const std::string& s) {
        static const std::string keep = "-_.!~*'();/?:@&=+$,";
        std::string out;
        char buf[4];
        for (unsigned char c : s) {
            if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
                out += static_cast<char>(c);
            } else {
                // Every other byte, each byte of a multibyte UTF-8 character included, becomes %XX
                // in upper-case hex; a space gives %20 and a three-byte character gives three
                // escapes. buf holds the three characters plus the terminator.
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                out += buf;
            }
        }
        return out;
    }
    void addUrl(const std::string& url) {
        // rfind with position 0 is a starts-with test. A URL on another host fails here, and the
        // ASSERT leaves only addUrl, so the test goes on without that URL.
        ASSERT_EQ(url.rfind(baseUrl() + "/", 0), 0u) << url;
        // Only the path is kept: the base address followed by "/files/a.zip" leaves
        // "/files/a.zip". The set drops duplicates, so a cover named twice is fetched once.
        urls.insert(url.substr(baseUrl().size()));
    }
    std::unique_ptr<dsclient::Client> client;
    std::set<std::string> urls;
};

TEST_F(ServedFiles, EveryNamedFileIsServed) {
    // This key decrypts the bookurl values below.
    const std::string key = client->keys().valueAdded;
    // Learning server: question pictures, listening packages, covers, banners, trials, e-books.
    for (int type = 1; type <= 9; ++type)
        for (const auto& q : learning({{"method", "getTestRandom"}, {"type", type}, {"num", 50}})) {
            // Pictures of the question's title, then of each of its answers.
            for (const auto& img : q.at("title").at("images")) addUrl(img.at("image"));
            for (const auto& a : q.at("answer"))
                for (const auto& img : a.at("images")) addUrl(img.at("image"));
        }
    for (const auto& l : learning({{"method", "getIlistenList"}, {"num", "0,100"}})) addUrl(l.at("audio"));
    json index = client->learning({{"method", "getIbookIndex"}});
    // The index's advertised books are checked as well as the books of every category.
    std::vector<json> books(index.at("adv").begin(), index.at("adv").end());
    for (const auto& c : index.at("data"))
        for (const auto& b : learning({{"method", "getIbookList"}, {"type", c.at("type")}, {"num", "0,100"}}))
            books.push_back(b);
    for (const auto& b : books) {
        addUrl(b.at("image"));
        // image_adv may be empty; only non-empty values must be served.
        if (!b.at("image_adv").get<std::string>().empty()) addUrl(b.at("image_adv"));
        addUrl(b.at("trial"));
        // A failed decryption gives "", which fails addUrl's prefix check and is reported there.
        addUrl(dsclient::unaes(b.at("bookurl"), key).value_or(""));
    }
    // Value-added server: covers and category pictures (relative to the image
    // base address), and every content of every category.
    for (const auto& b : valueAdded("GetAllZengZhiTuShuByWhere", {{"PageIndex", "1"}, {"PageSize", "100"}})) {
        // Cover and category pictures come as relative paths, so "/images/" is put in front here
        // instead of going through addUrl.
        urls.insert("/images/" + b.at("TSFM").get<std::string>());
        std::string province = b.at("SYSF").get<std::string>();
        // SYSF lists provinces separated by commas and the first one is used: "北京,上海,广东" gives
        // "北京". With no comma, find returns npos and substr keeps the whole string.
        province = province.substr(0, province.find(','));
        for (const auto& s : valueAdded("GetTuShuZengZhiFuWuXiangByID",
                                        {{"TSID", b.at("ID")}, {"XK", b.at("XK")}, {"SF", province}})) {
            urls.insert("/images/" + s.at("TPLJ").get<std::string>());
            for (const auto& c : valueAdded("GetTuShuZengZhiNeiRongByWhere",
                                            {{"PageIndex", "1"}, {"PageSize", "100"}, {"TSID", b.at("ID")},
                                             {"FWXID", s.at("FWXID")}, {"XK", b.at("XK")}, {"SYSF", province}}))
                addUrl(c.at("LJDZ"));
        }
    }
    // The account server's avatars and the default avatar of the settings.
    urls.insert("/images/avatars/demo.png");
    // No reply fetched here names these two files, so they are added by hand.
    urls.insert("/images/default_avatar.jpg");

    std::set<std::string> kinds;
    for (const auto& url : urls) {
        // Paths holding spaces or non-ASCII characters must be escaped before they go into a
        // request line.
        auto f = client->get(escapePath(url));
        EXPECT_EQ(f.status, 200) << url;
        EXPECT_FALSE(f.body.empty()) << url;
        // The Content-Length header must equal the number of bytes actually received.
        EXPECT_EQ(f.contentLength, std::to_string(f.body.size())) << url;
        // The extension from the last dot is kept, so the check after the loop can require each
        // kind to appear at least once.
        kinds.insert(url.substr(url.rfind('.')));
        static const std::map<std::string, std::string> magic = {
            {".png", "\x89PNG"}, {".zip", "PK\x03\x04"}, {".rar", "Rar!"}, {".pdf", "%PDF-"}};
        // Only png, zip, rar and pdf have a known signature here. Other kinds are checked just for
        // status, a non-empty body and the length.
        if (auto m = magic.find(url.substr(url.rfind('.'))); m != magic.end()) {
            EXPECT_EQ(f.body.substr(0, m->second.size()), m->second) << url;
        }
    }
    // Ensures the collected files cover every kind, not just that some files were served.
    for (const char* kind : {".png", ".jpg", ".zip", ".rar", ".pdf", ".mp4", ".html"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
}

TEST_F(ServedFiles, NothingOutsideTheServedFolders) {
    // The paths try a literal or percent-encoded ".." out of a served folder, the users file at
    // the root, a bare folder, a NUL byte, and a file that does not exist.
    for (const char* path : {"/files/../users.json", "/files/%2E%2E/users.json", "/images/..%2Fusers.json",
                             "/files/zengzhi/..%2F..%2Fusers.json", "/files/zengzhi/missing.rar", "/users.json",
                             "/files/", "/images/%00.png"}) {
        auto f = client->get(path);
        EXPECT_NE(f.status, 200) << path;
        // Besides a non-200 status, no body may hold a "password" key, so an error page that
        // carried the users file would still fail.
        EXPECT_EQ(f.body.find("\"password\""), std::string::npos) << path;
    }
}

// The entries of a ZIP archive: name to bytes.
std::map<std::string, std::string> unpack(const std::string& archive, const std::filesystem::path& dir) {
    // unzOpen64 takes a path, so the bytes go to a file first; every call reuses the same name and
    // overwrites the archive before it.
    auto file = dir / "archive.zip";
    testsupport::writeFile(file, archive);
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(file.c_str());
    // An archive that cannot be opened gives an empty map, which the callers' size assertions then
    // report.
    if (!zip) return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        // The name goes into the 512-byte buffer; extra fields and comments are not read.
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string data(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            // An empty entry is not read at all. A negative result from the read is turned into an
            // empty value by the resize below.
            int n = data.empty() ? 0 : unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
            data.resize(n > 0 ? static_cast<size_t>(n) : 0);
            unzCloseCurrentFile(zip);
        }
        // Entry names keep their folder part, so "七年级上 第一单元/讲义.pdf" is looked up with its
        // directory.
        entries[name] = data;
    }
    unzClose(zip);
    return entries;
}

TEST_F(ServedFiles, ArchivesHoldAudioAndDocuments) {
    testsupport::TempDir dir;
    // Each archive comes from the server and is unpacked in the temporary folder.
    auto listening = unpack(client->get("/files/ting/listen01.zip").body, dir.path());
    ASSERT_EQ(listening.size(), 1u);
    EXPECT_EQ(listening.begin()->first, "listen01.wav");
    const std::string& wav = listening.begin()->second;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_GE(wav.size(), 8000u * 2);  // a second or more of 16-bit mono at 8 kHz
    // The other packages hold MP3 audio: MPEG frames from the first byte.
    auto mp3 = unpack(client->get("/files/ting/listen02.zip").body, dir.path());
    ASSERT_EQ(mp3.size(), 1u);
    EXPECT_EQ(mp3.begin()->first, "listen02.mp3");
    const std::string& frames = mp3.begin()->second;
    ASSERT_GT(frames.size(), 1000u);
    EXPECT_EQ(uint8_t(frames[0]), 0xFF);
    // 0xFF followed by a byte whose top three bits are set is the 11-bit MPEG frame sync.
    EXPECT_EQ(uint8_t(frames[1]) & 0xE0, 0xE0);

    auto book = unpack(client->get("/files/ibook/book03.zip").body, dir.path());
    ASSERT_EQ(book.count("book03.pdf"), 1u);
    EXPECT_EQ(book["book03.pdf"].substr(0, 5), "%PDF-");

    // The name holds a space and non-ASCII characters, so it goes through escapePath.
    auto resource = unpack(client->get(escapePath("/files/zengzhi/七年级上 第一单元.zip")).body, dir.path());
    EXPECT_EQ(resource.count("七年级上 第一单元/讲义.pdf"), 1u);
    EXPECT_EQ(resource.count("七年级上 第一单元/音频/朗读.wav"), 1u);
}

}  // namespace
