#include "platform/web/PdfDocument.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <vector>

#include "platform/web/Limits.h"

namespace web {

struct PdfDocument::Impl {
    PopplerDocument* document = nullptr;
    std::vector<PopplerPage*> pages;
    std::vector<CGSize> sizes;
    std::vector<CGRect> frames;
    CGSize content;

    ~Impl() {
        for (PopplerPage* p : pages) g_object_unref(p);
        if (document) g_object_unref(document);
    }
};

PdfDocument::PdfDocument(const std::string& bytes, double width) : m(std::make_unique<Impl>()) {
    m_width = std::max(1.0, width);
    // A PDF starts with its header, within the first kilobyte.
    if (bytes.size() < 8 || bytes.size() > kMaxDocumentBytes ||
        bytes.substr(0, 1024).find("%PDF-") == std::string::npos)
        return;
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

void PdfDocument::draw(cairo_t* cr, const CGRect& visible) const {
    if (!cr) return;
    for (int i = 0; i < pageCount(); ++i) {
        const CGRect& f = m->frames[i];
        if (CGRectGetMaxY(f) <= CGRectGetMinY(visible) || f.origin.y >= CGRectGetMaxY(visible)) continue;
        cairo_save(cr);
        cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, f.origin.x, f.origin.y);
        const double scale = f.size.width / m->sizes[i].width;
        cairo_scale(cr, scale, scale);
        poppler_page_render(m->pages[i], cr);
        cairo_restore(cr);
    }
}

}  // namespace web
