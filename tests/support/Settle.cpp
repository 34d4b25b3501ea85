/*
 * Decides whether the application's screen is still busy, and turns the main run loop until it is
 * not. unsettled() checks in-flight HTTP transfers, picture fetches, folder listings, the web
 * pages under the key window, and toasts older than a given moment, in that order, and names the
 * first busy thing it finds. settle() hands that check to a SettleLoop's runUntil.
 * mainLoopSettling builds that loop over the main RunLoop and does all pending layout before each
 * check. When only a web page's drawing is missing, settle() draws a frame so that the page asks
 * for its tiles.
 */
#include "tests/support/Settle.h"

#include "platform/archive/FolderListing.h"
#include "platform/clients/ImageCache.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"

namespace testsupport {

namespace {

enum class PageState { Drawn, Loading, NotDrawnWhole };

// The least finished web page shown under `view`.
PageState webPages(const UIView* view) {
    // A missing or hidden view counts as drawn, and its children are not visited, so a hidden
    // subtree never holds the wait.
    if (!view || view->isHidden()) return PageState::Drawn;
    if (const auto* web = dynamic_cast<const UIWebView*>(view))
        if (const WebPage* page = web->page()) {
            if (page->isLoading()) return PageState::Loading;
            if (!page->lastDrawWasWhole()) return PageState::NotDrawnWhole;
        }
    PageState worst = PageState::Drawn;
    for (const auto& child : view->subviews()) {
        const PageState s = webPages(child.get());
        // Loading outranks NotDrawnWhole, so the walk stops at the first loading page. A page not
        // drawn whole only lowers `worst`, and the walk goes on in case a later sibling is still
        // loading.
        if (s == PageState::Loading) return s;
        if (s == PageState::NotDrawnWhole) worst = s;
    }
    return worst;
}

}  // namespace

std::string unsettled(double toastsShownBefore) {
    if (HttpClient::transfersInFlight() > 0) return "an HTTP transfer";
    if (ImageCache::fetchesInFlight() > 0) return "a picture";
    if (folderListingsInFlight() > 0) return "a content folder being looked through";
    // The first busy thing found wins, so the web pages are looked at only once the network and
    // folder work are done.
    switch (webPages(UIApplication::sharedApplication().keyWindow())) {
        case PageState::Loading: return "a web page loading";
        case PageState::NotDrawnWhole: return "a web page's drawing";
        case PageState::Drawn: break;
    }
    for (const Toast::Shown& toast : Toast::visible())
        if (toast.shownAt < toastsShownBefore) return "the toast \"" + toast.text + "\" of an earlier screen";
    return {};
}

SettleLoop mainLoopSettling(std::function<void()> drawFrame) {
    SettleLoop loop;
    loop.runUntil = [](const std::function<bool()>& condition, double seconds) {
        RunLoop& main = RunLoop::main();
        return main.runUntil(
            [&] {
                // Layout runs before each check so that views added by the last turn are already
                // in the tree that webPages() walks.
                UIView::layoutAllPending();
                return condition();
            },
            seconds);
    };
    loop.drawFrame = std::move(drawFrame);
    return loop;
}

std::string settle(const SettleLoop& loop, double toastsShownBefore, double timeoutSeconds) {
    std::string waiting;
    loop.runUntil(
        [&] {
            waiting = unsettled(toastsShownBefore);
            // A page laid out but not drawn whole asks for its tiles when a
            // frame shows it; they come on later turns.
            if (waiting == "a web page's drawing" && loop.drawFrame) {
                loop.drawFrame();
                waiting = unsettled(toastsShownBefore);
            }
            return waiting.empty();
        },
        timeoutSeconds);
    // What the last replies posted (decoded pictures, layouts).
    UIView::layoutAllPending();
    // This is empty when the screen settled, or else the reason still pending when the time-out
    // ran out.
    return waiting;
}

}  // namespace testsupport
