/*
 * Tests the web package's address and style sheet helpers, and HtmlDocument. HtmlDocument parses a
 * page, fetches its style sheets and pictures through a caller-supplied fetcher while it is
 * constructed, lays out at a given width, reports link areas and draws with cairo. Server stands
 * for the network: it answers from a map and records every address asked for, so tests can check
 * what was fetched and leave resources out. Drawing tests render into a white image surface sized
 * from contentSize and count pixels near the expected colours. Other cases cover the size, nesting
 * and picture-budget limits, relayout at another width, media queries, Pango measurement and
 * malformed input.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <map>
#include <set>

#include "platform/render/Text.h"
#include "platform/web/HtmlDocument.h"
#include "platform/web/PageOutline.h"
#include "tests/support/TestSupport.h"
#include "tests/web/WebTestSupport.h"

using web::HtmlDocument;
using webtest::countPixels;
using webtest::linkAt;
using webtest::near;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Matches the .intro colour #d00000 in kStyleSheet. The pixel checks allow a tolerance of 60 for
// antialiased text edges.
constexpr uint32_t kTextRed = 0xFFD00000;
constexpr uint32_t kPictureBlue = 0xFF0000FF;
// The colour of every pixel of green.png, the tile the .box background repeats.
constexpr uint32_t kBoxGreen = 0xFF00A000;
// Matches the .box border colour #ff00ff.
constexpr uint32_t kBorderMagenta = 0xFFFF00FF;

// The page's own address. Relative references in kPage and in the address cases resolve against
// its directory, /lessons/unit1/.
const char* const kBase = "http://school.example.com/lessons/unit1/page.html";

// The resources a page may ask for, by absolute address; every request is
// recorded.
struct Server {
    std::map<std::string, std::string> files;
    std::vector<std::string> requested;

    // The lambda captures `this`, so the Server must stay at the same address and outlive any
    // fetching. The tests call fetcher() on a local after it has been returned. An unknown address
    // answers nullopt, which is how a test makes a resource missing.
    web::ResourceFetcher fetcher() {
        return [this](const std::string& address) -> std::optional<std::string> {
            requested.push_back(address);
            auto it = files.find(address);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }
};

// A page with Chinese text in a colour from its style sheet, a picture, a
// bordered box with a background picture named by the style sheet, and
// links of several kinds.
const char* const kPage = R"html(<!DOCTYPE html>
<html><head><title>第一单元</title>
<link rel="stylesheet" href="../css/page.css">
</head><body>
<p class="intro">学习中文很有意思</p>
<img src="pictures/blue.png" width="40" height="30">
<p class="links"><a href="/lessons/unit2/page.html">下一课</a> <a href="javascript:alert(1)">脚本</a>
<a href="file:///etc/passwd">文件</a> <a href="mailto:a@b.c">信</a></p>
<div class="box"></div>
<img src="file:///etc/picture.png"><img src="ftp://school.example.com/x.png">
</body></html>)html";

// The .box has a 50 × 20 content area inside a 2-point border, so it is 54 × 24 outside. The
// .intro line is 20 × 1.2 = 24 points tall. The pixel counts below rely on both figures.
const char* const kStyleSheet = R"css(
body { margin: 0; font-size: 16px; }
p { margin: 0; }
.intro { color: #d00000; font-size: 20px; }
.links a { color: #000000; text-decoration: none; }
.box { width: 50px; height: 20px; border: 2px solid #ff00ff;
       background: url(../images/green.png) repeat; }
)css";

Server pageServer() {
    Server s;
    // "../css/page.css" from /lessons/unit1/ resolves to /lessons/css/page.css.
    s.files["http://school.example.com/lessons/css/page.css"] = kStyleSheet;
    s.files["http://school.example.com/lessons/unit1/pictures/blue.png"] = webtest::pngBytes(40, 30, kPictureBlue);
    // Relative to the style sheet, not to the page.
    s.files["http://school.example.com/lessons/images/green.png"] = webtest::pngBytes(4, 4, kBoxGreen);
    return s;
}

// A page drawn whole on white.
webtest::Surface drawn(const HtmlDocument& doc) {
    // Rounding up makes the surface cover a fractional content height.
    const CGSize size = doc.contentSize();
    webtest::Surface s = webtest::imageSurface(int(std::ceil(size.width)), int(std::ceil(size.height)), kWhite);
    webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, size.width, size.height)); });
    return s;
}

}  // namespace

TEST(WebAddress, ResolvesAgainstTheBaseAndKeepsOnlyHttpAndHttps) {
    struct Case {
        const char* base;
        const char* reference;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {kBase, "next.html", "http://school.example.com/lessons/unit1/next.html"},
        {kBase, "../unit2/page.html", "http://school.example.com/lessons/unit2/page.html"},
        {kBase, "/top.css", "http://school.example.com/top.css"},
        {kBase, "//cdn.example.org/a.png", "http://cdn.example.org/a.png"},
        {kBase, "https://other.example.org/x?y=1", "https://other.example.org/x?y=1"},
        {kBase, "  spaced.html\n", "http://school.example.com/lessons/unit1/spaced.html"},
        {"https://secure.example.com/a/b", "c", "https://secure.example.com/a/c"},
        {kBase, "./a/./b/../c.png#part", "http://school.example.com/lessons/unit1/a/c.png#part"},
        {kBase, "../../../../up.html", "http://school.example.com/up.html"},
        {kBase, "folder/", "http://school.example.com/lessons/unit1/folder/"},
        {kBase, "?page=2", "http://school.example.com/lessons/unit1/page.html?page=2"},
        {"http://school.example.com/a.html?x=1", "#top", "http://school.example.com/a.html?x=1#top"},
        {"http://school.example.com/a.html?x=1", "#", "http://school.example.com/a.html?x=1#"},
        {kBase, "HTTPS://Other.example.org", "https://Other.example.org/"},
        {kBase, "javascript:alert(1)", std::nullopt},
        {kBase, "file:///etc/passwd", std::nullopt},
        {kBase, "data:image/png;base64,AAAA", std::nullopt},
        {kBase, "ftp://school.example.com/x", std::nullopt},
        {kBase, "", std::nullopt},
        {"file:///home/user/page.html", "other.html", std::nullopt},
        {"", "other.html", std::nullopt},
    };
    for (const Case& c : cases) {
        // nullopt for schemes other than http and https, for an empty reference, and for a base
        // that is not itself http or https, even when the reference is relative.
        EXPECT_EQ(web::resolveWebAddress(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    }
}

TEST(StyleSheetImports, EveryFormResolvedAgainstTheSheetAndOnlyWebAddresses) {
    const std::string sheet = "http://school.example.com/css/main.css";
    struct Case {
        const char* css;
        std::vector<std::string> expected;
    };
    // Quoted strings, url() with or without quotes and inner spaces, and a trailing media list all
    // resolve against the sheet's directory. @IMPORT matches regardless of case and a "#part"
    // fragment is dropped. Commented-out, non-web, empty and unterminated imports yield nothing.
    const Case cases[] = {
        {"@import \"a.css\";", {"http://school.example.com/css/a.css"}},
        {"@import 'b.css' screen;", {"http://school.example.com/css/b.css"}},
        {"@import url(c.css);", {"http://school.example.com/css/c.css"}},
        {"@import url( \"/d.css\" );", {"http://school.example.com/d.css"}},
        {"@IMPORT url(e.css#part);\n@import \"f.css\";", {"http://school.example.com/css/e.css",
                                                             "http://school.example.com/css/f.css"}},
        {"/* @import \"hidden.css\"; */ p { color: red }", {}},
        {"@import \"javascript:alert(1)\"; @import 'file:///etc/passwd';", {}},
        {"@media print { p { color: red } } @import \"\";", {}},
        {"@import \"unterminated.css", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(web::importedStyleSheets(c.css, sheet), c.expected) << c.css;
}

TEST(StyleSheetImports, TheLongestSelectorCountsItsCompoundSelectors) {
    struct Case {
        const char* css;
        int expected;
    };
    // Compound selectors are counted across descendant and child combinators. "div p >
    // a.link:hover" gives div, p and a.link:hover, so 3. In "a, ul li ol li em" the longer list
    // wins with 5. Rules inside @media count; comments and @import strings do not.
    const Case cases[] = {
        {"", 0},
        {"p { color: red }", 1},
        {"div p > a.link:hover { }", 3},
        {"a, ul li ol li em { } b { }", 5},
        {"@media screen and (min-width: 1px) { div p { } }", 2},
        {"/* a b c d e f */ p { }", 1},
        {"@import \"a b c d.css\"; p q { }", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(web::longestSelector(c.css), c.expected) << c.css;
}

TEST(HtmlDocument, FetchesItsStyleSheetAndPicturesByAbsoluteHttpAddressOnly) {
    Server server = pageServer();
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(doc.title(), "第一单元");
    // Comparing as a set ignores fetch order. The size check then shows no address was fetched
    // twice. The javascript, file, mailto and ftp references never reach the fetcher.
    const std::set<std::string> requested(server.requested.begin(), server.requested.end());
    EXPECT_EQ(requested, (std::set<std::string>{"http://school.example.com/lessons/css/page.css",
                                                "http://school.example.com/lessons/unit1/pictures/blue.png",
                                                "http://school.example.com/lessons/images/green.png"}));
    // Each resource once.
    EXPECT_EQ(requested.size(), server.requested.size());
}

TEST(HtmlDocument, LaysOutAtTheWidthAndReportsHttpLinksWithTheirAreas) {
    Server server = pageServer();
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    const CGSize size = doc.contentSize();
    EXPECT_EQ(size.width, 320);
    // A 24-point line of text, the 30-point picture's line, a 16-point
    // line of links and the 24-point box at least; far less than a screen.
    EXPECT_GE(size.height, 24 + 30 + 19 + 24);
    EXPECT_LE(size.height, 200);

    // Of the four anchors only the first resolves to an http address, so only it becomes a link
    // area.
    ASSERT_EQ(doc.links().size(), 1u);
    const web::LinkArea& link = doc.links()[0];
    EXPECT_EQ(link.href, "http://school.example.com/lessons/unit2/page.html");
    // Three ideographs of 16 points (the kit's metric), on the line under
    // the picture, at the left margin.
    EXPECT_EQ(link.frame.origin.x, 0);
    EXPECT_EQ(link.frame.size.width, 48);
    EXPECT_GE(link.frame.size.height, 16);
    EXPECT_GE(link.frame.origin.y, 24 + 30);
    // linkAt finds the link under a point. Points 20 beyond the area's right edge, or in the
    // top-left text, find none.
    EXPECT_EQ(linkAt(doc, {CGRectGetMidX(link.frame), CGRectGetMidY(link.frame)}), link.href);
    EXPECT_EQ(linkAt(doc, {CGRectGetMaxX(link.frame) + 20, CGRectGetMidY(link.frame)}), std::nullopt);
    EXPECT_EQ(linkAt(doc, {5, 5}), std::nullopt);
}

TEST(HtmlDocument, ChineseTextWrapsBetweenIdeographsAndLinksSpanEveryLine) {
    // 30 ideographs of 16 points: 480 points of text.
    std::string text;
    // Each "学习中" is three ideographs, so ten of them give 30 at 16 points = 480 points.
    for (int i = 0; i < 10; ++i) text += "学习中";
    const std::string page = "<body style='margin:0'><p style='margin:0'>" + text + "</p><a href='a.html'>" + text +
                             "</a></body>";
    struct Case {
        double width;
        int lines;  // of each paragraph
    };
    // At 500 all 480 points fit one line. At 320, 20 ideographs fit per line, giving 2 lines. At
    // 100, 6 fit (96 points), giving 5 lines.
    for (const Case c : {Case{500, 1}, Case{320, 2}, Case{100, 5}}) {
        HtmlDocument doc(page, kBase, nullptr, c.width);
        SCOPED_TRACE(c.width);
        // Two paragraphs of equal length, each line lround(19.2) = 19 tall. At width 320: 2 × 2 ×
        // 19 = 76.
        EXPECT_EQ(doc.contentSize().height, 2 * c.lines * std::lround(16 * 1.2));
        // A link that wraps yields one area per line. The widths sum to the whole 480, and no area
        // passes the layout width.
        ASSERT_EQ(doc.links().size(), size_t(c.lines));
        double covered = 0;
        for (const web::LinkArea& l : doc.links()) {
            EXPECT_EQ(l.href, "http://school.example.com/lessons/unit1/a.html");
            EXPECT_LE(CGRectGetMaxX(l.frame), c.width);
            covered += l.frame.size.width;
        }
        EXPECT_EQ(covered, 480);
    }
}

TEST(HtmlDocument, SpacesBetweenWordsKeepTheirWidth) {
    // "ab cd": five ASCII characters of 8 points, the blank included; then
    // one blank before the second link.
    HtmlDocument doc("<body style='margin:0'><a href='/a'>ab cd</a> <a href='/b'>ef</a></body>", kBase, nullptr, 320);
    ASSERT_EQ(doc.links().size(), 2u);
    EXPECT_EQ(doc.links()[0].frame.origin.x, 0);
    // The blank inside the first link counts at full width: 5 × 8 = 40. The blank between the
    // links puts the second at 40 + 8 = 48, and "ef" is 16 wide.
    EXPECT_EQ(doc.links()[0].frame.size.width, 40);
    EXPECT_EQ(doc.links()[1].frame.origin.x, 48);
    EXPECT_EQ(doc.links()[1].frame.size.width, 16);
}

TEST(HtmlDocument, LinkAreasCoverPicturesAndBlocksInsideLinks) {
    Server server;
    server.files["http://school.example.com/lessons/unit1/p.png"] = webtest::pngBytes(40, 30, kPictureBlue);
    HtmlDocument doc("<body style='margin:0'><a href='/picture'><img src='p.png'></a>"
                     "<a href='/block' style='display:block;height:20px;padding:5px'></a></body>",
                     kBase, server.fetcher(), 320);
    ASSERT_EQ(doc.links().size(), 2u);
    EXPECT_EQ(doc.links()[0].href, "http://school.example.com/picture");
    EXPECT_EQ(doc.links()[0].frame, CGRectMake(0, 0, 40, 30));
    EXPECT_EQ(doc.links()[1].href, "http://school.example.com/block");
    const CGRect block = doc.links()[1].frame;
    // The block link spans the full 320 width. Its 20-point height plus 5 of padding above and
    // below makes 30, and a point near its right edge still hits it.
    EXPECT_EQ(block.size, CGSizeMake(320, 30));
    EXPECT_EQ(linkAt(doc, {300, block.origin.y + 2}), "http://school.example.com/block");
}

TEST(HtmlDocument, DeeplyNestedPagesWithinTheLimitAreLaidOut) {
    std::string page;
    // 400 unclosed divs stay within the nesting limit. The 100000 in the empty-document test do
    // not.
    for (int i = 0; i < 400; ++i) page += "<div>";
    page += "<a href='/deep'>深</a>";
    HtmlDocument doc(page, kBase, nullptr, 320);
    ASSERT_EQ(doc.links().size(), 1u);
    EXPECT_EQ(doc.links()[0].href, "http://school.example.com/deep");
}

TEST(HtmlDocument, LongButShallowPagesAreLaidOut) {
    struct Case {
        const char* name;
        std::string repeated;
    };
    const Case cases[] = {
        {"paragraphs with formatting", "<p><b>粗</b> <i>斜</i> <a href='/x'>链</a></p>"},
        {"closed blocks", "<div><span>字</span></div>"},
        {"list items without end tags", "<li>项"},
        {"table cells without end tags", "<tr><td>格<td>格"},
        {"scripts and styles with tags in their text", "<script>if (a<b) x('<div>');</script><style>p{}</style>字"},
        {"comments with tags in them", "<!-- <div><div> -->字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each repeated fragment must leave the nesting depth where it was. Implied end tags,
        // closed elements, and tags inside script text or comments cannot add up over the 2000
        // repetitions.
        std::string page = "<table><ul>";
        for (int i = 0; i < 2000; ++i) page += c.repeated;
        HtmlDocument doc(page, kBase, nullptr, 320);
        EXPECT_FALSE(doc.empty());
        EXPECT_GT(doc.contentSize().height, 0);
    }
}

TEST(HtmlDocument, DrawsTextPictureBackgroundAndBorderInTheirColours) {
    Server server = pageServer();
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    webtest::Surface s = drawn(doc);
    const int w = cairo_image_surface_get_width(s.get());
    const int h = cairo_image_surface_get_height(s.get());

    // The red text on the first line, and nowhere below it.
    auto red = [](uint32_t p) { return near(p, kTextRed, 60); };
    // The red intro text lies entirely within the first 24 rows, and no red appears anywhere below
    // them.
    EXPECT_GT(countPixels(s.get(), 0, 0, w, 24, red), 50);
    EXPECT_EQ(countPixels(s.get(), 0, 24, w, h - 24, red), 0);
    // The picture: 40 x 30 blue under the text.
    EXPECT_EQ(countPixels(s.get(), 0, 24, 40, 30, [](uint32_t p) { return near(p, kPictureBlue, 2); }), 40 * 30);
    // The box: its border and its repeated background picture.
    EXPECT_GE(countPixels(s.get(), 0, 0, w, h, [](uint32_t p) { return near(p, kBorderMagenta, 2); }),
              2 * (54 + 24) * 2 - 16);
    // The background fills exactly the 50 × 20 content area, so the border pixels are not painted
    // green.
    EXPECT_EQ(countPixels(s.get(), 0, 0, w, h, [](uint32_t p) { return near(p, kBoxGreen, 2); }), 50 * 20);
    // The links' black text.
    EXPECT_GT(countPixels(s.get(), 0, 0, w, h, [](uint32_t p) { return near(p, 0xFF000000, 60); }), 50);
}

TEST(HtmlDocument, RoundedBoxesLeaveTheirCornersOut) {
    // 48 x 48 with its border, corners rounded by 24: a ring around a disc.
    HtmlDocument doc("<body style='margin:0'><div style='width:40px;height:40px;border:4px solid #ff00ff;"
                     "border-radius:24px;background:#ffff00'></div></body>",
                     kBase, nullptr, 100);
    webtest::Surface s = drawn(doc);
    struct Point {
        int x, y;
        uint32_t color;
    };
    // A 48-point box with radius 24 is a full circle centred at (24, 24). The four corner points
    // fall outside it and stay white, the edge midpoints lie in the 4-point ring, and (12, 12) is
    // about 17 from the centre, inside the 20-point inner disc.
    const Point points[] = {
        {1, 1, kWhite},          {46, 1, kWhite},  {1, 46, kWhite},   {46, 46, kWhite},
        {24, 1, kBorderMagenta}, {1, 24, kBorderMagenta}, {46, 24, kBorderMagenta}, {24, 46, kBorderMagenta},
        {24, 24, 0xFFFFFF00},    {12, 12, 0xFFFFFF00},
    };
    for (const Point& p : points)
        EXPECT_TRUE(near(webtest::pixelAt(s.get(), p.x, p.y), p.color, 8)) << p.x << "," << p.y;
}

TEST(HtmlDocument, DrawsOnlyWhatIsVisible) {
    Server server = pageServer();
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    webtest::Surface s = webtest::imageSurface(320, 200, kWhite);
    // Only the first line's part is asked for: the picture below stays out.
    webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, 320, 20)); });
    EXPECT_EQ(countPixels(s.get(), 0, 0, 320, 200, [](uint32_t p) { return near(p, kPictureBlue, 2); }), 0);
    EXPECT_GT(countPixels(s.get(), 0, 0, 320, 20, [](uint32_t p) { return near(p, kTextRed, 60); }), 0);
}

TEST(HtmlDocument, MissingOrUndecodableResourcesLeaveThePageAsItIs) {
    Server server = pageServer();
    // Without the sheet the red colour and box background are lost, and the picture's bytes cannot
    // be decoded. The page still lays out, keeps its link, and draws no blue.
    server.files.erase("http://school.example.com/lessons/css/page.css");
    server.files["http://school.example.com/lessons/unit1/pictures/blue.png"] = "not a picture";
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(doc.links().size(), 1u);
    webtest::Surface s = drawn(doc);
    EXPECT_EQ(countPixels(s.get(), 0, 0, 320, int(doc.contentSize().height),
                          [](uint32_t p) { return near(p, kPictureBlue, 2); }),
              0);
}

TEST(HtmlDocument, ResourcesAboveTheLimitAreRefused) {
    Server server;
    // The sheet is kMaxDocumentBytes plus the length of its rule, so it is over the limit and the
    // red rule never applies.
    server.files["http://school.example.com/big.css"] =
        "p { color: #d00000 }" + std::string(web::kMaxDocumentBytes, ' ');
    HtmlDocument doc("<link rel=stylesheet href='/big.css'><p>字</p>", kBase, server.fetcher(), 100);
    webtest::Surface s = drawn(doc);
    EXPECT_EQ(countPixels(s.get(), 0, 0, 100, int(doc.contentSize().height),
                          [](uint32_t p) { return near(p, kTextRed, 60); }),
              0);
}

// A picture's size is read from its header: once the page's pictures fill
// its budget (64 million pixels), the next ones are refused undecoded.
TEST(HtmlDocument, PicturesPastThePageBudgetAreRefusedBeforeDecoding) {
    std::string html;
    for (int i = 0; i < 44; ++i) html += "<img src=p" + std::to_string(i) + ".png>";
    // An empty fetcher means nothing is fetched; each picture arrives through addResource, which
    // reports whether it was accepted.
    HtmlDocument doc(html, kBase, {}, 320);
    ASSERT_FALSE(doc.empty());
    // 4096 × 4096 = 16,777,216 pixels. Four make 67,108,864 = 64 × 2^20, which fills the budget,
    // so the fifth and every later one is refused.
    const std::string big = webtest::pngBytes(4096, 4096, 0xff3a7bd5);
    auto address = [](int i) { return "http://school.example.com/lessons/unit1/p" + std::to_string(i) + ".png"; };
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(doc.addResource(address(i), big)) << i;
    // The clock starts after the four accepted pictures, so only the refusals are timed. They can
    // stay under 1.5 seconds only if refused from the header, before any decoding.
    const testsupport::HeldClock held;
    for (int i = 4; i < 44; ++i) EXPECT_FALSE(doc.addResource(address(i), big)) << i;
    // Forty decodes of 16 million pixels would take seconds.
    EXPECT_LT(held.seconds(), 1.5);
}

TEST(HtmlDocument, LaysOutAgainAtAnotherWidthWithoutFetching) {
    Server server = pageServer();
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    const size_t requests = server.requested.size();
    const double height = doc.contentSize().height;
    // Relayout reuses the fetched resources. At 60 points the text wraps into more lines, yet the
    // three-ideograph link, 48 wide, still fits one line.
    doc.layout(60);
    EXPECT_EQ(doc.contentSize().width, 60);
    EXPECT_GT(doc.contentSize().height, height);
    EXPECT_EQ(server.requested.size(), requests);
    ASSERT_EQ(doc.links().size(), 1u);
    EXPECT_EQ(doc.links()[0].frame.size.width, 48);
}

TEST(HtmlDocument, MediaQueriesFollowTheLayoutWidth) {
    HtmlDocument doc("<style>body, p { margin: 0 } p { height: 10px } @media (max-width: 200px) { p { height: 50px } }"
                     "</style><p></p>",
                     kBase, nullptr, 320);
    EXPECT_EQ(doc.contentSize().height, 10);
    // The max-width 200 rule applies at width 150 only. Laying out again at 320 drops it, so
    // queries are evaluated on each layout, not once.
    doc.layout(150);
    EXPECT_EQ(doc.contentSize().height, 50);
    doc.layout(320);
    EXPECT_EQ(doc.contentSize().height, 10);
}

TEST(HtmlDocument, MeasuresWithPangoWhenTheRendererSwitchedToIt) {
    struct PangoMeasuring {
        // Switches the renderer's text measurement for this test only. The destructor switches it
        // back even when an ASSERT returns early.
        PangoMeasuring() { render::usePangoTextMeasurement(true); }
        ~PangoMeasuring() { render::usePangoTextMeasurement(false); }
    } pango;
    Server server = pageServer();
    HtmlDocument doc(kPage, kBase, server.fetcher(), 320);
    ASSERT_EQ(doc.links().size(), 1u);
    // Three ideographs of 16 points in the CJK face: each about one em.
    EXPECT_NEAR(doc.links()[0].frame.size.width, 48, 3);
    webtest::Surface s = drawn(doc);
    EXPECT_GT(countPixels(s.get(), 0, 0, 320, 24, [](uint32_t p) { return near(p, kTextRed, 60); }), 50);
}

TEST(HtmlDocument, InputThatIsNotAPageMakesAnEmptyDocument) {
    std::string nested, strayEndTags, misnested;
    // 100000 levels exceed the nesting limit whether the nesting is direct, hidden behind stray
    // end tags, or produced by misnested formatting tags.
    for (int i = 0; i < 100000; ++i) {
        nested += "<div>";
        strayEndTags += "<div></span>";
        misnested += "<b><div></b>";
    }
    std::string binary = webtest::pngBytes(8, 8, kPictureBlue);
    const std::string tooLarge = "<p>" + std::string(web::kMaxDocumentBytes, 'a') + "</p>";
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        {"empty", ""},
        {"binary", binary},
        {"nested too deeply", nested},
        {"nested under stray end tags", strayEndTags},
        {"nested by misnested formatting", misnested},
        {"too large", tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        HtmlDocument doc(c.html, kBase, server.fetcher(), 320);
        EXPECT_TRUE(doc.empty());
        EXPECT_EQ(doc.contentSize(), CGSizeZero);
        EXPECT_TRUE(doc.links().empty());
        // A rejected page fetches nothing, reports zero size and no links, and drawing leaves all
        // 100 pixels of the 10 × 10 surface white.
        EXPECT_TRUE(server.requested.empty());
        webtest::Surface s = webtest::imageSurface(10, 10, kWhite);
        webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, 10, 10)); });
        EXPECT_EQ(countPixels(s.get(), 0, 0, 10, 10, [](uint32_t p) { return p == kWhite; }), 100);
    }
}

TEST(HtmlDocument, MalformedPagesAreLaidOutWithoutHarm) {
    std::string manyParagraphs;
    for (int i = 0; i < 2000; ++i) manyParagraphs += "<li><p>段";
    // Broken tags and tables, nested links, negative and enormous sizes, invalid UTF-8 and 2000
    // implicitly closed paragraphs each still make a non-empty document. Drawing it must return.
    const std::string pages[] = {
        "<<<>>></a></a><table><td><tr><td colspan=-5 rowspan=99999>格</table></td>",
        "<a href='http://x.example.com/'><a href='/y'>链</a></a>",
        "<style>@import url(http://school.example.com/self.css); p { width: -100px; font-size: -3px }</style><p>负",
        "<img src='http://school.example.com/none.png' width=99999999 height=-1>",
        "<div style='position:fixed;top:-1000px;left:-1000px;border:99999px solid red'>固定</div>",
        "\xff\xfe\xc3<p>\xe4\xb8</p>",
        manyParagraphs,
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page.substr(0, 60));
        Server server;
        // self.css imports itself, so the third page's import chain is a cycle.
        server.files["http://school.example.com/self.css"] = "@import url(self.css); p { color: red }";
        HtmlDocument doc(page, kBase, server.fetcher(), 320);
        EXPECT_FALSE(doc.empty());
        webtest::Surface s = webtest::imageSurface(320, 100, kWhite);
        webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, 320, 100)); });
    }
}
