#pragma once
// The web view records every request it is asked to load; only http and
// https addresses with a host are loaded.
//
// Pages come from the page factory the program installs (platform/web's
// documents): the kit fetches the page and its sub-resources with the HTTP
// client (GET, 16 MB each), asks the factory for a WebPage, sizes its
// content by it and follows tapped http/https links. The renderer draws the
// page through WebPage::draw with its cairo context. Without a factory, or
// when the page does not load (transport failure, a status other than 2xx),
// the view stays blank.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/NSURL.h"
#include "platform/kit/UIScrollView.h"

class HttpTransfer;

// Where a link is shown on a page (page points) and where it leads.
struct WebLinkArea {
    CGRect frame;
    std::string href;
};

// A page laid out at a width, in its own points (0, 0 at its top-left).
class WebPage {
public:
    virtual ~WebPage() = default;
    virtual void layout(double width) = 0;
    virtual CGSize contentSize() const = 0;
    virtual std::vector<WebLinkArea> links() const = 0;
    virtual std::optional<std::string> linkAt(CGPoint point) const = 0;
    // Absolute http/https addresses of sub-resources the page asked for and
    // was not given in WebPageSource::resources: the view fetches them and
    // asks the factory again.
    virtual std::vector<std::string> missingResources() const { return {}; }
    // Draws the part inside `visible` with the page's (0, 0) at the user-space
    // origin of `cairoContext`, a cairo_t*.
    virtual void draw(void* cairoContext, const CGRect& visible) const = 0;
};

struct WebPageSource {
    std::string address;  // the page's absolute http/https address
    std::string body;     // the reply (2xx), at most 16 MB
    // Sub-resources fetched so far by absolute address; nullopt: could not be had.
    std::map<std::string, std::optional<std::string>> resources;
    double width = 0;
};

// Makes a page of a loaded reply; nullptr leaves the view blank.
using WebPageFactory = std::function<std::unique_ptr<WebPage>(const WebPageSource&)>;

class UIWebView : public UIScrollView {
public:
    explicit UIWebView(CGRect frame = CGRectZero);
    ~UIWebView() override;
    std::string className() const override { return "UIWebView"; }

    // Installed once by the program (and by tests); an empty function removes it.
    static void setPageFactory(WebPageFactory factory);
    static bool hasPageFactory();

    void loadRequest(const NSURLRequest& request);
    // Every address asked for, in order (an absent URL is recorded as "").
    const std::vector<std::string>& requestedAddresses() const { return m_requested; }
    // The last http or https address loaded, if any.
    const std::optional<std::string>& loadedAddress() const { return m_loaded; }
    bool scalesPageToFit() const { return m_scales; }
    void setScalesPageToFit(bool s) { m_scales = s; }
    // Stops fetching; a page already shown stays.
    void stopLoading();

    // True while the page or its sub-resources are being fetched.
    bool isLoading() const;
    // The page shown, if any (blank otherwise).
    const WebPage* page() const { return m_page.get(); }
    // The shown page's link areas, in page (content) points.
    std::vector<WebLinkArea> links() const;

    // A tap on a link (content coordinates) loads it when http/https.
    void touchesEndedwithEvent(const UITouch& touch, UIEvent* event) override;
    void setFrame(const CGRect& frame) override;

private:
    void clearPage();
    void pageArrived(HttpTransfer& t);
    void resourceArrived(HttpTransfer& t);
    void makePage();

    std::vector<std::string> m_requested;
    std::optional<std::string> m_loaded;
    bool m_scales = false;

    std::shared_ptr<HttpTransfer> m_pageTransfer;
    std::vector<std::shared_ptr<HttpTransfer>> m_resourceTransfers;
    WebPageSource m_source;
    int m_rounds = 0;
    std::unique_ptr<WebPage> m_page;
};
