/*
 * Checks the log through its public calls. openFile points it at a file, line and warning write to
 * it, and setVerbose decides whether ordinary lines also reach standard error. Each test works in
 * its own temporary folder, and TearDown resets the shared log so one test's file and verbosity do
 * not carry into the next. Results are judged by captured standard error and by the file's bytes
 * and permission bits. Separate tests cover size rotation into a ".1" file and the refusal of
 * links, folders and FIFOs.
 */
#include <fcntl.h>
#include <sys/stat.h>
// The log: ordinary lines (requests, decrypted replies) in the private log
// file only unless verbose, warnings on the terminal and in the file, the
// file owner-only and bounded, and an existing file's permissions narrowed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Log.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as written for comparison; a file that cannot be opened
// gives back an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps only the permission bits, so a regular file whose st_mode is 0100600 gives 0600; a failed
// stat gives 0, which never equals an expected mode.
unsigned modeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

class LogTest : public ::testing::Test {
protected:
    // Log is shared state reached through static calls, so without this reset a later test could
    // keep writing into this test's file or stay verbose.
    void TearDown() override {
        Log::openFile({});
        Log::setVerbose(false);
    }
    // What the lines written by `write` left on standard error.
    template <class F>
    static std::string terminalOf(F write) {
        // Capture has to start before the writes and be read after them; only standard error is
        // taken, not standard output.
        testing::internal::CaptureStderr();
        write();
        return testing::internal::GetCapturedStderr();
    }
    testsupport::TempDir dir;
};

}  // namespace

// Verbose is off here, so ordinary lines must reach the file only, while the warning goes to both
// places, in the order written.
TEST_F(LogTest, TheTerminalShowsWarningsOnlyAndTheFileHoldsEveryLine) {
    const fs::path file = dir.path() / "mochuan.log";
    ASSERT_TRUE(Log::openFile(file));
    const std::string said = terminalOf([] {
        Log::line("{\"method\":\"addUserImei\",\"imei\":\"device-1234\"}");
        Log::line("requestFinished {\"name\":\"decrypted reply\"}");
        Log::warning("mochuan: something the user must know");
    });
    EXPECT_EQ(said, "mochuan: something the user must know\n");
    EXPECT_EQ(readAll(file),
              "{\"method\":\"addUserImei\",\"imei\":\"device-1234\"}\n"
              "requestFinished {\"name\":\"decrypted reply\"}\n"
              "mochuan: something the user must know\n");
    // 0600 means read and write for the owner and nothing for group or others.
    EXPECT_EQ(modeOf(file), 0600u);

    // --verbose: every line on the terminal as well.
    Log::setVerbose(true);
    // Turning verbose on must not stop the file copy: the same line is expected on the terminal
    // and appended to the file.
    EXPECT_EQ(terminalOf([] { Log::line("requestFinished 2"); }), "requestFinished 2\n");
    EXPECT_NE(readAll(file).find("requestFinished 2\n"), std::string::npos);
}

// Each "requestFinished line N" is 23 to 25 bytes, so the 1000 lines come to about 24890 bytes,
// several times the 4096-byte bound, and the file must roll over into the ".1" file more than
// once.
TEST_F(LogTest, TheFileIsBoundedAndAnOldOneIsMadePrivate) {
    const fs::path file = dir.path() / "mochuan.log";
    // The older file starts readable by group and others; opening it must narrow it to 0600 before
    // anything is written.
    testsupport::writeFile(file, "an older line\n");
    ::chmod(file.c_str(), 0644);
    constexpr uint64_t kMax = 4096;
    ASSERT_TRUE(Log::openFile(file, kMax));
    EXPECT_EQ(modeOf(file), 0600u);
    const std::string said = terminalOf([] {
        for (int i = 0; i < 1000; ++i) Log::line("requestFinished line " + std::to_string(i));
        Log::line(std::string(10000, 'x'));  // one line past the bound
        Log::line("the last line");
    });
    // Neither rotation nor the over-long line may print anything while verbose is off.
    EXPECT_TRUE(said.empty()) << said;
    fs::path old = file;
    old += ".1";
    EXPECT_LE(fs::file_size(file), kMax);
    ASSERT_TRUE(fs::exists(old));
    EXPECT_LE(fs::file_size(old), kMax);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(old), 0600u);
    const std::string text = readAll(file);
    // 14 is the length of "the last line\n", so the current file must end with the last line
    // written, even after the 10000-byte line.
    EXPECT_EQ(text.substr(text.size() - 14), "the last line\n");
}

TEST_F(LogTest, ALinkAFifoOrAFolderInPlaceOfTheFileIsRefusedWithoutWaiting) {
    const fs::path target = dir.path() / "elsewhere";
    testsupport::writeFile(target, "");
    fs::create_symlink(target, dir.path() / "linked.log");
    fs::create_directory(dir.path() / "folder.log");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.log").c_str(), 0600), 0);
    // A FIFO with a reader opens at once, and is refused as well.
    ASSERT_EQ(::mkfifo((dir.path() / "read-fifo.log").c_str(), 0600), 0);
    // O_NONBLOCK lets this read end open without a writer; the FIFO then has a reader, so an open
    // for writing would succeed at once, whereas fifo.log has none and a blocking open for writing
    // would wait.
    const int reader = ::open((dir.path() / "read-fifo.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        const char* name;
        const char* said;
    } cases[] = {
        {"linked.log", "is a link"},
        {"folder.log", ""},
        {"fifo.log", "is a FIFO"},
        {"read-fifo.log", "is a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Log::openFile(dir.path() / c.name, Log::kDefaultMaxBytes, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    ::close(reader);
    // After every refusal no file is open, so a line reaches neither the terminal nor, through the
    // link, the file it points at.
    EXPECT_EQ(terminalOf([] { Log::line("nowhere"); }), "");
    EXPECT_EQ(readAll(target), "");
}
