// Start-up time against a floor program (startup_floor: the same display
// libraries, the same fonts — regular and bold —, one line of Chinese text),
// against a devserver started in this process on a free loopback port.
// Every measure is the median of runs of ours and the floor's alternated in
// the same run; goal: at most 1.3 times the floor.
//
// - The first frame in a window: from the spawn of `mochuan` (home screen
//   in its window) to the first frame it has shown, under a private Xvfb
//   server, on the phone and the tablet, at 1 and 2 window pixels a point
//   (a second Xvfb of 192 dpi and a screen the tablet fits at 2x makes both
//   programs choose 2). Each program says when its first frame is shown by
//   writing to the pipe MOCHUAN_FRAME_SHOWN_FD names, after
//   SDL_UpdateWindowSurface returned; the floor's frame is its line of text
//   drawn in its window.
// - The first home frame as a screenshot: from the spawn of `mochuan
//   --screenshot` to its exit after drawing the home screen with its first
//   list page into a PNG, with a cold image cache (emptied before the run)
//   and a warm one, against the floor drawing its line into a PNG of the
//   device's size with the same PNG writer.
//
// Exits non-zero when a goal is missed or a run fails.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/ProgramRuns.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "devserver/DevServer.h"
#include "tests/support/Xvfb.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 25;
constexpr int kWindowRuns = 15;
constexpr double kMaxRatio = 1.3;

#ifndef MOCHUAN_PROGRAM
#define MOCHUAN_PROGRAM "mochuan"
#endif
#ifndef FLOOR_PROGRAM
#define FLOOR_PROGRAM "startup_floor"
#endif

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("mochuan-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);

    devserver::Options options;
    options.database = (work / "devserver.sqlite").string();
    options.settingsFile = Settings::defaultFile();
    devserver::DevServer server(options);
    const int port = server.start();
    const fs::path settingsFile = work / "settings.json";
    std::ofstream(settingsFile) << bench::settingsOnPort(Settings::defaultFile(), port);

    // The displays: 1 and 2 window pixels a point.
    testsupport::Xvfb normal("1280x1024x24", 96), dense("2560x1600x24", 192);
    if (normal.display().empty() || dense.display().empty()) {
        std::cerr << "startup_bench: Xvfb could not be started\n";
        return 1;
    }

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
        const std::string device = idiom == "pad" ? "tablet" : "phone";
        const std::string width = idiom == "pad" ? "1024" : "320", height = idiom == "pad" ? "768" : "568";

        // The first frame in a window.
        const std::vector<std::string> window = {MOCHUAN_PROGRAM, "--idiom", idiom, "--settings",
                                                 settingsFile.string(), "--documents", documents.string()};
        const std::vector<std::string> floorWindow = {FLOOR_PROGRAM, "--window", width, height};
        for (const auto* display : {&normal, &dense}) {
            const std::vector<std::string> env = {"DISPLAY=" + display->display(), "SDL_VIDEODRIVER=x11",
                                                   // SDL reads the resolution from the core protocol
                                                   // (Xvfb's RandR output has no size in millimetres).
                                                   "SDL_VIDEO_X11_XRANDR=0"};
            const std::string scale = display == &dense ? "2x" : "1x";
            // One run of each warms the system's file cache.
            if (bench::firstFrameRun(window, env) < 0 || bench::firstFrameRun(floorWindow, env) < 0) {
                std::cerr << "startup_bench: " << idiom << " " << scale << ": the warm-up window run failed\n";
                status = 1;
                continue;
            }
            std::vector<double> oursMs, floorMs;
            bool failed = false;
            for (int i = 0; i < kWindowRuns && !failed; ++i) {
                const double ours = bench::firstFrameRun(window, env);
                const double f = bench::firstFrameRun(floorWindow, env);
                failed = ours < 0 || f < 0;
                oursMs.push_back(ours);
                floorMs.push_back(f);
            }
            if (failed) {
                std::cerr << "startup_bench: " << idiom << " " << scale << ": a window run failed\n";
                status = 1;
                continue;
            }
            if (!bench::reportRatio("start-up to the first window frame, " + device + ", " + scale,
                                    bench::median(oursMs), bench::median(floorMs), "ms", kMaxRatio, 0))
                status = 1;
        }

        // The first home frame as a screenshot.
        const std::string png = (work / (idiom + ".png")).string();
        const std::vector<std::string> ours = {MOCHUAN_PROGRAM, "--idiom", idiom, "--settings", settingsFile.string(),
                                               "--documents", documents.string(), "--screenshot", png};
        const std::vector<std::string> floor = {FLOOR_PROGRAM, width, height, png};
        if (bench::timedRun(ours) < 0 || bench::timedRun(floor) < 0) {
            std::cerr << "startup_bench: " << idiom << ": the warm-up run failed\n";
            status = 1;
            continue;
        }
        std::vector<double> floorMs, coldMs, warmMs;
        bool failed = false;
        for (int i = 0; i < kRuns && !failed; ++i) {
            std::error_code ec;
            fs::remove_all(imageCache, ec);
            const double cold = bench::timedRun(ours);
            const double f = bench::timedRun(floor);
            const double warm = bench::timedRun(ours);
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
        const double floorMedian = bench::median(floorMs);
        if (!bench::reportRatio("start-up to the first home frame (screenshot), " + device + ", cold image cache",
                                bench::median(coldMs), floorMedian, "ms", kMaxRatio, 0))
            status = 1;
        if (!bench::reportRatio("start-up to the first home frame (screenshot), " + device + ", warm image cache",
                                bench::median(warmMs), floorMedian, "ms", kMaxRatio, 0))
            status = 1;
    }

    server.stop();
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
