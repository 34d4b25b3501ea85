#pragma once
// Running whole programs for the start-up and memory benchmarks: timed from
// the spawn to their exit, or to the first frame their window shows (the
// program writes a byte to the pipe named by MOCHUAN_FRAME_SHOWN_FD once
// SDL_UpdateWindowSurface has returned for its first frame); and the shipped
// settings pointed at a devserver on another port.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shipped settings with every server address on 127.0.0.1:`port`.
inline std::string settingsOnPort(const std::filesystem::path& shippedFile, int port) {
    std::string settings = readAll(shippedFile);
    const std::string shipped = "127.0.0.1:8640";
    const std::string here = "127.0.0.1:" + std::to_string(port);
    for (size_t at = settings.find(shipped); at != std::string::npos; at = settings.find(shipped, at + here.size()))
        settings.replace(at, shipped.size(), here);
    return settings;
}

// This process's environment with `extra` ("NAME=value") put over it.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& x : extra)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

inline std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Runs the program and returns its wall time in milliseconds, or a negative
// value when it failed. Its console lines are not wanted here.
inline double timedRun(const std::vector<std::string>& args) {
    auto argv = pointers(args);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Starts the program with `extra` in its environment and a pipe in
// MOCHUAN_FRAME_SHOWN_FD, and returns the milliseconds from the spawn to the
// byte that says its first frame was shown (negative when none came within
// 20 s). `whileShown` then runs with its process id; after it the program is
// asked to end (SIGTERM, which SDL turns into a quit event) and waited for.
inline double firstFrameRun(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                            const std::function<void(pid_t)>& whileShown = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    auto argv = pointers(args);
    std::vector<std::string> env = extra;
    env.push_back("MOCHUAN_FRAME_SHOWN_FD=" + std::to_string(fds[1]));
    const auto environment = environmentWith(env);
    auto envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The write end stays open across the exec (dup2 onto itself clears
    // close-on-exec).
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return -1;
    }
    double ms = -1;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1)
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(fds[0]);
    if (ms >= 0 && whileShown) whileShown(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return ms;
}

// The resident memory of a running process in kilobytes (VmRSS), 0 when it
// cannot be read.
inline long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace bench
