// The main thread while a damaged 500 MB audio file is opened, played and
// sought: a downloaded MP3 of 1 s of sound, 500 MB of zeros (a hole in the
// file: no room on disk) and 1 s more, as a broken download leaves it.
// The player is driven as the player bar drives it (make, play, ask the
// position on each turn of the loop) and sought into the zeros, back to the
// start and near the end, paused, played again, stopped and dropped while
// its thread still reads. Playback goes to SDL's dummy driver, so the
// player's output thread decodes and queues as it would for a sound card.
//
// Measures (one RESULT line each, bench/BenchReport.h):
// - the longest the main thread was held by one call to the player or one
//   turn of the loop (the reports the player posts); goal: 8 ms;
// - how much the process's peak resident memory grew; goal: 64 MB (the
//   zeros are never gathered).
// Exits non-zero when a measure misses its goal or the file never plays.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchReport.h"
#include "platform/kit/RunLoop.h"
#include "platform/media/AVAudioPlayer.h"
#include "tests/platform/AudioFiles.h"

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr double kStallGoalMs = 8.0;
constexpr double kMemoryGoalMb = 64.0;
constexpr int64_t kGap = int64_t{500} << 20;

double msSince(WallClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(WallClock::now() - t0).count();
}

// The process's peak resident memory so far, in MB.
double peakResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Times every step given to it on the main thread; keeps the longest.
struct Stalls {
    double longestMs = 0;
    std::string where;
    void operator()(const char* what, const std::function<void()>& step) {
        const auto t0 = WallClock::now();
        step();
        const double ms = msSince(t0);
        if (ms > longestMs) {
            longestMs = ms;
            where = what;
        }
    }
};

}  // namespace

int main() {
    RunLoop::main();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path dir = fs::temp_directory_path() / ("mochuan-audio-stall-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto removeDir = [&dir] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    };

    // The sound: 1 s of the tone at 64 kbit/s, without a header frame that
    // would count its frames (a broken download has none that fits).
    const fs::path piece = dir / "piece.mp3";
    if (!audiofiles::encode(piece, "mp3", "libmp3lame", 44100, 1, 1.0, "write_xing=0")) {
        std::fprintf(stderr, "audio_stall_bench: cannot encode MP3\n");
        removeDir();
        return 1;
    }
    const std::string sound = readAll(piece);
    const fs::path damaged = dir / "damaged.mp3";
    {
        const int fd = ::open(damaged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, sound.data(), sound.size()) == ssize_t(sound.size()) &&
                             ::pwrite(fd, sound.data(), sound.size(), off_t(sound.size() + kGap)) == ssize_t(sound.size());
        if (fd >= 0) ::close(fd);
        if (!written) {
            std::fprintf(stderr, "audio_stall_bench: cannot write the damaged file\n");
            removeDir();
            return 1;
        }
    }

    AVAudioPlayer::setAudioOutputEnabled(true);
    if (!AVAudioPlayer::audioOutputEnabled()) {
        std::fprintf(stderr, "audio_stall_bench: SDL's dummy audio output could not start\n");
        removeDir();
        return 1;
    }
    // A first player of the sound alone loads FFmpeg and the driver (on
    // the player's thread) before the measuring starts.
    {
        auto warm = AVAudioPlayer::initWithContentsOfURL(piece);
        const auto t0 = WallClock::now();
        while (warm && warm->isLoading() && msSince(t0) < 10000) RunLoop::main().runOnce(0.001);
        if (warm) warm->play();
        while (warm && AVAudioPlayer::buffersHandedOut() == 0 && msSince(t0) < 10000) RunLoop::main().runOnce(0.001);
    }

    const double memoryBefore = peakResidentMb();
    Stalls stalls;
    std::shared_ptr<AVAudioPlayer> player;
    // Turns of the loop (the player's reports run in them) asking the
    // position each time, for `ms` milliseconds. The idle wait between turns
    // is not a stall and is not timed.
    auto run = [&](double ms) {
        const auto t0 = WallClock::now();
        while (msSince(t0) < ms) {
            stalls("a turn of the loop", [] { RunLoop::main().runOnce(0); });
            if (player) stalls("currentTime", [&] { (void)player->currentTime(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    stalls("initWithContentsOfURL", [&] { player = AVAudioPlayer::initWithContentsOfURL(damaged); });
    if (!player) {
        std::fprintf(stderr, "audio_stall_bench: the damaged file gave no player\n");
        removeDir();
        return 1;
    }
    const uint64_t before = AVAudioPlayer::buffersHandedOut();
    stalls("play", [&] { player->play(); });
    run(300);
    for (int i = 0; i < 50 && player->isLoading(); ++i) run(100);
    double duration = 0;
    stalls("duration", [&] { duration = player->duration(); });
    const bool played = AVAudioPlayer::buffersHandedOut() > before;
    // Into the zeros, back to the start, near the end, into the zeros again.
    for (const double share : {0.25, 0.0, 0.98, 0.5, 0.75}) {
        stalls("setCurrentTime", [&] { player->setCurrentTime(duration * share); });
        run(250);
    }
    stalls("pause", [&] { player->pause(); });
    run(50);
    stalls("play", [&] { player->play(); });
    run(100);
    stalls("stop", [&] { player->stop(); });
    stalls("play", [&] { player->play(); });
    stalls("setCurrentTime", [&] { player->setCurrentTime(duration * 0.3); });
    run(100);
    stalls("dropping the player", [&] { player.reset(); });
    run(100);
    const double memoryGrowth = peakResidentMb() - memoryBefore;

    std::printf("audio_stall_bench: %s, %.0f MB, duration %.0f s\n", damaged.filename().c_str(),
                double(fs::file_size(damaged)) / (1 << 20), duration);
    std::printf("  longest main-thread stall  %8.3f ms (%s)\n", stalls.longestMs, stalls.where.c_str());
    std::printf("  peak memory growth         %8.1f MB\n", memoryGrowth);
    bool pass = played;
    if (!played) std::fprintf(stderr, "audio_stall_bench: the damaged file never played\n");
    pass = bench::reportGoal("audio: longest main-thread stall, damaged 500 MB file opened, played and sought",
                             stalls.longestMs, kStallGoalMs, "ms") && pass;
    pass = bench::reportGoal("audio: peak memory growth while the damaged 500 MB file plays", memoryGrowth,
                             kMemoryGoalMb, "MB", 1) && pass;
    AVAudioPlayer::setAudioOutputEnabled(false);
    removeDir();
    return pass ? 0 : 1;
}
