#include "platform/web/PageSandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>

#include "platform/web/host/PageProtocol.h"

namespace web {
namespace {

// Calls with no argument worth checking that parsing, layout and drawing
// (litehtml, pango, fontconfig, cairo, poppler, glib) and the sanitizers
// make. Names unknown on this architecture are skipped.
const char* const kAllowed[] = {
    // Memory.
    "brk", "mmap", "mmap2", "munmap", "mremap", "mprotect", "madvise", "mincore", "membarrier",
    // Threads and waiting.
    "futex", "futex_time64", "set_robust_list", "get_robust_list", "set_tid_address", "rseq", "sched_yield",
    "sched_getaffinity", "sched_getparam", "sched_getscheduler", "sched_get_priority_max",
    "sched_get_priority_min", "nanosleep", "clock_nanosleep", "clock_nanosleep_time64", "poll", "ppoll",
    "ppoll_time64", "select", "pselect6", "pselect6_time64", "epoll_create1", "epoll_ctl", "epoll_wait",
    "epoll_pwait", "eventfd2", "pipe2",
    // Time, identity, randomness.
    "clock_gettime", "clock_gettime64", "clock_getres", "gettimeofday", "time", "getrandom", "uname", "sysinfo",
    "getrusage", "times", "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getresuid",
    "getresgid", "getgroups", "getpriority", "umask",
    // Descriptors it has; files it may read.
    "read", "readv", "pread64", "preadv", "write", "writev", "lseek", "_llseek", "close", "close_range", "dup",
    "dup2", "dup3", "fcntl", "fcntl64", "fstat", "fstat64", "stat", "stat64", "lstat", "lstat64", "newfstatat",
    "fstatat64", "statx", "fstatfs", "fstatfs64", "statfs", "statfs64", "access", "faccessat", "faccessat2",
    "readlink", "readlinkat", "getdents", "getdents64", "getcwd", "fadvise64", "fadvise64_64",
    // Signals of its own, ending.
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigreturn", "sigaltstack", "restart_syscall", "exit",
    "exit_group",
};

// Opening for writing, creating or truncating.
constexpr unsigned kWriteFlags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;

void allow(scmp_filter_ctx ctx, const char* name) {
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr != __NR_SCMP_ERROR) seccomp_rule_add(ctx, SCMP_ACT_ALLOW, nr, 0);
}

bool installFilter() {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx) {
        errno = ENOMEM;
        return false;
    }
    int rc = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1);
    for (const char* name : kAllowed) allow(ctx, name);
    // Files are opened for reading only.
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2_32(SCMP_CMP_MASKED_EQ, kWriteFlags, 0));
    if (seccomp_syscall_resolve_name("open") != __NR_SCMP_ERROR)
        rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
                                    SCMP_A1_32(SCMP_CMP_MASKED_EQ, kWriteFlags, 0));
    // Threads, never processes: clone3's flags cannot be looked at, so it
    // is answered as unknown and the C library falls back to clone.
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                SCMP_A0_64(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // Signals to itself only (abort, thread cancellation).
    const auto self = uint32_t(::getpid());
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0_32(SCMP_CMP_EQ, self));
    // Its limits read, never changed.
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0_32(SCMP_CMP_EQ, 0),
                                SCMP_A2_64(SCMP_CMP_EQ, 0));
    if (seccomp_syscall_resolve_name("getrlimit") != __NR_SCMP_ERROR) allow(ctx, "getrlimit");
    // Thread names and the like.
    for (int option : {PR_SET_NAME, PR_GET_NAME, PR_GET_DUMPABLE, 0x53564d41 /* PR_SET_VMA */})
        rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0_32(SCMP_CMP_EQ, uint32_t(option)));
    // Running another program ends the process.
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_KILL_PROCESS, SCMP_SYS(execve), 0);
    rc = rc ? rc : seccomp_rule_add(ctx, SCMP_ACT_KILL_PROCESS, SCMP_SYS(execveat), 0);
    rc = rc ? rc : seccomp_load(ctx);
    seccomp_release(ctx);
    if (rc != 0) {
        errno = -rc;
        return false;
    }
    return true;
}

unsigned long long g_memoryLimit = 0;

// Whether the process's mapped size is within 64 MB of its limit (reading
// /proc/self/statm with async-signal-safe calls only).
bool nearMemoryLimit() {
    if (g_memoryLimit == 0) return false;
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    unsigned long long pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + unsigned(text[i] - '0');
    const unsigned long long mapped = pages * (unsigned long long)::sysconf(_SC_PAGESIZE);
    return mapped + (64ull << 20) >= g_memoryLimit;
}

void onFatalSignal(int sig) {
    if (nearMemoryLimit()) ::_exit(kPageOutOfMemoryStatus);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

bool confinePageProcess(int keepFd) {
    if (keepFd <= 2) {
        errno = EINVAL;
        return false;
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (fd != null && ::dup2(null, fd) < 0) return false;
    if (null > 2) ::close(null);
    if (keepFd > 3) ::close_range(3, unsigned(keepFd - 1), 0);
    ::close_range(unsigned(keepFd + 1), ~0u, 0);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return installFilter();
}

void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the signal was asked for.
    if (::getppid() != parent) ::_exit(1);
}

void endQuietlyOutOfMemory(unsigned long long limitBytes) {
    g_memoryLimit = limitBytes;
    std::set_new_handler([] { ::_exit(kPageOutOfMemoryStatus); });
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGABRT, SIGTRAP, SIGSEGV, SIGBUS}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace web
