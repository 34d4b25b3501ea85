#pragma once
// A PDF file's pages, opened from its bytes with poppler and shown one under
// another, each scaled to the view's width, with a gap between them. Bytes
// that are not a PDF poppler can open (or above 16 MB) make an empty
// document.

#include <memory>
#include <string>

#include "platform/kit/Geometry.h"
#include "platform/web/Limits.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace web {

class PdfDocument {
public:
    // Points between two pages.
    static constexpr double kPageGap = 8;

    PdfDocument(const std::string& bytes, double width);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool empty() const { return pageCount() == 0; }
    int pageCount() const;
    // The page's own size in points (PDF units), zero outside the pages.
    CGSize pageSize(int index) const;

    // Lays the pages out again at another view width.
    void layout(double width);
    double width() const { return m_width; }
    // Where a page is shown, in the document's points.
    CGRect pageFrame(int index) const;
    // All pages and the gaps between them.
    CGSize contentSize() const;

    // Draws the pages that meet `visible` (document points), the document's
    // top-left corner at the user-space origin of `cr`: each on white.
    // Each page is drawn by poppler once per width and device scale and
    // painted from that picture afterwards (the last few pictures are kept).
    void draw(cairo_t* cr, const CGRect& visible) const;
    // How many times poppler has drawn a page.
    int pagesDrawn() const;

private:
    static constexpr size_t kKeptPictures = 4;
    static constexpr double kMaxPagePicturePixels = 16.0 * 1024 * 1024;
    cairo_surface_t* pagePicture(int index, double scale) const;

    struct Impl;
    std::unique_ptr<Impl> m;
    double m_width = 0;
};

}  // namespace web
