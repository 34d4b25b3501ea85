/*
 * Cairo helpers for the web tests: one-colour image surfaces, reading and comparing pixels, and
 * PNG and PDF bytes written into a std::string through a stream callback.
 */
#include "tests/web/WebTestSupport.h"

#include <cairo-pdf.h>

#include <cstdlib>

namespace webtest {

namespace {

// Cairo stream callback: the closure is the std::string being filled, and every chunk is appended
// with success reported.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Splits 0xAARRGGBB into channels scaled from 0 to 1, with alpha taken from the top byte.
void setColor(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

}  // namespace

Surface imageSurface(int width, int height, uint32_t argb) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    drawInto(s.get(), [argb](cairo_t* cr) {
        // SOURCE replaces the new surface's pixels, alpha included, instead of blending over them,
        // so a translucent colour is stored as given.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        setColor(cr, argb);
        cairo_paint(cr);
    });
    return s;
}

void drawInto(cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw) {
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    // Flushing after the context is gone makes the drawing visible to reads of the surface's data.
    cairo_surface_flush(surface);
}

uint32_t pixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are stepped by the stride, which can be wider than width times 4.
    return reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    // Each of the four bytes must lie within the tolerance on its own. For example, 0xFF838080 is
    // near 0xFF808080 at tolerance 3 but not at 2.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

int countPixels(cairo_surface_t* surface, int x, int y, int w, int h, const std::function<bool(uint32_t)>& match) {
    int n = 0;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // The rectangle is clipped to the surface, so pixels outside it are neither read nor counted.
    for (int j = std::max(0, y); j < std::min(height, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(width, x + w); ++i)
            if (match(pixelAt(surface, i, j))) ++n;
    return n;
}

std::string pngBytes(int width, int height, uint32_t argb) {
    Surface s = imageSurface(width, height, argb);
    std::string bytes;
    cairo_surface_write_to_png_stream(s.get(), appendTo, &bytes);
    return bytes;
}

std::string pdfBytes(double width, double height, int pages, const std::function<void(cairo_t*, int)>& page) {
    std::string bytes;
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(appendTo, &bytes, width, height);
    cairo_t* cr = cairo_create(pdf);
    for (int i = 0; i < pages; ++i) {
        page(cr, i);
        // Each call ends one page, so `page` draws page i onto a fresh page.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF into `bytes` before the string is returned.
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    return bytes;
}

std::optional<std::string> linkAt(const web::HtmlDocument& doc, CGPoint point) {
    // Links are tried in the document's order, and the first whose frame holds the point wins.
    for (const web::LinkArea& link : doc.links())
        if (CGRectContainsPoint(link.frame, point)) return link.href;
    return std::nullopt;
}

}  // namespace webtest
