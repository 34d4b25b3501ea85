#pragma once
// Drawing helpers shared by the painter and the overlays (inside the
// renderer).

#include <string>

#include "platform/kit/UIColor.h"
#include "platform/render/Text.h"

typedef struct _cairo cairo_t;

namespace render {

void setColor(cairo_t* cr, const UIColor& c);
// A rectangle with round corners (the radius is limited to half a side).
void roundedRect(cairo_t* cr, const CGRect& r, double radius);
// Draws text inside `rect` aligned by the style, centred vertically unless
// told otherwise; the style's width is the rectangle's. Returns the size of
// what was drawn.
CGSize drawText(cairo_t* cr, const std::string& text, TextStyle style, const CGRect& rect, const UIColor& color,
                bool centreVertically = true);
// The size the text takes under the style (wrapped under `width` when > 0).
CGSize textSize(const std::string& text, TextStyle style, double width);

}  // namespace render
