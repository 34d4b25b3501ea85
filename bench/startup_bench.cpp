// Start-up time: from process start to the first drawn frame of the home
// screen showing its first list page, against a running devserver.
//
// Starts the devserver in this process on a free loopback port, then runs
// `mochuan --screenshot` repeatedly on each device: that run launches the
// application, waits until the home screen's first list page has arrived
// (and its pictures), draws one frame to a PNG file and exits, so its whole
// run, timed from the spawn to the exit, bounds the time to the first frame
// from above. Reports the median, minimum and maximum per device after one
// untimed warm-up run. Target: median under 300 ms. Exits non-zero when a
// target is missed or a run fails.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "devserver/DevServer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 21;
constexpr double kTargetMs = 300;

#ifndef MOCHUAN_PROGRAM
#define MOCHUAN_PROGRAM "mochuan"
#endif

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program and returns its wall time in milliseconds, or a negative
// value when it failed. `cpuMs` receives its user and system time.
double timedRun(const std::vector<std::string>& args, double* cpuMs = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program's console lines (requests and replies) are not wanted here.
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
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (cpuMs)
        *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("mochuan-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);

    devserver::Options options;
    options.database = (work / "devserver.sqlite").string();
    options.settingsFile = Settings::defaultFile();
    devserver::DevServer server(options);
    const int port = server.start();

    // The shipped settings with every address on this server's port.
    std::string settings = readAll(Settings::defaultFile());
    const std::string shipped = "127.0.0.1:8640";
    const std::string here = "127.0.0.1:" + std::to_string(port);
    for (size_t at = settings.find(shipped); at != std::string::npos; at = settings.find(shipped, at + here.size()))
        settings.replace(at, shipped.size(), here);
    const fs::path settingsFile = work / "settings.json";
    std::ofstream(settingsFile) << settings;

    int status = 0;
    for (const std::string idiom : {"phone", "pad"}) {
        // A student role is stored, as after the first start.
        const fs::path documents = work / idiom / "Documents";
        Utility::setDocumentPath(documents);
        fs::create_directories(documents);
        RunTimeState::discardShared();
        RunTimeState::sharedRun().nRole = 1;
        RunTimeState::sharedRun().writeRuntimePlist();

        const std::vector<std::string> args = {MOCHUAN_PROGRAM, "--idiom", idiom, "--settings", settingsFile.string(),
                                               "--documents", documents.string(), "--screenshot",
                                               (work / (idiom + ".png")).string()};
        if (timedRun(args) < 0) {
            std::cerr << "startup_bench: " << idiom << ": the warm-up run failed\n";
            status = 1;
            continue;
        }
        std::vector<double> times, cpu;
        for (int i = 0; i < kRuns; ++i) {
            double cpuMs = 0;
            const double ms = timedRun(args, &cpuMs);
            if (ms < 0) {
                std::cerr << "startup_bench: " << idiom << ": run " << i << " failed\n";
                status = 1;
                break;
            }
            times.push_back(ms);
            cpu.push_back(cpuMs);
        }
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        const double median = times[times.size() / 2];
        std::printf("%-5s  start to first frame of the home list: median %.1f ms  (min %.1f, max %.1f, %zu runs; "
                    "median CPU %.1f ms)  target < %.0f ms: %s\n",
                    idiom.c_str(), median, times.front(), times.back(), times.size(), cpu[cpu.size() / 2],
                    kTargetMs, median < kTargetMs ? "met" : "MISSED");
        if (median >= kTargetMs) status = 1;
    }

    server.stop();
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
