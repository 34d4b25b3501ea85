/*
 * Opens a PDF from its bytes with poppler, keeps every page whose size is positive, stacks the
 * pages at the view's width with kPageGap between them, and draws the visible ones. The
 * constructor fills pages and sizes and then calls layout(), which derives frames and content from
 * them. draw() gets each page through pagePicture(), a small cache of rendered surfaces kept in
 * least-recently-used order and keyed by page, width and device scale. A new layout() width
 * changes the key, so older pictures stop matching and age out of the cache.
 */
#include "platform/web/PdfDocument.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/web/Limits.h"

namespace web {

// pages and sizes are parallel, one entry per kept page. After layout(), frames has the same
// length.
struct PdfDocument::Impl {
    PopplerDocument* document = nullptr;
    std::vector<PopplerPage*> pages;
    std::vector<CGSize> sizes;
    std::vector<CGRect> frames;
    CGSize content;
    // Pages drawn into pictures at a width and scale, the latest last: a page
    // is drawn by poppler once per size and scale, then painted from here.
    struct Drawn {
        int index;
        double width;
        double scale;
        cairo_surface_t* surface;
    };
    std::vector<Drawn> drawn;
    int rendered = 0;

    ~Impl() {
        for (Drawn& d : drawn) cairo_surface_destroy(d.surface);
        for (PopplerPage* p : pages) g_object_unref(p);
        if (document) g_object_unref(document);
    }
};

PdfDocument::PdfDocument(const std::string& bytes, double width) : m(std::make_unique<Impl>()) {
    // The width is stored before the early returns, so a document that failed to open still
    // reports it. Its frames stay empty.
    m_width = std::max(1.0, width);
    // A PDF starts with its header, within the first kilobyte.
    if (bytes.size() < 8 || bytes.size() > kMaxDocumentBytes ||
        bytes.substr(0, 1024).find("%PDF-") == std::string::npos)
        return;
    // The caller's bytes are copied into a GBytes. Only this function's own reference is dropped
    // below.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    m->document = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    if (error) g_error_free(error);
    if (!m->document) return;
    const int count = poppler_document_get_n_pages(m->document);
    for (int i = 0; i < count; ++i) {
        PopplerPage* page = poppler_document_get_page(m->document, i);
        if (!page) continue;
        double w = 0, h = 0;
        poppler_page_get_size(page, &w, &h);
        // The negated test also rejects NaN sizes. Skipping these keeps layout() from dividing by
        // zero. Because pages are skipped, an index here can differ from the PDF's own page
        // number.
        if (!(w > 0 && h > 0)) {
            g_object_unref(page);
            continue;
        }
        m->pages.push_back(page);
        m->sizes.push_back({w, h});
    }
    layout(width);
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const {
    return int(m->pages.size());
}

CGSize PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) return CGSizeZero;
    return m->sizes[index];
}

void PdfDocument::layout(double width) {
    m_width = std::max(1.0, width);
    m->frames.clear();
    double y = 0;
    for (size_t i = 0; i < m->sizes.size(); ++i) {
        if (i > 0) y += kPageGap;
        // Each page is scaled to the view width. A 612×792 page at width 306 is 396 high, so the
        // next page starts at 396 + 8 = 404.
        const double h = m->sizes[i].height * m_width / m->sizes[i].width;
        m->frames.push_back(CGRectMake(0, y, m_width, h));
        y += h;
    }
    m->content = m->frames.empty() ? CGSizeZero : CGSize{m_width, y};
}

CGRect PdfDocument::pageFrame(int index) const {
    if (index < 0 || index >= pageCount()) return CGRectZero;
    return m->frames[index];
}

CGSize PdfDocument::contentSize() const {
    return m->content;
}

int PdfDocument::pagesDrawn() const {
    return m->rendered;
}

// The page on white at the frame's size, `scale` device pixels a point;
// nullptr when the picture would be too large to keep (drawn directly then).
cairo_surface_t* PdfDocument::pagePicture(int i, double scale) const {
    // The index must be valid; draw() passes only indices below pageCount(). On a hit, rotate
    // moves the entry to the back, which leaves the least recently used picture at the front.
    const CGRect& f = m->frames[i];
    for (size_t k = 0; k < m->drawn.size(); ++k) {
        if (m->drawn[k].index == i && m->drawn[k].width == m_width && m->drawn[k].scale == scale) {
            std::rotate(m->drawn.begin() + k, m->drawn.begin() + k + 1, m->drawn.end());
            return m->drawn.back().surface;
        }
    }
    // A 306×396 frame at scale 2 needs a 612×792 picture. Pictures above kMaxPagePicturePixels are
    // not cached, and draw() renders those pages directly instead.
    const double pw = std::ceil(f.size.width * scale);
    const double ph = std::ceil(f.size.height * scale);
    if (pw * ph > kMaxPagePicturePixels || pw < 1 || ph < 1) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(pw), int(ph));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* pc = cairo_create(surface);
    cairo_set_source_rgb(pc, 1, 1, 1);
    cairo_paint(pc);
    // Maps PDF points to picture pixels. At scale 2, with frame width 306 and page width 612, s =
    // 2 × 306 / 612 = 1.
    const double s = scale * f.size.width / m->sizes[i].width;
    cairo_scale(pc, s, s);
    poppler_page_render(m->pages[i], pc);
    cairo_destroy(pc);
    ++m->rendered;
    // When kKeptPictures entries are held, the front entry (the least recently used) is destroyed
    // first.
    if (m->drawn.size() >= kKeptPictures) {
        cairo_surface_destroy(m->drawn.front().surface);
        m->drawn.erase(m->drawn.begin());
    }
    m->drawn.push_back({i, m_width, scale, surface});
    return surface;
}

void PdfDocument::draw(cairo_t* cr, const CGRect& visible) const {
    if (!cr) return;
    // Device pixels a point, to a quarter: the pictures are drawn at it.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    // The device length of one user unit, rounded to a quarter and clamped to 0.25–8, keeps the
    // cache keys few. For example, 1.3 × 4 = 5.2, which rounds to 5, giving 1.25.
    const double scale = std::clamp(std::round(std::hypot(dx, dy) * 4) / 4, 0.25, 8.0);
    for (int i = 0; i < pageCount(); ++i) {
        const CGRect& f = m->frames[i];
        // Pages that only touch the visible rectangle's edge are skipped.
        if (CGRectGetMaxY(f) <= CGRectGetMinY(visible) || f.origin.y >= CGRectGetMaxY(visible)) continue;
        cairo_save(cr);
        cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
        cairo_clip(cr);
        cairo_translate(cr, f.origin.x, f.origin.y);
        if (cairo_surface_t* picture = pagePicture(i, scale)) {
            // The picture is in device pixels, so it is scaled back by 1/scale. The clip trims the
            // extra pixels that ceil may add.
            cairo_scale(cr, 1 / scale, 1 / scale);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_paint(cr);
        } else {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            const double s = f.size.width / m->sizes[i].width;
            cairo_scale(cr, s, s);
            poppler_page_render(m->pages[i], cr);
            ++m->rendered;
        }
        cairo_restore(cr);
    }
}

}  // namespace web
