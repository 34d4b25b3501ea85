/*
 * Records each address asked for, loads only http and https addresses with a host, and makes pages
 * through one factory shared by every web view. The private Client forwards the page's change
 * reports to pageChanged, which brings the scroll content size up to date and redraws. stopLoading
 * runs before each new load, so the old page is gone before the next one is made. A tap on a link
 * either starts a new request or scrolls within the page, and a width change lays the page out
 * again.
 */
#include "platform/kit/UIWebView.h"

#include <algorithm>

namespace {

// A function-local static, so setPageFactory replaces the single factory every view uses.
WebPageFactory& factory() {
    static WebPageFactory f;
    return f;
}

bool loadable(const NSURL& url) {
    return (url.scheme() == "http" || url.scheme() == "https") && !url.host().empty();
}

}  // namespace

class UIWebView::Client : public WebPageClient {
public:
    explicit Client(UIWebView* view) : m_view(view) {}
    void webPageChanged() override { m_view->pageChanged(); }

private:
    UIWebView* m_view;
};

UIWebView::UIWebView(CGRect frame) : UIScrollView(frame), m_client(std::make_unique<Client>(this)) {}

UIWebView::~UIWebView() {
    m_page.reset();  // reports nothing once gone
}

void UIWebView::setPageFactory(WebPageFactory f) {
    factory() = std::move(f);
}

bool UIWebView::hasPageFactory() {
    return static_cast<bool>(factory());
}

void UIWebView::loadRequest(const NSURLRequest& request) {
    // Recorded before any check, so refused and absent URLs appear too.
    m_requested.push_back(request.URL ? request.URL->absoluteString() : "");
    stopLoading();
    if (!request.URL || !loadable(*request.URL)) return;
    m_loaded = request.URL->absoluteString();
    // With no factory the address still counts as loaded, though no page is made.
    if (!factory()) return;
    m_page = factory()(*m_loaded, bounds().size.width, *m_client);
    // Picks up the new page's first size at once, without waiting for its first report.
    pageChanged();
}

void UIWebView::stopLoading() {
    m_page.reset();
    setContentSize(CGSizeZero);
    setContentOffset(minimumContentOffset());  // the top of the next page
}

bool UIWebView::isLoading() const {
    return m_page && m_page->isLoading();
}

std::string UIWebView::message() const {
    return m_page ? m_page->message() : std::string();
}

std::vector<WebLinkArea> UIWebView::links() const {
    return m_page ? m_page->links() : std::vector<WebLinkArea>{};
}

void UIWebView::pageChanged() {
    const CGSize size = m_page ? m_page->contentSize() : CGSizeZero;
    if (!(size == contentSize())) setContentSize(size);
    setNeedsDisplay();
}

void UIWebView::touchesEndedwithEvent(const UITouch& touch, UIEvent* event) {
    if (m_page) {
        const CGPoint at = touch.locationInView(this);
        for (const WebLinkArea& link : m_page->links()) {
            // The first link whose frame holds the tap wins.
            if (!CGRectContainsPoint(link.frame, at)) continue;
            if (!link.inPage) {
                auto url = NSURL::URLWithString(link.href);
                if (url && loadable(*url)) loadRequest(NSURLRequest::requestWithURL(url));
            } else if (link.targetTop) {
                // The target at the top of the view, as far as the page goes.
                const double top = std::clamp(*link.targetTop, minimumContentOffset().y, maximumContentOffset().y);
                setContentOffset({contentOffset().x, top});
            }
            // A tap on a link is consumed even when it loads or scrolls nothing.
            return;
        }
    }
    UIScrollView::touchesEndedwithEvent(touch, event);
}

void UIWebView::setFrame(const CGRect& frame) {
    const double oldWidth = bounds().size.width;
    UIScrollView::setFrame(frame);
    // Only a width change lays the page out again; a change of height alone does not.
    if (m_page && bounds().size.width != oldWidth) {
        m_page->layout(bounds().size.width);
        pageChanged();
    }
}
