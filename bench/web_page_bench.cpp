// A real chapter in the web view: the Chinese Debian reference's second
// chapter (about 300 KB, its style sheet and its pictures, from the
// debian-reference-zh-cn package scripts/setup installs) served over
// loopback, from the hand-over to the web view until its first screen is
// drawn whole from the page process's tiles. Against a floor program that
// parses, lays out and draws the same first screen with litehtml and cairo
// in one process (median of alternated runs): goal <= 1.3x. Also the longest
// the main thread was busy at a time while the page loaded (<= 8 ms) and
// the page process's peak memory.

#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bench/BenchReport.h"
#include "bench/LoopbackServer.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIWebView.h"
#include "platform/web/host/RemotePage.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kFolder = "/usr/share/debian-reference";
const char* const kPage = "ch02.zh-cn.html";
constexpr double kWidth = 768;
constexpr double kHeight = 1024;
constexpr int kRuns = 9;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Loaded {
    double firstFrame = 0;  // seconds from the hand-over
    double longestStall = 0;
    long peakKb = 0;
};

long peakMemoryKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

Loaded loadInTheView(const std::string& address) {
    Loaded out;
    UIWebView view(CGRectMake(0, 0, kWidth, kHeight));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kWidth), int(kHeight));
    const double start = seconds();
    view.loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
    auto* page = dynamic_cast<const web::RemotePage*>(view.page());
    while (page && seconds() - start < 30) {
        const double t0 = seconds();
        const bool ran = RunLoop::main().runOnce(0);
        cairo_t* cr = cairo_create(surface);
        page->draw(cr, {{0, 0}, {kWidth, kHeight}});
        cairo_destroy(cr);
        out.longestStall = std::max(out.longestStall, seconds() - t0);
        // (A message in place of the page is no drawn page.)
        if (!page->message().empty()) {
            std::fprintf(stderr, "web_page_bench: %s\n", page->message().c_str());
            break;
        }
        if (page->lastDrawWasWhole()) {
            out.firstFrame = seconds() - start;
            break;
        }
        if (!ran) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The rest of the page (its pictures) comes in; the main thread stays free.
    while (page && page->isLoading() && seconds() - start < 30) {
        const double t0 = seconds();
        const bool ran = RunLoop::main().runOnce(0);
        out.longestStall = std::max(out.longestStall, seconds() - t0);
        if (!ran) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (page) out.peakKb = peakMemoryKb(page->processId());
    cairo_surface_destroy(surface);
    return out;
}

double runFloor() {
    const std::string width = std::to_string(int(kWidth));
    const std::string height = std::to_string(int(kHeight));
    const std::string folder = kFolder.string();
    char* argv[] = {const_cast<char*>(FLOOR_PROGRAM), const_cast<char*>(folder.c_str()), const_cast<char*>(kPage),
                    const_cast<char*>(width.c_str()), const_cast<char*>(height.c_str()), nullptr};
    const double start = seconds();
    pid_t pid = 0;
    if (posix_spawn(&pid, FLOOR_PROGRAM, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = seconds() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

}  // namespace

int main() {
    if (!fs::exists(kFolder / kPage)) {
        std::fprintf(stderr, "web_page_bench: %s is missing (scripts/setup installs debian-reference-zh-cn)\n",
                     (kFolder / kPage).c_str());
        return 1;
    }
    httplib::Server server;
    server.set_mount_point("/", kFolder.string());
    bench::LoopbackServer served(server);
    const std::string address = served.address() + "/" + kPage;

    web::installPageProcess(MOCHUAN_PAGE_PROGRAM, web::PageLimits{});
    std::vector<double> ours, floor;
    double stall = 0;
    long peak = 0;
    bool failed = false;
    loadInTheView(address);  // the disk cache warmed for both
    runFloor();
    for (int i = 0; i < kRuns; ++i) {
        const Loaded l = loadInTheView(address);
        const double f = runFloor();
        if (l.firstFrame <= 0 || f <= 0) failed = true;
        ours.push_back(l.firstFrame * 1000);
        floor.push_back(f * 1000);
        stall = std::max(stall, l.longestStall * 1000);
        peak = std::max(peak, l.peakKb);
    }
    served.stop();
    if (failed) {
        std::fprintf(stderr, "web_page_bench: the page or the floor did not draw\n");
        return 1;
    }
    bool pass = bench::reportRatio("web page: hand-over to first drawn frame (300 KB chapter)", bench::median(ours),
                                   bench::median(floor), "ms", 1.3);
    pass &= bench::reportGoal("web page: longest main-thread stall while loading", stall, 8, "ms");
    std::printf("page process peak memory: %.1f MB\n", peak / 1024.0);
    bench::report("web page: page process peak memory", bench::fixed(peak / 1024.0, 1) + " MB", "-", "-", "printed",
                  true);
    return pass ? 0 : 1;
}
