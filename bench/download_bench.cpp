// Download speed and memory of HttpTransfer::download, whole process against
// whole process: our client (this program re-run with --client URL FILE,
// which downloads with HttpTransfer and exits) against `curl -s -S -o FILE`.
//
// A loopback cpp-httplib server in this process serves a 200 MB body; both
// clients download it into /dev/shm (memory, so that disk write-back does not
// drown the difference) 7 times each, taking turns (who goes first alternates)
// after one untimed warm-up round; each run is timed from its start to its
// exit. Goal: the median of ours at most 1.05 times curl's.
//
// Memory: our client reports its peak resident memory (VmHWM) above its level
// before the transfer began, in every 200 MB run and in 3 runs of a 1 GB body.
// Goal: flat in the size of the download: the worst figure of each size under
// 30 MB, and the 1 GB one at most 2 MB above the 200 MB one.
//
// One RESULT line per measure (bench/BenchReport.h); exits non-zero when a
// goal is missed or a download fails.
//
//   download_bench                      the measures
//   download_bench --serve SECONDS      only serves (prints the 200 MB URL)
//   download_bench --client URL FILE    one download with our client

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bench/BenchReport.h"
#include "bench/LoopbackServer.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = 200u * 1024 * 1024;
constexpr size_t kLargeFileSize = 1024u * 1024 * 1024;
constexpr int kRepetitions = 7;
constexpr int kLargeRepetitions = 3;
constexpr double kMaxRatio = 1.05;
constexpr double kMaxRssAboveIdleMb = 30;
constexpr double kMaxRssGrowthMb = 2;

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// The child: one download with our client; prints its figures.
int runClient(const std::string& url, const fs::path& dest) {
    RunLoop::main();
    const long idleKb = statusKb("VmRSS");
    auto t = HttpTransfer::download(url, dest);
    bool done = false, ok = false;
    int64_t progressReports = 0;
    t->onFinished = [&](HttpTransfer&) { done = ok = true; };
    t->onFailed = [&](HttpTransfer& tr) {
        std::cerr << "download failed: " << tr.errorDescription() << "\n";
        done = true;
    };
    t->onProgress = [&](HttpTransfer&, int64_t, int64_t) { ++progressReports; };
    auto start = std::chrono::steady_clock::now();
    t->start();
    RunLoop::main().runUntil([&] { return done; }, 300);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return 1;
    std::cout << "seconds=" << seconds << " idle_kb=" << idleKb << " hwm_kb=" << statusKb("VmHWM")
              << " progress_reports=" << progressReports << "\n";
    return 0;
}

double childCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double cpu = 0;
    std::string output;
    bool ok = false;
};

Run timeCommand(const std::string& command) {
    Run r;
    auto start = std::chrono::steady_clock::now();
    const double cpuBefore = childCpuSeconds();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    int status = ::pclose(p);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = childCpuSeconds() - cpuBefore;
    r.ok = status == 0;
    return r;
}

long field(const std::string& text, const std::string& key) {
    auto pos = text.find(key + "=");
    return pos == std::string::npos ? -1 : std::atol(text.c_str() + pos + key.size() + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--client") return runClient(argv[2], argv[3]);

    // The bodies: a 1 MB pattern repeated, written in 1 MB slices.
    std::string pattern(1024 * 1024, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    httplib::Server server;
    auto serve = [&](size_t size) {
        return [&pattern, size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [&pattern](size_t offset, size_t length, httplib::DataSink& sink) {
                                         size_t at = offset % pattern.size();
                                         size_t n = std::min(length, pattern.size() - at);
                                         return sink.write(pattern.data() + at, n);
                                     });
        };
    };
    server.Get("/big.bin", serve(kFileSize));
    server.Get("/huge.bin", serve(kLargeFileSize));
    bench::LoopbackServer served(server);
    if (!served.listening()) {
        std::cerr << "cannot bind 127.0.0.1\n";
        return 1;
    }

    const std::string base = served.address();
    const std::string url = base + "/big.bin";
    if (argc == 3 && std::string(argv[1]) == "--serve") {
        // Only serves, for trying other clients by hand.
        std::cout << url << std::endl;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
        served.stop();
        return 0;
    }
    std::error_code shmError;
    const fs::path folder = fs::is_directory("/dev/shm", shmError) && ::access("/dev/shm", W_OK) == 0
                                ? fs::path("/dev/shm")
                                : fs::temp_directory_path();
    const fs::path dir = folder / ("download_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ours = dir / "ours.bin";
    const fs::path theirs = dir / "curl.bin";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    auto ourCommand = [&](const std::string& u) { return "'" + self + "' --client '" + u + "' '" + ours.string() + "'"; };
    const std::string curlCommand = "curl -s -S -o '" + theirs.string() + "' '" + url + "'";

    // Runs one download; false (with a message) when it failed or the file
    // came out with the wrong size.
    auto download = [&](bool isOurs, const std::string& command, size_t size, Run& r) {
        const fs::path& dest = isOurs ? ours : theirs;
        r = timeCommand(command);
        std::error_code ec;
        const auto got = fs::file_size(dest, ec);
        fs::remove(dest, ec);
        if (r.ok && !ec && got == size) return true;
        std::cerr << (isOurs ? "our client" : "curl") << " failed (size " << (ec ? 0 : got) << ")\n";
        return false;
    };

    std::vector<double> ourTimes, curlTimes, ourCpu, curlCpu;
    long worstAboveIdleKb = 0, worstLargeAboveIdleKb = 0;
    long progressReports = 0;
    bool failed = false;
    for (int i = 0; i <= kRepetitions && !failed; ++i) {  // round 0 warms up
        for (int side = 0; side < 2 && !failed; ++side) {
            const bool isOurs = (side + i) % 2 == 0;  // alternate who goes first
            Run r;
            if (!download(isOurs, isOurs ? ourCommand(url) : curlCommand, kFileSize, r)) {
                failed = true;
                break;
            }
            if (i == 0) continue;
            if (isOurs) {
                ourTimes.push_back(r.seconds);
                ourCpu.push_back(r.cpu);
                worstAboveIdleKb = std::max(worstAboveIdleKb, field(r.output, "hwm_kb") - field(r.output, "idle_kb"));
                progressReports = field(r.output, "progress_reports");
            } else {
                curlTimes.push_back(r.seconds);
                curlCpu.push_back(r.cpu);
            }
        }
    }
    for (int i = 0; i < kLargeRepetitions && !failed; ++i) {
        Run r;
        if (!download(true, ourCommand(base + "/huge.bin"), kLargeFileSize, r)) {
            failed = true;
            break;
        }
        worstLargeAboveIdleKb =
            std::max(worstLargeAboveIdleKb, field(r.output, "hwm_kb") - field(r.output, "idle_kb"));
    }
    served.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (failed) return 1;

    const double ourMedian = bench::median(ourTimes);
    const double curlMedian = bench::median(curlTimes);
    const double mb = kFileSize / (1024.0 * 1024.0);
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("download_bench: %.0f MB over loopback into %s, %d runs each, median; load average %s\n", mb,
                folder.c_str(), kRepetitions, load.c_str());
    std::printf("  ours  %.3f s (%.0f MB/s), CPU %.3f s\n", ourMedian, mb / ourMedian, bench::median(ourCpu));
    std::printf("  curl  %.3f s (%.0f MB/s), CPU %.3f s\n", curlMedian, mb / curlMedian, bench::median(curlCpu));
    std::printf("  progress reports delivered in the last run: %ld\n", progressReports);

    const double rss = worstAboveIdleKb / 1024.0;
    const double largeRss = worstLargeAboveIdleKb / 1024.0;
    const double growth = std::abs(largeRss - rss) < 0.05 ? 0.0 : largeRss - rss;  // no "-0.0"
    bool ok = bench::reportRatio("download 200 MB, --client vs curl -o", ourMedian, curlMedian, "s", kMaxRatio, 3);
    ok = bench::reportGoal("download 200 MB, peak RSS above idle", rss, kMaxRssAboveIdleMb, "MB", 1) && ok;
    ok = bench::reportGoal("download 1 GB, peak RSS above idle", largeRss, kMaxRssAboveIdleMb, "MB", 1) && ok;
    ok = bench::reportGoal("download peak RSS above idle, 1 GB less 200 MB", growth, kMaxRssGrowthMb, "MB",
                           1) &&
         ok;
    return ok ? 0 : 1;
}
