// Handing files to other programs: which files may go, and the start without a shell.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kit/RunLoop.h"
#include "platform/media/ExternalProgram.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

TEST(ExternalProgram, OnlyRegularFilesInsideTheFolder) {
    testsupport::TempDir root;
    fs::path docs = root.path() / "Documents";
    fs::path book = docs / "bookstorePath" / "12" / "book 1.pdf";
    writeFile(book, "%PDF");
    writeFile(root.path() / "outside.pdf", "%PDF");
    fs::create_symlink(book, docs / "link-inside.pdf");
    fs::create_symlink(root.path() / "outside.pdf", docs / "link-outside.pdf");
    fs::create_directory_symlink(root.path(), docs / "up");
    fs::create_hard_link(root.path() / "outside.pdf", docs / "hard.pdf");
    ::mkfifo((docs / "fifo.pdf").c_str(), 0600);

    auto inside = ExternalProgram::regularFileInside(docs, book);
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, fs::canonical(book));
    // The same file named through "." and ".." parts that stay inside.
    EXPECT_EQ(ExternalProgram::regularFileInside(docs, docs / "bookstorePath" / ".." / "bookstorePath" / "12" /
                                                         "." / "book 1.pdf"),
              inside);

    const fs::path refused[] = {
        docs / "link-inside.pdf",           // a link, even to a file inside
        docs / "link-outside.pdf",          // a link out
        docs / "up" / "outside.pdf",        // through a linked folder
        docs / "hard.pdf",                  // a second name of an outside file
        docs / ".." / "outside.pdf",        // outside by ".."
        root.path() / "outside.pdf",        // plainly outside
        docs / "fifo.pdf",                  // not a regular file
        docs / "bookstorePath",             // a folder
        docs,                               // the folder itself
        docs / "missing.pdf",
        fs::path(),
    };
    for (const auto& p : refused) EXPECT_EQ(ExternalProgram::regularFileInside(docs, p), std::nullopt) << p;
    EXPECT_EQ(ExternalProgram::regularFileInside(root.path() / "nowhere", book), std::nullopt);
}

TEST(ExternalProgram, ArgumentsReachTheProgramWithoutAShell) {
    testsupport::TempDir dir;
    fs::path out = dir.path() / "out.txt";
    fs::path marker = dir.path() / "injected";
    // The test's own recorder script receives the name as "$1" and only writes it.
    std::string name = (dir.path() / ("a $(touch " + marker.string() + ") `b`; c.pdf")).string();
    ASSERT_TRUE(ExternalProgram::spawn({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                                        out.string(), name}));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fs::exists(out); }, 20));
    EXPECT_EQ(readFile(out), name);
    EXPECT_FALSE(fs::exists(marker));

    EXPECT_TRUE(ExternalProgram::spawn({"true"}));  // looked up in PATH
    EXPECT_FALSE(ExternalProgram::spawn({}));
    EXPECT_FALSE(ExternalProgram::spawn({""}));
    EXPECT_FALSE(ExternalProgram::spawn({(dir.path() / "no-such-program").string()}));
}
