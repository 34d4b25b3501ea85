/*
 * Small cairo helpers for the renderer: a colour setter, a rounded-rectangle path, and text
 * drawing and measuring through TextEngine's Pango layouts. drawText lays text out at the
 * rectangle's width, then positions, clips and shows it. textSize measures with the same engine,
 * so measured sizes follow the same layout as drawn ones.
 */
#include "platform/render/Draw.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace render {

void setColor(cairo_t* cr, const UIColor& c) {
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
}

void roundedRect(cairo_t* cr, const CGRect& r, double radius) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Clamping keeps the corner arcs from overlapping: a 40 by 10 rectangle with radius 8 gets
    // radius 5, so its short sides become full semicircles.
    radius = std::min({radius, w / 2, h / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // A new sub-path keeps the first arc from being joined by a line to any current point left on
    // the context.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

CGSize drawText(cairo_t* cr, const std::string& text, TextStyle style, const CGRect& rect, const UIColor& color,
                bool centreVertically) {
    if (text.empty() || color.isClear()) return {0, 0};
    style.width = rect.size.width;
    PangoLayout* layout = TextEngine::shared().layout(text, style);
    const CGSize size = TextEngine::layoutSize(layout);
    double dx = 0;
    // A negative layout width gives Pango no box to align in, so the offset is computed: text 60
    // points wide centred in 100 points gets dx 20.
    if (pango_layout_get_width(layout) < 0) {
        // Unwrapped, untruncated text: aligned here.
        if (style.alignment == NSTextAlignmentCenter) dx = (rect.size.width - size.width) / 2;
        else if (style.alignment == NSTextAlignmentRight) dx = rect.size.width - size.width;
    }
    double height = size.height;
    const double lineHeight = TextEngine::shared().lineHeight(style.font);
    // When the layout does not ellipsize but a line or height limit applies, surplus lines are
    // hidden by clipping to the allowed height.
    const bool linesCut = pango_layout_get_ellipsize(layout) == PANGO_ELLIPSIZE_NONE &&
                          (style.maxLines > 0 || style.height > 0);
    if (linesCut) {
        int lines = pango_layout_get_line_count(layout);
        if (style.maxLines > 0) lines = std::min(lines, style.maxLines);
        // The height limit counts whole lines, at least one; the epsilon keeps 40/20 from flooring
        // to 1 through float error, and a height of 45 with 20-point lines allows 2.
        if (style.height > 0) lines = std::min(lines, std::max(1, int(std::floor(style.height / lineHeight + 1e-6))));
        height = std::min(height, lines * lineHeight);
    }
    const double y = rect.origin.y + (centreVertically ? (rect.size.height - height) / 2 : 0);
    cairo_save(cr);
    // The clip hides cut lines, and keeps unwrapped text in clipping mode inside the rectangle's
    // width.
    if (linesCut || (pango_layout_get_width(layout) < 0 && style.lineBreak == NSLineBreakByClipping)) {
        cairo_rectangle(cr, rect.origin.x, y, rect.size.width, height);
        cairo_clip(cr);
    }
    setColor(cr, color);
    cairo_move_to(cr, rect.origin.x + dx, y);
    TextEngine::show(cr, layout);
    cairo_restore(cr);
    return {size.width, height};
}

CGSize textSize(const std::string& text, TextStyle style, double width) {
    if (text.empty()) return {0, 0};
    style.width = width;
    // A zero or negative width measures the text unwrapped.
    style.wrap = width > 0;
    return TextEngine::layoutSize(TextEngine::shared().layout(text, style));
}

}  // namespace render
