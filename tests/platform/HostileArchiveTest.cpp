// Hostile archives of both formats against the unpacker: every case is made
// as a ZIP (crafted bytes) and as a RAR 4 (tests/support/RarWriter), and
// whatever the outcome nothing may appear outside the content folder: the
// sentinel folder beside it stays empty and the tree around it unchanged.

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/FolderListing.h"
#include "tests/support/RarWriter.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::RarEntry;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Kind = RarEntry::Kind;

struct Entry {
    std::string name;
    std::string data;
    Kind kind = Kind::File;
    std::optional<uint64_t> declaredSize;  // unpacked size claimed by the headers
};

void le(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP of stored entries written byte by byte (names as given, NUL included;
// sizes as declared), made by Unix with the entry's mode.
std::string craftedZip(const std::vector<Entry>& entries) {
    std::string out, central;
    for (const Entry& e : entries) {
        const uint32_t crc = testsupport::crc32(e.data);
        const uint32_t mode = e.kind == Kind::Folder ? 040755 : e.kind == Kind::Symlink ? 0120777 : 0100644;
        const uint64_t unpacked = e.declaredSize.value_or(e.data.size());
        const uint64_t offset = out.size();
        auto common = [&](std::string& h) {
            le(h, 20, 2);                  // version needed
            le(h, 0, 2);                   // flags
            le(h, 0, 2);                   // stored
            le(h, 0, 2);                   // time
            le(h, 0x21, 2);                // date 1980-01-01
            le(h, crc, 4);
            le(h, e.data.size(), 4);       // compressed size
            le(h, unpacked & 0xFFFFFFFF, 4);
            le(h, e.name.size(), 2);
            le(h, 0, 2);                   // extra field
        };
        le(out, 0x04034b50, 4);
        common(out);
        out += e.name + e.data;
        le(central, 0x02014b50, 4);
        le(central, (3 << 8) | 20, 2);     // made by Unix
        common(central);
        le(central, 0, 2);                 // comment
        le(central, 0, 2);                 // disk
        le(central, 0, 2);                 // internal attributes
        le(central, uint64_t{mode} << 16, 4);
        le(central, offset, 4);
        central += e.name;
    }
    const uint64_t at = out.size();
    out += central;
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, entries.size(), 2);
    le(out, entries.size(), 2);
    le(out, central.size(), 4);
    le(out, at, 4);
    le(out, 0, 2);
    return out;
}

std::string rarOf(const std::vector<Entry>& entries) {
    std::vector<RarEntry> list;
    for (const Entry& e : entries) {
        RarEntry r{e.name, e.data, e.kind};
        r.declaredUnpackedSize = e.declaredSize;
        list.push_back(r);
    }
    return testsupport::makeRar(list);
}

// Every entry below `folder`: "path/" for a folder, "path@" for a link,
// "path=content" for a file, one a line (names and contents hold no "\n" in
// the tests that compare it).
std::string listingOf(const fs::path& folder) {
    std::string out;
    for (auto& e : listFolderRecursively(folder)) {
        out += e.path;
        if (e.type == FolderEntry::Type::Folder) out += "/";
        if (e.type == FolderEntry::Type::Link) out += "@";
        if (e.type == FolderEntry::Type::File) out += "=" + readFile(folder / e.path);
        out += "\n";
    }
    return out;
}

// The tree below `root` without the content folder: each entry's type and a
// file's bytes by path.
std::map<std::string, std::string> outsideContent(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : listFolderRecursively(root)) {
        if (e.path == "content" || e.path.rfind("content/", 0) == 0) continue;
        out[e.path] = std::to_string(static_cast<int>(e.type)) +
                      (e.type == FolderEntry::Type::File ? readFile(root / e.path) : std::string());
    }
    return out;
}

// The download folder: the archive, the content folder and a sentinel folder
// beside it that hostile names aim at ("../sentinel/x").
class HostileArchiveTest : public ::testing::Test {
protected:
    fs::path root() const { return m_dir.path(); }
    fs::path content() const { return root() / "content"; }
    fs::path sentinel() const { return root() / "sentinel"; }

    // The archive of `entries` in `format` unpacked into a fresh content
    // folder; checks that nothing outside it changed.
    UnpackResult unpack(const std::string& format, const std::vector<Entry>& entries, const UnpackLimits& limits = {}) {
        fs::remove_all(content());
        fs::create_directories(content());
        fs::create_directories(sentinel());
        const fs::path archive = root() / ("a." + format);
        writeFile(archive, format == "zip" ? craftedZip(entries) : rarOf(entries));
        const auto before = outsideContent(root());
        UnpackResult r = format == "zip" ? ArchiveUnpacker::unpackZip(archive, content(), limits)
                                         : ArchiveUnpacker::unpackRar(archive, content(), limits);
        EXPECT_TRUE(fs::is_empty(sentinel()));
        EXPECT_EQ(outsideContent(root()), before);
        for (auto& e : listFolderRecursively(content())) {
            EXPECT_NE(e.type, FolderEntry::Type::Link) << e.path;
            EXPECT_NE(e.type, FolderEntry::Type::Other) << e.path;
        }
        return r;
    }

private:
    TempDir m_dir;
};

const std::string kFormats[] = {"zip", "rar"};

TEST_F(HostileArchiveTest, RarWriterMakesArchivesLibarchiveReads) {
    const std::string bytes = testsupport::makeStoredRar({{"课文/u1.txt", "hello"}, {"empty.bin", ""}});
    EXPECT_EQ(bytes.substr(0, 7), std::string("Rar!\x1A\x07\x00", 7));
    UnpackResult r = unpack("rar", {{"课文/u1.txt", "hello"}, {"d", "", Kind::Folder}, {"empty.bin", ""}});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(listingOf(content()), "d/\nempty.bin=\n课文/\n课文/u1.txt=hello\n");
    EXPECT_EQ(r.files, 2u);
    // A damaged header CRC is noticed: the sums written are the ones checked.
    // (libarchive checks no file CRC of stored entries.)
    std::string broken = testsupport::makeStoredRar({{"x.txt", "x"}});
    broken[7 + 13] ^= 1;  // the file header's CRC
    writeFile(root() / "crc.rar", broken);
    EXPECT_FALSE(ArchiveUnpacker::unpackRar(root() / "crc.rar", content()).ok());
    fs::remove(root() / "crc.rar");
}

TEST_F(HostileArchiveTest, EscapingNamesAreRefusedInBothFormats) {
    const std::string nul(1, '\0');
    const std::string names[] = {
        "../sentinel/x",
        (root() / "sentinel" / "abs").string(),
        "/abs",
        "a/../../sentinel/x",
        "C:\\x",
        "c:x",
        "..\\sentinel\\x",
        "a\\..\\..\\sentinel\\x",
        "..",
        "evil" + nul + ".txt",
        "../sentinel/" + nul,
    };
    for (const std::string& format : kFormats) {
        for (const std::string& name : names) {
            SCOPED_TRACE(format + " " + name);
            UnpackResult r = unpack(format, {{"first.txt", "ok"}, {name, "evil"}, {"last.txt", "never"}});
            EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
            EXPECT_FALSE(r.error.empty());
            EXPECT_EQ(listingOf(content()), "first.txt=ok\n");
        }
    }
}

TEST_F(HostileArchiveTest, AwkwardEntriesStayInsideTheFolder) {
    const struct {
        const char* what;
        std::vector<Entry> entries;
        std::string listing;  // of the content folder after success
    } cases[] = {
        {"control characters",
         {{"ctl\x01\x1b[31m\r.txt", "c"}, {"tab\tdir/\x7f", "d"}},
         "ctl\x01\x1b[31m\r.txt=c\ntab\tdir/\ntab\tdir/\x7f=d\n"},
        {"absolute link, then a file through it",
         {{"link", (root() / "sentinel").string(), Kind::Symlink}, {"link/evil.txt", "inside"}},
         "link/\nlink/evil.txt=inside\n"},
        {"relative link, then a file through it",
         {{"rel", "../sentinel", Kind::Symlink}, {"rel/evil.txt", "inside"}, {"rel", "", Kind::Symlink}},
         "rel/\nrel/evil.txt=inside\n"},
        // (Names repeated by the next entry are a RAR split file's parts; see below.)
        {"link to a file, then the same name as a file",
         {{"f", "../sentinel/f", Kind::Symlink}, {"g", "g"}, {"f", "plain"}},
         "f=plain\ng=g\n"},
        {"duplicate names: the last one wins",
         {{"dup.txt", "one"}, {"g", "g"}, {"dup.txt", "two"}},
         "dup.txt=two\ng=g\n"},
        {"duplicate folders", {{"d", "", Kind::Folder}, {"d/x", "x"}, {"d", "", Kind::Folder}}, "d/\nd/x=x\n"},
    };
    for (const std::string& format : kFormats) {
        for (const auto& c : cases) {
            SCOPED_TRACE(format + " " + c.what);
            UnpackResult r = unpack(format, c.entries);
            EXPECT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(listingOf(content()), c.listing);
        }
    }
    // The same name twice in a row: libarchive reads the second header of a
    // RAR as the continuation of a split file and gives it no name, which
    // fails the extraction; a ZIP takes the last one.
    UnpackResult r = unpack("zip", {{"dup.txt", "one"}, {"dup.txt", "two"}});
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(listingOf(content()), "dup.txt=two\n");
    r = unpack("rar", {{"dup.txt", "one"}, {"dup.txt", "two"}});
    EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
    EXPECT_EQ(listingOf(content()), "dup.txt=one\n");
}

TEST_F(HostileArchiveTest, FileAndFolderOfTheSameName) {
    for (const std::string& format : kFormats) {
        SCOPED_TRACE(format);
        // A folder entry, or a file below it, where a file was just written.
        for (const auto& second : {Entry{"same", "", Kind::Folder}, Entry{"same/inner.txt", "in"}}) {
            UnpackResult r = unpack(format, {{"same", "file"}, second});
            EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed) << second.name;
            EXPECT_EQ(listingOf(content()), "same=file\n");
        }
        // A file where a folder was made.
        UnpackResult r = unpack(format, {{"same", "", Kind::Folder}, {"same/x", "x"}, {"same", "file"}});
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_EQ(listingOf(content()), "same/\nsame/x=x\n");
    }
}

TEST_F(HostileArchiveTest, DeclaredSizesAndCountsAreNotTrusted) {
    for (const std::string& format : kFormats) {
        SCOPED_TRACE(format);
        // Sizes far beyond the bytes present: the mismatch fails the
        // extraction, and the cut file is removed.
        for (uint64_t declared : {uint64_t{1} << 31, uint64_t{0xFFFFFFFF}, uint64_t{1} << 40}) {
            if (format == "zip" && declared > 0xFFFFFFFF) continue;  // 32-bit field without ZIP64
            UnpackResult r = unpack(format, {{"big.bin", "only these bytes", Kind::File, declared}});
            EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed) << declared;
            EXPECT_LE(r.bytes, 16u);
            EXPECT_TRUE(listingOf(content()).empty()) << listingOf(content());
        }
        // Many entries: the count limit stops the extraction.
        std::vector<Entry> many;
        for (int i = 0; i < 600; ++i) many.push_back({"f/" + std::to_string(i), "x"});
        UnpackResult r = unpack(format, many, {.maxEntries = 500});
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_NE(r.error.find("entries"), std::string::npos) << r.error;
        EXPECT_LE(r.files, 500u);
        r = unpack(format, many, {.maxUnpackedBytes = 100});
        EXPECT_EQ(r.status, UnpackStatus::ExtractionFailed);
        EXPECT_LE(r.bytes, 100u);
        r = unpack(format, many);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.files, 600u);
    }
}

}  // namespace
