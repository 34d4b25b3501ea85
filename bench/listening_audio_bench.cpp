// From the tap on a bought exercise in "我的i听" to the first audio buffer
// handed to the audio device (queued to SDL's output), when the exercise's
// package is already unpacked: the screen is pushed, asks for the exercise's
// detail, finds the package folder, builds its player bar, and the user's
// play has the player's output thread open the device, decode and queue the
// first buffer to SDL's output (SDL's dummy driver, so no sound card is
// needed). And from the play button alone to that buffer.
//
// The servers are the devserver, in-process on a loopback port; the bench
// signs in as the sample student who has bought exercise 2 (an MP3 package),
// opens it once to download and unpack its package, then times each later
// opening.
//
// Measures (one RESULT line each, bench/BenchReport.h), medians of the runs,
// each against a goal of its own:
// - the tap on the exercise to the first buffer; goal: under 50 ms. It holds
//   the detail request over HTTP and building the screen;
// - the play button to the first buffer; goal: under 5 ms.
// Exits non-zero when a measure misses its goal or the exercise never plays.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "devserver/DevServer.h"
#include "platform/clients/PushClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/media/AVAudioPlayer.h"
#include "platform/render/Text.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/listening/SpokePlayAudioView.h"

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr double kTapGoalMs = 50.0;
constexpr double kPlayGoalMs = 5.0;
constexpr int kRuns = 21;

double msSince(WallClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(WallClock::now() - t0).count();
}

// Runs the main loop until `done` holds, without sleeping between turns
// (the audio thread's report is not a loop event); false after `seconds`.
template <class F>
bool spinUntil(F done, double seconds) {
    const auto t0 = WallClock::now();
    while (!done()) {
        RunLoop::main().runOnce(0);
        if (msSince(t0) > seconds * 1000) return false;
    }
    return true;
}

}  // namespace

int main() {
    RunLoop::main();
    render::usePangoTextMeasurement(true);
    Log::setSink([](const std::string&) {});
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    const fs::path dir = fs::temp_directory_path() / ("mochuan-audio-bench-" + std::to_string(::getpid()));
    auto removeDir = [&dir] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    };
    fs::create_directories(dir / "Documents");
    Utility::setDocumentPath(dir / "Documents");
    PushClient::configure({dir, {}});

    devserver::Options options;
    options.settingsFile = Settings::defaultFile();
    options.database = (dir / "devserver.sqlite").string();
    devserver::DevServer server(options);
    server.start();
    server.exec("INSERT INTO listening_purchases(username,listenid) VALUES('student',2)");
    Settings settings = Settings::load(Settings::defaultFile());
    const std::string base = server.baseUrl();
    settings.accountServer = settings.valueAddedServer = settings.learningServer = base;
    settings.imageBaseAddress = base + "/images/";
    Settings::install(settings);
    RunTimeState::sharedRun().nRole = 2;
    UserMgr::sharedMgr().userName = "student";
    UserMgr::sharedMgr().m_enProfileState = 1;

    AVAudioPlayer::setAudioOutputEnabled(true);
    if (!AVAudioPlayer::audioOutputEnabled()) {
        std::fprintf(stderr, "listening_audio_bench: SDL's dummy audio output could not start\n");
        removeDir();
        return 1;
    }

    Kit::reset(UIUserInterfaceIdiomPhone, 7);
    auto list = QYMyiTingViewController::make();
    auto nav = std::make_shared<UINavigationController>(list);
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    UIView::layoutAllPending();

    UITableView* table = list->tableview.get();
    bool ok = spinUntil([&] { return table->numberOfRowsInSection(0) > 0; }, 30);

    // One opening: tap, wait for the bar, play, wait for the first buffer.
    // Returns the milliseconds from the tap to that buffer, or -1, and keeps
    // those from the play button to it in `fromPlay`.
    fs::path audioFile;
    double fromPlay = 0;
    auto openOnce = [&]() -> double {
        const auto t0 = WallClock::now();
        list->tableViewdidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRowinSection(0, 0));
        auto* screen = dynamic_cast<QYiTingViewController*>(nav->topViewController());
        if (!screen || !spinUntil([&] { return screen->mPlay() != nullptr; }, 60)) return -1;
        SpokePlayAudioView* bar = screen->mPlay();
        const uint64_t before = AVAudioPlayer::buffersHandedOut();
        const auto played = WallClock::now();
        bar->btPlay()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        if (!spinUntil([&] { return AVAudioPlayer::buffersHandedOut() > before; }, 10)) return -1;
        const double ms = msSince(t0);
        fromPlay = msSince(played);
        audioFile = bar->player()->url();
        nav->popToRootViewControllerAnimated(false);
        // The popped screen lets go of its player, whose thread closes its
        // device; the user comes back to the list and taps the next
        // exercise no sooner than a person can (a third of a second).
        spinUntil([] { return false; }, 0.3);
        return ms;
    };

    // The first opening downloads and unpacks the package.
    ok = ok && openOnce() >= 0;
    std::vector<double> tap, play;
    for (int i = 0; ok && i < kRuns; ++i) {
        const double ms = openOnce();
        if (ms < 0) ok = false;
        tap.push_back(ms);
        play.push_back(fromPlay);
    }
    if (!ok) {
        std::fprintf(stderr, "listening_audio_bench: the exercise did not play\n");
        window->setRootViewController(nullptr);
        server.stop();
        removeDir();
        return 1;
    }

    const double tapMs = bench::median(tap), playMs = bench::median(play);
    std::printf("listening_audio_bench: %s, %d runs\n", audioFile.filename().c_str(), kRuns);
    std::printf("  tap on the exercise to first buffer  %8.3f ms (max %.3f)\n", tapMs,
                *std::max_element(tap.begin(), tap.end()));
    std::printf("  play button to first buffer          %8.3f ms (max %.3f)\n", playMs,
                *std::max_element(play.begin(), play.end()));
    bool pass = bench::reportGoal("listening: tap on a bought exercise to first audio buffer", tapMs, kTapGoalMs, "ms");
    pass = bench::reportGoal("listening: play button to first audio buffer", playMs, kPlayGoalMs, "ms", 3) && pass;

    window->setRootViewController(nullptr);
    list.reset();
    nav.reset();
    window.reset();
    RunLoop::main().runOnce();
    AVAudioPlayer::setAudioOutputEnabled(false);
    server.stop();
    Kit::reset();
    render::usePangoTextMeasurement(false);
    removeDir();
    return pass ? 0 : 1;
}
