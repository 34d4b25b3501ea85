// Memory: what the application keeps resident and in its heap.
//
// - Resident memory after start (printed, no goal): `mochuan` (home screen
//   in its window) and the floor program (startup_floor --window: the same
//   display libraries and fonts, one line of Chinese text in a window) under
//   a private Xvfb server, on the phone and the tablet, against a devserver
//   started in this process. Each program's /proc/<pid>/smaps is read 1.5 s
//   after it said its first frame was shown (the home screen's first list
//   page and its covers have arrived by then), in alternated runs. Printed:
//   the median of the totals, and the run of the median total broken down
//   by what is mapped: each file (a library, a font, the program) by its
//   name, the heap ([heap] and anonymous mappings: malloc's arenas and large
//   blocks, thread stacks) and the rest, beside the floor's.
// - Heap in use after opening and closing screens: a process of its own
//   (this program with --screens) launches the application headless on the
//   tablet against the devserver, then 5 times opens 20 screens one after
//   another on the home screen's navigation controller, each until its
//   requests have been answered and a frame of it drawn, and closes it
//   again. The devserver draws the same practice questions every round, so
//   every round shows the same texts. The heap in use (mallinfo2's uordblks)
//   after each round of 20; goal: no round after the first keeps more than
//   4 KB beyond it. That process runs without glibc's per-thread caches of
//   freed blocks (GLIBC_TUNABLES=glibc.malloc.tcache_count=0): mallinfo2
//   counts the blocks they hold as in use, and they fill size class by size
//   class over many rounds.
// - Scrolling 10,000 items (printed, no goal): the same process scrolls a
//   table of 10,000 rows from top to bottom, drawing every step, and prints
//   the heap in use and the resident memory before, after and once the
//   table is closed and the heap trimmed.
//
// Exits non-zero when a goal is missed or a run fails.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "app/Startup.h"
#include "app/WebPagesModule.h"
#include "bench/BenchReport.h"
#include "bench/ProgramRuns.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "devserver/DevServer.h"
#include "platform/kit/Memory.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/render/Painter.h"
#include "platform/render/Text.h"
#include "tests/support/EveryScreen.h"
#include "tests/support/Xvfb.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRssRuns = 5;
// A mapping is printed on its own line from this much resident memory (in
// either program); the smaller ones are summed.
constexpr long kOwnLineKb = 512;
constexpr int kRounds = 5;
constexpr double kMaxGrowthBytes = 4096;
constexpr int kScrollRows = 10000;

#ifndef MOCHUAN_PROGRAM
#define MOCHUAN_PROGRAM "mochuan"
#endif
#ifndef FLOOR_PROGRAM
#define FLOOR_PROGRAM "startup_floor"
#endif

size_t heapInUse() {
    return mallinfo2().uordblks;
}

long ownResidentKb() {
    return bench::residentKb(::getpid());
}

// Resident kilobytes by what is mapped, from /proc/<pid>/smaps: a file by
// its name, "heap" for the brk heap and anonymous memory, "stack" for the
// main thread's stack, and the kernel's pages ([vdso], [vvar]...) as named.
using Breakdown = std::map<std::string, long>;

Breakdown residentByMapping(pid_t pid) {
    Breakdown out;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, current;
    while (std::getline(in, line)) {
        // A mapping's first line: "start-end perms offset dev inode [name]";
        // its fields are "Name:   value kB" lines.
        const size_t colon = line.find(':');
        const size_t space = line.find(' ');
        if (space != std::string::npos && (colon == std::string::npos || colon > space)) {
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode;
            fields >> range >> perms >> offset >> dev >> inode;
            std::string name;
            std::getline(fields >> std::ws, name);
            if (name.empty() || name == "[heap]" || name.rfind("[anon", 0) == 0)
                current = "heap";
            else if (name == "[stack]")
                current = "stack";
            else if (name[0] == '[')
                current = name;
            else
                current = fs::path(name.substr(0, name.find(" (deleted)"))).filename().string();
        } else if (line.rfind("Rss:", 0) == 0) {
            out[current] += std::atol(line.c_str() + 4);
        }
    }
    return out;
}

long total(const Breakdown& b) {
    long kb = 0;
    for (const auto& [name, rss] : b) kb += rss;
    return kb;
}

// The run whose total is the median (an odd number of runs).
const Breakdown& medianRun(std::vector<Breakdown>& runs) {
    std::sort(runs.begin(), runs.end(), [](const Breakdown& a, const Breakdown& b) { return total(a) < total(b); });
    return runs[runs.size() / 2];
}

std::string megabytes(long kb) {
    return bench::fixed(double(kb) / 1024, 1) + " MB";
}

// The RESULT lines of one device: the median totals, then ours and the
// floor's by mapping, largest of ours first.
void printResident(const std::string& device, std::vector<Breakdown> ours, std::vector<Breakdown> floor) {
    const Breakdown& o = medianRun(ours);
    const Breakdown& f = medianRun(floor);
    const double ratio = double(total(o)) / double(std::max(total(f), 1L));
    bench::report("resident memory after start, " + device, megabytes(total(o)), megabytes(total(f)),
                  bench::fixed(ratio, 2) + "x", "printed", true);
    std::vector<std::pair<std::string, long>> lines;
    long otherOurs = 0, otherFloor = 0;
    std::set<std::string> names;
    for (const auto* b : {&o, &f})
        for (const auto& [name, rss] : *b) names.insert(name);
    for (const auto& name : names) {
        const long oursKb = o.count(name) ? o.at(name) : 0, floorKb = f.count(name) ? f.at(name) : 0;
        if (oursKb >= kOwnLineKb || floorKb >= kOwnLineKb) {
            lines.emplace_back(name, oursKb);
        } else {
            otherOurs += oursKb;
            otherFloor += floorKb;
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [name, oursKb] : lines)
        bench::report("  " + device + ": " + name, megabytes(oursKb), megabytes(f.count(name) ? f.at(name) : 0), "-",
                      "printed", true);
    bench::report("  " + device + ": other mappings (each under " + bench::fixed(kOwnLineKb / 1024.0, 1) + " MB)",
                  megabytes(otherOurs), megabytes(otherFloor), "-", "printed", true);
}

// Draws the key window as the window does, with one painter kept across
// frames.
class Frames {
public:
    Frames() : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 768)) {}
    ~Frames() { cairo_surface_destroy(m_surface); }
    void draw() {
        UIView::layoutAllPending();
        cairo_t* cr = cairo_create(m_surface);
        m_painter.paintScreen(cr, UIApplication::sharedApplication().keyWindow(), {1024, 768}, true);
        cairo_destroy(cr);
    }

private:
    cairo_surface_t* m_surface;
    render::Painter m_painter;
};

// Answers every alert and sheet left up with its cancel (or first) button.
void answerModals() {
    for (int i = 0; i < 10 && (Modals::topAlert() || Modals::topSheet()); ++i) {
        if (auto* alert = Modals::topAlert())
            alert->dismissWithClickedButtonIndexanimated(std::max(0, alert->cancelButtonIndex()), false);
        else if (auto* sheet = Modals::topSheet())
            sheet->dismissWithClickedButtonIndexanimated(std::max(0, sheet->cancelButtonIndex()), false);
    }
}

void settle(Frames& frames) {
    Startup::waitForTransfers(10);
    for (int i = 0; i < 5 && RunLoop::main().runOnce(0); ++i) {
    }
    // Timers that close what a screen left (toasts) run out.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    frames.draw();
}

UINavigationController* homeNavigation() {
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    return window ? dynamic_cast<UINavigationController*>(window->rootViewController()) : nullptr;
}

// A table of many rows of text, as a list screen's.
class ManyRows : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        m_table = std::make_shared<UITableView>(view()->bounds());
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        view()->addSubview(m_table);
    }
    ~ManyRows() override {
        if (m_table) {
            m_table->setDataSource(nullptr);
            m_table->setDelegate(nullptr);
        }
    }
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return kScrollRows; }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* table,
                                                                    NSIndexPath path) override {
        auto cell = table->dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
        cell->textLabel()->setText("第" + std::to_string(path.row + 1) + "条 高考英语听力真题");
        return cell;
    }
    UITableView* table() const { return m_table.get(); }

private:
    std::shared_ptr<UITableView> m_table;
};

int screensProcess(const fs::path& settings, const fs::path& documents) {
    Startup::Options options;
    options.idiom = UIUserInterfaceIdiomPad;
    options.settings = settings;
    options.documents = documents;
    RunLoop::main();
    Startup::configure(options);
#ifdef MOCHUAN_PAGE_PROGRAM
    WebPagesModule::install(MOCHUAN_PAGE_PROGRAM);
#endif
    render::usePangoTextMeasurement(true);
    auto delegate = Startup::launch();
    Frames frames;
    if (!Startup::waitForFirstPage(10)) {
        std::fprintf(stderr, "memory_bench: the home screen's first page did not arrive\n");
        return 1;
    }
    frames.draw();
    UINavigationController* nav = homeNavigation();
    if (!nav) {
        std::fprintf(stderr, "memory_bench: no navigation controller on the tablet's home screen\n");
        return 1;
    }
    const std::string server = Settings::shared().learningServer.substr(
        0, Settings::shared().learningServer.find('/', std::string("http://").size()));
    const auto makers = testsupport::everyScreen(server + "/notice/1.html");

    std::vector<double> afterRound;
    std::vector<long> residentAfterRound;
    afterRound.reserve(kRounds);
    residentAfterRound.reserve(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& screen : makers) {
            nav->pushViewControlleranimated(screen.make(), false);
            settle(frames);
            answerModals();
            // Whatever the screen pushed or presented goes too.
            while (nav->presentedViewController()) nav->dismissViewControllerAnimatedcompletion(false, nullptr);
            nav->popToRootViewControllerAnimated(false);
            settle(frames);
        }
        Memory::releaseFreePages();
        afterRound.push_back(double(heapInUse()));
        residentAfterRound.push_back(ownResidentKb());
    }
    // Printed once every round is measured: the first line printed
    // allocates stdout's buffer.
    for (size_t i = 0; i < afterRound.size(); ++i)
        std::printf("heap in use after round %zu of 20 screens: %.0f bytes (resident %ld kB)\n", i + 1,
                    afterRound[i], residentAfterRound[i]);
    double growth = 0;
    for (size_t i = 1; i < afterRound.size(); ++i) growth = std::max(growth, afterRound[i] - afterRound[0]);
    bool ok = bench::report("heap in use after 5 rounds of 20 screens, beyond the first round",
                            bench::fixed(growth / 1024, 1) + " KB", "-", "-",
                            "<= " + bench::fixed(kMaxGrowthBytes / 1024, 1) + " KB", growth <= kMaxGrowthBytes);

    // Scrolling 10,000 rows.
    const double heapBefore = double(heapInUse());
    const long rssBefore = ownResidentKb();
    auto rows = std::make_shared<ManyRows>();
    nav->pushViewControlleranimated(rows, false);
    UIView::layoutAllPending();
    UITableView* table = rows->table();
    const double bottom = table->contentSize().height - table->bounds().size.height;
    for (double y = 0;; y += 120) {
        table->userDragTo({0, std::min(y, bottom)});
        frames.draw();
        if (y >= bottom) break;
    }
    const bool reachedBottom = table->contentOffset().y >= bottom - 1;
    const double heapScrolled = double(heapInUse());
    const long rssScrolled = ownResidentKb();
    std::weak_ptr<ManyRows> gone = rows;
    rows.reset();
    nav->popToRootViewControllerAnimated(false);
    settle(frames);
    Memory::releaseFreePages();
    const double heapClosed = double(heapInUse());
    const long rssClosed = ownResidentKb();
    std::printf("scrolling %d rows: heap in use %.0f kB before, %.0f kB at the bottom, %.0f kB closed; "
                "resident %ld / %ld / %ld kB\n",
                kScrollRows, heapBefore / 1024, heapScrolled / 1024, heapClosed / 1024, rssBefore, rssScrolled,
                rssClosed);
    bench::report("heap in use at the bottom of 10,000 rows, beyond before",
                  bench::fixed((heapScrolled - heapBefore) / 1024, 1) + " KB", "-", "-", "printed", true);
    bench::report("heap in use once the 10,000 rows are closed, beyond before",
                  bench::fixed((heapClosed - heapBefore) / 1024, 1) + " KB", "-", "-", "printed", true);
    if (!reachedBottom || !gone.expired()) {
        std::fprintf(stderr, "memory_bench: the rows did not scroll to the bottom or their screen was kept\n");
        ok = false;
    }
    delegate.reset();
    Startup::shutDown();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--screens") return screensProcess(argv[2], argv[3]);

    const fs::path work = fs::temp_directory_path() / ("mochuan-memory-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    devserver::Options options;
    options.database = (work / "devserver.sqlite").string();
    options.settingsFile = Settings::defaultFile();
    // The practice screen draws random questions: the same ones every round,
    // or each round's new characters would fill the glyph caches anew.
    options.questionSeed = 1;
    devserver::DevServer server(options);
    const int port = server.start();
    const fs::path settingsFile = work / "settings.json";
    std::ofstream(settingsFile) << bench::settingsOnPort(Settings::defaultFile(), port);

    testsupport::Xvfb xvfb("1280x1024x24", 96);
    if (xvfb.display().empty()) {
        std::cerr << "memory_bench: Xvfb could not be started\n";
        return 1;
    }
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11",
                                                   // SDL reads the resolution from the core protocol
                                                   // (Xvfb's RandR output has no size in millimetres).
                                                   "SDL_VIDEO_X11_XRANDR=0"};

    int status = 0;
    for (const std::string idiom : {"phone", "pad"}) {
        const fs::path documents = work / idiom / "Documents";
        Utility::setDocumentPath(documents);
        fs::create_directories(documents);
        RunTimeState::discardShared();
        RunTimeState::sharedRun().nRole = 1;
        RunTimeState::sharedRun().writeRuntimePlist();
        const std::string device = idiom == "pad" ? "tablet" : "phone";
        const std::vector<std::string> ours = {MOCHUAN_PROGRAM, "--idiom", idiom, "--settings", settingsFile.string(),
                                               "--documents", documents.string()};
        const std::vector<std::string> floor = {FLOOR_PROGRAM, "--window", idiom == "pad" ? "1024" : "320",
                                                idiom == "pad" ? "768" : "568"};
        std::vector<Breakdown> oursRuns, floorRuns;
        bool failed = false;
        for (int i = 0; i < kRssRuns && !failed; ++i) {
            for (auto* run : {&ours, &floor}) {
                Breakdown mapped;
                const double ms = bench::firstFrameRun(*run, env, [&mapped](pid_t pid) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    mapped = residentByMapping(pid);
                });
                failed = failed || ms < 0 || total(mapped) <= 0;
                (run == &ours ? oursRuns : floorRuns).push_back(std::move(mapped));
            }
        }
        if (failed) {
            std::cerr << "memory_bench: " << idiom << ": a run failed\n";
            status = 1;
            continue;
        }
        printResident(device, std::move(oursRuns), std::move(floorRuns));
    }

    // The screens, in a process of their own.
    const fs::path documents = work / "screens" / "Documents";
    Utility::setDocumentPath(documents);
    fs::create_directories(documents);
    RunTimeState::discardShared();
    RunTimeState::sharedRun().nRole = 1;
    RunTimeState::sharedRun().writeRuntimePlist();
    std::fflush(stdout);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--screens", settingsFile.string(), documents.string()};
    auto childArgv = bench::pointers(args);
    pid_t pid = 0;
    int childStatus = 1;
    // Without glibc's per-thread caches of freed blocks, which mallinfo2
    // counts as in use and which fill by size class over many rounds.
    const auto childEnvironment = bench::environmentWith({"GLIBC_TUNABLES=glibc.malloc.tcache_count=0"});
    auto childEnvp = bench::pointers(childEnvironment);
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, childArgv.data(), childEnvp.data()) != 0 ||
        waitpid(pid, &childStatus, 0) < 0 || !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
        std::cerr << "memory_bench: the screens missed their goal or failed\n";
        status = 1;
    }

    server.stop();
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
