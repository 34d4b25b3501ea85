// Start-up time: from process start to the first drawn frame of the home
// screen showing its first list page, against a running devserver, compared
// with the floor program (startup_floor: the same display libraries, the
// same fonts — regular and bold —, one line of Chinese text drawn into a PNG
// of the device's size).
//
// Starts the devserver in this process on a free loopback port, then runs,
// alternated, the floor and `mochuan --screenshot` with a cold image cache
// (emptied before the run) and with a warm one, on each device. A mochuan
// run launches the application, waits until the home screen's first list
// page has arrived (and its pictures), draws one frame to a PNG file and
// exits, so its whole run, timed from the spawn to the exit, bounds the time
// to the first frame from above. Goal: each median at most 1.3 times the
// floor's median of the same run. Exits non-zero when a goal is missed or a
// run fails.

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
#include "bench/BenchReport.h"
#include "devserver/DevServer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 25;
constexpr double kMaxRatio = 1.3;

#ifndef MOCHUAN_PROGRAM
#define MOCHUAN_PROGRAM "mochuan"
#endif
#ifndef FLOOR_PROGRAM
#define FLOOR_PROGRAM "startup_floor"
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
        const fs::path imageCache = work / idiom / "ImageCache";
        Utility::setDocumentPath(documents);
        fs::create_directories(documents);
        RunTimeState::discardShared();
        RunTimeState::sharedRun().nRole = 1;
        RunTimeState::sharedRun().writeRuntimePlist();

        const std::string png = (work / (idiom + ".png")).string();
        const std::vector<std::string> ours = {MOCHUAN_PROGRAM, "--idiom", idiom, "--settings", settingsFile.string(),
                                               "--documents", documents.string(), "--screenshot", png};
        const std::vector<std::string> floor = {FLOOR_PROGRAM, idiom == "pad" ? "1024" : "320",
                                                idiom == "pad" ? "768" : "568", png};
        // One untimed run of each warms the system's file cache.
        if (timedRun(ours) < 0 || timedRun(floor) < 0) {
            std::cerr << "startup_bench: " << idiom << ": the warm-up run failed\n";
            status = 1;
            continue;
        }
        std::vector<double> floorMs, coldMs, warmMs;
        bool failed = false;
        for (int i = 0; i < kRuns && !failed; ++i) {
            std::error_code ec;
            fs::remove_all(imageCache, ec);
            const double cold = timedRun(ours);
            const double f = timedRun(floor);
            const double warm = timedRun(ours);
            failed = cold < 0 || f < 0 || warm < 0;
            coldMs.push_back(cold);
            floorMs.push_back(f);
            warmMs.push_back(warm);
        }
        if (failed) {
            std::cerr << "startup_bench: " << idiom << ": a run failed\n";
            status = 1;
            continue;
        }
        const std::string device = idiom == "pad" ? "tablet" : "phone";
        const double floorMedian = bench::median(floorMs);
        if (!bench::reportRatio("start-up to the first home frame, " + device + ", cold image cache",
                                bench::median(coldMs), floorMedian, "ms", kMaxRatio, 0))
            status = 1;
        if (!bench::reportRatio("start-up to the first home frame, " + device + ", warm image cache",
                                bench::median(warmMs), floorMedian, "ms", kMaxRatio, 0))
            status = 1;
    }

    server.stop();
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
