#pragma once
// An HTML page with its style sheets and pictures, laid out by litehtml at a
// width in points (one CSS pixel is one point) and drawn into cairo.
//
// Text is measured by the kit's measurer (TextMeasure::measurer(): the
// deterministic metric headless, pango's when the window switched to it) and
// drawn with pango in the CJK face, so that what is laid out is what is
// drawn. Style sheets (<link rel="stylesheet">, @import) and pictures (<img>,
// CSS backgrounds) are asked of the fetch function by absolute address while
// the page is read; relative addresses are resolved against the page's base
// address (or its <base>). Only http and https addresses are fetched or
// reported as links; nothing above 16 MB is accepted, neither the page nor a
// resource. A page that is not HTML text (empty, too large, binary bytes, or
// nested too deeply on its parsed tree to lay out safely) makes an empty
// document.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/Geometry.h"
#include "platform/web/Limits.h"
#include "platform/web/host/WebAddress.h"

typedef struct _cairo cairo_t;

namespace web {

// The bytes of a sub-resource at an absolute http or https address, or
// nothing when it cannot be had.
using ResourceFetcher = std::function<std::optional<std::string>(const std::string& address)>;

// Where a link is drawn and where it leads.
struct LinkArea {
    CGRect frame;      // in the document's points
    std::string href;  // absolute, http or https
    // A link to a place in this same page ("#name", or this page's address
    // with a fragment): it scrolls, it does not load. `targetTop` is where
    // it leads (anchorTop); none when the page has no such place, and the
    // link then does nothing, as in a browser.
    bool inPage = false;
    std::optional<double> targetTop;
};

class HtmlDocument {
public:
    // `checked`: the caller has already measured the parsed page's nesting
    // against its own limits (outlinePage), so it is not measured again.
    HtmlDocument(const std::string& html, const std::string& baseAddress, ResourceFetcher fetch, double width,
                 bool checked = false);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // No page: nothing to lay out or draw.
    bool empty() const;
    // A picture the fetch function could not give while the page was read
    // has arrived: kept for the next layout(). False when the page did not
    // ask for it or it cannot be decoded or kept.
    bool addResource(const std::string& address, const std::string& bytes);
    // Lays the page out again at another width (style sheets and pictures
    // are not fetched again).
    void layout(double width);
    double width() const;
    // The laid-out size in points: at least the layout width wide.
    CGSize contentSize() const;
    // The page's <title>, if it has one.
    const std::string& title() const;

    // Each link's areas (one per line it spans), in document order.
    const std::vector<LinkArea>& links() const;

    // The top of the element an in-page link's fragment names (its id, or
    // the name of an <a>), in document points; nothing when the page has no
    // such element. Fragments are compared after their %-escapes are decoded.
    std::optional<double> anchorTop(const std::string& fragment) const;

    // Draws the part of the page inside `visible` (document points) with the
    // page's top-left corner at the user-space origin of `cr`.
    void draw(cairo_t* cr, const CGRect& visible) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace web
