// The main thread while the web view shows pages that ask much of it, each
// served over loopback and shown through the page process: the longest the
// main thread was busy at a time (running its loop and drawing the view)
// while a page of 250,000 pictures loads, while a page of 200,000 links
// loads, and when a page whose process holds 500 MB is closed. Goal for
// each: <= 8 ms.

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "bench/BenchReport.h"
#include "bench/LoopbackServer.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIWebView.h"
#include "platform/web/host/RemotePage.h"

namespace {

// The view's frame and the surface's size; each turn draws this whole rectangle of the page.
constexpr double kWidth = 768;
constexpr double kHeight = 1024;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Encodes a side-by-side square of one colour as PNG bytes in memory. For side 4096 the RGB24
// surface is 4096 x 4096 x 4 bytes, 64 MiB, freed before returning.
std::string solidPng(int side) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // The lambda captures nothing, so it converts to the plain function pointer cairo asks
            // for; `closure` is `&bytes`, and each chunk cairo writes is appended to it.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

// One turn of the loop and a draw of the view, timed.
double turn(UIWebView& view, cairo_surface_t* surface) {
    const double t0 = seconds();
    // Only the loop's run and the draw are inside the timed span; the idle sleep below comes after
    // `busy` is taken, so waiting never counts as a stall.
    const bool ran = RunLoop::main().runOnce(0);
    // A view with no page yet is still turned, just not drawn.
    if (const WebPage* page = view.page()) {
        cairo_t* cr = cairo_create(surface);
        page->draw(cr, {{0, 0}, {kWidth, kHeight}});
        cairo_destroy(cr);
    }
    const double busy = seconds() - t0;
    if (!ran) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return busy;
}

// `shown` is set only when the page stopped loading and its last draw was whole; a timeout, a
// missing page or a message leave it false.
struct Loaded {
    double longest = 0;  // seconds
    bool shown = false;
};

// Loads `address` until it is laid out and every sub-resource came, its
// first screen drawn (or a message shown instead).
Loaded load(UIWebView& view, const std::string& address, cairo_surface_t* surface) {
    Loaded out;
    // The request itself is not timed; `start` only bounds the 60 s wait.
    view.loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
    const double start = seconds();
    while (seconds() - start < 60) {
        out.longest = std::max(out.longest, turn(view, surface));
        const WebPage* page = view.page();
        if (!page) break;
        if (!page->message().empty()) {
            std::fprintf(stderr, "web_stall_bench: %s: %s\n", address.c_str(), page->message().c_str());
            break;
        }
        // Both conditions are needed: a whole first screen can be drawn while pictures are still
        // arriving, and those arrivals are what this measures.
        if (!page->isLoading() && page->lastDrawWasWhole()) {
            out.shown = true;
            break;
        }
    }
    return out;
}

// The resident size in kB from the process's status file; 0 when the line is not found or the file
// cannot be read.
long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main() {
    httplib::Server server;
    std::string pictures = "<body>";
    // Each picture names its own file, p0.png to p249999.png, so every one is a separate request;
    // the route at 675 answers all of them with the same 8-pixel picture.
    for (int i = 0; i < 250000; ++i) pictures += "<img src=p" + std::to_string(i) + ".png>";
    std::string links = "<body>";
    for (int i = 0; i < 200000; ++i) links += "<a href=l" + std::to_string(i) + ".html>" + std::to_string(i) + "</a> ";
    // Large pictures (within the page's budget) and a long text: a page
    // process of some 500 MB.
    std::string heavy = "<body>";
    for (int i = 0; i < 4; ++i) heavy += "<img src=big" + std::to_string(i) + ".png>";
    for (int i = 0; i < 60000; ++i) heavy += "<div><span>段落 " + std::to_string(i) + "</span></div>";
    const std::string small = solidPng(8);
    const std::string big = solidPng(4096);
    server.Get("/pictures.html", [&](const httplib::Request&, httplib::Response& res) { res.set_content(pictures, "text/html"); });
    server.Get("/links.html", [&](const httplib::Request&, httplib::Response& res) { res.set_content(links, "text/html"); });
    server.Get("/heavy.html", [&](const httplib::Request&, httplib::Response& res) { res.set_content(heavy, "text/html"); });
    server.Get(R"(/big\d+\.png)", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "image/png"); });
    server.Get(R"(/p\d+\.png)", [&](const httplib::Request&, httplib::Response& res) { res.set_content(small, "image/png"); });
    bench::LoopbackServer served(server);
    const std::string base = served.address();

    web::PageLimits limits;
    // 2048 MiB, so the page process may grow past the 500 MB the heavy page aims for.
    limits.maxMemoryBytes = 2048ull << 20;
    limits.deadlineSeconds = 60;
    web::installPageProcess(MOCHUAN_PAGE_PROGRAM, limits);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kWidth), int(kHeight));
    bool pass = true;
    bool failed = false;
    {
        UIWebView view(CGRectMake(0, 0, kWidth, kHeight));
        const Loaded p = load(view, base + "/pictures.html", surface);
        // `failed` is kept apart from `pass`: the goals are still reported for a page that was not
        // shown, and the exit code says so afterwards.
        failed |= !p.shown;
        pass &= bench::reportGoal("web page: longest main-thread stall, 250,000 pictures", p.longest * 1000, 8, "ms");
        const Loaded l = load(view, base + "/links.html", surface);
        // The links page also counts as failed when the view reports no links for it.
        failed |= !l.shown || view.links().empty();
        pass &= bench::reportGoal("web page: longest main-thread stall, 200,000 links", l.longest * 1000, 8, "ms");

        double closing = 0;
        long heaviest = 0;
        // Three loads and closes of the same heavy page in the same view; the worst closing stall
        // and the highest resident size are kept.
        for (int run = 0; run < 3; ++run) {
            const Loaded h = load(view, base + "/heavy.html", surface);
            failed |= !h.shown;
            const auto* page = dynamic_cast<const web::RemotePage*>(view.page());
            if (page) heaviest = std::max(heaviest, residentKb(page->processId()));
            // `stopLoading` is timed on its own, then 50 further turns catch work it posts to the
            // loop; the longest of all these is that run's closing stall.
            const double t0 = seconds();
            view.stopLoading();
            double longest = seconds() - t0;
            for (int i = 0; i < 50; ++i) longest = std::max(longest, turn(view, surface));
            closing = std::max(closing, longest);
        }
        pass &= bench::reportGoal("web page: longest main-thread stall, closing a 500 MB page", closing * 1000, 8, "ms");
        std::printf("heavy page process resident: %.0f MB\n", heaviest / 1024.0);
        bench::report("web page: heavy page process resident memory", bench::fixed(heaviest / 1024.0, 0) + " MB", "-",
                      "-", ">= 500 MB", heaviest >= 500 * 1024);
    }
    cairo_surface_destroy(surface);
    served.stop();
    // Checked after every report is printed, so a page that was not shown still leaves its
    // measures in the output.
    if (failed) {
        std::fprintf(stderr, "web_stall_bench: a page was not shown\n");
        return 1;
    }
    return pass ? 0 : 1;
}
