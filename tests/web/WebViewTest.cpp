// The kit's web view showing pages of the devserver through platform/web's
// documents: fetched over HTTP on 127.0.0.1, laid out headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kit/UIWebView.h"
#include "platform/web/PdfDocument.h"
#include "platform/web/WebPages.h"
#include "tests/support/ScreenHarness.h"
#include "tests/web/WebTestSupport.h"

namespace {

class WebViewPages : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        web::installWebPageFactory();
        view = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    }
    void TearDown() override {
        view.reset();
        UIWebView::setPageFactory({});
        ScreenTest::TearDown();
    }

    void load(const std::string& address) {
        view->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
        waitForTransfers();
        EXPECT_FALSE(view->isLoading());
    }

    bool servedOk(const std::string& path) {
        for (const auto& r : server().received())
            if (r.path == path && r.status == 200) return true;
        return false;
    }

    std::shared_ptr<UIWebView> view;
};

TEST_F(WebViewPages, NoticeIsLaidOutWithItsStyleSheetPictureTextAndLink) {
    load(baseUrl() + "/notice/1.html");
    ASSERT_NE(view->page(), nullptr);
    EXPECT_TRUE(servedOk("/notice/notice.css"));
    EXPECT_TRUE(servedOk("/notice/banner.png"));

    const CGSize size = view->contentSize();
    EXPECT_EQ(size.width, 320);
    // A heading, two lines of Chinese text, the 120-point picture and the link's line.
    EXPECT_GT(size.height, 120 + 2 * 24 + 24);
    EXPECT_EQ(size.height, view->page()->contentSize().height);

    const auto links = view->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].href, baseUrl() + "/trial/1.html");
    // Under the picture, inside the page.
    EXPECT_GT(links[0].frame.origin.y, 120);
    EXPECT_LE(links[0].frame.origin.y + links[0].frame.size.height, size.height);
    EXPECT_GT(links[0].frame.size.width, 0);

    // Drawn: the picture's blue field, dark text in the heading's colour.
    auto surface = webtest::imageSurface(320, static_cast<int>(size.height), 0xffffffff);
    webtest::drawInto(surface.get(), [&](cairo_t* cr) { view->page()->draw(cr, {{0, 0}, size}); });
    const int blue = webtest::countPixels(surface.get(), 0, 0, 320, static_cast<int>(size.height),
                                          [](uint32_t p) { return webtest::near(p, 0xff3a7bd5, 8); });
    EXPECT_GT(blue, 240 * 120 / 2);
    const int red = webtest::countPixels(surface.get(), 0, 0, 320, 60,
                                         [](uint32_t p) { return webtest::near(p, 0xffc0392b, 40); });
    EXPECT_GT(red, 20);
}

TEST_F(WebViewPages, TappedLinkLoadsInTheSameView) {
    load(baseUrl() + "/notice/1.html");
    ASSERT_EQ(view->links().size(), 1u);
    const CGRect link = view->links()[0].frame;

    // A tap beside the link does nothing.
    UIView::deliverTap(view.get(), {2, link.origin.y + link.size.height + 4});
    waitForTransfers();
    EXPECT_EQ(view->loadedAddress(), baseUrl() + "/notice/1.html");

    UIView::deliverTap(view.get(), {link.origin.x + link.size.width / 2, link.origin.y + link.size.height / 2});
    waitForTransfers();
    EXPECT_EQ(view->loadedAddress(), baseUrl() + "/trial/1.html");
    EXPECT_EQ(view->requestedAddresses(),
              (std::vector<std::string>{baseUrl() + "/notice/1.html", baseUrl() + "/trial/1.html"}));
    ASSERT_NE(view->page(), nullptr);
    EXPECT_TRUE(view->links().empty());
    EXPECT_GT(view->contentSize().height, 0);
    EXPECT_TRUE(servedOk("/trial/1.html"));
}

TEST_F(WebViewPages, TrialPdfShowsItsPagesAtTheViewWidth) {
    load(baseUrl() + "/trial/2.pdf");
    ASSERT_NE(view->page(), nullptr);
    const CGSize size = view->contentSize();
    EXPECT_EQ(size.width, 320);
    // Two pages one under another with the gap between them, each taller than
    // wide (a portrait page scaled to 320).
    EXPECT_GT(size.height, 2 * 320 + web::PdfDocument::kPageGap);
    EXPECT_TRUE(view->links().empty());

    // The view scrolls over the pages.
    view->setContentOffset({0, 100000});
    EXPECT_EQ(view->contentOffset().y, size.height - 480);
}

TEST_F(WebViewPages, RotationLaysThePageOutAgain) {
    load(baseUrl() + "/notice/1.html");
    ASSERT_NE(view->page(), nullptr);
    const double narrow = view->contentSize().height;
    view->setFrame(CGRectMake(0, 0, 480, 320));
    EXPECT_EQ(view->contentSize().width, 480);
    EXPECT_LE(view->contentSize().height, narrow);
    // Narrower than the picture's line of text: the Chinese text takes more lines.
    view->setFrame(CGRectMake(0, 0, 160, 480));
    EXPECT_EQ(view->contentSize().width, 8 + 240);  // the picture, past the body's left margin, is wider
    EXPECT_GT(view->contentSize().height, narrow);
}

TEST_F(WebViewPages, PagesThatCannotBeHadLeaveTheViewBlank) {
    const std::string cases[] = {
        baseUrl() + "/notice/missing.html",  // 404
        baseUrl() + "/trial/999999.pdf",     // 404
        "http://127.0.0.1:1/notice/1.html",  // nothing listens: transport failure
        "file:///etc/passwd",
        "javascript:alert(1)",
        "http:///no-host.html",
        "not a url",
    };
    for (const std::string& address : cases) {
        SCOPED_TRACE(address);
        // A page shown before goes away.
        load(baseUrl() + "/notice/1.html");
        ASSERT_NE(view->page(), nullptr);
        load(address);
        EXPECT_EQ(view->page(), nullptr);
        EXPECT_EQ(view->contentSize(), CGSizeZero);
        EXPECT_TRUE(view->links().empty());
        auto url = NSURL::URLWithString(address);
        EXPECT_EQ(view->requestedAddresses().back(), url ? url->absoluteString() : "");
    }
    // Nothing but pages of this server's own was asked for.
    for (const auto& r : server().received()) EXPECT_NE(r.path, "/etc/passwd");
}

TEST_F(WebViewPages, WithoutAFactoryAddressesAreOnlyRecorded) {
    UIWebView::setPageFactory({});
    load(baseUrl() + "/notice/1.html");
    EXPECT_EQ(view->loadedAddress(), baseUrl() + "/notice/1.html");
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_FALSE(servedOk("/notice/1.html"));
}

}  // namespace
