#pragma once
// The web view records every request it is asked to load; only http and
// https addresses with a host are loaded.
//
// Pages come from the page factory the program installs (platform/web's
// page process): the factory's WebPage fetches the page and its
// sub-resources itself, lays them out away from the main thread and tells
// the view when its size, links or pixels changed. The renderer draws the
// page through WebPage::draw with its cairo context, clipped to the view.
// A page that cannot be shown (an HTTP error, a refused page, a page past
// its deadline or whose process ended) shows its message instead. Without a
// factory the view only records the addresses.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/NSURL.h"
#include "platform/kit/UIScrollView.h"

// Where a link is shown on a page (page points) and where it leads.
struct WebLinkArea {
    CGRect frame;
    std::string href;
    // A link to a place in the same page: a tap scrolls to `targetTop` (page
    // points) and loads nothing; without a target it does nothing.
    bool inPage = false;
    std::optional<double> targetTop;
};

// What a page tells its view, on the main thread.
class WebPageClient {
public:
    virtual ~WebPageClient() = default;
    // The page's size, links, message or pixels changed.
    virtual void webPageChanged() = 0;
};

// A page being loaded or shown, laid out at a width, in its own points
// (0, 0 at its top-left). Destroying it stops everything it does.
class WebPage {
public:
    virtual ~WebPage() = default;
    virtual void layout(double width) = 0;
    virtual CGSize contentSize() const = 0;
    virtual const std::vector<WebLinkArea>& links() const = 0;
    // True while the page or its sub-resources are still coming.
    virtual bool isLoading() const { return false; }
    // Shown in place of the page when it cannot be shown; empty otherwise.
    virtual std::string message() const { return {}; }
    // Whether the last draw() showed all it covered as the page is laid out
    // now (or the page's message); false while parts are still being drawn
    // elsewhere (a page process's tiles).
    virtual bool lastDrawWasWhole() const { return true; }
    // Draws the part inside `visible` with the page's (0, 0) at the user-space
    // origin of `cairoContext`, a cairo_t*.
    virtual void draw(void* cairoContext, const CGRect& visible) const = 0;
};

// Makes the page of an http/https address at a width; it reports to `client`
// until it is destroyed.
using WebPageFactory =
    std::function<std::unique_ptr<WebPage>(const std::string& address, double width, WebPageClient& client)>;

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
    // Stops loading and drops the page.
    void stopLoading();

    // True while the page or its sub-resources are being fetched or laid out.
    bool isLoading() const;
    // The page being loaded or shown, if any.
    const WebPage* page() const { return m_page.get(); }
    // The page's message in place of the page, empty when there is none.
    std::string message() const;
    // The shown page's link areas, in page (content) points.
    std::vector<WebLinkArea> links() const;

    // A tap on a link (content coordinates) loads it when http/https, or
    // scrolls to its place when it leads into the same page.
    void touchesEndedwithEvent(const UITouch& touch, UIEvent* event) override;
    void setFrame(const CGRect& frame) override;

private:
    class Client;
    void pageChanged();

    std::vector<std::string> m_requested;
    std::optional<std::string> m_loaded;
    bool m_scales = false;
    std::unique_ptr<Client> m_client;
    std::unique_ptr<WebPage> m_page;
};
