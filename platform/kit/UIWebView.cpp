#include "platform/kit/UIWebView.h"

#include <algorithm>

#include "platform/http/HttpClient.h"

namespace {

WebPageFactory& factory() {
    static WebPageFactory f;
    return f;
}

bool loadable(const NSURL& url) {
    return (url.scheme() == "http" || url.scheme() == "https") && !url.host().empty();
}

bool loadableAddress(const std::string& address) {
    auto url = NSURL::URLWithString(address);
    return url && loadable(*url);
}

// Style sheets may import sheets and name pictures: a few rounds of fetching.
constexpr int kMaxResourceRounds = 8;

}  // namespace

UIWebView::UIWebView(CGRect frame) : UIScrollView(frame) {}

UIWebView::~UIWebView() = default;

void UIWebView::setPageFactory(WebPageFactory f) {
    factory() = std::move(f);
}

bool UIWebView::hasPageFactory() {
    return static_cast<bool>(factory());
}

void UIWebView::loadRequest(const NSURLRequest& request) {
    m_requested.push_back(request.URL ? request.URL->absoluteString() : "");
    clearPage();
    if (!request.URL || !loadable(*request.URL)) return;
    m_loaded = request.URL->absoluteString();
    if (!factory()) return;
    m_source = WebPageSource{};
    m_source.address = *m_loaded;
    m_rounds = 0;
    m_pageTransfer = HttpTransfer::get(*m_loaded);
    m_pageTransfer->onFinished = [this](HttpTransfer& t) { pageArrived(t); };
    m_pageTransfer->onFailed = [this](HttpTransfer&) { auto keep = std::move(m_pageTransfer); };
    m_pageTransfer->start();
}

void UIWebView::stopLoading() {
    m_pageTransfer.reset();
    m_resourceTransfers.clear();
}

bool UIWebView::isLoading() const {
    return m_pageTransfer || !m_resourceTransfers.empty();
}

std::vector<WebLinkArea> UIWebView::links() const {
    return m_page ? m_page->links() : std::vector<WebLinkArea>{};
}

void UIWebView::clearPage() {
    stopLoading();
    m_page.reset();
    m_source = WebPageSource{};
    setContentSize(CGSizeZero);
    setContentOffset(minimumContentOffset());  // the top of the new page
}

void UIWebView::pageArrived(HttpTransfer& t) {
    auto keep = std::move(m_pageTransfer);  // may be dropped here
    if (t.statusCode() < 200 || t.statusCode() >= 300) return;
    m_source.body = t.responseData();
    makePage();
}

void UIWebView::resourceArrived(HttpTransfer& t) {
    const bool ok = t.isFinished() && t.errorDescription().empty() && t.statusCode() >= 200 && t.statusCode() < 300;
    m_source.resources[t.url()] = ok ? std::optional<std::string>(t.responseData()) : std::nullopt;
    auto it = std::find_if(m_resourceTransfers.begin(), m_resourceTransfers.end(),
                           [&](const auto& p) { return p.get() == &t; });
    if (it == m_resourceTransfers.end()) return;
    auto keep = std::move(*it);  // the report's transfer outlives its callback
    m_resourceTransfers.erase(it);
    if (m_resourceTransfers.empty()) makePage();
}

void UIWebView::makePage() {
    if (!factory()) return;
    m_source.width = bounds().size.width;
    m_page = factory()(m_source);
    if (!m_page) {
        setContentSize(CGSizeZero);
        return;
    }
    setContentSize(m_page->contentSize());
    if (++m_rounds > kMaxResourceRounds) return;
    for (const std::string& address : m_page->missingResources()) {
        if (m_source.resources.count(address) || !loadableAddress(address)) continue;
        if (std::any_of(m_resourceTransfers.begin(), m_resourceTransfers.end(),
                        [&](const auto& p) { return p->url() == address; }))
            continue;
        auto t = HttpTransfer::get(address);
        t->onFinished = [this](HttpTransfer& r) { resourceArrived(r); };
        t->onFailed = [this](HttpTransfer& r) { resourceArrived(r); };
        m_resourceTransfers.push_back(t);
    }
    // Started once all are listed, so that none reports before the list is whole.
    for (auto& t : std::vector(m_resourceTransfers)) t->start();
}

void UIWebView::touchesEndedwithEvent(const UITouch& touch, UIEvent* event) {
    if (m_page) {
        if (auto href = m_page->linkAt(touch.locationInView(this))) {
            auto url = NSURL::URLWithString(*href);
            if (url && loadable(*url)) {
                loadRequest(NSURLRequest::requestWithURL(url));
                return;
            }
            return;
        }
    }
    UIScrollView::touchesEndedwithEvent(touch, event);
}

void UIWebView::setFrame(const CGRect& frame) {
    const double oldWidth = bounds().size.width;
    UIScrollView::setFrame(frame);
    if (m_page && bounds().size.width != oldWidth) {
        m_source.width = bounds().size.width;
        m_page->layout(bounds().size.width);
        setContentSize(m_page->contentSize());
    }
}
