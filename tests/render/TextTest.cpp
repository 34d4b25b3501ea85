// Pango's text measurement, as the window installs it in the kit.

#include <cmath>

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include "platform/kit/Memory.h"
#include "platform/kit/TextMeasure.h"
#include "platform/render/Canvas.h"
#include "platform/render/Draw.h"
#include "platform/render/Text.h"

namespace {

class PangoMeasureTest : public ::testing::Test {
protected:
    void SetUp() override { render::usePangoTextMeasurement(true); }
    void TearDown() override { render::usePangoTextMeasurement(false); }
};

TEST_F(PangoMeasureTest, MeasuresLinesOfChineseAndLatinText) {
    const UIFont font = UIFont::systemFontOfSize(20);
    EXPECT_EQ(sizeWithFont(std::string(), font), CGSizeZero);
    EXPECT_EQ(sizeWithFont(std::nullopt, font), CGSizeZero);
    const CGSize cjk = sizeWithFont(std::string("你好世界"), font);
    EXPECT_NEAR(cjk.width, 80, 2);  // CJK ideographs are one em wide
    EXPECT_DOUBLE_EQ(cjk.height, 24);
    const CGSize latin = sizeWithFont(std::string("Hello"), font);
    EXPECT_GT(latin.width, 30);
    EXPECT_LT(latin.width, 70);
    EXPECT_EQ(sizeWithFont(std::string("a\nb\nc"), font).height, 72);
    // Bold text is at least as wide.
    EXPECT_GE(sizeWithFont(std::string("Hello"), UIFont::boldSystemFontOfSize(20)).width, latin.width);
}

TEST_F(PangoMeasureTest, WrapsUnderAWidthAndCountsWholeLines) {
    const UIFont font = UIFont::systemFontOfSize(10);
    const std::string text = "一二三四五六七八九十一二三四五六七八九十";  // 200 points on one line
    const CGSize wrapped = sizeWithFontconstrainedToSizelineBreakMode(text, font, CGSizeMake(55, 0));
    EXPECT_LE(wrapped.width, 55);
    EXPECT_DOUBLE_EQ(wrapped.height, 4 * 12);  // five characters a line
    const CGSize limited = sizeWithFontconstrainedToSizelineBreakMode(text, font, CGSizeMake(55, 30));
    EXPECT_DOUBLE_EQ(limited.height, 2 * 12);
    EXPECT_EQ(TextMeasure::measurer().measure(text, font, 55, 3).height, 36);
    // The width is the widest of the lines kept, not of the lines cut.
    const std::string shortThenLong = "一二\n一二三四五六七八";
    const CGSize firstLine = TextMeasure::measurer().measure(shortThenLong, font, 0, 1);
    EXPECT_NEAR(firstLine.width, 20, 1);
    EXPECT_DOUBLE_EQ(firstLine.height, 12);
    EXPECT_NEAR(TextMeasure::measurer().measure(shortThenLong, font, 0, 2).width, 80, 1);
    // Latin words are not broken while they fit.
    const CGSize words = sizeWithFontconstrainedToSizelineBreakMode(std::string("aaaa bbbb"), font, CGSizeMake(30, 0));
    EXPECT_DOUBLE_EQ(words.height, 24);
}

// A label sized to its measured text is drawn whole: the measure is rounded
// up, so the painter's truncating layout at that width cuts nothing.
TEST_F(PangoMeasureTest, ALabelSizedToItsTextIsNotCut) {
    struct Case {
        const char* text;
        double size;
    } cases[] = {{"共0道", 13}, {"共12道", 13}, {"消费点：15", 13}, {"热度：2210", 13},
                 {"高考英语听力真题 第1套", 18}, {"Asking the way（3道题）", 15}, {"iii", 11}};
    for (const auto& c : cases) {
        const UIFont font = UIFont::systemFontOfSize(c.size);
        const CGSize measured = sizeWithFont(std::string(c.text), font);
        EXPECT_EQ(measured.width, std::ceil(measured.width)) << c.text;
        render::TextStyle style;
        style.font = font;
        style.width = measured.width;
        style.lineBreak = NSLineBreakByTruncatingTail;
        PangoLayout* layout = render::TextEngine::shared().layout(c.text, style);
        EXPECT_FALSE(pango_layout_is_ellipsized(layout)) << c.text;
        EXPECT_EQ(pango_layout_get_line_count(layout), 1) << c.text;
    }
}

// The engine keeps layouts by text and style: a look-up answers with the
// layout of exactly that text and style, and its kept size is pango's,
// scaled from the size layouts are made at to the style's.
TEST(TextEngineCache, ALayoutIsKeptForItsOwnTextAndStyleOnly) {
    render::TextEngine& engine = render::TextEngine::shared();
    auto sizeOf = [](PangoLayout* l) {
        PangoRectangle logical;
        pango_layout_get_extents(l, nullptr, &logical);
        const double scale = render::TextEngine::layoutScale(l);
        return CGSizeMake(double(logical.width) / PANGO_SCALE * scale, double(logical.height) / PANGO_SCALE * scale);
    };
    render::TextStyle base;
    base.font = UIFont::systemFontOfSize(10);
    const std::string text = "一二三四五六七八九十";  // 100 points on one line
    PangoLayout* first = engine.layout(text, base);
    EXPECT_EQ(engine.layout(text, base), first);
    EXPECT_EQ(render::TextEngine::layoutSize(first), sizeOf(first));
    EXPECT_NEAR(render::TextEngine::layoutSize(first).width, 100, 2);

    // Another text.
    PangoLayout* shorter = engine.layout("一二三", base);
    EXPECT_NEAR(render::TextEngine::layoutSize(shorter).width, 30, 2);
    EXPECT_EQ(render::TextEngine::layoutSize(engine.layout(text, base)).width,
              render::TextEngine::layoutSize(first).width);

    // Each field of the style on its own.
    render::TextStyle larger = base;
    larger.font = UIFont::systemFontOfSize(20);
    EXPECT_NEAR(render::TextEngine::layoutSize(engine.layout(text, larger)).width, 200, 4);
    render::TextStyle bold = base;
    bold.font = UIFont::boldSystemFontOfSize(10);
    PangoLayout* boldLayout = engine.layout(text, bold);
    EXPECT_NE(boldLayout, first);
    EXPECT_EQ(pango_font_description_get_weight(pango_layout_get_font_description(boldLayout)), PANGO_WEIGHT_BOLD);
    render::TextStyle wrapped = base;
    wrapped.wrap = true;
    wrapped.width = 55;
    EXPECT_EQ(pango_layout_get_line_count(engine.layout(text, wrapped)), 2);
    render::TextStyle unwrapped = wrapped;
    unwrapped.wrap = false;
    EXPECT_EQ(pango_layout_get_line_count(engine.layout(text, unwrapped)), 1);
    render::TextStyle narrower = wrapped;
    narrower.width = 35;
    EXPECT_EQ(pango_layout_get_line_count(engine.layout(text, narrower)), 4);
    render::TextStyle oneLine = narrower;
    oneLine.lineBreak = NSLineBreakByTruncatingTail;
    oneLine.maxLines = 1;
    PangoLayout* cut = engine.layout(text, oneLine);
    EXPECT_EQ(pango_layout_get_line_count(cut), 1);
    EXPECT_TRUE(pango_layout_is_ellipsized(cut));
    render::TextStyle twoLines = oneLine;
    twoLines.maxLines = 2;
    EXPECT_EQ(pango_layout_get_line_count(engine.layout(text, twoLines)), 2);
    render::TextStyle byHeight = oneLine;
    byHeight.maxLines = 0;
    byHeight.height = 25;
    EXPECT_EQ(pango_layout_get_line_count(engine.layout(text, byHeight)), 2);
    render::TextStyle taller = byHeight;
    taller.height = 40;
    EXPECT_EQ(pango_layout_get_line_count(engine.layout(text, taller)), 3);
    render::TextStyle middle = oneLine;
    middle.lineBreak = NSLineBreakByTruncatingMiddle;
    EXPECT_EQ(pango_layout_get_ellipsize(engine.layout(text, middle)), PANGO_ELLIPSIZE_MIDDLE);
    EXPECT_EQ(pango_layout_get_ellipsize(engine.layout(text, oneLine)), PANGO_ELLIPSIZE_END);
    render::TextStyle centred = wrapped;
    centred.alignment = NSTextAlignmentCenter;
    EXPECT_EQ(pango_layout_get_alignment(engine.layout(text, centred)), PANGO_ALIGN_CENTER);
    EXPECT_EQ(pango_layout_get_alignment(engine.layout(text, wrapped)), PANGO_ALIGN_LEFT);
}

// Layouts are made at one size: text is still measured and drawn at its
// own, in proportion. The ink of one ideograph drawn at 12 and at 36 points
// is one em high at most and three times as high at the larger size, and
// wrapping under a width three times as wide breaks the text the same way.
// When memory is released (a screen closed), the layouts not drawn in the
// last frame go; those drawn in it stay.
TEST(TextEngineCache, LayoutsNotDrawnInTheLastFrameGoWhenMemoryIsReleased) {
    render::TextEngine& engine = render::TextEngine::shared();
    render::TextStyle style;
    style.font = UIFont::systemFontOfSize(11);
    engine.beginFrame();
    engine.layout("关闭的屏幕上的字", style);
    PangoLayout* shown = engine.layout("还在的屏幕上的字", style);
    engine.beginFrame();
    EXPECT_EQ(engine.layout("还在的屏幕上的字", style), shown);
    const size_t before = engine.cachedLayouts();
    Memory::releaseFreePages();
    EXPECT_EQ(engine.cachedLayouts(), 1u);
    EXPECT_GE(before, 2u);
    EXPECT_EQ(engine.layout("还在的屏幕上的字", style), shown);
}

TEST_F(PangoMeasureTest, TextIsMeasuredAndDrawnAtItsOwnSize) {
    auto inkHeight = [](double size) {
        render::Canvas canvas(120, 120);
        cairo_t* cr = cairo_create(canvas.surface());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        render::TextStyle style;
        style.font = UIFont::boldSystemFontOfSize(size);
        render::drawText(cr, "国", style, CGRectMake(0, 0, 120, 120), UIColor::blackColor());
        cairo_destroy(cr);
        int top = -1, bottom = -1;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixel(x, y).r < 128) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int small = inkHeight(12), large = inkHeight(36);
    EXPECT_GT(small, 6);
    EXPECT_LE(small, 12);
    EXPECT_LE(large, 36);
    EXPECT_NEAR(double(large) / small, 3.0, 0.35);

    const std::string text = "一二三四五六七八九十一二三四五六七八九十";
    const CGSize at10 = sizeWithFontconstrainedToSizelineBreakMode(text, UIFont::systemFontOfSize(10), CGSizeMake(55, 0));
    const CGSize at30 = sizeWithFontconstrainedToSizelineBreakMode(text, UIFont::systemFontOfSize(30), CGSizeMake(165, 0));
    EXPECT_NEAR(at30.width, 3 * at10.width, 1.0);
    EXPECT_DOUBLE_EQ(at30.height, 3 * at10.height);
}

TEST(PangoMeasureSwitch, TheDeterministicMetricComesBack) {
    const UIFont font = UIFont::systemFontOfSize(10);
    render::usePangoTextMeasurement(true);
    EXPECT_NE(dynamic_cast<const render::PangoTextMeasurer*>(&TextMeasure::measurer()), nullptr);
    render::usePangoTextMeasurement(false);
    EXPECT_EQ(sizeWithFont(std::string("ab你"), font), CGSizeMake(20, 12));
}

}  // namespace
