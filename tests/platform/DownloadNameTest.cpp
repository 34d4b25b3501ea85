/*
 * Tests for two pieces. DownloadName::fromAddress takes the last '/'-separated part of an address
 * as the file name and splits it at its first dot into a folder name and a suffix. It counts as
 * Zip or Rar only when that whole suffix is exactly ".zip" or ".rar". The listing tests cover
 * listFolderRecursively's sorted relative paths, which never follow links. They also cover
 * listFolderInBackground, whose result arrives on the main RunLoop and only for owners still
 * alive, and isHiddenEntry.
 */
#include "platform/archive/DownloadName.h"

#include <optional>

#include <gtest/gtest.h>

#include "platform/archive/FolderListing.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(DownloadNameTest, SplitsTheLastPartAtItsFirstDot) {
    using K = DownloadName::Kind;
    const struct {
        const char* address;
        const char* file;
        const char* folder;
        const char* suffix;
        K kind;
    } cases[] = {
        {"http://h/media/u12.rar", "u12.rar", "u12", ".rar", K::Rar},
        {"http://h/media/u12.mp3.zip", "u12.mp3.zip", "u12", ".mp3.zip", K::Other},
        {"http://h/b/book1.zip", "book1.zip", "book1", ".zip", K::Zip},
        {"http://h/b/book1.RAR", "book1.RAR", "book1", ".RAR", K::Other},
        {"http://h/b/u12.tar.rar", "u12.tar.rar", "u12", ".tar.rar", K::Other},
        {"http://h/v/x.part1.rar", "x.part1.rar", "x", ".part1.rar", K::Other},
        {"http://h/v/clip.mp4", "clip.mp4", "clip", ".mp4", K::Other},
        {"http://h/v/%E8%AF%BE.pdf", "%E8%AF%BE.pdf", "%E8%AF%BE", ".pdf", K::Other},
        {"http://h/get.php?f=a.zip", "get.php?f=a.zip", "get", ".php?f=a.zip", K::Other},
        {"/Documents/tingPath/听力.rar", "听力.rar", "听力", ".rar", K::Rar},
        {"a.", "a.", "a", ".", K::Other},
        {"http://h/b/unit 3.zip", "unit 3.zip", "unit 3", ".zip", K::Zip},  // a blank is a name's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto n = DownloadName::fromAddress(c.address);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->fileName, c.file);
        EXPECT_EQ(n->folderName, c.folder);
        EXPECT_EQ(n->suffix, c.suffix);
        EXPECT_EQ(n->kind(), c.kind);
    }
    // 255 bytes, the longest name a folder holds.
    auto longest = DownloadName::fromAddress("http://h/b/" + std::string(251, 'x') + ".rar");
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->fileName.size(), 255u);
}

TEST(DownloadNameTest, RefusesNamesThatLeaveOrEqualTheDownloadFolder) {
    const std::string refused[] = {
        "",
        "http://h/media/",
        "http://h/media/.",
        "http://h/media/..",
        "http://h/media/.rar",
        "http://h/media/.hidden.zip",
        "http://h/media/noextension",
        "http://h/media/..\\..\\x.rar",
        "http://h/media/a\\b.rar",
        std::string("http://h/a\0b.rar", 16),
        "http://h/a\nb.rar",
        "http://h/a\x7f.rar",
        "http://h/" + std::string(252, 'x') + ".rar",
    };
    // The message is cut to 40 characters so the 256-byte name does not flood the output.
    for (const auto& a : refused) EXPECT_FALSE(DownloadName::fromAddress(a)) << a.substr(0, 40);
    EXPECT_TRUE(DownloadName::fromAddress("http://h/" + std::string(251, 'x') + ".rar"));  // 255 bytes
}

TEST(FolderListingTest, ListsEverythingBelowSortedWithoutFollowingLinks) {
    testsupport::TempDir dir;
    fs::path f = dir.path() / "folder";
    testsupport::writeFile(f / "b.mp3", "b");
    testsupport::writeFile(f / "a/z.txt", "z");
    testsupport::writeFile(f / "a/sub/y.txt", "y");
    fs::create_directories(f / "empty");
    testsupport::writeFile(dir.path() / "elsewhere/secret.txt", "s");
    // Through this directory link, secret.txt would appear if links were followed; the listing
    // must show only "link" itself, typed Link.
    fs::create_directory_symlink(dir.path() / "elsewhere", f / "link");

    using T = FolderEntry::Type;
    // Order is byte-wise by relative path: "a" comes before "a/sub", and "a/sub/y.txt" before
    // "a/z.txt".
    std::vector<FolderEntry> expected = {
        {"a", T::Folder},         {"a/sub", T::Folder}, {"a/sub/y.txt", T::File}, {"a/z.txt", T::File},
        {"b.mp3", T::File},       {"empty", T::Folder}, {"link", T::Link},
    };
    EXPECT_EQ(listFolderRecursively(f), expected);
    EXPECT_TRUE(listFolderRecursively(dir.path() / "missing").empty());
    // A missing path and a regular file both give an empty listing.
    EXPECT_TRUE(listFolderRecursively(f / "b.mp3").empty());
}

// A content is looked through on a thread of its own: the entries come on the
// main loop, the same as the listing made in place, and only to a screen
// still there.
TEST(FolderListingTest, ABackgroundListingComesOnTheMainLoopToAnOwnerStillThere) {
    testsupport::TempDir dir;
    const fs::path f = dir.path() / "folder";
    // 300 files spread over seven folders d0..d6 give 307 entries.
    for (int i = 0; i < 300; ++i)
        testsupport::writeFile(f / ("d" + std::to_string(i % 7)) / (std::to_string(i) + ".mp3"), "x");
    auto owner = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    std::optional<std::vector<FolderEntry>> heard;
    bool goneHeard = false;
    listFolderInBackground(f, owner, [&](std::vector<FolderEntry> entries) { heard = std::move(entries); });
    listFolderInBackground(f, gone, [&](std::vector<FolderEntry>) { goneHeard = true; });
    // The second owner is released before any delivery, so its callback must never run.
    gone.reset();
    // The listing is not delivered during the call; it comes only when the main loop runs.
    EXPECT_FALSE(heard);  // not in the call
    // The listing whose owner is gone still counts until its thread ends.
    EXPECT_EQ(folderListingsInFlight(), 2);
    // Delivery happens on the main loop, so it has to run until no listing is in flight.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return folderListingsInFlight() == 0; }, 20));
    ASSERT_TRUE(heard);
    EXPECT_EQ(*heard, listFolderRecursively(f));
    EXPECT_EQ(heard->size(), 307u);
    EXPECT_FALSE(goneHeard);
}

TEST(FolderListingTest, HiddenEntriesAndMacResourceForksAreToldApart) {
    // An entry is hidden when any path component starts with '.' or is exactly "__MACOSX".
    // "MACOSX", "__MACOSXa" and "x__MACOSX" are only look-alikes, and "a.b" has its dot inside.
    const std::pair<const char*, bool> cases[] = {
        {"book.pdf", false},          {"a/book.pdf", false},       {"a.b/c", false},
        {"MACOSX/book.pdf", false},   {"__MACOSXa/b", false},      {"x__MACOSX/b", false},
        {".DS_Store", true},          {"a/._book.pdf", true},      {"a/.hidden/b.pdf", true},
        {"__MACOSX", true},           {"__MACOSX/._book.pdf", true}, {"a/__MACOSX/b.pdf", true},
    };
    for (const auto& [path, hidden] : cases) EXPECT_EQ(isHiddenEntry(path), hidden) << path;
}

}  // namespace
