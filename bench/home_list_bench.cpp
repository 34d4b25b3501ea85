// Scrolling the home screen's listening list of 1,000 items from top to
// bottom in the tablet layout: three items per 205-point row in
// iTingListCell4Pad cells, under the tablet's bar and tab buttons.
//
// The list arrives as the user gets it: the bench runs a small learning
// server of its own on a loopback port that answers the list request with
// all 1,000 items in one reply; the user chooses the listening tab and the
// bench waits for the items, then stops the server before timing. Each frame
// moves the table by 40 points, lets the table ask for the cells of the rows
// that come on screen (reusing the ones that left), lays out and draws the
// whole window with the painter; its wall time is one sample.
//
// Measures (one RESULT line each, bench/BenchReport.h):
// - the median frame; goal: under 4 ms;
// - the cells made over the whole scroll (distinct cells seen on screen);
//   goal: under the most rows visible at once plus a few (3).
// Exits non-zero when a measure misses its goal, or when the list does not
// load or the scroll does not reach the bottom. The application's console
// lines are kept out of the report (the last ones are shown on a failure).
// `--png FILE` writes the last frame.

#include <cairo.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/LoopbackServer.h"
#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/clients/PushClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/render/Painter.h"
#include "platform/render/Text.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/ScreenNumbers.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoalMs = 4.0;
constexpr int kItems = 1000;
constexpr double kStep = 40;  // points a frame
constexpr size_t kFewMore = 3;
constexpr double kWidth = 1024, kHeight = 768;

const char* const kTitles[] = {"高考英语听力真题", "中考英语听力模拟", "英语听力专项训练：校园生活",
                               "高考听力满分冲刺", "初中英语听说训练", "英语新闻听力精选"};

// The learning server's reply to the list request: 1,000 items at once.
std::string listReply() {
    nlohmann::json data = nlohmann::json::array();
    for (int i = 0; i < kItems; ++i)
        data.push_back({{"id", std::to_string(i + 1)},
                        {"title", std::string(kTitles[i % 6]) + " 第" + std::to_string(i / 6 + 1) + "套"},
                        {"point", std::to_string(i % 9)},
                        {"down", std::to_string(100 + i)}});
    return nlohmann::json{{"error", "0"}, {"data", data}}.dump();
}

// The application's last console lines, shown only when the bench fails.
class ConsoleTail {
public:
    ConsoleTail() {
        Log::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line.substr(0, 300));
            if (m_lines.size() > 10) m_lines.pop_front();
        });
    }
    ~ConsoleTail() { Log::setSink(nullptr); }
    void print() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_lines) std::fprintf(stderr, "  | %s\n", line.c_str());
    }

private:
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

UIButton* buttonWithTag(UIView* root, int tag) {
    if (auto* button = dynamic_cast<UIButton*>(root); button && button->tag() == tag) return button;
    for (const auto& child : root->subviews())
        if (auto* found = buttonWithTag(child.get(), tag)) return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    RunLoop::main();
    render::usePangoTextMeasurement(true);
    ConsoleTail console;

    // A private Documents folder, and a learning server of the bench's own
    // that answers the listening list with all 1,000 items in one reply; the
    // other servers nobody answers.
    const fs::path dir = fs::temp_directory_path() / ("mochuan-home-bench-" + std::to_string(::getpid()));
    auto removeDir = [&dir] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    };
    fs::create_directories(dir / "Documents");
    Utility::setDocumentPath(dir / "Documents");
    PushClient::configure({dir, {}});
    Settings settings = Settings::load(Settings::defaultFile());
    httplib::Server learning;
    const std::string reply = listReply();
    learning.Post("/client.php", [&reply](const httplib::Request& request, httplib::Response& response) {
        const bool list = request.body.find("getIlistenList") != std::string::npos;
        response.set_content(list ? reply : std::string(R"({"error":"0","data":[]})"), "text/html");
    });
    bench::LoopbackServer served(learning);
    if (!served.listening()) {
        std::fprintf(stderr, "home_list_bench: the learning server could not bind a loopback port\n");
        removeDir();
        return 1;
    }
    settings.accountServer = settings.valueAddedServer = "http://127.0.0.1:9";
    settings.learningServer = served.address();
    Settings::install(settings);
    RunTimeState::sharedRun().nRole = 2;

    Kit::reset(UIUserInterfaceIdiomPad, 7);
    auto home = QYMainViewController::make();
    auto nav = std::make_shared<UINavigationController>(home);
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    UIView::layoutAllPending();

    // The listening tab, as the user chooses it; its first reply brings the 1,000 items.
    bool loaded = false;
    if (UIButton* tab = buttonWithTag(home->view().get(), ScreenNumber::kTing)) {
        home->OnTabSelected(tab);
        loaded = RunLoop::main().runUntil([&] { return home->items().size() == size_t(kItems); }, 30);
    }
    served.stop();
    UITableView* table = dynamic_cast<UITableView*>(home->nibOutlet("tableview"));
    if (!loaded || !table) {
        std::fprintf(stderr, "home_list_bench: the list did not load (%zu items); the application's last lines:\n",
                     home->items().size());
        console.print();
        removeDir();
        return 1;
    }
    ProgressOverlay::hideAllOn(home->view().get(), false);
    table->reloadData();
    UIView::layoutAllPending();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
    render::Painter painter;
    auto draw = [&] {
        cairo_t* cr = cairo_create(surface);
        painter.paintScreen(cr, window.get(), {kWidth, kHeight}, true);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    draw();

    // The cells seen on screen, held so that a cell freed and another made
    // at its address would still count twice.
    std::set<std::shared_ptr<UIView>> made;
    size_t visibleMax = 0;
    auto note = [&] {
        auto cells = table->visibleCells();
        visibleMax = std::max(visibleMax, cells.size());
        for (UITableViewCell* cell : cells) made.insert(cell->sharedFromThis());
    };
    note();

    std::vector<double> frames;
    const double bottom = table->maximumContentOffset().y;
    for (double y = kStep; ; y += kStep) {
        const auto t0 = std::chrono::steady_clock::now();
        table->setContentOffset(CGPointMake(0, std::min(y, bottom)));
        UIView::layoutAllPending();
        draw();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        note();
        if (y >= bottom) break;
    }
    if (argc == 3 && std::string(argv[1]) == "--png") cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);

    const double ms = bench::median(frames);
    const bool reachedEnd = table->contentOffset().y + table->bounds().size.height == table->contentSize().height;
    const size_t cellGoal = visibleMax + kFewMore;
    std::printf("home_list_bench: tablet listening list, %d items in %d rows of %g points, %zu frames of %g points\n",
                kItems, table->numberOfRowsInSection(0), 205.0, frames.size(), kStep);
    std::printf("  median frame            %7.3f ms  (max %.3f ms)\n", ms, *std::max_element(frames.begin(), frames.end()));
    std::printf("  cells made              %7zu     (at most %zu rows on screen at once)\n", made.size(), visibleMax);
    std::printf("  cell requests           %7d\n", table->cellsCreatedOrReused());
    bool ok = bench::reportGoal("home list: scrolling frame, 1,000 items", ms, kGoalMs, "ms");
    ok = bench::report("home list: cells made", std::to_string(made.size()), "-", "-",
                       "< " + std::to_string(cellGoal) + " (rows on screen + " + std::to_string(kFewMore) + ")",
                       made.size() < cellGoal) &&
         ok;
    if (!reachedEnd) {
        std::fprintf(stderr, "home_list_bench: the scroll stopped at %g of %g points\n",
                     table->contentOffset().y + table->bounds().size.height, table->contentSize().height);
        ok = false;
    }

    made.clear();
    window->setRootViewController(nullptr);
    home.reset();
    nav.reset();
    window.reset();
    RunLoop::main().runOnce();
    Kit::reset();
    render::usePangoTextMeasurement(false);
    removeDir();
    return ok ? 0 : 1;
}
