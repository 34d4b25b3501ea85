// The kit's web view showing pages through the page process: pages of the
// devserver and of a stand-in server fetched over HTTP on 127.0.0.1, laid
// out and drawn by mochuan-page, headless.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/UIWebView.h"
#include "platform/render/Text.h"
#include "platform/web/PdfDocument.h"
#include "platform/web/host/RemotePage.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/web/WebTestSupport.h"

namespace {

// Pages of the test's own, served with a count of requests and of how many
// were being answered at the same time.
class PageServer {
public:
    struct Reply {
        std::string body;
        int status = 200;
        double delay = 0;      // seconds before answering
        bool trickle = false;  // a byte at a time, for ever
    };

    PageServer() {
        m_http.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_requests[req.path];
                auto it = m_replies.find(req.path);
                if (it == m_replies.end()) {
                    res.status = 404;
                    return;
                }
                reply = it->second;
            }
            const int now = ++m_active;
            int most = m_mostActive.load();
            while (now > most && !m_mostActive.compare_exchange_weak(most, now)) {
            }
            if (reply.delay > 0) m_http.waitForStop(reply.delay);
            --m_active;
            res.status = reply.status;
            if (reply.trickle) {
                res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
                    if (m_http.waitForStop(0.05)) return false;
                    return sink.write("<", 1);
                });
                return;
            }
            res.set_content(reply.body, "text/html");
        });
        m_http.start();
    }

    void serve(const std::string& path, Reply reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = std::move(reply);
    }
    std::string url(const std::string& path) const { return m_http.url(path); }
    int requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests[path];
    }
    int totalRequests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& [p, c] : m_requests) n += c;
        return n;
    }
    int mostActive() const { return m_mostActive; }

private:
    testsupport::TestHttpServer m_http;
    std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::map<std::string, int> m_requests;
    std::atomic<int> m_active{0};
    std::atomic<int> m_mostActive{0};
};

class WebViewPages : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        install(web::PageLimits{});
        view = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    }
    void TearDown() override {
        view.reset();
        UIWebView::setPageFactory({});
        ScreenTest::TearDown();
    }

    void install(const web::PageLimits& limits) { web::installPageProcess(MOCHUAN_PAGE_PROGRAM, limits); }

    // Loads and waits until the page is laid out or has its message.
    void load(const std::string& address) {
        view->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
        EXPECT_TRUE(runUntil([&] { return !view->isLoading(); }, 30));
    }

    const web::RemotePage* remote() const { return dynamic_cast<const web::RemotePage*>(view->page()); }

    // Serves `page` (".html"): a line of text and twelve pictures of 1 MB each,
    // "<prefix><i>.png", each answered after 50 ms; returns the page's address.
    static std::string servePicturesPage(PageServer& pages, const std::string& page, const std::string& prefix) {
        std::string html = "<p>图</p>";
        const std::string megabyte(1u << 20, 'x');
        for (int i = 0; i < 12; ++i) {
            html += "<img src=" + prefix + std::to_string(i) + ".png>";
            pages.serve("/" + prefix + std::to_string(i) + ".png", {megabyte, 200, 0.05});
        }
        pages.serve("/" + page + ".html", {html});
        return pages.url("/" + page + ".html");
    }

    // The page drawn from its top at its content size, once its tiles came.
    webtest::Surface drawPage() {
        const CGSize size = view->contentSize();
        auto surface = webtest::imageSurface(int(size.width), int(size.height), 0xffffffff);
        webtest::drawInto(surface.get(), [&](cairo_t* cr) { view->page()->draw(cr, {{0, 0}, size}); });
        EXPECT_TRUE(runUntil([&] { return !remote()->tilesPending(); }, 30));
        webtest::drawInto(surface.get(), [&](cairo_t* cr) { view->page()->draw(cr, {{0, 0}, size}); });
        return surface;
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
    ASSERT_NE(remote(), nullptr);
    EXPECT_EQ(view->message(), "");
    EXPECT_TRUE(servedOk("/notice/notice.css"));
    EXPECT_TRUE(servedOk("/notice/banner.png"));

    const CGSize size = view->contentSize();
    EXPECT_EQ(size.width, 320);
    // A heading, two lines of Chinese text, the 120-point picture and the link's line.
    EXPECT_GT(size.height, 120 + 2 * 24 + 24);

    const auto links = view->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].href, baseUrl() + "/trial/1.html");
    EXPECT_GT(links[0].frame.origin.y, 120);
    EXPECT_LE(links[0].frame.origin.y + links[0].frame.size.height, size.height);

    // Drawn by the page process: the picture's blue field, the heading's red.
    auto surface = drawPage();
    const int blue = webtest::countPixels(surface.get(), 0, 0, 320, int(size.height),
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

    UIView::deliverTap(view.get(), {2, link.origin.y + link.size.height + 4});
    EXPECT_EQ(view->loadedAddress(), baseUrl() + "/notice/1.html");

    UIView::deliverTap(view.get(), {link.origin.x + link.size.width / 2, link.origin.y + link.size.height / 2});
    EXPECT_TRUE(runUntil([&] { return !view->isLoading(); }, 30));
    EXPECT_EQ(view->loadedAddress(), baseUrl() + "/trial/1.html");
    EXPECT_EQ(view->requestedAddresses(),
              (std::vector<std::string>{baseUrl() + "/notice/1.html", baseUrl() + "/trial/1.html"}));
    EXPECT_TRUE(view->links().empty());
    EXPECT_GT(view->contentSize().height, 0);
}

// The page is laid out with the text measure the window draws with: with
// the fonts' own widths narrow letters take little room, with the fixed
// metric of headless tests every letter the same.
TEST_F(WebViewPages, PagesAreMeasuredAsTheWindowMeasuresText) {
    PageServer pages;
    pages.serve("/narrow.html", {"<body style='margin:0'>" + std::string(20, 'i') + "<a href='/x.html'>链接</a></body>"});
    auto linkLeft = [&](bool pango) {
        render::usePangoTextMeasurement(pango);
        load(pages.url("/narrow.html"));
        render::usePangoTextMeasurement(false);
        EXPECT_EQ(view->links().size(), 1u);
        return view->links().empty() ? -1.0 : view->links()[0].frame.origin.x;
    };
    const double fixed = linkLeft(false), fonts = linkLeft(true);
    EXPECT_GT(fixed, 0);
    EXPECT_GT(fonts, 0);
    EXPECT_LT(fonts, fixed * 0.75);
}

TEST_F(WebViewPages, InPageLinksScrollToTheirPlaceAndLoadNothing) {
    PageServer pages;
    pages.serve("/long.html",
                {"<body style='margin:0'><div style='height:100px'>"
                 "<a href='#s3'>三</a> <a href='#missing'>无</a> <a href='/long.html#s2'>二</a> "
                 "<a href='#end'>末</a> <a href='/other.html#s2'>别页</a></div>"
                 "<div id=s2 style='height:1000px'>二</div><h2 id=s3 style='margin:0;height:50px'>三</h2>"
                 "<div style='height:2000px'><a href='#top'>顶</a><a href='#'>首</a></div>"
                 "<div id=end style='height:10px'></div></body>"});
    pages.serve("/other.html", {"<p>别页</p>"});
    load(pages.url("/long.html"));
    ASSERT_EQ(view->message(), "");
    ASSERT_NEAR(view->contentSize().height, 3160, 1);
    auto tap = [&](const std::string& href) {
        for (const WebLinkArea& l : view->links())
            if (l.href == href) {
                // (A scroll view's own points are its content's.)
                UIView::deliverTap(view.get(), {l.frame.origin.x + l.frame.size.width / 2,
                                                l.frame.origin.y + l.frame.size.height / 2});
                return true;
            }
        ADD_FAILURE() << "no link to " << href;
        return false;
    };
    const std::string page = pages.url("/long.html");
    struct Case {
        std::string fragment;
        double from, to;  // the view's offset before and after the tap
    };
    const Case cases[] = {
        {"s3", 0, 1100},
        {"missing", 1100, 1100},  // no such place: nothing moves
        {"s2", 0, 100},           // written as the page's own address with a fragment
        {"end", 0, 3160 - 480},   // as far as the page goes
        {"top", 1100, 0},
        {"", 1100, 0},
    };
    for (const Case& c : cases) {
        view->setContentOffset({0, c.from});
        if (!tap(page + "#" + c.fragment)) continue;
        EXPECT_NEAR(view->contentOffset().y, c.to, 1) << c.fragment;
        EXPECT_EQ(view->loadedAddress(), page) << c.fragment;
    }
    EXPECT_EQ(pages.requests("/long.html"), 1);
    EXPECT_EQ(view->requestedAddresses(), std::vector<std::string>{page});

    // A fragment of another page loads that page.
    view->setContentOffset({0, 0});
    ASSERT_TRUE(tap(pages.url("/other.html#s2")));
    EXPECT_TRUE(runUntil([&] { return !view->isLoading(); }, 30));
    EXPECT_EQ(view->loadedAddress(), pages.url("/other.html#s2"));
    EXPECT_EQ(pages.requests("/other.html"), 1);
}

TEST_F(WebViewPages, TilesDrawnTogetherPutEveryRowInItsPlace) {
    // Bands of 100 points across several tiles, each of its own colour: a
    // tile cut from a pass over several at the wrong row shows the wrong band.
    PageServer pages;
    const uint32_t colours[] = {0xffc0392b, 0xff27ae60, 0xff2980b9, 0xff8e44ad, 0xfff39c12,
                                0xff16a085, 0xffd35400, 0xff2c3e50, 0xff7f8c8d, 0xffe84393};
    std::string html = "<body style='margin:0'>";
    char band[96];
    for (uint32_t c : colours) {
        std::snprintf(band, sizeof band, "<div style='height:100px;background:#%06x'></div>", c & 0xffffff);
        html += band;
    }
    pages.serve("/bands.html", {html + "</body>"});
    load(pages.url("/bands.html"));
    ASSERT_NEAR(view->contentSize().height, 1000, 1);
    auto surface = drawPage();
    for (int i = 0; i < 10; ++i)
        for (int y : {i * 100 + 2, i * 100 + 50, i * 100 + 97})
            EXPECT_TRUE(webtest::near(webtest::pixelAt(surface.get(), 160, y), colours[i], 4)) << "row " << y;
}

TEST_F(WebViewPages, TrialPdfShowsItsPagesAtTheViewWidth) {
    load(baseUrl() + "/trial/2.pdf");
    const CGSize size = view->contentSize();
    EXPECT_EQ(size.width, 320);
    EXPECT_GT(size.height, 2 * 320 + 8);
    EXPECT_TRUE(view->links().empty());
    view->setContentOffset({0, 100000});
    EXPECT_EQ(view->contentOffset().y, size.height - 480);

    // Its pages are drawn: text on them, not a blank sheet.
    auto ink = [](cairo_surface_t* s, int width, int height) {
        return webtest::countPixels(s, 0, 0, width, height, [](uint32_t p) { return (p & 0xff) < 0x80; });
    };
    view->setContentOffset({0, 0});
    webtest::Surface narrow = drawPage();
    EXPECT_GT(ink(narrow.get(), 320, int(size.height)), 100);

    // A wider view lays the pages out again at its width, in proportion.
    view->setFrame(CGRectMake(0, 0, 480, 320));
    EXPECT_TRUE(runUntil([&] { return !view->isLoading(); }, 30));
    const CGSize wide = view->contentSize();
    EXPECT_EQ(wide.width, 480);
    EXPECT_NEAR(wide.height / size.height, 1.5, 0.05);
    webtest::Surface drawnWide = drawPage();
    EXPECT_GT(ink(drawnWide.get(), 480, int(wide.height)), ink(narrow.get(), 320, int(size.height)));
}

TEST_F(WebViewPages, RotationLaysTheSameDocumentOutAgain) {
    load(baseUrl() + "/notice/1.html");
    const double narrow = view->contentSize().height;
    view->setFrame(CGRectMake(0, 0, 480, 320));
    EXPECT_TRUE(runUntil([&] { return !view->isLoading(); }, 30));
    EXPECT_EQ(view->contentSize().width, 480);
    EXPECT_LE(view->contentSize().height, narrow);
    view->setFrame(CGRectMake(0, 0, 160, 480));
    EXPECT_TRUE(runUntil([&] { return !view->isLoading(); }, 30));
    EXPECT_EQ(view->contentSize().width, 8 + 240);  // the picture, past the body's left margin, is wider
    EXPECT_GT(view->contentSize().height, narrow);
    EXPECT_EQ(remote()->documentsMade(), 1);
}

TEST_F(WebViewPages, PagesThatCannotBeHadSayWhyOrStayBlank) {
    PageServer pages;
    pages.serve("/empty-404.html", {"", 404});
    pages.serve("/empty-500.pdf", {"", 500});
    struct Case {
        std::string address;
        std::string message;  // empty: not loaded at all, blank
    };
    const Case cases[] = {
        {pages.url("/empty-404.html"), "页面无法打开（HTTP 404）。"},
        {pages.url("/empty-500.pdf"), "页面无法打开（HTTP 500）。"},
        {pages.url("/not-served.html"), "页面无法打开（HTTP 404）。"},
        {"http://127.0.0.1:1/notice/1.html", "无法连接到服务器，请检查网络后重试。"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"http:///no-host.html", ""},
        {"not a url", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        load(baseUrl() + "/notice/1.html");
        ASSERT_FALSE(view->links().empty());
        load(c.address);
        EXPECT_EQ(view->message(), c.message);
        EXPECT_EQ(view->page() != nullptr, !c.message.empty());
        EXPECT_EQ(view->contentSize(), CGSizeZero);
        EXPECT_TRUE(view->links().empty());
        if (!c.message.empty()) {
            // The message is drawn where the page would be.
            auto surface = webtest::imageSurface(320, 120, 0xffffffff);
            webtest::drawInto(surface.get(), [&](cairo_t* cr) { view->page()->draw(cr, {{0, 0}, {320, 120}}); });
            EXPECT_GT(webtest::countPixels(surface.get(), 0, 0, 320, 120, [](uint32_t p) { return p != 0xffffffff; }), 50);
        }
    }
    for (const auto& r : server().received()) EXPECT_NE(r.path, "/etc/passwd");
}

// An error reply that carries a page is shown as that page, as browsers
// show a server's own error pages.
TEST_F(WebViewPages, AnErrorReplyWithAPageIsShownAsThatPage) {
    PageServer pages;
    pages.serve("/missing.html", {"<h1 style='color:#c0392b'>找不到</h1><a href='/home.html'>首页</a>", 404});
    pages.serve("/broken.html", {"<p>服务器出错</p><p>请稍后再试</p>", 500});
    pages.serve("/gone.pdf", {webtest::pdfBytes(200, 300, 1, [](cairo_t*, int) {}), 410});
    for (const char* path : {"/missing.html", "/broken.html", "/gone.pdf"}) {
        SCOPED_TRACE(path);
        load(pages.url(path));
        EXPECT_EQ(view->message(), "");
        EXPECT_GT(view->contentSize().height, 20);
    }
    load(pages.url("/missing.html"));
    ASSERT_EQ(view->links().size(), 1u);
    EXPECT_EQ(view->links()[0].href, pages.url("/home.html"));
    auto surface = drawPage();
    EXPECT_GT(webtest::countPixels(surface.get(), 0, 0, 320, 60,
                                   [](uint32_t p) { return webtest::near(p, 0xffc0392b, 40); }),
              20);
}

TEST_F(WebViewPages, WithoutAFactoryAddressesAreOnlyRecorded) {
    UIWebView::setPageFactory({});
    load(baseUrl() + "/notice/1.html");
    EXPECT_EQ(view->loadedAddress(), baseUrl() + "/notice/1.html");
    EXPECT_EQ(view->page(), nullptr);
    EXPECT_FALSE(servedOk("/notice/1.html"));
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(WebViewPages, EachLimitRefusesItsPageWithItsMessage) {
    PageServer pages;
    // Tables nested 20 deep.
    pages.serve("/tables.html", {"<table><tr><td>" + repeat("<table><tr><td>", 19) + "深" + repeat("</td></tr></table>", 20)});
    // Nesting the old estimate did not see: end tags the parser ignores
    // between elements it opens, list items in lists.
    pages.serve("/hidden.html", {repeat("<div><span></p>", 6000) + repeat("<ul><li>", 3000)});
    // 40 descendant selectors over 40 nested elements.
    pages.serve("/selectors.html", {"<style>" + repeat("div ", 40) + "{ color: red }</style>" + repeat("<div>", 40) +
                                    "字" + repeat("</div>", 40)});
    pages.serve("/big-style.css", {"p { color: blue }\n" + repeat("p.x { margin: 1px }\n", 200000)});
    pages.serve("/big-style.html", {"<link rel=stylesheet href=big-style.css><p>字</p>"});
    // 15 MB of text.
    pages.serve("/text.html", {"<p>" + std::string(15u << 20, 'a') + "</p>"});
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"/tables.html", "页面的表格嵌套过深，无法显示。"},
        {"/hidden.html", "页面的元素嵌套过深，无法显示。"},
        {"/selectors.html", "页面的样式过于复杂，无法显示。"},
        {"/big-style.html", "页面的样式表过大，无法显示。"},
        {"/text.html", "页面过大，无法显示。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        load(pages.url(c.path));
        EXPECT_EQ(view->message(), c.message);
        EXPECT_EQ(view->contentSize(), CGSizeZero);
    }
}

TEST_F(WebViewPages, SubResourcesComeAFewAtATimeWithinTheBudget) {
    web::PageLimits limits;
    limits.maxResourceBytes = 3u << 20;
    install(limits);
    PageServer pages;
    load(servePicturesPage(pages, "pictures", "p"));
    EXPECT_EQ(view->message(), "");
    EXPECT_GT(view->contentSize().height, 0);
    EXPECT_LE(pages.mostActive(), limits.concurrentFetches);
    EXPECT_LE(remote()->mostConcurrentFetches(), limits.concurrentFetches);
    // Three fit the budget; those already under way when it ran out are
    // dropped, the rest never asked for.
    EXPECT_LE(pages.totalRequests(), 1 + 3 + limits.concurrentFetches);
}

// Fetches under way together can run past the budget before any has come
// whole: the one that does goes, and nothing more is asked for (each fetch
// started after it would go the same way, having cost its bytes).
TEST_F(WebViewPages, NothingMoreIsAskedForOnceFetchesUnderWayRunPastTheBudget) {
    web::PageLimits limits;
    limits.maxResourceBytes = (5u << 20) / 2;  // 2.5 pictures of 1 MB
    install(limits);
    PageServer pages;
    load(servePicturesPage(pages, "many", "q"));
    EXPECT_EQ(view->message(), "");
    EXPECT_LE(pages.totalRequests(), 1 + 2 + limits.concurrentFetches);
}

// Each style sheet is asked for once, also when the page names it twice or
// it cannot be had; the page is laid out without the missing one.
TEST_F(WebViewPages, EachStyleSheetIsAskedForOnce) {
    PageServer pages;
    pages.serve("/gone.css", {"", 404});
    pages.serve("/s.css", {"p { margin: 0 }"});
    pages.serve("/sheets.html", {"<link rel=stylesheet href=gone.css><link rel=stylesheet href=s.css>"
                                 "<link rel=stylesheet href=/s.css><p>字</p>"});
    load(pages.url("/sheets.html"));
    EXPECT_EQ(view->message(), "");
    EXPECT_GT(view->contentSize().height, 0);
    EXPECT_EQ(pages.requests("/gone.css"), 1);
    EXPECT_EQ(pages.requests("/s.css"), 1);
}

TEST_F(WebViewPages, ThePageIsParsedOnceAndLaidOutAgainAsItsPicturesArrive) {
    PageServer pages;
    std::string html = "<link rel=stylesheet href=s.css><p class=t>图</p>";
    for (int i = 0; i < 6; ++i) {
        html += "<div><img src=q" + std::to_string(i) + ".png></div>";
        pages.serve("/q" + std::to_string(i) + ".png", {webtest::pngBytes(40, 50, 0xff3a7bd5), 200, 0.02 * i});
    }
    pages.serve("/s.css", {".t { color: #c0392b }"});
    pages.serve("/once.html", {html});
    load(pages.url("/once.html"));
    EXPECT_EQ(view->message(), "");
    EXPECT_GE(view->contentSize().height, 6 * 50);
    EXPECT_EQ(remote()->documentsMade(), 1);
    EXPECT_EQ(pages.requests("/s.css"), 1);
}

TEST_F(WebViewPages, APageProcessKilledOrStuckEndsOnlyThatPage) {
    // Killed: the view says so and the application goes on.
    load(baseUrl() + "/notice/1.html");
    ASSERT_NE(remote()->processId(), 0);
    ::kill(remote()->processId(), SIGKILL);
    bool answered = false;
    RunLoop::main().post([&] { answered = true; });
    EXPECT_TRUE(runUntil([&] { return !view->message().empty(); }, 10));
    EXPECT_TRUE(answered);
    EXPECT_EQ(view->message(), "页面处理出错，已停止。");
    EXPECT_EQ(view->contentSize(), CGSizeZero);

    // Stuck (selectors past any limit it was given): the deadline ends it.
    web::PageLimits limits;
    limits.maxSelectorParts = 1000;
    install(limits);
    PageServer pages;
    pages.serve("/stuck.html", {"<style>" + repeat("div ", 40) + "{ color: red }</style>" + repeat("<div>", 40) +
                                "字" + repeat("</div>", 40)});
    view->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(pages.url("/stuck.html"))));
    ASSERT_TRUE(runUntil([&] { return remote() && remote()->processId() != 0; }, 10));
    const pid_t pid = remote()->processId();
    // The main loop keeps answering while the page is stuck.
    int ran = 0;
    for (int i = 0; i < 20; ++i) RunLoop::main().post([&] { ++ran; });
    EXPECT_TRUE(runUntil([&] { return ran == 20; }, 5));
    EXPECT_TRUE(view->isLoading());
    RunLoop::main().advance(limits.deadlineSeconds);
    EXPECT_EQ(view->message(), "页面加载超时，已停止。");
    EXPECT_FALSE(view->isLoading());
    // Ended (and reaped, away from the main thread).
    EXPECT_TRUE(runUntil([&] { return ::kill(pid, 0) != 0; }, 10));

    // The same view shows the next page.
    install(web::PageLimits{});
    load(baseUrl() + "/notice/1.html");
    EXPECT_EQ(view->message(), "");
    EXPECT_EQ(view->links().size(), 1u);
}

// A page process past its memory is stopped (killed by the web view, which
// watches its resident memory, or failing its own address-space limit), and
// the view says the page is too large.
TEST_F(WebViewPages, APageProcessPastItsMemoryIsStopped) {
    web::PageLimits limits;
    limits.maxMemoryBytes = 1024 * 1024;
    install(limits);
    view->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(baseUrl() + "/notice/1.html")));
    EXPECT_TRUE(runUntil([&] { return !view->message().empty(); }, 20));
    EXPECT_EQ(view->message(), "页面过大，无法显示。");
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(view->links().empty());

    install(web::PageLimits{});
    load(baseUrl() + "/notice/1.html");
    EXPECT_EQ(view->message(), "");
    EXPECT_EQ(view->links().size(), 1u);
}

TEST_F(WebViewPages, APageTricklingForeverMissesItsDeadline) {
    PageServer pages;
    pages.serve("/slow.html", {"", 200, 0, true});
    view->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(pages.url("/slow.html"))));
    ASSERT_TRUE(runUntil([&] { return pages.requests("/slow.html") == 1; }, 10));
    RunLoop::main().advance(web::PageLimits{}.deadlineSeconds + 1);
    EXPECT_EQ(view->message(), "页面加载超时，已停止。");
    EXPECT_FALSE(view->isLoading());
}

}  // namespace

namespace {

// The page process as seen from outside: confined, with nothing of the
// program's but its socket, and none of the program's environment.
TEST_F(WebViewPages, ThePageProcessRunsConfined) {
    ::setenv("MOCHUAN_TEST_SECRET", "not for pages", 1);
    load(baseUrl() + "/notice/1.html");
    ::unsetenv("MOCHUAN_TEST_SECRET");
    ASSERT_EQ(view->message(), "");
    const std::string proc = "/proc/" + std::to_string(remote()->processId());
    std::map<std::string, std::string> status;
    std::ifstream in(proc + "/status");
    for (std::string line; std::getline(in, line);)
        if (auto colon = line.find(':'); colon != std::string::npos)
            status[line.substr(0, colon)] = line.substr(std::min(line.size(), line.find_first_not_of(" \t", colon + 1)));
    EXPECT_EQ(status["Seccomp"], "2");
    EXPECT_EQ(status["NoNewPrivs"], "1");

    std::map<int, std::string> fds;
    for (const auto& e : std::filesystem::directory_iterator(proc + "/fd"))
        fds[std::stoi(e.path().filename().string())] = std::filesystem::read_symlink(e.path()).string();
    ASSERT_EQ(fds.size(), 4u);
    for (int fd : {0, 1, 2}) EXPECT_EQ(fds[fd], "/dev/null") << fd;
    EXPECT_EQ(fds[3].rfind("socket:", 0), 0u) << fds[3];

    std::ifstream envFile(proc + "/environ");
    std::string environment((std::istreambuf_iterator<char>(envFile)), {});
    EXPECT_EQ(environment.find("MOCHUAN_TEST_SECRET"), std::string::npos);
    EXPECT_EQ(environment.find("PATH="), std::string::npos);
}

// Frames a substituted page process sends, whatever it is told.
struct Frames {
    std::string bytes;
    Frames& add(const web::PageWriter& w) {
        bytes += w.frame();
        return *this;
    }
    Frames& raw(std::string b) {
        bytes += b;
        return *this;
    }
};

web::PageWriter laid(double w, double h, std::vector<std::string> hrefs = {}, uint64_t generation = 1) {
    web::PageWriter f(web::PageMessage::Laid);
    f.u64(generation).f64(w).f64(h).u32(1).u64(0).u32(uint32_t(hrefs.size()));
    for (size_t i = 0; i < hrefs.size(); ++i) f.f64(0).f64(20.0 * i).f64(100).f64(20).text(hrefs[i]).u32(0).f64(-1);
    return f;
}

web::PageWriter want(const std::vector<std::string>& addresses, std::optional<uint32_t> count = std::nullopt) {
    web::PageWriter f(web::PageMessage::Want);
    f.u32(count.value_or(uint32_t(addresses.size())));
    for (const auto& a : addresses) f.text(a);
    return f;
}

web::PageWriter refused(const std::string& text) {
    web::PageWriter f(web::PageMessage::Refused);
    f.text(text);
    return f;
}

std::string header(uint32_t type, uint64_t length) {
    std::string h(web::kFrameHeaderBytes, '\0');
    std::memcpy(h.data(), &type, 4);
    std::memcpy(h.data() + 4, &length, 8);
    return h;
}

class SubstitutedPages : public WebViewPages {
protected:
    // Installs a page program that sends `frames` and then stays, silent.
    void substitute(const Frames& frames) {
        const auto dir = m_dir.path() / std::to_string(++m_programs);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "frames", std::ios::binary) << frames.bytes;
        const auto program = dir / "page";
        std::ofstream(program) << "#!/bin/sh\n/bin/cat '" << (dir / "frames").string()
                               << "' >&3\nexec /bin/sleep 60\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        web::installPageProcess(program, web::PageLimits{});
    }

    // Loads in `v`, waiting for the page to be laid out or to have its
    // message; returns the longest the main thread was busy at a time.
    double loadIn(UIWebView& v, const std::string& address) {
        v.loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
        double longest = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (v.isLoading() && std::chrono::steady_clock::now() < until) {
            const testsupport::HeldClock held;
            const bool ran = RunLoop::main().runOnce(0);
            longest = std::max(longest, held.seconds());
            if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(v.isLoading());
        return longest;
    }

    testsupport::TempDir m_dir;
    int m_programs = 0;
};

// Whatever a page process sends breaking a rule ends its page with the
// usual message, and only its page; the main thread never waits on it.
TEST_F(SubstitutedPages, EachHostileMessageEndsOnlyItsPage) {
    PageServer pages;
    pages.serve("/page.html", {"<p>页</p><img src=pic.png><a href='/a.html'>链接</a>"});
    pages.serve("/pic.png", {webtest::pngBytes(10, 10, 0xff3a7bd5)});
    pages.serve("/secret", {"secret"});
    const std::string page = pages.url("/page.html");

    // A well-behaved one, in another view, stays as it is throughout.
    substitute(Frames().add(laid(320, 500, {pages.url("/a.html")})));
    UIWebView other(CGRectMake(0, 0, 320, 480));
    loadIn(other, page);
    ASSERT_EQ(other.message(), "");
    ASSERT_EQ(other.contentSize(), CGSizeMake(320, 500));
    ASSERT_EQ(other.links().size(), 1u);

    std::vector<std::string> manyAddresses;
    for (int i = 0; i < 65; ++i) manyAddresses.push_back(pages.url("/p" + std::to_string(i) + ".png"));
    web::PageWriter badLink(web::PageMessage::Laid);
    badLink.u64(1).f64(320).f64(500).u32(1).u64(0).u32(1);
    badLink.f64(std::numeric_limits<double>::infinity()).f64(0).f64(10).f64(10).text(pages.url("/a.html")).u32(0).f64(-1);
    web::PageWriter tile(web::PageMessage::TileDone);
    tile.u32(1).u64(1).u32(0).u32(0).u32(0).text("");
    web::PageWriter millionLinks(web::PageMessage::Laid);
    millionLinks.u64(1).f64(320).f64(500).u32(1).u64(0).u32(1000000);
    web::PageWriter answered(web::PageMessage::Laid);
    answered.u64(1).f64(320).f64(500).u32(1).u64(5).u32(0);  // five answers, none sent
    struct Case {
        const char* what;
        Frames frames;
    };
    const Case cases[] = {
        {"a 16 MB refusal", Frames().add(refused(std::string(16u << 20, 'x')))},
        {"a refusal of its own words", Frames().add(refused("请登录 http://example.com 后重试"))},
        {"3 million addresses", Frames().add(want({pages.url("/pic.png")}, 3000000))},
        {"more addresses than one Want takes", Frames().add(want(manyAddresses))},
        {"an address not http(s)", Frames().add(want({"file:///etc/passwd"}))},
        {"an address the page never names", Frames().add(want({pages.url("/secret")}))},
        {"an address asked for twice", Frames().add(want({pages.url("/pic.png")})).add(want({pages.url("/pic.png")}))},
        {"an endless width", Frames().add(laid(std::numeric_limits<double>::infinity(), 500))},
        {"a height of 1e308", Frames().add(laid(320, 1e308))},
        {"a width not a number", Frames().add(laid(std::nan(""), 500))},
        {"a negative height", Frames().add(laid(320, -5))},
        {"a million links claimed", Frames().add(millionLinks)},
        {"a link at no place", Frames().add(badLink)},
        {"a 60 MB layout announced", Frames().raw(header(uint32_t(web::PageMessage::Laid), 60u << 20))},
        {"a tile before any layout", Frames().add(tile)},
        {"answers it was never sent", Frames().add(answered)},
        {"a frame of no known kind", Frames().raw(header(7, 4) + "abcd")},
        {"a layout with bytes to spare", Frames().raw([] {
             std::string f = laid(320, 500).frame() + "xyz";
             const uint64_t length = f.size() - web::kFrameHeaderBytes;
             std::memcpy(f.data() + 4, &length, 8);
             return f;
         }())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        substitute(c.frames);
        const double stall = loadIn(*view, page);
        EXPECT_EQ(view->message(), "页面处理出错，已停止。");
        EXPECT_EQ(view->contentSize(), CGSizeZero);
        EXPECT_LT(stall, 0.2);
        EXPECT_EQ(other.message(), "");
        EXPECT_EQ(other.contentSize(), CGSizeMake(320, 500));
    }
    EXPECT_EQ(pages.requests("/secret"), 0);
}

}  // namespace

namespace {

// Links are kept as the page writes them, whatever characters their
// addresses hold.
TEST_F(WebViewPages, LinksOfEveryWrittenFormAreKept) {
    PageServer pages;
    const char* const hrefs[] = {"/课文.html", "/a b.html", "/a|b.html", "/~u/x.html", "/a%20b.html",
                                 "/q?x=<1>&y=\"2\"", "HTTP://Example.COM/Up", "/x.html#第二节"};
    std::string html;
    for (const char* h : hrefs) html += std::string("<p><a href='") + h + "'>链接</a></p>";
    pages.serve("/links.html", {html});
    load(pages.url("/links.html"));
    EXPECT_EQ(view->message(), "");
    EXPECT_EQ(view->links().size(), std::size(hrefs));
}

}  // namespace
