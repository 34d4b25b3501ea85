// Placing a download in its folder: the content is filled beside its place
// and moved in only when complete. A child process killed at many moments of
// a large unpacking leaves the content absent or complete, never half; what
// it left beside is removed by the next start's clean-up; replacing swaps
// whatever stood at the name, never following a link; a failure leaves the
// earlier copy whole and no staging.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/DownloadPlacement.h"
#include "platform/archive/FolderListing.h"
#include "platform/archive/StagedFolder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ZipWriter.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Every entry below `folder` with the bytes of its files ("" for folders).
std::map<std::string, std::string> contentOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const FolderEntry& e : listFolderRecursively(folder))
        out[e.path] = e.type == FolderEntry::Type::File ? readFile(folder / e.path) : "";
    return out;
}

// The names in `store` (not below it), sorted.
std::vector<std::string> namesIn(const fs::path& store) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(store)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class DownloadPlacementTest : public ::testing::Test {
protected:
    fs::path store() const { return m_dir.path() / "ZengZhiPath"; }
    void SetUp() override { fs::create_directories(store()); }

    TempDir m_dir;
};

TEST_F(DownloadPlacementTest, AKilledUnpackingLeavesTheContentAbsentOrComplete) {
    // Many files, stored: the unpacking takes a while, and writes its files
    // one after another.
    const fs::path archive = store() / "pack.zip";
    {
        const std::string block = testsupport::randomBytes(96 << 10, 1);
        testsupport::ZipWriter zip(archive);
        for (int i = 0; i < 60; ++i)
            zip.add("unit" + std::to_string(i / 10) + "/track" + std::to_string(i) + ".mp3",
                    std::to_string(i) + block, {.store = true});
        zip.close();
    }
    // What a complete placement gives.
    const fs::path reference = m_dir.path() / "reference";
    fs::create_directories(reference);
    fs::copy_file(archive, reference / "pack.zip");
    ASSERT_EQ(DownloadPlacement::place(reference, reference / "pack.zip").outcome, DownloadPlacement::Outcome::Unpacked);
    const auto complete = contentOf(reference / "pack");
    ASSERT_EQ(complete.size(), 66u);

    const fs::path folder = store() / "pack";
    int killedHalfWay = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        // Half the rounds place it afresh, the others replace a complete copy.
        if (round % 2 == 0) fs::remove_all(folder);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            DownloadPlacement::place(store(), archive);
            ::_exit(0);
        }
        // The child's staging folder, once it is there.
        const std::string mark = ".unpacking-" + std::to_string(child) + "-";
        auto staging = [&]() -> fs::path {
            for (const auto& name : namesIn(store()))
                if (name.find(mark) != std::string::npos) return store() / name;
            return {};
        };
        // Killed once it has written a number of entries that grows from
        // round to round (from none to past the end).
        const size_t entries = static_cast<size_t>(round) * complete.size() / 16;
        int status = 0;
        bool ended = false;
        for (int wait = 0; wait < 20000 && !ended; ++wait) {
            const fs::path filling = staging();
            if (!filling.empty() && listFolderRecursively(filling).size() >= entries) break;
            ended = ::waitpid(child, &status, WNOHANG) == child;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        if (WIFSIGNALED(status) && !staging().empty()) ++killedHalfWay;
        if (fs::exists(fs::symlink_status(folder))) {
            EXPECT_EQ(contentOf(folder), complete);
        }
    }
    // Most kills came while the content was being filled.
    EXPECT_GE(killedHalfWay, 8);

    // The next start removes what the killed processes left beside.
    DownloadPlacement::removeStaleTemporaries(store());
    const auto names = namesIn(store());
    EXPECT_TRUE(names == std::vector<std::string>{"pack.zip"} ||
                names == (std::vector<std::string>{"pack", "pack.zip"}))
        << testing::PrintToString(names);
}

TEST_F(DownloadPlacementTest, TheNewContentReplacesWhateverStoodAtItsName) {
    writeFile(store() / "book.pdf", "%PDF-new");
    const fs::path outside = m_dir.path() / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep.txt", "keep");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> before;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"an old folder", [](const fs::path& f) { fs::create_directories(f / "old"); writeFile(f / "old" / "a", "a"); }},
        {"a file", [](const fs::path& f) { writeFile(f, "file"); }},
        {"a link to a folder outside", [&](const fs::path& f) { fs::create_directory_symlink(outside, f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = store() / "book";
        fs::remove_all(folder);
        c.before(folder);
        const auto placed = DownloadPlacement::place(store(), store() / "book.pdf");
        EXPECT_EQ(placed.outcome, DownloadPlacement::Outcome::Placed);
        EXPECT_EQ(placed.folder, folder);
        EXPECT_FALSE(fs::is_symlink(folder));
        EXPECT_EQ(contentOf(folder), (std::map<std::string, std::string>{{"book.pdf", "%PDF-new"}}));
        EXPECT_EQ(namesIn(store()), (std::vector<std::string>{"book", "book.pdf"}));
        EXPECT_EQ(contentOf(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    }
    // A file left beside its folder gets an empty folder, whatever stood there.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("left beside, ") + c.what);
        const fs::path folder = store() / "book";
        fs::remove_all(folder);
        c.before(folder);
        const auto placed =
            DownloadPlacement::place(store(), store() / "book.pdf", {}, DownloadPlacement::OtherFiles::LeftBeside);
        EXPECT_EQ(placed.outcome, DownloadPlacement::Outcome::LeftBeside);
        EXPECT_EQ(placed.folder, folder);
        EXPECT_FALSE(fs::is_symlink(folder));
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(contentOf(folder).empty());
        EXPECT_EQ(readFile(store() / "book.pdf"), "%PDF-new");
        EXPECT_EQ(contentOf(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    }
}

// A failed update keeps the previous complete copy whole: a refused entry,
// a file that is no ZIP, and a full disk (the unpacked size past the limit,
// or the disk's own quota: a file size limit that makes writes fail). No
// staging folder stays, and without an earlier copy no folder appears.
TEST_F(DownloadPlacementTest, AFailedUpdateKeepsTheOldCopyAndLeavesNoStaging) {
    {
        testsupport::ZipWriter zip(store() / "bad.zip");
        zip.add("a.txt", "a");
        zip.add("../escape.txt", "x");
        zip.close();
    }
    writeFile(store() / "notzip.zip", "not a zip archive");
    {
        testsupport::ZipWriter zip(store() / "big.zip");
        zip.add("first.mp3", "first");
        zip.add("big.mp3", testsupport::randomBytes(3 << 20, 5), {.store = true});
        zip.close();
    }
    using Outcome = DownloadPlacement::Outcome;
    struct Case {
        const char* file;
        Outcome outcome;
        UnpackLimits limits;
        bool diskFull;  // writes fail past 1 MB (RLIMIT_FSIZE)
    };
    const Case cases[] = {
        {"bad.zip", Outcome::UnpackFailed, {}, false},
        {"notzip.zip", Outcome::ZipCannotOpen, {}, false},
        {"big.zip", Outcome::UnpackFailed, {.maxUnpackedBytes = 1 << 20}, false},
        {"big.zip", Outcome::UnpackFailed, {}, true},
    };
    for (const bool earlier : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (earlier ? ", over an earlier copy" : ", afresh"));
            const fs::path folder = store() / fs::path(c.file).stem();
            fs::remove_all(folder);
            if (earlier) {
                writeFile(folder / "old.mp3", "the earlier copy");
                writeFile(folder / "unit1" / "old2.mp3", "whole");
            }
            DownloadPlacement placed;
            if (c.diskFull) {
                // In a child: the limit and its signal stay there.
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    ::signal(SIGXFSZ, SIG_IGN);
                    const rlimit small{1 << 20, 1 << 20};
                    ::setrlimit(RLIMIT_FSIZE, &small);
                    const auto p = DownloadPlacement::place(store(), store() / c.file, {}, {}, c.limits);
                    ::_exit(p.outcome == c.outcome && p.error.find("File too large") != std::string::npos ? 0 : 1);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            } else {
                placed = DownloadPlacement::place(store(), store() / c.file, {}, {}, c.limits);
                EXPECT_EQ(placed.outcome, c.outcome);
                EXPECT_FALSE(placed.error.empty());
                EXPECT_FALSE(placed.present());
            }
            if (earlier)
                EXPECT_EQ(contentOf(folder), (std::map<std::string, std::string>{{"old.mp3", "the earlier copy"},
                                                                                 {"unit1", ""},
                                                                                 {"unit1/old2.mp3", "whole"}}));
            else
                EXPECT_FALSE(fs::exists(folder));
            for (const auto& name : namesIn(store())) EXPECT_FALSE(StagedFolder::isStagingName(name)) << name;
        }
    }
    EXPECT_FALSE(fs::exists(m_dir.path() / "escape.txt"));
}

// A link planted at the staging name while the content is written, or at
// the target's name, is never followed: what it points to stays untouched.
TEST_F(DownloadPlacementTest, LinksPlantedAtTheStagingOrTargetNameAreNotFollowed) {
    const fs::path outside = m_dir.path() / "outside";
    writeFile(outside / "keep.txt", "keep");
    const fs::path target = store() / "u9";
    std::string error;

    // The staging folder moved away and a link put in its place: the content
    // still goes to the folder made, and the commit refuses the name.
    auto staged = StagedFolder::make(target, &error);
    ASSERT_TRUE(staged) << error;
    const fs::path moved = store() / "moved";
    fs::rename(staged->path(), moved);
    fs::create_directory_symlink(outside, staged->path());
    {
        testsupport::ZipWriter zip(store() / "u9.zip");
        zip.add("new.mp3", "new");
        zip.close();
    }
    EXPECT_TRUE(ArchiveUnpacker::unpackZip(store() / "u9.zip", staged->fd()).ok());
    EXPECT_EQ(readFile(moved / "new.mp3"), "new");
    EXPECT_FALSE(staged->commit(&error));
    EXPECT_NE(error.find("was replaced"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    staged.reset();  // removes the link, not what it points to
    for (const auto& name : namesIn(store())) EXPECT_FALSE(StagedFolder::isStagingName(name)) << name;
    EXPECT_EQ(contentOf(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    fs::remove_all(moved);

    // A link at the target's name is replaced, never written through, and
    // the old link goes without its target.
    fs::create_directory_symlink(outside, target);
    const auto placed = DownloadPlacement::place(store(), store() / "u9.zip");
    EXPECT_EQ(placed.outcome, DownloadPlacement::Outcome::Unpacked);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contentOf(target), (std::map<std::string, std::string>{{"new.mp3", "new"}}));
    EXPECT_EQ(contentOf(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    EXPECT_EQ(namesIn(store()), (std::vector<std::string>{"u9", "u9.zip"}));
}

// Removing a staging folder never follows the links inside it, and copes
// with a tree deeper than the descriptors it keeps open.
TEST_F(DownloadPlacementTest, RemovingAFolderRemovesLinksNotWhatTheyPointTo) {
    const fs::path outside = m_dir.path() / "outside";
    writeFile(outside / "keep.txt", "keep");
    fs::path deep = store() / "tree";
    for (int i = 0; i < 100; ++i) {
        deep /= "d";
        fs::create_directories(deep);
        if (i % 10 == 0) fs::create_directory_symlink(outside, deep / ("l" + std::to_string(i)));
    }
    writeFile(deep / "f.txt", "deep");
    writeFile(store() / "tree" / "a.txt", "a");
    const int dir = ::open(store().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_TRUE(StagedFolder::removeAt(dir, "tree"));
    ::close(dir);
    EXPECT_FALSE(fs::exists(fs::symlink_status(store() / "tree")));
    EXPECT_EQ(contentOf(outside), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
}

// A commit that cannot move the content in says so and changes nothing; a
// folder is committed once.
TEST_F(DownloadPlacementTest, AStagedFolderThatCannotBeMovedInSaysSo) {
    const fs::path target = store() / "u7";
    writeFile(target / "old.mp3", "old");
    std::string error;
    auto staged = StagedFolder::make(target, &error);
    ASSERT_TRUE(staged) << error;
    fs::remove_all(staged->path());  // gone from under it
    EXPECT_FALSE(staged->commit(&error));
    EXPECT_NE(error.find(staged->path().string() + " was replaced"), std::string::npos) << error;
    EXPECT_EQ(readFile(target / "old.mp3"), "old");

    staged = StagedFolder::make(target, &error);
    ASSERT_TRUE(staged) << error;
    writeFile(staged->path() / "new.mp3", "new");
    ASSERT_TRUE(staged->commit(&error)) << error;
    EXPECT_EQ(contentOf(target), (std::map<std::string, std::string>{{"new.mp3", "new"}}));
    EXPECT_EQ(namesIn(store()), std::vector<std::string>{"u7"});  // no staging folder left
    EXPECT_FALSE(staged->commit(&error));
    EXPECT_EQ(error, "committed already");
}

TEST_F(DownloadPlacementTest, OnlyStagingFoldersOfEndedProcessesAreRemovedAtStart) {
    // A process that is gone: a child that has ended and been waited for.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), self = std::to_string(::getpid());

    struct Case {
        std::string name;
        bool staging;
        bool removed;
    };
    const Case cases[] = {
        {".u12.unpacking-" + dead + "-0123456789abcdef", true, true},
        {".u12.mp3.unpacking-" + dead + "-ff", true, true},
        {".u12.unpacking-" + self + "-0123456789abcdef", true, false},  // being filled right now
        {"u12", false, false},
        {"u12.unpacking-" + dead + "-00", false, false},
        {".hidden", false, false},
        {".u12.unpacking-x" + dead + "-00", false, false},
        {".u12.unpacking-" + dead + "x-00", false, false},
        {".u12.unpacking-0-00", false, false},
        {".u12.unpacking-" + dead + "-", false, false},
        {".u12.unpacking-" + dead + "-xyz", false, false},
        {".unpacking-" + dead + "-00", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StagedFolder::isStagingName(c.name), c.staging) << c.name;
        fs::create_directories(store() / c.name / "part");
        writeFile(store() / c.name / "part" / "a.mp3", "half");
    }
    DownloadPlacement::removeStaleTemporaries(store());
    DownloadPlacement::removeStaleTemporaries(m_dir.path() / "missing");
    for (const Case& c : cases) EXPECT_EQ(fs::exists(store() / c.name), !c.removed) << c.name;
}

// A content removed by the program (a package that failed, one the student
// deleted) leaves its name at once and goes on a thread of its own; what
// stands at the name otherwise is removed itself, a link never followed.
TEST_F(DownloadPlacementTest, ARemovedContentLeavesItsNameAtOnceAndGoesInTheBackground) {
    const fs::path content = store() / "u5";
    for (int i = 0; i < 200; ++i) writeFile(content / ("part" + std::to_string(i % 10)) / (std::to_string(i) + ".mp3"), "x");
    const fs::path elsewhere = m_dir.path() / "elsewhere";
    writeFile(elsewhere / "keep.mp3", "keep");
    fs::create_directory_symlink(elsewhere, store() / "u6");
    writeFile(store() / "u7", "a file at a content's name");

    for (const char* name : {"u5", "u6", "u7", "missing"}) StagedFolder::removeInBackground(store() / name);
    for (const char* name : {"u5", "u6", "u7"}) EXPECT_FALSE(fs::exists(fs::symlink_status(store() / name))) << name;
    EXPECT_EQ(readFile(elsewhere / "keep.mp3"), "keep");
    // The folder moved aside is gone once its thread is done.
    EXPECT_TRUE(testsupport::eventually([&] { return namesIn(store()).empty(); }));
    EXPECT_TRUE(testsupport::eventually([] { return StagedFolder::removalsInFlight() == 0; }));
}

}  // namespace
