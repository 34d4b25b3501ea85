/*
 * Adapts HtmlDocument and PdfDocument to the kit's WebPage interface, chooses between them from
 * the reply's bytes or address, and registers makeWebPage as UIWebView's page factory. HtmlPage
 * gives its document a lookup that answers from the source's fetched resources only while the
 * document is being constructed. Each address the lookup could not find is recorded once, in the
 * order it was first asked for, and reported through missingResources().
 */
#include "platform/web/WebPages.h"

#include <algorithm>
#include <cctype>

#include "platform/web/HtmlDocument.h"
#include "platform/web/PdfDocument.h"

namespace web {
namespace {

class HtmlPage : public WebPage {
public:
    // The lambda captures `this` and `s`. It works only because m_reading and m_missing are
    // declared before m_doc, so they are initialised before m_doc calls the lambda.
    explicit HtmlPage(const WebPageSource& s)
        : m_doc(s.body, s.address, [this, &s](const std::string& address) -> std::optional<std::string> {
              if (!m_reading) return std::nullopt;  // `s` is only valid while reading
              auto it = s.resources.find(address);
              if (it != s.resources.end()) return it->second;
              if (std::find(m_missing.begin(), m_missing.end(), address) == m_missing.end())
                  m_missing.push_back(address);
              return std::nullopt;
          }, s.width) {
        // From here on, any later lookup returns nothing and records nothing, since `s` may no
        // longer be alive.
        m_reading = false;
    }

    void layout(double width) override { m_doc.layout(width); }
    CGSize contentSize() const override { return m_doc.empty() ? CGSizeZero : m_doc.contentSize(); }
    std::vector<WebLinkArea> links() const override {
        std::vector<WebLinkArea> out;
        for (const LinkArea& a : m_doc.links()) out.push_back({a.frame, a.href});
        return out;
    }
    std::optional<std::string> linkAt(CGPoint p) const override { return m_doc.linkAt(p); }
    std::vector<std::string> missingResources() const override { return m_missing; }
    void draw(void* cr, const CGRect& visible) const override { m_doc.draw(static_cast<cairo_t*>(cr), visible); }

private:
    bool m_reading = true;               // both used while m_doc is read: declared first
    std::vector<std::string> m_missing;
    HtmlDocument m_doc;
};

class PdfPage : public WebPage {
public:
    explicit PdfPage(const WebPageSource& s) : m_doc(s.body, s.width) {}
    void layout(double width) override { m_doc.layout(width); }
    CGSize contentSize() const override { return m_doc.empty() ? CGSizeZero : m_doc.contentSize(); }
    std::vector<WebLinkArea> links() const override { return {}; }
    std::optional<std::string> linkAt(CGPoint) const override { return std::nullopt; }
    void draw(void* cr, const CGRect& visible) const override { m_doc.draw(static_cast<cairo_t*>(cr), visible); }

private:
    PdfDocument m_doc;
};

bool isPdf(const WebPageSource& s) {
    // rfind at position 0 is a prefix test.
    if (s.body.rfind("%PDF-", 0) == 0) return true;
    std::string path = s.address;
    path = path.substr(0, path.find_first_of("?#"));
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".pdf";
}

}  // namespace

std::unique_ptr<WebPage> makeWebPage(const WebPageSource& source) {
    // An address ending in ".pdf" whose bytes are not a PDF becomes a PdfPage with an empty
    // document.
    if (isPdf(source)) return std::make_unique<PdfPage>(source);
    return std::make_unique<HtmlPage>(source);
}

void installWebPageFactory() {
    UIWebView::setPageFactory(&makeWebPage);
}

}  // namespace web
