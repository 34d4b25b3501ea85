/*
 * Starts programs with posix_spawn rather than through a shell. The child gets stdin on /dev/null
 * and its own process group, and on glibc 2.34 or later every descriptor above stderr is closed. A
 * detached thread waits for each child and posts its exit code to the main run loop, and
 * webAddressOpener builds on this for http and https addresses. The two path checks resolve both
 * paths with fs::canonical and compare them part by part, so a sibling such as /a/bc never counts
 * as inside /a/b.
 */
#include "platform/media/ExternalProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/kit/RunLoop.h"

extern char** environ;

namespace fs = std::filesystem;

namespace ExternalProgram {

bool spawn(const std::vector<std::string>& argv) {
    return spawn(argv, nullptr);
}

bool spawn(const std::vector<std::string>& argv, std::function<void(int status)> onExit) {
    // An empty program name is refused before anything is set up. The argument array must end in a
    // null pointer, and it points into argv's own strings, which outlive the spawn call.
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing of ours (sockets, files, the window's descriptors) reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts its own process group, away from the terminal's signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = -1;
    // A name without a slash is searched in PATH by posix_spawnp; one with a slash is used as
    // given by posix_spawn.
    int rc = argv[0].find('/') == std::string::npos
                 ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                 : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0 || pid <= 0) return false;
    // The child is waited for even when there is no onExit, so it is reaped and never left as a
    // zombie; waitpid is retried whenever a signal interrupts it.
    std::thread([pid, onExit = std::move(onExit)]() mutable {
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (!onExit) return;
        // A normal exit gives its own status, and a signal gives 128 plus its number (SIGKILL, 9,
        // gives 137). A failed waitpid gives 255.
        int code = r < 0 ? 255 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        RunLoop::main().post([onExit = std::move(onExit), code] { onExit(code); });
    }).detach();
    return true;
}

std::function<bool(const NSURL&, std::function<void()>)> webAddressOpener(std::string program) {
    return [program = std::move(program)](const NSURL& url, std::function<void()> failedLater) {
        // With only http and https accepted, the single argument always starts with a scheme and
        // never with a dash.
        if (program.empty() || (url.scheme() != "http" && url.scheme() != "https")) return false;
        return spawn({program, url.absoluteString()}, [failedLater = std::move(failedLater)](int status) {
            if (status != 0 && failedLater) failedLater();
        });
    };
}

std::optional<fs::path> realPathInside(const fs::path& folder, const fs::path& path) {
    if (folder.empty() || path.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    fs::path real = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    // Strictly below the folder, compared part by part.
    auto b = base.begin();
    auto r = real.begin();
    // Each part of the base must match the real path's part at the same place, and the real path
    // must then have at least one more part. So /a/b/c is inside /a/b, while /a/b itself and /a/bc
    // are not.
    for (; b != base.end(); ++b, ++r)
        if (r == real.end() || *r != *b) return std::nullopt;
    if (r == real.end()) return std::nullopt;
    return real;
}

std::optional<fs::path> regularFileInside(const fs::path& folder, const fs::path& file) {
    if (folder.empty() || file.empty()) return std::nullopt;
    struct stat st {};
    // A link (symbolic, or a second name of a file) is never handed over.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return std::nullopt;
    auto real = realPathInside(folder, file);
    // The resolved path is checked again with stat and must still be a regular file.
    if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return real;
}

}  // namespace ExternalProgram
