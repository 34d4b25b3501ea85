#include "platform/archive/ArchiveUnpacker.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <functional>

#include "platform/archive/FolderListing.h"
#include "tests/support/RarWriter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ZipWriter.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using testsupport::ZipWriter;

namespace {

const fs::path kArchives = fs::path(MOCHUAN_TEST_FIXTURES) / "archives";

// A download folder holding the archive, the content folder and a folder
// "outside" that hostile entries aim at.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(content());
        fs::create_directories(outside());
    }
    fs::path root() const { return m_dir.path(); }
    fs::path content() const { return m_dir.path() / "content"; }
    fs::path outside() const { return m_dir.path() / "outside"; }
    fs::path zipPath() const { return m_dir.path() / "a.zip"; }

    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> out;
        for (auto& e : listFolderRecursively(folder))
            out.push_back(e.path + (e.type == FolderEntry::Type::Folder ? "/" : ""));
        return out;
    }

    // Nothing was made beside the content folder, nothing outside it, and no
    // link exists inside it.
    void expectContained() const {
        std::vector<std::string> top;
        for (auto& e : fs::directory_iterator(root())) top.push_back(e.path().filename().string());
        std::sort(top.begin(), top.end());
        std::vector<std::string> expected = {"content", "outside"};
        if (fs::exists(zipPath())) expected.insert(expected.begin(), "a.zip");
        EXPECT_EQ(top, expected);
        EXPECT_TRUE(fs::is_empty(outside()));
        for (auto& e : listFolderRecursively(content())) {
            EXPECT_NE(e.type, FolderEntry::Type::Link) << e.path;
            EXPECT_NE(e.type, FolderEntry::Type::Other) << e.path;
        }
    }

    static unsigned mode(const fs::path& p) {
        struct stat st{};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

private:
    TempDir m_dir;
};

// ------------------------------------------------------------- entry names

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ArchiveEntryNameTest, AcceptsRelativeNamesAndRefusesEscapes) {
    using Parts = std::vector<std::string>;
    const struct {
        std::string name;
        std::optional<Parts> parts;
    } cases[] = {
        {"a.txt", Parts{"a.txt"}},
        {"dir/sub/a.txt", Parts{"dir", "sub", "a.txt"}},
        {"dir/", Parts{"dir"}},
        {"dir\\sub\\a.txt", Parts{"dir", "sub", "a.txt"}},
        {"./a//b/./c", Parts{"a", "b", "c"}},
        {"中文/课文.mp3", Parts{"中文", "课文.mp3"}},
        {"a..b/..c", Parts{"a..b", "..c"}},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"./", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"C:/x.txt", std::nullopt},
        {"c:x.txt", std::nullopt},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/..", std::nullopt},
        {"a\\..\\..\\x", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {std::string(256, 'x'), std::nullopt},
        {"d/" + std::string(255, 'x'), Parts{"d", std::string(255, 'x')}},
        {repeated("a/", 2049), std::nullopt},  // over 4096 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(ArchiveUnpacker::safeEntryPath(c.name), c.parts) << c.name.substr(0, 40);
}

// ------------------------------------------------------------- RAR

TEST_F(ArchiveTest, RarFixturesUnpackWithoutTheirLinks) {
    const struct {
        const char* file;
        std::vector<std::string> listing;
        uint64_t files;
        uint64_t bytes;
    } cases[] = {
        {"basic.rar", {"test.txt", "testdir/", "testdir/test.txt", "testemptydir/"}, 2, 40},
        {"compressed.rar",
         {"LibarchiveAddingTest.html", "testdir/", "testdir/LibarchiveAddingTest.html", "testdir/test.txt",
          "testemptydir/"},
         3,
         40242},
        {"unicode-names.rar",
         {"abcdefghijklmnopqrsテスト.txt", "表だよ/", "表だよ/新しいフォルダ/",
          "表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", "表だよ/漢字長いファイル名long-filename-in-漢字.txt"},
         3,
         21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(content());
        fs::create_directories(content());
        UnpackResult r = ArchiveUnpacker::unpackRar(kArchives / c.file, content());
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(listing(content()), c.listing);
        EXPECT_EQ(r.files, c.files);
        EXPECT_EQ(r.skipped, 1u);  // the link entry
        EXPECT_EQ(r.bytes, c.bytes);
        expectContained();
    }
}

TEST_F(ArchiveTest, RarContentAndModes) {
    ASSERT_TRUE(ArchiveUnpacker::unpackRar(kArchives / "compressed.rar", content()).ok());
    std::string page = readFile(content() / "LibarchiveAddingTest.html");
    EXPECT_EQ(page.size(), 20111u);
    EXPECT_EQ(page, readFile(content() / "testdir/LibarchiveAddingTest.html"));
    EXPECT_NE(page.find("</HTML>"), std::string::npos);
    EXPECT_EQ(readFile(content() / "testdir/test.txt").size(), 20u);
    EXPECT_EQ(mode(content() / "testdir/test.txt"), 0644u);
    EXPECT_EQ(mode(content() / "testemptydir"), 0755u);
}

TEST_F(ArchiveTest, RarFailuresAreToldApart) {
    writeFile(root() / "text.rar", "this is no archive at all");
    const struct {
        fs::path file;
        UnpackStatus status;
    } cases[] = {
        {kArchives / "password.rar", UnpackStatus::ExtractionFailed},
        {kArchives / "truncated.rar", UnpackStatus::ExtractionFailed},
        {root() / "text.rar", UnpackStatus::CannotOpen},
        {root() / "missing.rar", UnpackStatus::CannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        UnpackResult r = ArchiveUnpacker::unpackRar(c.file, content());
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.error.empty());
        // No half-written file stays behind.
        for (auto& e : listFolderRecursively(content())) EXPECT_NE(e.type, FolderEntry::Type::File) << e.path;
    }
    fs::remove(root() / "text.rar");
    expectContained();
}

// libarchive cuts a RAR entry name at its first NUL; such names are refused
// as ZIP names holding NUL are, which fails the whole extraction.

void put16(std::string& s, size_t at, size_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// basic.rar (RAR 2.9) with the stored name `from` of one file header replaced
// by `to`, flagged as a Unicode name when `unicode`; the name size, header
// size and header CRC (low 16 bits of the CRC32 of the header after the CRC
// field) are made to match.
std::string basicRarRenamed(const std::string& from, const std::string& to, bool unicode) {
    std::string rar = readFile(kArchives / "basic.rar");
    const size_t nameAt = rar.find(from);
    EXPECT_NE(nameAt, std::string::npos);
    const size_t at = nameAt - 7 - 25;  // block head, fixed file header fields
    auto u16 = [&](size_t i) { return size_t{static_cast<unsigned char>(rar[i])} | size_t{static_cast<unsigned char>(rar[i + 1])} << 8; };
    EXPECT_EQ(rar[at + 2], '\x74');  // a file header
    EXPECT_EQ(u16(at + 7 + 19), from.size());
    std::string header = rar.substr(at, u16(at + 5));
    header.replace(7 + 25, from.size(), to);
    put16(header, 5, header.size());
    put16(header, 7 + 19, to.size());
    if (unicode) put16(header, 3, u16(at + 3) | 0x200);
    put16(header, 0, testsupport::crc32(header.substr(2)) & 0xFFFF);
    return rar.replace(at, u16(at + 5), header);
}

std::string vint(uint64_t v) {
    std::string out;
    do {
        out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
    return out;
}

std::string rar5Block(const std::string& header) {
    const std::string size = vint(header.size());
    const uint32_t crc = testsupport::crc32(size + header);
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return out + size + header;
}

// A RAR 5 archive of stored files (no RAR writer is at hand for RAR 5 either).
std::string rar5Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    out += rar5Block(vint(1) + vint(0) + vint(0));  // main header
    for (const auto& [name, data] : files) {
        const uint32_t crc = testsupport::crc32(data);
        std::string crcBytes;
        for (int i = 0; i < 4; ++i) crcBytes += static_cast<char>((crc >> (8 * i)) & 0xFF);
        // file header with a data area: file flags (CRC32 present), sizes,
        // mode, CRC32, stored, Unix, name
        out += rar5Block(vint(2) + vint(2) + vint(data.size()) + vint(4) + vint(data.size()) + vint(0100644) +
                         crcBytes + vint(0) + vint(1) + vint(name.size()) + name);
        out += data;
    }
    return out + rar5Block(vint(5) + vint(0) + vint(0));  // end of archive
}

TEST_F(ArchiveTest, RarNamesHoldingNulAreRefused) {
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string archive;
        std::vector<std::string> before;  // written before the refused entry
    } cases[] = {
        // "testdir\test.txt" would come out as a file "testdir".
        {"RAR 2.9 name", basicRarRenamed("testdir\\test.txt", "testdir" + nul + "test.txt", false), {"test.txt"}},
        // Unicode form "ab" NUL, then high byte 0, flags 0 (three units of high
        // byte 0): 'a', U+0000, 'b'.
        {"RAR 2.9 Unicode name", basicRarRenamed("test.txt", "ab" + nul + std::string("\0\0a\0b", 5), true), {}},
        {"RAR 5 name", rar5Archive({{"first.txt", "ok"}, {"evil" + nul + ".txt", "evil"}}), {"first.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(content());
        fs::create_directories(content());
        writeFile(root() / "n.rar", c.archive);
        UnpackResult r = ArchiveUnpacker::unpackRar(root() / "n.rar", content());
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_NE(r.error.find("NUL"), std::string::npos) << r.error;
        EXPECT_EQ(listing(content()), c.before);
    }
    fs::remove(root() / "n.rar");
    expectContained();
}

TEST_F(ArchiveTest, RarNamesRewrittenWithoutNulStillUnpack) {
    // The same ways of storing names, without NUL: Unicode form "xy" NUL, high
    // byte 0, flags 0, 'x', 'y' (the units 'x', 'y').
    const struct {
        const char* what;
        std::string archive;
        std::string file;
    } cases[] = {
        {"RAR 2.9 Unicode name", basicRarRenamed("test.txt", std::string("xy\0\0\0xy", 7), true), "xy"},
        {"RAR 5 name", rar5Archive({{"课文/first.txt", "ok"}}), "课文/first.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(content());
        fs::create_directories(content());
        writeFile(root() / "n.rar", c.archive);
        UnpackResult r = ArchiveUnpacker::unpackRar(root() / "n.rar", content());
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(fs::is_regular_file(content() / c.file));
    }
    EXPECT_EQ(readFile(content() / "课文/first.txt"), "ok");
    fs::remove(root() / "n.rar");
    expectContained();
}

// ------------------------------------------------------------- ZIP

TEST_F(ArchiveTest, ZipNestedFoldersOverwriteAndFixedModes) {
    writeFile(content() / "a/b/c.txt", "old content that is longer");
    {
        ZipWriter zip(zipPath());
        zip.add("top.txt", "top");
        zip.add("a/", "", {.unixMode = S_IFDIR | 0700});
        zip.add("a/b/c.txt", "new", {.unixMode = S_IFREG | 04777});
        zip.add("x\\y\\z.txt", "backslashes");
        zip.add("x/x/w.txt", "a folder named like its parent");
        zip.add("empty/", "");
        zip.add("stored.bin", std::string(100000, 'q'), {.store = true});
    }
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(listing(content()),
              (std::vector<std::string>{"a/", "a/b/", "a/b/c.txt", "empty/", "stored.bin", "top.txt", "x/", "x/x/",
                                        "x/x/w.txt", "x/y/", "x/y/z.txt"}));
    EXPECT_EQ(readFile(content() / "x/x/w.txt"), "a folder named like its parent");
    EXPECT_EQ(readFile(content() / "a/b/c.txt"), "new");
    EXPECT_EQ(readFile(content() / "x/y/z.txt"), "backslashes");
    EXPECT_EQ(readFile(content() / "stored.bin"), std::string(100000, 'q'));
    EXPECT_EQ(mode(content() / "a/b/c.txt"), 0644u);
    EXPECT_EQ(mode(content() / "x/y"), 0755u);
    EXPECT_EQ(r.files, 5u);
    EXPECT_EQ(r.folders, 2u);
    EXPECT_EQ(r.bytes, 3u + 3 + 11 + 30 + 100000);
    expectContained();
}

size_t openDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(ArchiveTest, ManyFoldersLeaveNoDescriptorOpen) {
    // More folders than the writer keeps open at once, each met once.
    constexpr int kFolders = 300;
    {
        ZipWriter zip(zipPath());
        for (int i = 0; i < kFolders; ++i) zip.add("d" + std::to_string(i) + "/e/f.txt", "x");
    }
    const size_t before = openDescriptors();
    // Far fewer descriptors allowed than there are folders: the writer keeps
    // only so many open at a time.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit tight{rlim_t(before + 100), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.files, size_t(kFolders));
    EXPECT_EQ(readFile(content() / "d299/e/f.txt"), "x");
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ArchiveTest, ZipChineseNamesWithAndWithoutTheUtf8Flag) {
    {
        ZipWriter zip(zipPath());
        zip.add("中文/课文.txt", "utf8", {.utf8Flag = true});
        // GB18030 without the flag: 课文2.txt in 中文, and 嘰 whose second byte is "\".
        zip.add("\xd6\xd0\xce\xc4/\xbf\xce\xce\xc4" "2.txt", "gb");
        zip.add("\x87\x5c.txt", "backslash byte");
        // Plain UTF-8 without the flag stays as it is.
        zip.add("听力/unflagged.txt", "plain");
    }
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(listing(content()), (std::vector<std::string>{"中文/", "中文/课文.txt", "中文/课文2.txt", "听力/",
                                                            "听力/unflagged.txt", "嘰.txt"}));
    EXPECT_EQ(readFile(content() / "嘰.txt"), "backslash byte");
    expectContained();
}

TEST_F(ArchiveTest, ZipHostileNamesFailAndWriteNothingOutside) {
    const std::string outsideAbs = (outside() / "abs.txt").string();
    const std::string cases[] = {
        "../outside/evil.txt",
        "a/../../outside/evil.txt",
        "..\\outside\\evil.txt",
        outsideAbs,
        "C:/evil.txt",
        "\xff\xfe invalid utf8 with the flag",
    };
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(content());
        fs::create_directories(content());
        {
            ZipWriter zip(zipPath());
            zip.add("first.txt", "ok");
            zip.add(name, "evil", {.utf8Flag = true});
            zip.add("last.txt", "never reached");
        }
        UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
        EXPECT_EQ(listing(content()), std::vector<std::string>{"first.txt"});
        expectContained();
    }
}

TEST_F(ArchiveTest, ZipLinksDevicesAndFifosAreNeverMade) {
    {
        ZipWriter zip(zipPath());
        zip.add("link", outside().string(), {.unixMode = S_IFLNK | 0777});
        zip.add("link/evil.txt", "through the link?");
        zip.add("rel", "../outside", {.unixMode = S_IFLNK | 0777});
        zip.add("rel", "now a plain file");
        zip.add("fifo", "", {.unixMode = S_IFIFO | 0644});
        zip.add("dev", "", {.unixMode = S_IFCHR | 0644});
    }
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.skipped, 4u);
    EXPECT_EQ(listing(content()), (std::vector<std::string>{"link/", "link/evil.txt", "rel"}));
    EXPECT_EQ(readFile(content() / "rel"), "now a plain file");
    expectContained();
}

TEST_F(ArchiveTest, LinksAlreadyInTheFolderAreNotFollowed) {
    // Someone planted links inside the content folder before unpacking.
    writeFile(outside() / "victim.txt", "keep");
    fs::create_directory_symlink(outside(), content() / "dirlink");
    fs::create_symlink(outside() / "victim.txt", content() / "filelink");
    {
        ZipWriter zip(zipPath());
        zip.add("filelink", "replaced, not written through");
    }
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(fs::is_symlink(content() / "filelink"));
    EXPECT_EQ(readFile(content() / "filelink"), "replaced, not written through");
    EXPECT_EQ(readFile(outside() / "victim.txt"), "keep");
    {
        ZipWriter zip(zipPath());
        zip.add("dirlink/evil.txt", "through the planted link?");
    }
    r = ArchiveUnpacker::unpackZip(zipPath(), content());
    EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
    EXPECT_EQ(fs::directory_iterator(outside())->path().filename(), "victim.txt");
    EXPECT_FALSE(fs::exists(outside() / "evil.txt"));
}

// The limits: an archive (ZIP) whose entries declare more than the limit
// together is refused before anything is written; an entry declaring more
// than is left is refused before it is written; the entry count is limited;
// and the bytes written are counted whatever the headers say.
TEST_F(ArchiveTest, BombsAndHugeEntriesAreRefusedBeforeTheyAreWritten) {
    const std::string mb(1 << 20, '\0');
    auto zeros = [&](ZipWriter& zip, const std::string& name, int megabytes) {
        zip.begin(name);
        for (int i = 0; i < megabytes; ++i) zip.append(mb);
        zip.end();
    };
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> make;
        UnpackLimits limits;
        const char* error;
        std::vector<std::string> written;  // what the failed extraction leaves
    };
    const Case cases[] = {
        // 8 MB of zeros in a few kilobytes, past a limit of 1 MB.
        {"a bomb", [&](ZipWriter& z) { z.add("small.txt", "fine"); zeros(z, "bomb.bin", 8); },
         {.maxUnpackedBytes = 1 << 20}, "more than the limit", {}},
        // Many entries each within the limit, together past it.
        {"many parts", [&](ZipWriter& z) { for (int i = 0; i < 6; ++i) zeros(z, "p" + std::to_string(i), 1); },
         {.maxUnpackedBytes = 5 << 20}, "more than the limit", {}},
        {"too many entries", [](ZipWriter& z) { for (int i = 0; i < 20; ++i) z.add("f" + std::to_string(i), "x"); },
         {.maxEntries = 10}, "entries", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(content());
        fs::create_directories(content());
        {
            ZipWriter zip(zipPath());
            c.make(zip);
        }
        EXPECT_LT(fs::file_size(zipPath()), 100000u);
        UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content(), c.limits);
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_EQ(r.bytes, 0u);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(listing(content()), c.written);
        // Within wider limits the same archive unpacks.
        UnpackLimits wider = c.limits;
        wider.maxUnpackedBytes *= 10;
        wider.maxEntries *= 2;
        EXPECT_TRUE(ArchiveUnpacker::unpackZip(zipPath(), content(), wider).ok());
    }

    // A RAR entry declaring more than is left is refused before it is
    // written; the count limit holds there too.
    UnpackResult r = ArchiveUnpacker::unpackRar(kArchives / "compressed.rar", content(), {.maxUnpackedBytes = 30000});
    EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
    EXPECT_LE(r.bytes, 30000u);
    EXPECT_NE(r.error.find("more than the limit"), std::string::npos) << r.error;
    r = ArchiveUnpacker::unpackRar(kArchives / "compressed.rar", content(), {.maxEntries = 5});
    EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
    expectContained();
}

// Cancelling from another thread stops the unpacking at the next block.
TEST_F(ArchiveTest, ACancelledUnpackingStopsAndRemovesTheFileItWrote) {
    {
        ZipWriter zip(zipPath());
        zip.add("first.txt", "first");
        zip.begin("big.bin");
        for (int i = 0; i < 64; ++i) zip.append(std::string(1 << 20, char(i)));
        zip.end();
    }
    std::atomic<bool> cancel{true};
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content(), {.cancelled = &cancel});
    EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_EQ(r.bytes, 0u);
    cancel = false;
    EXPECT_TRUE(ArchiveUnpacker::unpackZip(zipPath(), content(), {.cancelled = &cancel}).ok());
}

// ZIP64 as Python's zipfile writes it. Past 2 GiB an entry's record keeps its
// sizes (0xFFFFFFFF in the 32-bit fields) in a ZIP64 extra field, in the
// central directory and in the local header; an entry written through
// ZipFile.open(force_zip64=True) (any entry of unknown size) has it in its
// local header only. Archives are made here byte for byte in that layout, with
// small entries: an entry of more than 2 GiB takes too long to write in a test.
std::string le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

struct Zip64Entry {
    std::string name, data;
    bool deflate = true;
    bool zip64Central = true;  // else in the local header only
    uint32_t crcDelta = 0;     // added to the checksum (a damaged entry)
    uint64_t sizeDelta = 0;    // added to the declared uncompressed size
};

std::string zip64Archive(const std::vector<Zip64Entry>& entries) {
    std::string out, central;
    for (const Zip64Entry& e : entries) {
        std::string packed = e.data;
        if (e.deflate) {
            z_stream z{};
            deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            packed.assign(deflateBound(&z, e.data.size()), '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
            z.avail_in = static_cast<uInt>(e.data.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
        }
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))) +
                             e.crcDelta;
        const uint64_t size = e.data.size() + e.sizeDelta;
        const std::string extra = le(1, 2) + le(16, 2) + le(size, 8) + le(packed.size(), 8);
        const uint64_t offset = out.size();
        const int method = e.deflate ? 8 : 0;
        out += "PK\x03\x04" + le(45, 2) + le(0, 2) + le(method, 2) + le(0, 4) + le(crc, 4) + le(0xFFFFFFFF, 4) +
               le(0xFFFFFFFF, 4) + le(e.name.size(), 2) + le(extra.size(), 2) + e.name + extra + packed;
        const std::string centralExtra = e.zip64Central ? extra : "";
        central += "PK\x01\x02" + le(0x300 | 45, 2) + le(45, 2) + le(0, 2) + le(method, 2) + le(0, 4) + le(crc, 4) +
                   le(e.zip64Central ? 0xFFFFFFFF : packed.size(), 4) + le(e.zip64Central ? 0xFFFFFFFF : size, 4) +
                   le(e.name.size(), 2) + le(centralExtra.size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                   le(0100644u << 16, 4) + le(offset, 4) + e.name + centralExtra;
    }
    const uint64_t at = out.size();
    out += central;
    out += "PK\x05\x06" + le(0, 2) + le(0, 2) + le(entries.size(), 2) + le(entries.size(), 2) + le(central.size(), 4) +
           le(at, 4) + le(0, 2);
    return out;
}

TEST_F(ArchiveTest, Zip64EntriesAsPythonWritesThemUnpack) {
    const std::string text = testsupport::randomBytes(300000, 7) + std::string(200000, 'z');
    struct Case {
        const char* what;
        Zip64Entry entry;
    };
    const Case cases[] = {
        {"deflated, sizes in both records", {"big.bin", text}},
        {"stored, sizes in both records", {"big.bin", text, false}},
        {"deflated, sizes in the local header only", {"big.bin", text, true, false}},
        {"stored, sizes in the local header only", {"big.bin", text, false, false}},
        {"empty", {"big.bin", ""}},
        {"a thousand to one", {"big.bin", std::string(4 << 20, '\0')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(content());
        fs::create_directories(content());
        writeFile(zipPath(), zip64Archive({c.entry, {"after.txt", "after"}}));
        UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(readFile(content() / "big.bin"), c.entry.data);
        EXPECT_EQ(readFile(content() / "after.txt"), "after");
        EXPECT_EQ(r.files, 2u);
    }
    // Damaged ZIP64 entries are still refused, and their file removed.
    struct Damaged {
        const char* what;
        Zip64Entry entry;
    };
    const Damaged damaged[] = {
        {"a wrong checksum", {"big.bin", text, true, true, 1}},
        {"a declared size larger than the data", {"big.bin", text, true, true, 0, 10}},
        {"stored, a wrong checksum", {"big.bin", text, false, true, 1}},
    };
    for (const Damaged& c : damaged) {
        SCOPED_TRACE(c.what);
        fs::remove_all(content());
        fs::create_directories(content());
        writeFile(zipPath(), zip64Archive({c.entry}));
        UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content());
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
        EXPECT_TRUE(fs::is_empty(content()));
    }
    // Their declared sizes count against the limit before anything is written.
    writeFile(zipPath(), zip64Archive({{"big.bin", text}}));
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), content(), {.maxUnpackedBytes = 1000});
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_NE(r.error.find("more than the limit"), std::string::npos) << r.error;
}

TEST_F(ArchiveTest, ZipFailuresAreToldApart) {
    writeFile(root() / "text.zip", "PK but no archive");
    {
        ZipWriter zip(root() / "secret.zip");
        zip.add("secret.txt", "hidden", {.password = "pw"});
    }
    {
        ZipWriter zip(root() / "damaged.zip");
        zip.add("data.txt", std::string(5000, 'd'), {.store = true});
    }
    // Flip a byte of the stored data: the checksum no longer matches.
    std::string bytes = readFile(root() / "damaged.zip");
    size_t at = bytes.find(std::string(100, 'd'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 50] = 'e';
    writeFile(root() / "damaged.zip", bytes);

    const struct {
        const char* file;
        UnpackStatus status;
    } cases[] = {
        {"text.zip", UnpackStatus::CannotOpen},
        {"missing.zip", UnpackStatus::CannotOpen},
        {"secret.zip", UnpackStatus::ExtractionFailed},
        {"damaged.zip", UnpackStatus::ExtractionFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        UnpackResult r = ArchiveUnpacker::unpackZip(root() / c.file, content());
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(fs::is_empty(content()));
    }
    // A RAR reader given a ZIP cannot open it.
    EXPECT_TRUE(ArchiveUnpacker::unpackRar(root() / "secret.zip", content()).couldNotOpen());
}

TEST_F(ArchiveTest, MissingContentFolderFailsExtraction) {
    {
        ZipWriter zip(zipPath());
        zip.add("a.txt", "a");
    }
    UnpackResult r = ArchiveUnpacker::unpackZip(zipPath(), root() / "nowhere");
    EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
    EXPECT_FALSE(fs::exists(root() / "nowhere"));
}

}  // namespace
