/*
 * Pixel-inspection helpers for render tests: colour comparison within a tolerance, counting and
 * bounding pixels that differ from a background, whole-canvas equality, and PNG encoding of
 * generated colours through a cairo image surface.
 */
#include "tests/render/RenderTestSupport.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>

namespace rendertest {

// The tolerance is inclusive and per channel; with t = 2, red 10 against 12 still matches.
bool colorNear(render::Pixel a, render::Pixel b, int t) {
    return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t &&
           std::abs(a.a - b.a) <= t;
}

int inkCount(const render::Canvas& c, const CGRect& area, render::Pixel bg) {
    int n = 0;
    // Bounds are truncated to ints, so an area at x = 1.7 with width 2 scans x = 1 and 2.
    for (int y = int(area.origin.y); y < int(area.origin.y + area.size.height); ++y)
        for (int x = int(area.origin.x); x < int(area.origin.x + area.size.width); ++x)
            if (!(c.pixel(x, y) == bg)) ++n;
    return n;
}

std::optional<CGRect> inkBox(const render::Canvas& c, const CGRect& area, render::Pixel bg) {
    // The sentinels mean that x1 stays -1 only when no pixel differed.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = int(area.origin.y); y < int(area.origin.y + area.size.height); ++y)
        for (int x = int(area.origin.x); x < int(area.origin.x + area.size.width); ++x)
            if (!(c.pixel(x, y) == bg)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    // The bounds are inclusive, so ink at x = 3 and x = 5 gives width 3.
    return CGRectMake(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

bool sameImage(const render::Canvas& a, const render::Canvas& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
    return true;
}

std::string pngWith(int w, int h, const std::function<uint32_t(int, int)>& argb) {
    // Cairo needs a flush before its data is written directly and mark_dirty afterwards.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // Rows are addressed by stride, which can exceed w * 4.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = argb(x, y);  // opaque colours only: no premultiplying needed
            // ARGB32 stores each pixel as a native-endian 32-bit word, so copying the value keeps
            // 0xAARRGGBB.
            std::memcpy(data + y * stride + x * 4, &v, 4);
        }
    cairo_surface_mark_dirty(s);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* bytes, unsigned int n) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::string pngBytes(int w, int h, uint32_t argb) {
    return pngWith(w, h, [argb](int, int) { return argb; });
}

}  // namespace rendertest
