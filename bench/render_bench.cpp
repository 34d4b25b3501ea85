// Drawing a full tablet frame (1024 x 768 points) of a busy view tree: the
// key window with a navigation controller whose bar has a background image,
// a title view and two bar buttons; a table filling the screen under it with
// 30 rows on screen, each with a cover image, Chinese title and detail text
// and a button; a progress overlay over all of it; and the status bar.
//
// Times the painter on one thread, median wall time of each frame:
// - the same frame drawn again (what the window does after a small change),
//   200 frames; goal: median under 4 ms;
// - frames while the table scrolls 7 points a frame (rows keep entering with
//   new text), 200 frames; goal: median under 4 ms;
// - the same frame at 2x scale (a high-density surface of 2048 x 1536 pixels,
//   cairo scaled by 2), 50 frames; goal: median under 16 ms, four times the
//   1x goal for four times the pixels;
// - and, as a check of the scene, at least 30 table rows on screen.
// Cairo alone filling the 1x surface is printed beside them for reference.
// One RESULT line per measure (bench/BenchReport.h); exits non-zero when one
// misses its goal. `--png FILE` writes the frame.

#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "platform/kit/Kit.h"
#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/kit/UIViewController.h"
#include "platform/render/Painter.h"
#include "platform/render/Text.h"

namespace {

constexpr double kGoalMs = 4.0;
// Four times the pixels: four times the 1x goal.
constexpr double kGoal2xMs = 4 * kGoalMs;
constexpr int kRowsOnScreen = 30;
constexpr int kFrames = 200;
constexpr double kWidth = 1024, kHeight = 768;

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A picture of w x h pixels: a gradient with a band, encoded as PNG.
std::string picture(int w, int h, int seed) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.2 + 0.1 * (seed % 5), 0.4, 0.7);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.9, 0.6 - 0.1 * (seed % 4), 0.3);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_rectangle(cr, 0, h * 0.6, w, h * 0.15);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* c, const unsigned char* d, unsigned n) {
            static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

const char* const kTitles[] = {"高中英语听力训练", "初中数学同步练习", "语文阅读理解精选", "物理实验与探究",
                               "化学方程式速记",   "历史年代表",       "地理知识要点",     "生物学复习提纲"};

class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    Rows() {
        for (int i = 0; i < 8; ++i) covers.push_back(UIImage::imageWithData(picture(120, 160, i)));
        buttonImage = UIImage::imageWithData(picture(60, 24, 9))->stretchableImageWithLeftCapWidthtopCapHeight(8, 8);
    }
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return 300; }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* t, NSIndexPath ip) override {
        auto cell = t->dequeueReusableCellWithIdentifier("book");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "book");
            auto cover = std::make_shared<UIImageView>(CGRectMake(10, 2, 15, 20));
            cover->setTag(1);
            cell->contentView()->addSubview(cover);
            auto title = std::make_shared<UILabel>(CGRectMake(35, 1, 420, 22));
            title->setTag(2);
            title->setFont(UIFont::boldSystemFontOfSize(15));
            cell->contentView()->addSubview(title);
            auto detail = std::make_shared<UILabel>(CGRectMake(470, 1, 400, 22));
            detail->setTag(3);
            detail->setFont(UIFont::systemFontOfSize(13));
            detail->setTextColor(UIColor::grayColor());
            cell->contentView()->addSubview(detail);
            auto button = std::make_shared<UIButton>(CGRectMake(900, 2, 100, 20));
            button->setTag(4);
            button->setBackgroundImageforState(buttonImage, UIControlStateNormal);
            button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
            cell->contentView()->addSubview(button);
        }
        const int i = ip.row;
        static_cast<UIImageView*>(cell->viewWithTag(1))->setImage(covers[i % covers.size()]);
        static_cast<UILabel*>(cell->viewWithTag(2))->setText(std::string(kTitles[i % 8]) + " 第" + std::to_string(i + 1) + "册");
        static_cast<UILabel*>(cell->viewWithTag(3))->setText("人民教育出版社 · " + std::to_string(120 + i * 7) + "页 · 已下载" +
                                                             std::to_string(i % 100) + "%");
        static_cast<UIButton*>(cell->viewWithTag(4))->setTitleforState(std::string(i % 3 ? "下载" : "阅读"), UIControlStateNormal);
        return cell;
    }
    std::vector<std::shared_ptr<UIImage>> covers;
    std::shared_ptr<UIImage> buttonImage;
};

struct Scene {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    Rows rows;

    Scene() {
        Kit::reset(UIUserInterfaceIdiomPad, 7);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
        auto screen = std::make_shared<UIViewController>();
        screen->view()->setBackgroundColor(UIColor::fromRGB255(245, 245, 245));
        screen->setEdgesForExtendedLayout(UIRectEdgeNone);
        // The navigation bar: background image, title view, two bar buttons.
        auto title = std::make_shared<UILabel>(CGRectMake(0, 0, 300, 44));
        title->setText(std::string("我的书架"));
        title->setFont(UIFont::boldSystemFontOfSize(20));
        title->setTextAlignment(NSTextAlignmentCenter);
        title->setTextColor(UIColor::whiteColor());
        screen->navigationItem()->setTitleView(title);
        for (int side = 0; side < 2; ++side) {
            auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 80, 30));
            b->setBackgroundImageforState(rows.buttonImage, UIControlStateNormal);
            b->setTitleforState(std::string(side ? "编辑" : "返回"), UIControlStateNormal);
            auto item = std::make_shared<UIBarButtonItem>(b);
            if (side) screen->navigationItem()->setRightBarButtonItem(item);
            else screen->navigationItem()->setLeftBarButtonItem(item);
        }
        auto nav = std::make_shared<UINavigationController>(screen);
        nav->navigationBar()->setBackgroundImageforBarMetrics(
            UIImage::imageWithData(picture(64, 64, 3))->stretchableImageWithLeftCapWidthtopCapHeight(10, 10),
            UIBarMetricsDefault);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        UIView::layoutAllPending();
        // The list under the bar.
        const CGRect content = screen->view()->bounds();
        table = std::make_shared<UITableView>(content);
        table->setRowHeight(content.size.height / 30);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        screen->view()->addSubview(table);
        table->reloadData();
        // The progress overlay over the screen.
        ProgressOverlay::showOn(nav->view().get(), false)->setLabelText("正在加载...");
        UIView::layoutAllPending();
    }
    ~Scene() {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        Kit::reset();
    }
};

struct Timing {
    double wallMs = 0, cpuMs = 0;
};

template <class F>
std::vector<Timing> timeFrames(int n, F&& frame) {
    std::vector<Timing> out;
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        frame(i);
        out.push_back({std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                       (threadSeconds() - c0) * 1000});
    }
    return out;
}

double medianWall(const std::vector<Timing>& t) {
    std::vector<double> v;
    for (auto& x : t) v.push_back(x.wallMs);
    return bench::median(v);
}

double medianCpu(const std::vector<Timing>& t) {
    std::vector<double> v;
    for (auto& x : t) v.push_back(x.cpuMs);
    return bench::median(v);
}

}  // namespace

int main(int argc, char** argv) {
    RunLoop::main();
    render::usePangoTextMeasurement(true);
    Scene scene;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
    cairo_surface_t* surface2x = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * 2), int(kHeight * 2));
    render::Painter painter;
    auto drawOn = [&](cairo_surface_t* s, double scale) {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        painter.paintScreen(cr, scene.window.get(), {kWidth, kHeight}, true);
        cairo_destroy(cr);
        cairo_surface_flush(s);
    };
    auto drawFrame = [&] { drawOn(surface, 1); };

    // The reference: cairo filling the same surface.
    auto fill = timeFrames(kFrames, [&](int i) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.1 * (i % 2), 0.5, 0.5);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    });

    const auto cold0 = std::chrono::steady_clock::now();
    drawFrame();
    const double coldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cold0).count();
    const size_t visible = scene.table->visibleCells().size();
    // `--png FILE` keeps a look at the frame.
    if (argc == 3 && std::string(argv[1]) == "--png") cairo_surface_write_to_png(surface, argv[2]);

    auto same = timeFrames(kFrames, [&](int) { drawFrame(); });
    // Scrolling: 7 points a frame, so rows keep entering with new text.
    auto scrolling = timeFrames(kFrames, [&](int i) {
        scene.table->setContentOffset(CGPointMake(0, 7.0 * (i + 1)));
        UIView::layoutAllPending();
        drawFrame();
    });
    auto doubled = timeFrames(kFrames / 4, [&](int) { drawOn(surface2x, 2); });
    cairo_surface_destroy(surface);
    cairo_surface_destroy(surface2x);

    const double fillMs = medianWall(fill);
    const double sameMs = medianWall(same), scrollMs = medianWall(scrolling), doubledMs = medianWall(doubled);
    std::printf("render_bench: tablet frame %gx%g points, %zu table rows on screen, median of %d frames (%d at 2x)\n",
                kWidth, kHeight, visible, kFrames, kFrames / 4);
    std::printf("  cairo fill (reference)  %7.3f ms\n", fillMs);
    std::printf("  first frame (cold)      %7.3f ms\n", coldMs);
    std::printf("  same frame again        %7.3f ms  CPU %.3f ms  (%.1f x the fill)\n", sameMs, medianCpu(same),
                sameMs / fillMs);
    std::printf("  scrolling frame         %7.3f ms  CPU %.3f ms  (%.1f x the fill)\n", scrollMs, medianCpu(scrolling),
                scrollMs / fillMs);
    std::printf("  same frame at 2x scale  %7.3f ms  CPU %.3f ms\n", doubledMs, medianCpu(doubled));
    bool ok = bench::reportGoal("render: same frame again, 1024x768", sameMs, kGoalMs, "ms");
    ok = bench::reportGoal("render: scrolling frame, 1024x768", scrollMs, kGoalMs, "ms") && ok;
    ok = bench::reportGoal("render: same frame at 2x scale, 2048x1536", doubledMs, kGoal2xMs, "ms") && ok;
    ok = bench::report("render: table rows on screen", std::to_string(visible), "-", "-",
                       ">= " + std::to_string(kRowsOnScreen), visible >= size_t(kRowsOnScreen)) &&
         ok;
    render::usePangoTextMeasurement(false);
    return ok ? 0 : 1;
}
