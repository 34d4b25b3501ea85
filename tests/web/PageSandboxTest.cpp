// The page process's confinement: a child process confined as the page
// process confines itself tries what a page must never do; the real page
// process is checked from outside; a page process outlives no program.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/web/PageSandbox.h"
#include "platform/web/host/PageProcess.h"
#include "tests/support/TestSupport.h"

namespace {

struct Outcome {
    bool exited = false;  // exited normally (else a signal ended it)
    int signal = 0;
    int result = -2;  // what the child reported: 0 done, else the errno
};

// Forks a child that confines itself (keeping only its report pipe), runs
// `attempt` and reports its errno (0: it succeeded).
Outcome confinedChild(const std::function<int()>& attempt) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(p[0]);
        int result = web::confinePageProcess(p[1]) ? attempt() : 1000 + errno;
        [[maybe_unused]] ssize_t w = ::write(p[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(p[1]);
    Outcome o;
    int result = 0;
    if (::read(p[0], &result, sizeof result) == sizeof result) o.result = result;
    ::close(p[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    o.exited = WIFEXITED(status);
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return o;
}

int errnoOf(bool failed) {
    return failed ? errno : 0;
}

TEST(PageSandbox, AConfinedProcessCannotReachTheNetworkWriteFilesOrStartPrograms) {
    testsupport::TempDir dir;
    const std::string existing = (dir.path() / "kept.txt").string();
    std::ofstream(existing) << "kept";
    const std::string created = (dir.path() / "made.txt").string();
    struct Case {
        const char* what;
        std::function<int()> attempt;
        int expected;  // errno, 0 when it must work
    };
    const Case cases[] = {
        {"an IPv4 socket", [] { return errnoOf(::socket(AF_INET, SOCK_STREAM, 0) < 0); }, EPERM},
        {"an IPv6 socket", [] { return errnoOf(::socket(AF_INET6, SOCK_DGRAM, 0) < 0); }, EPERM},
        {"a local socket", [] { return errnoOf(::socket(AF_UNIX, SOCK_STREAM, 0) < 0); }, EPERM},
        {"a socket pair", [] { int s[2]; return errnoOf(::socketpair(AF_UNIX, SOCK_STREAM, 0, s) < 0); }, EPERM},
        {"creating a file", [&] { return errnoOf(::open(created.c_str(), O_WRONLY | O_CREAT, 0600) < 0); }, EPERM},
        {"creating with openat", [&] { return errnoOf(::openat(AT_FDCWD, created.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600) < 0); }, EPERM},
        {"writing a file", [&] { return errnoOf(::open(existing.c_str(), O_RDWR) < 0); }, EPERM},
        {"truncating a file", [&] { return errnoOf(::open(existing.c_str(), O_RDONLY | O_TRUNC) < 0); }, EPERM},
        {"appending to a file", [&] { return errnoOf(::open(existing.c_str(), O_WRONLY | O_APPEND) < 0); }, EPERM},
        {"making a folder", [&] { return errnoOf(::mkdir((dir.path() / "sub").c_str(), 0700) < 0); }, EPERM},
        {"removing a file", [&] { return errnoOf(::unlink(existing.c_str()) < 0); }, EPERM},
        {"a child process", [] { return errnoOf(::fork() < 0); }, EPERM},
        {"a signal to its parent", [] { return errnoOf(::kill(::getppid(), 0) < 0); }, EPERM},
        {"changing its limits", [] { rlimit r{1, 1}; return errnoOf(::setrlimit(RLIMIT_NOFILE, &r) < 0); }, EPERM},
        // What pages need still works.
        {"reading a file", [&] {
             const int fd = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
             char b[4];
             return fd >= 0 && ::read(fd, b, 4) == 4 ? 0 : -1;
         }, 0},
        {"a thread", [] {
             int ran = 0;
             std::thread([&] { ran = 1; }).join();
             return ran ? 0 : -1;
         }, 0},
        {"much memory", [] {
             std::string big(64u << 20, 'x');
             return big[big.size() - 1] == 'x' ? 0 : -1;
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = confinedChild(c.attempt);
        EXPECT_TRUE(o.exited) << "signal " << o.signal;
        EXPECT_EQ(o.result, c.expected) << std::strerror(o.result > 0 ? o.result : 0);
    }
    EXPECT_FALSE(std::filesystem::exists(created));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub"));
    std::ifstream in(existing);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "kept");
}

TEST(PageSandbox, StartingAProgramEndsTheProcess) {
    for (bool at : {false, true}) {
        const Outcome o = confinedChild([at] {
            char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
            char* envp[] = {nullptr};
            if (at) ::syscall(SYS_execveat, AT_FDCWD, "/bin/true", argv, envp, 0);
            ::execve("/bin/true", argv, envp);
            return errno;
        });
        EXPECT_FALSE(o.exited) << at;
        EXPECT_EQ(o.signal, SIGSYS) << at;
        EXPECT_EQ(o.result, -2) << at;  // it never got to report
    }
}

TEST(PageSandbox, OnlyItsReportDescriptorStaysOpenAndTheRestGoToDevNull) {
    // Descriptors of the program a page process must not inherit.
    const int stray = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(stray, 0);
    const Outcome o = confinedChild([] {
        int open = 0, elsewhere = 0;
        for (int fd = 0; fd < 1024; ++fd) {
            if (::fcntl(fd, F_GETFD) < 0) continue;
            ++open;
            struct stat s {}, null {};
            if (fd <= 2 && (::fstat(fd, &s) != 0 || ::stat("/dev/null", &null) != 0 || s.st_rdev != null.st_rdev))
                ++elsewhere;
        }
        return open * 100 + elsewhere;
    });
    ::close(stray);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.result, 4 * 100 + 0);  // 0, 1, 2 on /dev/null and the pipe
}

// The page process's environment keeps only what fonts and the language need.
TEST(PageSandbox, ThePageEnvironmentKeepsOnlyLanguageAndFontVariables) {
    const char* environment[] = {"HOME=/home/u",       "LANG=zh_CN.UTF-8",     "LC_ALL=C.UTF-8",
                                 "FONTCONFIG_PATH=/f", "XDG_DATA_DIRS=/usr/share", "PATH=/usr/bin",
                                 "SSH_AUTH_SOCK=/tmp/a", "http_proxy=http://p:3128", "DISPLAY=:0",
                                 "LC_=x",              "MOCHUAN_TOKEN=secret", "LD_PRELOAD=/x.so",
                                 nullptr};
    const auto kept = web::PageProcess::pageEnvironment(const_cast<char**>(environment));
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()),
              (std::set<std::string>{"HOME=/home/u", "LANG=zh_CN.UTF-8", "LC_ALL=C.UTF-8", "FONTCONFIG_PATH=/f",
                                     "XDG_DATA_DIRS=/usr/share", "LC_=x"}));
}

// A page process ends with the program that started it.
TEST(PageSandbox, APageProcessEndsWithItsProgram) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The socket's other end stays open here: only the program's end ends it.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t program = ::fork();
    if (program == 0) {
        const pid_t page = web::PageProcess::spawn(MOCHUAN_PAGE_PROGRAM, web::PageLimits{}, pair[1]);
        [[maybe_unused]] ssize_t w = ::write(report[1], &page, sizeof page);
        // Long enough for the page process to have asked for its parent's end.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(pair[1]);
    pid_t page = 0;
    ASSERT_EQ(::read(report[0], &page, sizeof page), ssize_t(sizeof page));
    ::close(report[0]);
    ASSERT_GT(page, 0);
    ::waitpid(program, nullptr, 0);
    // Gone, or a zombie waiting for whoever adopted it.
    auto ended = [&] {
        std::ifstream status("/proc/" + std::to_string(page) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
        return true;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended());
    ::close(pair[0]);
}

}  // namespace
