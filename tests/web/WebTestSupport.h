#pragma once
// Pictures and PDF files made with cairo for the web documents' tests, and
// reading pixels back.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/web/HtmlDocument.h"

namespace webtest {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// An ARGB image surface filled with one colour (0xAARRGGBB).
Surface imageSurface(int width, int height, uint32_t argb);
// The pixel at (x, y) as 0xAARRGGBB (premultiplied, as cairo keeps it).
uint32_t pixelAt(cairo_surface_t* surface, int x, int y);
// Pixels of the rectangle that `match` accepts.
int countPixels(cairo_surface_t* surface, int x, int y, int w, int h, const std::function<bool(uint32_t)>& match);
bool near(uint32_t a, uint32_t b, int tolerance);

// PNG bytes of one colour.
std::string pngBytes(int width, int height, uint32_t argb);
// A PDF of pages of one size, each drawn by `page(cr, index)`.
std::string pdfBytes(double width, double height, int pages, const std::function<void(cairo_t*, int)>& page);

// The address of the link under a point of the document, as a tap finds it
// among the document's link areas; nothing when no link is there.
std::optional<std::string> linkAt(const web::HtmlDocument& doc, CGPoint point);

// Runs `draw` on a context over `surface`.
void drawInto(cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw);

}  // namespace webtest
