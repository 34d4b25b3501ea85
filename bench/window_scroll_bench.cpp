// Frames of the real window while the user scrolls fast: the home screen's
// value-added list of 1,000 books in a render::Window on a private Xvfb
// server, the tablet at 2 window pixels a point and the phone at 1.
//
// The devserver runs in this process with its value-added books replaced by
// 1,000 of the bench's own, each with a cover address of its own, so that
// every cover is fetched from the server (into an empty cache folder) while
// the list scrolls past. Wheel notches are pushed at a 120 Hz pace on the
// middle of the list, as a fast wheel delivers them, from the top until the
// last page has arrived and the list has reached its end; the list asks for
// its next page of 10 at its end, as the user meets it.
//
// A sample is one frame as the window produces it: from the start of the
// turn that drew it (handling the wheel events, running the tasks that
// brought pages and covers) to its pixels shown in the window
// (render::Window::lastFrameSeconds).
//
// Measures (bench/BenchReport.h): the tablet's median frame under 4 ms and
// its 99th percentile under 8.3 ms; the phone's 99th percentile under 4 ms;
// printed beside them: the phone's median, the longest frame and the share of
// frames over 8.3 ms of each. Exits non-zero when a goal is missed or the
// list does not reach its end.

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "devserver/DevServer.h"
#include "platform/clients/ImageCache.h"
#include "platform/clients/PushClient.h"
#include "platform/kit/Kit.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/render/Window.h"
#include "tests/support/Xvfb.h"
#include "ui/ScreenRegistry.h"
#include "ui/shell/QYMainViewController.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBooks = 1000;
constexpr double kWheelInterval = 1.0 / 120;
constexpr double kOver = 8.3;  // ms: a frame of a 120 Hz screen
constexpr double kTimeLimit = 180;  // seconds for one scroll through the list

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Device {
    const char* name;
    UIUserInterfaceIdiom idiom;
    double scale;
};

struct Run {
    std::vector<double> frames;  // ms
    render::Window::FrameCounts counts;  // what the frames while scrolling did
    int slowWhole = 0;       // frames over 8.3 ms painted whole
    long long slowLayouts = 0;  // text layouts made in frames over 8.3 ms
    size_t books = 0;
    size_t covers = 0;  // fetches started
    bool reachedEnd = false;
    double seconds = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

Run scrollThrough(const Device& device, const fs::path& dir) {
    Run run;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "Documents");
    Utility::setDocumentPath(dir / "Documents");
    PushClient::configure({dir, {}});
    ImageCache::setCacheFolder(dir / "covers");
    ImageCache::clearMemory();

    devserver::Options options;
    options.settingsFile = Settings::defaultFile();
    options.database = (dir / "devserver.sqlite").string();
    devserver::DevServer server(options);
    server.start();
    // 1,000 books, each cover at an address of its own.
    server.exec("DELETE FROM va_books");
    server.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kBooks) +
        ") INSERT INTO va_books(id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK) SELECT 'wsb' || i, "
        "'高考英语阅读理解与完形填空 第' || i || '册', '2014', '2015', "
        "'zengzhi/cover' || (1 + i % 2) || '.png?book=' || i, '全国', '高考', '英语' FROM n");

    Settings s = Settings::load(Settings::defaultFile());
    const std::string base = server.baseUrl();
    s.accountServer = s.valueAddedServer = s.learningServer = base;
    s.imageBaseAddress = base + "/images/";
    s.probeHost = "127.0.0.1:" + std::to_string(server.port());
    s.defaultAvatarAddress = base + "/images/default_avatar.jpg";
    Settings::install(s);
    RunTimeState::sharedRun().nRole = 2;

    Kit::reset(device.idiom, 7);
    RunLoop::main().reset();
    const CGSize size = UIScreen::mainScreen().bounds().size;
    auto home = QYMainViewController::make();
    auto nav = std::make_shared<UINavigationController>(home);
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    UIView::layoutAllPending();

    render::WindowOptions o;
    o.scale = device.scale;
    o.audio = false;
    {
        render::Window w(o);
        std::string error;
        if (!w.open(&error)) {
            std::fprintf(stderr, "window_scroll_bench: the window did not open: %s\n", error.c_str());
        } else {
            SDL_WarpMouseGlobal(0, 0);
            auto turnUntil = [&](const std::function<bool()>& done, double seconds) {
                const double end = now() + seconds;
                while (now() < end && !done()) w.step(0.005);
                return done();
            };
            auto* table = dynamic_cast<UITableView*>(home->nibOutlet("tableview"));
            turnUntil([&] { return home->items().size() >= 10 && w.framesDrawn() > 0; }, 20);
            // The first covers arrive before the user starts.
            turnUntil([] { return ImageCache::fetchesInFlight() == 0; }, 5);
            if (table) {
                const CGRect r = table->convertRecttoView(table->bounds(), nullptr);
                const int x = int((r.origin.x + r.size.width / 2) * w.scale());
                const int y = int((r.origin.y + r.size.height / 2) * w.scale());
                const double start = now();
                double next = start;
                int drawn = w.framesDrawn();
                const render::Window::FrameCounts before = w.frameCounts();
                render::Window::FrameCounts last = before;
                while (now() - start < kTimeLimit) {
                    if (home->items().size() >= size_t(kBooks) &&
                        table->contentOffset().y >= table->maximumContentOffset().y - 0.5)
                        break;
                    // At the end of what has arrived the user stops: the
                    // list settles at its bottom and asks for its next page
                    // (as when a drag is let go there); the wheel goes on
                    // once the page has made the list longer.
                    const bool atEnd = table->contentOffset().y >= table->maximumContentOffset().y - 0.5;
                    if (atEnd) {
                        next = now() + kWheelInterval;
                    } else if (now() >= next) {
                        SDL_Event e{};
                        e.type = SDL_MOUSEWHEEL;
                        e.wheel.windowID = w.windowID();
                        e.wheel.y = -1;
                        e.wheel.preciseY = -1;
                        e.wheel.mouseX = x;
                        e.wheel.mouseY = y;
                        SDL_PushEvent(&e);
                        next += kWheelInterval;
                        if (next < now()) next = now() + kWheelInterval;
                    }
                    w.step(std::max(0.0, next - now()));
                    if (w.framesDrawn() != drawn) {
                        drawn = w.framesDrawn();
                        const double ms = w.lastFrameSeconds() * 1000;
                        run.frames.push_back(ms);
                        const render::Window::FrameCounts& c = w.frameCounts();
                        if (ms > kOver) {
                            run.slowWhole += c.whole - last.whole;
                            run.slowLayouts += c.layoutsMade - last.layoutsMade;
                        }
                        last = c;
                    }
                }
                const render::Window::FrameCounts& c = w.frameCounts();
                run.counts = {c.frames - before.frames,           c.whole - before.whole,
                              c.paintedPixels - before.paintedPixels, c.movedPixels - before.movedPixels,
                              c.viewsDrawn - before.viewsDrawn,     c.layoutsMade - before.layoutsMade,
                              c.rectsShown - before.rectsShown};
                run.seconds = now() - start;
                run.reachedEnd = home->items().size() >= size_t(kBooks) &&
                                 table->contentOffset().y >= table->maximumContentOffset().y - 0.5;
            }
            run.books = home->items().size();
            run.covers = ImageCache::fetchesStarted();
            w.close();
        }
    }
    window->setRootViewController(nullptr);
    nav.reset();
    home.reset();
    window.reset();
    RunLoop::main().runOnce();
    server.stop();
    Kit::reset();
    ImageCache::clearMemory();
    fs::remove_all(dir, ec);
    return run;
}

}  // namespace

int main() {
    RunLoop::main();
    registerScreens();
    Log::setSink([](const std::string&) {});
    // A screen that holds the tablet's window at 2x whole.
    testsupport::Xvfb xvfb("2200x1700x24");
    if (!xvfb.useForWindows() || xvfb.display().empty()) {
        std::fprintf(stderr, "window_scroll_bench: no private Xvfb server (is Xvfb installed?)\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("mochuan-window-scroll-" + std::to_string(::getpid()));
    const Device tablet{"tablet 2x", UIUserInterfaceIdiomPad, 2};
    const Device phone{"phone 1x", UIUserInterfaceIdiomPhone, 1};
    const Run pad = scrollThrough(tablet, dir);
    const Run small = scrollThrough(phone, dir);
    Log::setSink(nullptr);

    bool ok = true;
    auto summary = [&](const Device& d, const Run& r) {
        const double over = r.frames.empty() ? 0
                                             : 100.0 * double(std::count_if(r.frames.begin(), r.frames.end(),
                                                                            [](double ms) { return ms > kOver; })) /
                                                   double(r.frames.size());
        std::printf("window_scroll_bench: %s, %zu books, %zu covers fetched, %zu frames in %.1f s\n", d.name, r.books,
                    r.covers, r.frames.size(), r.seconds);
        std::printf("  p50 %.3f ms  p99 %.3f ms  max %.3f ms  over 8.3 ms %.2f %%\n", percentile(r.frames, 0.5),
                    percentile(r.frames, 0.99), r.frames.empty() ? 0 : *std::max_element(r.frames.begin(), r.frames.end()),
                    over);
        // What the frames did, counted (the same on any machine).
        const render::Window::FrameCounts& c = r.counts;
        const double n = std::max(1, c.frames);
        std::printf("  per frame: %.0f pixels painted, %.0f moved, %.1f views drawn, %.2f text layouts made, "
                    "%.2f rectangles shown; %d of %d frames painted whole; frames over 8.3 ms: %d painted whole, "
                    "%lld text layouts made\n",
                    double(c.paintedPixels) / n, double(c.movedPixels) / n, double(c.viewsDrawn) / n,
                    double(c.layoutsMade) / n, double(c.rectsShown) / n, c.whole, c.frames, r.slowWhole,
                    r.slowLayouts);
        if (!r.reachedEnd || r.books < size_t(kBooks)) {
            std::fprintf(stderr, "window_scroll_bench: %s: the list did not reach its end (%zu books)\n", d.name,
                         r.books);
            ok = false;
        }
        return over;
    };
    const double padOver = summary(tablet, pad);
    const double phoneOver = summary(phone, small);
    auto printed = [](const std::string& measure, const std::string& value) {
        bench::report(measure, value, "-", "-", "(printed)", true);
    };
    ok = bench::reportGoal("window scroll, tablet 2x: p50 frame", percentile(pad.frames, 0.5), 4.0, "ms") && ok;
    ok = bench::reportGoal("window scroll, tablet 2x: p99 frame", percentile(pad.frames, 0.99), 8.3, "ms") && ok;
    printed("window scroll, tablet 2x: max frame",
            bench::fixed(pad.frames.empty() ? 0 : *std::max_element(pad.frames.begin(), pad.frames.end()), 2) + " ms");
    printed("window scroll, tablet 2x: frames over 8.3 ms", bench::fixed(padOver, 2) + " %");
    printed("window scroll, phone 1x: p50 frame", bench::fixed(percentile(small.frames, 0.5), 2) + " ms");
    ok = bench::reportGoal("window scroll, phone 1x: p99 frame", percentile(small.frames, 0.99), 4.0, "ms") && ok;
    printed("window scroll, phone 1x: max frame",
            bench::fixed(small.frames.empty() ? 0 : *std::max_element(small.frames.begin(), small.frames.end()), 2) +
                " ms");
    printed("window scroll, phone 1x: frames over 8.3 ms", bench::fixed(phoneOver, 2) + " %");
    return ok ? 0 : 1;
}
