// Frames drawn one after another by the window's drawer: after each change
// the pixels must be those of the same state painted whole, while only what
// changed was painted (or moved, for a scroll).

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/kit/Kit.h"
#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/render/FrameDrawer.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// A list of rows with a picture and two labels, under a translucent bar that
// overlaps its top, beside a bordered label.
class Rows : public UITableViewDataSource {
public:
    // Sixty rows at the row height of 50 set in SetUp make 3000 points of list; in a table 400
    // points high that leaves offsets up to 2600, so every offset the changes use (up to 1580)
    // stays inside the list.
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return 60; }
    // Subviews are built only when no reusable cell with the identifier "row" comes back; tags 1
    // to 3 are how this method and the fixture's row helpers find them again, so they must stay
    // unique within the content view.
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* table, NSIndexPath ip) override {
        auto cell = table->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
            auto picture = std::make_shared<UIImageView>(CGRectMake(8, 6, 30, 38));
            picture->setTag(1);
            picture->setContentMode(UIViewContentModeScaleAspectFill);
            cell->contentView()->addSubview(picture);
            auto title = std::make_shared<UILabel>(CGRectMake(46, 4, 200, 22));
            title->setTag(2);
            cell->contentView()->addSubview(title);
            auto detail = std::make_shared<UILabel>(CGRectMake(46, 26, 120, 18));
            detail->setTag(3);
            detail->setFont(UIFont::systemFontOfSize(11));
            detail->setTextColor(UIColor::grayColor());
            cell->contentView()->addSubview(detail);
        }
        auto* picture = static_cast<UIImageView*>(cell->contentView()->viewWithTag(1));
        // Every third row (0, 3, 6, ...) shows the picture and every other row is set to none
        // explicitly, so a reused cell never keeps the picture of the row it showed before; row 4
        // has none, which "a picture arrives" later changes.
        picture->setImage(ip.row % 3 == 0 ? picture_ : nullptr);
        // Both texts depend only on the row, so after a reload the same rows draw the same pixels
        // whichever cells they land in.
        static_cast<UILabel*>(cell->contentView()->viewWithTag(2))->setText("第" + std::to_string(ip.row) + "本 高考英语阅读");
        static_cast<UILabel*>(cell->contentView()->viewWithTag(3))->setText("全国 · 英语 · " + std::to_string(ip.row * 7));
        return cell;
    }
    // A 30 by 38 opaque gradient over a fixed blue: red grows with x (29 × 8 = 232 at the right
    // edge) and green with y (37 × 6 = 222 at the bottom), so both stay within one byte.
    std::shared_ptr<UIImage> picture_ = UIImage::imageWithData(rendertest::pngWith(
        30, 38, [](int x, int y) { return 0xff000000u | uint32_t(x * 8) << 16 | uint32_t(y * 6) << 8 | 0x40u; }));
};

// Owns one RGB24 cairo image surface for the scope of a test and destroys it on exit.
struct Surface {
    Surface(int w, int h) : s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {}
    ~Surface() { cairo_surface_destroy(s); }
    cairo_surface_t* s;
};

// The first pixel (x, y) where the two RGB24 images differ, as text; empty
// when they are the same.
std::string difference(cairo_surface_t* a, cairo_surface_t* b) {
    // Flushing makes cairo finish pending drawing into the memory that is read directly below.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    // The size comes from a alone, so b must be at least as large.
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y) {
        // Rows are found through each surface's stride, which may exceed width × 4; the top byte
        // of an RGB24 pixel is unused, hence the mask.
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x)
            if ((ra[x] & 0xffffff) != (rb[x] & 0xffffff)) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): %06x drawn, %06x whole", x, y, ra[x] & 0xffffff,
                              rb[x] & 0xffffff);
                // Rows are scanned top to bottom, so the report names the topmost, then leftmost,
                // mismatch, and a failing EXPECT_EQ shows its position and both colours.
                return text;
            }
    }
    return {};
}

// Parameterised on the drawing scale in pixels per point.
class FrameDrawerTest : public ::testing::TestWithParam<double> {
public:
    // Shared kit and run-loop state is reset first so nothing from an earlier test is drawn or
    // pending.
    void SetUp() override {
        Kit::reset();
        RunLoop::main().reset();
        root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        root->setBackgroundColor(UIColor::fromRGB255(240, 240, 236));
        // The list spans y 40 to 440; the bar at 20 to 64 covers its top 24 points, the note at
        // 446 to 474 lies below it, and the field takes the top 20 points.
        table = std::make_shared<UITableView>(CGRectMake(0, 40, 320, 400));
        table->setBackgroundColor(UIColor::whiteColor());
        table->setRowHeight(50);
        // The table keeps only a raw pointer to rows, which TearDown clears before the fixture
        // goes.
        table->setDataSource(&rows);
        root->addSubview(table);
        bar = std::make_shared<UIView>(CGRectMake(0, 20, 320, 44));
        // An alpha of 0.6 lets the list show through the bar, so moving the list's pixels also
        // means repainting the bar over them.
        bar->setBackgroundColor(UIColor(0.2, 0.4, 0.8, 0.6));
        auto title = std::make_shared<UILabel>(CGRectMake(100, 10, 120, 24));
        title->setText("增值资源");
        title->setTextAlignment(NSTextAlignmentCenter);
        bar->addSubview(title);
        root->addSubview(bar);
        note = std::make_shared<UILabel>(CGRectMake(10, 446, 300, 28));
        note->setText("共 60 本");
        note->layer().setBorderWidth(1);
        note->layer().setBorderColor(UIColor::redColor());
        root->addSubview(note);
        field = std::make_shared<UITextField>(CGRectMake(10, 0, 220, 20));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setPlaceholder("搜索");
        root->addSubview(field);
        // Lays out pending views so the table has made its cells before the first frame.
        UIView::layoutAllPending();
    }
    void TearDown() override {
        // Reset again after the test so what this test made does not reach the next one.
        table->setDataSource(nullptr);
        Kit::reset();
        RunLoop::main().reset();
    }

    // Returns nullptr when the table gives no cell for the row; the changes use rows 4 to 6 while
    // the offset is 80, where rows 1 to 9 are in view (80 / 50 = 1.6 to 480 / 50 = 9.6).
    UILabel* titleOfRow(int row) {
        auto* cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0));
        return cell ? static_cast<UILabel*>(cell->contentView()->viewWithTag(2)) : nullptr;
    }
    UIImageView* pictureOfRow(int row) {
        auto* cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0));
        return cell ? static_cast<UIImageView*>(cell->contentView()->viewWithTag(1)) : nullptr;
    }

    Rows rows;
    std::shared_ptr<UIView> root, bar;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UILabel> note;
    std::shared_ptr<UITextField> field;
};

// One step of the sequence and the kind of frame it must give: moves for a non-zero movedY, whole
// for a full repaint, still for an empty list of updated rectangles.
struct Change {
    const char* name;
    std::function<void(FrameDrawerTest&)> apply;
    bool moves;  // the list's pixels are moved, not painted again
    bool whole = false;  // most of the screen changed: painted whole
    bool still = false;  // no pixel changes: nothing is painted or shown
};

// One drawer and one surface carry over every change, so each frame is painted incrementally;
// after each, a fresh drawer paints the same state whole on its own surface and both must match
// pixel for pixel.
TEST_P(FrameDrawerTest, EachFrameDrawnIncrementallyIsTheWholeRepaintOfItsState) {
    const double scale = GetParam();
    // The pixel size of the screen, e.g. 640 by 960 at scale 2.
    const int w = int(320 * scale), h = int(480 * scale);
    const CGSize points{320, 480};
    // The changes run in order and each starts from the state the previous ones left: the offsets
    // go 40, 120, 80, so the first three scrolls move by 40, 80 and -40 points.
    const Change changes[] = {
        {"nothing", [](FrameDrawerTest&) {}, false, false, true},
        // The rows go to other cells, each showing what another showed there.
        {"the list is reloaded", [](FrameDrawerTest& t) { t.table->reloadData(); }, false, false, true},
        {"a notch down", [](FrameDrawerTest& t) { t.table->setContentOffset({0, 40}); }, true},
        {"two notches down", [](FrameDrawerTest& t) { t.table->setContentOffset({0, 120}); }, true},
        {"a notch up", [](FrameDrawerTest& t) { t.table->setContentOffset({0, 80}); }, true},
        {"a picture arrives", [](FrameDrawerTest& t) { t.pictureOfRow(4)->setImage(t.rows.picture_); }, false},
        {"a label changes", [](FrameDrawerTest& t) { t.titleOfRow(5)->setText("第五本 已购买"); }, false},
        {"a cell is selected",
         [](FrameDrawerTest& t) {
             // UITableViewScrollPositionNone keeps the offset at 80, so the step expects no moved
             // pixels.
             t.table->selectRowAtIndexPathanimatedscrollPosition(NSIndexPath::indexPathForRowinSection(6, 0), false,
                                                                 UITableViewScrollPositionNone);
         },
         false},
        // Reloaded: the changed title and the selection go, the rest stays.
        {"the list is reloaded again", [](FrameDrawerTest& t) { t.table->reloadData(); }, false},
        {"dragged, with its indicator", [](FrameDrawerTest& t) { t.table->userDragTo({0, 150}); }, true},
        {"dragged on", [](FrameDrawerTest& t) { t.table->userDragTo({0, 400}); }, true},
        {"the drag ends", [](FrameDrawerTest& t) { t.table->userEndDecelerating(); }, false},
        // Off the pixel grid, or farther than the list is high: the list is
        // painted again, which is most of the screen.
        {"a quarter point", [](FrameDrawerTest& t) { t.table->setContentOffset({0, 400.25}); }, false, true},
        {"back on the pixel grid", [](FrameDrawerTest& t) { t.table->setContentOffset({0, 360}); }, false, true},
        {"far down", [](FrameDrawerTest& t) { t.table->setContentOffset({0, 1500}); }, false, true},
        {"the bar's title changes",
         [](FrameDrawerTest& t) { static_cast<UILabel*>(t.bar->subviews()[0].get())->setText("我的增值资源 全部"); },
         false},
        {"scrolled under a bar that moved",
         [](FrameDrawerTest& t) {
             // The bar moves from y 20 to 30 in the same frame as a scroll from 1500 to 1540, and
             // the step still expects moved pixels rather than a full repaint.
             t.bar->setFrame(CGRectMake(0, 30, 320, 44));
             t.table->setContentOffset({0, 1540});
         },
         true},
        {"the note goes", [](FrameDrawerTest& t) { t.note->setHidden(true); }, false},
        {"the field's text changes", [](FrameDrawerTest& t) { t.field->setText("高考英语"); }, false},
        // Only its box, spinner and label are painted, not the screen it covers.
        {"a progress overlay comes", [](FrameDrawerTest& t) { ProgressOverlay::showOn(t.root.get(), false); }, false},
        {"its label changes",
         [](FrameDrawerTest& t) { ProgressOverlay::topOn(t.root.get())->setLabelText("正在加载更多的内容..."); }, false},
        {"the overlay goes", [](FrameDrawerTest& t) { ProgressOverlay::hideOn(t.root.get(), false); }, false},
        {"the bar goes and the list moves",
         [](FrameDrawerTest& t) {
             // Removing the bar uncovers list pixels that lay under its translucent colour, while
             // the scroll from 1540 to 1580 is still expected to be done as a move.
             t.bar->removeFromSuperview();
             t.table->setContentOffset({0, 1580});
         },
         true},
    };

    // Drawn into by the same drawer for the whole sequence; the reference for each step gets a
    // surface of its own.
    Surface drawn(w, h);
    render::FrameDrawer drawer;
    // Spinners at one turn in every frame.
    drawer.painter().setTime(0);
    // Without the status bar, whose clock may turn between two frames.
    render::FrameDrawer::Result first = drawer.draw(drawn.s, root.get(), points, false);
    // With nothing drawn before, the first frame must be a full one.
    EXPECT_TRUE(first.full);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(*this);
        // Layout runs before each draw so both drawers see the settled views.
        UIView::layoutAllPending();
        const render::FrameDrawer::Result r = drawer.draw(drawn.s, root.get(), points, false);
        EXPECT_EQ(r.full, change.whole);
        EXPECT_EQ(r.movedY != 0, change.moves);
        EXPECT_EQ(r.updated.empty(), change.still);

        // A new surface and drawer per step keep the reference free of anything the incremental
        // drawer built up; its spinner time is pinned to 0 as well.
        Surface whole(w, h);
        render::FrameDrawer fresh;
        fresh.painter().setTime(0);
        fresh.draw(whole.s, root.get(), points, false);
        // difference gives an empty string when the two match, otherwise the first mismatch.
        EXPECT_EQ(difference(drawn.s, whole.s), "");

    }
}

TEST_P(FrameDrawerTest, AScrollPaintsOnlyTheStripThatComesIntoView) {
    const double scale = GetParam();
    Surface drawn(int(320 * scale), int(480 * scale));
    render::FrameDrawer drawer;
    drawer.draw(drawn.s, root.get(), {320, 480}, false);
    table->setContentOffset({0, 40});
    UIView::layoutAllPending();
    const render::FrameDrawer::Result r = drawer.draw(drawn.s, root.get(), {320, 480}, false);
    // Scrolling down by 40 points moves the list's pixels up: -40 at scale 1, -80 at scale 2.
    EXPECT_EQ(r.movedY, int(-40 * scale));
    // Besides the moved pixels (the first rectangle): the strip at the
    // bottom, and the translucent bar where it was drawn over moved pixels.
    ASSERT_FALSE(r.updated.empty());
    // The area of every rectangle after the first, in pixels.
    long long painted = 0;
    for (size_t i = 1; i < r.updated.size(); ++i) painted += (long long)r.updated[i].width * r.updated[i].height;
    // The list is 320 by 400 points; at scale 2 that is 640 × 800 = 512000 pixels, so under 256000
    // may be painted, while a 40-point strip is 640 × 80 = 51200.
    const double list = (320 * scale) * (400 * scale);
    EXPECT_LT(painted, list / 2);
    EXPECT_FALSE(r.full);
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameDrawerTest, ::testing::Values(1.0, 2.0));

}  // namespace
