// The main thread while a downloaded archive is unpacked: a ZIP of a few MB
// that unpacks to 1 GB, and the same archive past the settings' limit (it is
// refused), each fetched from a loopback server and placed by
// SharedDownload as the screens do. The main loop turns meanwhile; the
// longest turn (the main thread's own time running what was posted to it,
// as web_stall_bench times its turns) is the longest stall a window would
// show. Goal: each <= 8 ms.
//
// The gap between two turns is printed too. It also holds the time the
// thread slept with nothing to do, and on a virtual machine a sleeping
// thread's 1 ms timer can fire many milliseconds late while its processor
// stays idle (seen with `perf sched timehist`: the thread's wait time, not
// its run time or run-queue delay), so the gap measures the host as much as
// the program.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <httplib.h>

#include "bench/BenchReport.h"
#include "bench/LoopbackServer.h"
#include "platform/archive/SharedDownload.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 8;
constexpr size_t kEntryBytes = 128u << 20;  // 8 x 128 MB = 1 GB

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Outcome {
    bool finished = false;
    bool unpacked = false;
    std::string error;
    double longestStall = 0;  // seconds: the longest turn of the loop
    double stallAt = 0;       // when it began, from the start
    double longestGap = 0;    // seconds between two turns, sleep included
    double seconds = 0;
};

// One turn of the loop, timed; with nothing to run it then sleeps 200 us
// (not timed), as a window's loop waits for work.
double turn() {
    const double t0 = now();
    const bool ran = RunLoop::main().runOnce(0);
    const double busy = now() - t0;
    if (!ran) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return busy;
}

// Downloads `url` into `store`, placing it within `limits`, while the loop
// turns; the longest turn, and the longest gap between turns, from the start
// until the result was handled.
Outcome run(const std::string& url, const fs::path& store, const UnpackLimits& limits) {
    Outcome o;
    auto download = SharedDownload::download(url, store / "pack.zip", DownloadPlacement::OtherFiles::CopiedIn, limits);
    download->onFinished = [&](SharedDownload&, const DownloadPlacement& placed) {
        o.finished = true;
        o.unpacked = placed.present();
        o.error = placed.error;
    };
    download->onFailed = [&](SharedDownload& d) {
        o.finished = true;
        o.error = d.errorDescription();
    };
    const double start = now();
    download->start();
    double last = now();
    while (!o.finished && now() - start < 600) {
        const double busy = turn();
        const double t = now();
        if (busy > o.longestStall) {
            o.longestStall = busy;
            o.stallAt = t - busy - start;
        }
        o.longestGap = std::max(o.longestGap, t - last);
        last = t;
    }
    o.seconds = now() - start;
    return o;
}

uint64_t bytesBelow(const fs::path& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) total += it->file_size();
    return total;
}

}  // namespace

int main() {
    RunLoop::main();
    const fs::path dir = fs::temp_directory_path() / ("unpack_stall_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "store");
    const fs::path zip = dir / "pack.zip";
    {
        testsupport::ZipWriter writer(zip);
        const std::string block(8u << 20, '\0');
        for (int i = 0; i < kEntries; ++i) {
            writer.begin("unit" + std::to_string(i) + "/track.bin", {.level = 9});
            for (size_t done = 0; done < kEntryBytes; done += block.size()) writer.append(block);
            writer.end();
        }
        writer.close();
    }
    std::string body;
    {
        std::error_code ec;
        body.resize(fs::file_size(zip, ec));
        FILE* f = std::fopen(zip.c_str(), "rb");
        if (!f || std::fread(body.data(), 1, body.size(), f) != body.size()) {
            std::cerr << "cannot read " << zip << "\n";
            return 1;
        }
        std::fclose(f);
    }
    std::cout << "archive: " << body.size() / 1024 << " KB unpacking to " << (uint64_t(kEntries) * kEntryBytes >> 20)
              << " MB\n";

    httplib::Server server;
    server.Get("/pack.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/zip");
    });
    bench::LoopbackServer served(server);
    if (!served.listening()) {
        std::cerr << "cannot bind 127.0.0.1\n";
        return 1;
    }
    const std::string url = served.address() + "/pack.zip";

    // What the machine itself gives: the same loop with nothing to do, for a
    // few seconds (printed, for reading the measures on a busy machine).
    {
        double longest = 0, gap = 0, last = now();
        const double start = last;
        while (now() - start < 3) {
            longest = std::max(longest, turn());
            const double t = now();
            gap = std::max(gap, t - last);
            last = t;
        }
        std::cout << "idle loop: longest turn " << bench::fixed(longest * 1000, 2) << " ms, longest gap between turns "
                  << bench::fixed(gap * 1000, 2) << " ms\n";
    }

    bool ok = true;
    // Within the limits (the settings' 100,000 entries, 2 GiB).
    const Outcome placed = run(url, dir / "store", {.maxUnpackedBytes = 2ull << 30, .maxEntries = 100000});
    const uint64_t bytes = bytesBelow(dir / "store" / "pack");
    std::cout << "unpacked " << (bytes >> 20) << " MB in " << bench::fixed(placed.seconds, 2)
              << " s; the longest turn began at " << bench::fixed(placed.stallAt, 3)
              << " s; longest gap between turns " << bench::fixed(placed.longestGap * 1000, 2) << " ms\n";
    if (!placed.unpacked || bytes != uint64_t(kEntries) * kEntryBytes) {
        std::cerr << "the archive was not unpacked whole: " << placed.error << "\n";
        ok = false;
    }
    ok &= bench::reportGoal("main-thread stall, 1 GB unpacked", placed.longestStall * 1000, 8, "ms");
    fs::remove_all(dir / "store");
    fs::create_directories(dir / "store");

    // Past the limit (512 MB): refused.
    const Outcome refused = run(url, dir / "store", {.maxUnpackedBytes = 512u << 20, .maxEntries = 100000});
    std::cout << "refused in " << bench::fixed(refused.seconds, 2) << " s (longest gap between turns "
              << bench::fixed(refused.longestGap * 1000, 2) << " ms): " << refused.error << "\n";
    if (!refused.finished || refused.unpacked || fs::exists(dir / "store" / "pack")) {
        std::cerr << "the archive past the limit was not refused\n";
        ok = false;
    }
    ok &= bench::reportGoal("main-thread stall, archive past the limit refused", refused.longestStall * 1000, 8, "ms");

    served.stop();
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
