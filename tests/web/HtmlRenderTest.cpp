// How pages are drawn: what the default style rules and the presentational
// attributes of real pages come to, list numbers and in-page link targets,
// checked on drawn pixels and laid-out positions of small pages.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/render/Text.h"
#include "platform/web/HtmlDocument.h"
#include "tests/web/WebTestSupport.h"

using web::HtmlDocument;
using webtest::countPixels;
using webtest::linkAt;
using webtest::near;
using webtest::pixelAt;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGreen = 0xFF008000;
constexpr uint32_t kPurple = 0xFF800080;
constexpr uint32_t kLinkBlue = 0xFF0000EE;
constexpr uint32_t kGray = 0xFF808080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kLime = 0xFF00FF00;

const char* const kBase = "http://school.example.com/lessons/page.html";

// Wraps a body fragment in a full document whose style sheet zeroes the body margin, so drawn
// content starts at x 0 and y 0. The default width of 320 is the width every row scan below runs
// across. Relative addresses resolve against kBase.
HtmlDocument page(const std::string& body, double width = 320) {
    const std::string html = "<!DOCTYPE html><html><head><style>body { margin: 0; }</style></head><body>" + body +
                             "</body></html>";
    return HtmlDocument(html, kBase, nullptr, width);
}

webtest::Surface drawn(const HtmlDocument& doc) {
    const CGSize size = doc.contentSize();
    // The surface takes the content size rounded up, plus one spare row, on a white ground. Any
    // pixel that isn't white was drawn by the document.
    webtest::Surface s = webtest::imageSurface(int(std::ceil(size.width)), int(std::ceil(size.height)) + 1, kWhite);
    webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, size.width, size.height)); });
    return s;
}

// Wraps near() as a predicate for countPixels. The default tolerance of 40 is looser than the 10
// or 8 that callers pass when they need to tell close colours apart.
std::function<bool(uint32_t)> nearTo(uint32_t colour, int tolerance = 40) {
    return [colour, tolerance](uint32_t p) { return near(p, colour, tolerance); };
}

// The columns of a row that hold a colour: from the first to the last.
int runWidth(cairo_surface_t* s, int y, uint32_t colour) {
    // The span runs from the first matching column to the last, so gaps inside it still count. For
    // example, matches at columns 5, 6 and 14 give a width of 10. A row with no match gives 0, not
    // -1.
    int first = -1, last = -1;
    for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
        if (near(pixelAt(s, x, y), colour, 10)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The first row (from the top) that holds a colour.
int firstRowWith(cairo_surface_t* s, uint32_t colour) {
    // Each row is checked as a one-row strip across the full width. The result is -1 when no row
    // holds the colour, so a caller adding an offset to it then reads a row near the top.
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        if (countPixels(s, 0, y, cairo_image_surface_get_width(s), 1, nearTo(colour, 10)) > 0) return y;
    return -1;
}

// Switches text measurement to Pango for the test's scope. The destructor switches it back when
// the test body returns, including on a failed ASSERT, so later tests keep the default
// measurement.
struct PangoMeasuring {
    PangoMeasuring() { render::usePangoTextMeasurement(true); }
    ~PangoMeasuring() { render::usePangoTextMeasurement(false); }
};

}  // namespace

TEST(HtmlRender, AnchorsWithoutAnAddressKeepTheStyleSheetsColoursAndAreNoLinks) {
    // Every block has a 40-point line height and no margin, so the three anchors fill bands at y
    // 0–40, 40–80 and 80–120. The cases below use those tops.
    HtmlDocument doc = page(R"html(<style>h2 { color: #008000; margin: 0; font-size: 24px; line-height: 40px; }
        p { margin: 0; line-height: 40px; } .sec { color: #800080; }</style>
        <h2><a id="chapter1">Chapter one heading</a></h2>
        <p><a name="part" class="sec">Named part of the page</a></p>
        <p><a href="next.html">Next chapter link</a></p>)html");
    ASSERT_FALSE(doc.empty());
    webtest::Surface s = drawn(doc);
    struct Case {
        const char* what;
        int top;
        uint32_t colour;
    };
    const Case cases[] = {{"heading <a id>", 0, kGreen}, {"<a name>", 40, kPurple}, {"<a href>", 80, kLinkBlue}};
    for (const Case& c : cases) {
        // A band must hold more than 40 pixels of its own colour. It must hold none of the other
        // two colours, checked at the tighter tolerance of 20 so antialiased edges of its own text
        // don't count.
        EXPECT_GT(countPixels(s.get(), 0, c.top, 320, 40, nearTo(c.colour)), 40) << c.what;
        for (uint32_t other : {kGreen, kPurple, kLinkBlue})
            if (other != c.colour) {
                EXPECT_EQ(countPixels(s.get(), 0, c.top, 320, 40, nearTo(other, 20)), 0) << c.what;
            }
    }
    // Only the anchor with an address is underlined: one row of its colour
    // nearly as long as its text.
    auto underlined = [&s](int top, uint32_t colour) {
        // extent is the widest first-to-last span of the colour in any row of the band. fullest is
        // the most matching pixels in any one row. Glyph rows are broken by gaps, while an
        // underline fills a row: extent 100 with fullest 92 gives 920 >= 900, which counts as
        // underlined.
        int extent = 0, fullest = 0;
        for (int y = top; y < top + 40; ++y) {
            extent = std::max(extent, runWidth(s.get(), y, colour));
            fullest = std::max(fullest, countPixels(s.get(), 0, y, 320, 1, nearTo(colour, 10)));
        }
        return extent > 0 && fullest * 10 >= extent * 9;
    };
    EXPECT_FALSE(underlined(0, kGreen));
    EXPECT_FALSE(underlined(40, kPurple));
    EXPECT_TRUE(underlined(80, kLinkBlue));

    // Only the anchor with an href becomes a link, and its relative address is resolved against
    // kBase.
    ASSERT_EQ(doc.links().size(), 1u);
    EXPECT_EQ(doc.links()[0].href, "http://school.example.com/lessons/next.html");
    // These points are inside the heading band and the named-anchor band, which must carry no
    // link.
    EXPECT_FALSE(linkAt(doc, CGPointMake(20, 20)));
    EXPECT_FALSE(linkAt(doc, CGPointMake(20, 60)));
}

TEST(HtmlRender, CodeElementsUseAMonospaceFaceAndPreKeepsItsBlanks) {
    PangoMeasuring pango;
    // Each tag's "iii" on a red ground and "MMM" on a green one, on rows of
    // their own; in a monospace face both are equally wide.
    const char* const tags[] = {"pre", "code", "tt", "kbd", "samp"};
    for (const char* tag : tags) {
        const std::string t = tag;
        // Two 30-point rows hold the same tag, one with narrow glyphs on red and one with wide
        // glyphs on lime. In a monospace face, three narrow and three wide characters span the
        // same width.
        HtmlDocument doc = page("<div style='line-height: 30px'><" + t +
                                "><span style='background: #ff0000'>iii</span></" + t + "></div><div style='line-height: 30px'><" +
                                t + "><span style='background: #00ff00'>MMM</span></" + t + "></div>");
        webtest::Surface s = drawn(doc);
        // The width is measured two rows below where the colour first appears, so it is read
        // inside the background band.
        const int narrow = runWidth(s.get(), firstRowWith(s.get(), kRed) + 2, kRed);
        const int wide = runWidth(s.get(), firstRowWith(s.get(), kLime) + 2, kLime);
        // A width above 10 shows that the band was found at all; runWidth gives 0 for a missing
        // colour.
        EXPECT_GT(narrow, 10) << tag;
        EXPECT_NEAR(narrow, wide, 1) << tag;
    }
    // The same text in the page's proportional face is not.
    HtmlDocument prose = page("<div><span style='background: #ff0000'>iii</span></div>"
                              "<div><span style='background: #00ff00'>MMM</span></div>");
    webtest::Surface p = drawn(prose);
    // In the proportional face, the wide glyphs must take more than twice the width of the narrow
    // ones, which shows that the monospace equality above is not true of every face.
    EXPECT_GT(runWidth(p.get(), firstRowWith(p.get(), kLime) + 2, kLime),
              2 * runWidth(p.get(), firstRowWith(p.get(), kRed) + 2, kRed));

    // Blanks in pre are kept: three blanks are three characters wide.
    HtmlDocument blanks = page("<pre><span style='background: #ff0000'>a   b</span></pre>"
                               "<pre><span style='background: #00ff00'>a b</span></pre>");
    webtest::Surface b = drawn(blanks);
    const int kept = runWidth(b.get(), firstRowWith(b.get(), kRed) + 2, kRed);
    const int one = runWidth(b.get(), firstRowWith(b.get(), kLime) + 2, kLime);
    // "a   b" is five characters and "a b" is three. If the blanks are kept, the widths stand 5 to
    // 3. At 8 points a character, 40 * 3 = 120 = 24 * 5, and a slack of 3 allows for rounding.
    EXPECT_NEAR(kept * 3, one * 5, 3);
}

TEST(HtmlRender, FontFamilyListsComeToTheFirstFaceKnown) {
    PangoMeasuring pango;
    // The width of one text in the page's face for each family list.
    auto widthIn = [](const std::string& families) {
        // Each family list gets its own page, with the same text on a red ground, and the red
        // run's width identifies the face that was chosen.
        HtmlDocument doc = page("<div style=\"font-family: " + families +
                                "\"><span style='background: #ff0000'>Mill Hill</span></div>");
        webtest::Surface s = drawn(doc);
        return runWidth(s.get(), firstRowWith(s.get(), kRed) + 2, kRed);
    };
    // "monospace" alone is drawn smaller, as browsers draw it.
    const int sans = widthIn("sans-serif"), serif = widthIn("serif"), mono = widthIn("monospace, serif");
    ASSERT_GT(sans, 10);
    EXPECT_NE(serif, sans);
    EXPECT_NE(mono, sans);
    EXPECT_NE(mono, serif);
    EXPECT_LT(widthIn("monospace"), mono);
    struct Case {
        const char* families;
        int expected;
    };
    // Each list is expected to give the width of one of the three references. A list whose names
    // are all unrecognised, such as "NoSuchFace", comes out at the sans-serif width.
    const Case cases[] = {
        {"Georgia", serif},
        {"'Times New Roman', sans-serif", serif},
        {"Unknown Face, 'Songti SC', monospace", serif},
        {"Courier New", mono},
        {"NoSuchFace, Consolas, serif", mono},
        {"Arial, serif", sans},
        {"NoSuchFace", sans},
    };
    for (const Case& c : cases) EXPECT_EQ(widthIn(c.families), c.expected) << c.families;
}

TEST(HtmlRender, PresentationalAttributesAreMappedAsBrowsersMapThem) {
    // A row of two 50-point cells, measured along the middle of the row.
    auto table = [](const std::string& attributes, const std::string& cell = "") {
        // Builds a one-row table of two 50-point cells holding a non-breaking space. The optional
        // second argument adds attributes to the first cell only.
        return "<table " + attributes + "><tr><td width=50 " + cell + ">&nbsp;</td><td width=50>&nbsp;</td></tr></table>";
    };
    auto grayColumns = [](const HtmlDocument& doc) {
        webtest::Surface s = drawn(doc);
        // Counts gray pixels on the middle row of the content. Each vertical border crossing that
        // row adds one column per point of its width.
        const int middle = int(doc.contentSize().height / 2);
        return countPixels(s.get(), 0, middle, 320, 1, nearTo(kGray, 8));
    };
    // border: the table's frame and each cell's, left and right.
    EXPECT_EQ(grayColumns(page(table("border=1 cellspacing=0"))), 6);
    EXPECT_EQ(grayColumns(page(table("border=3 cellspacing=0"))), 10);
    EXPECT_EQ(grayColumns(page(table("border=0 cellspacing=0"))), 0);
    EXPECT_EQ(grayColumns(page(table("cellspacing=0"))), 0);
    // An author's rule wins over the attribute.
    EXPECT_EQ(grayColumns(page("<style>table, td { border: none; }</style>" + table("border=1"))), 0);

    struct Case {
        const char* what;
        std::string html;
        std::function<void(const HtmlDocument&, cairo_surface_t*)> check;
    };
    // The height with no padding attribute is the baseline for the cellpadding case.
    const double plain = page(table("cellspacing=0")).contentSize().height;
    const Case cases[] = {
        {"cellpadding adds to each side of every cell", table("cellspacing=0 cellpadding=10"),
         [plain](const HtmlDocument& doc, cairo_surface_t*) {
             // cellpadding=10 gives 10 points above and below the cell's line. It replaces a
             // default padding of 1 point on each of those sides, hence -2 + 20.
             EXPECT_EQ(doc.contentSize().height, plain - 2 + 20);
         }},
        {"cellspacing separates the cells", table("cellspacing=10 bgcolor=#ff0000", "bgcolor=#00ff00"),
         [](const HtmlDocument&, cairo_surface_t* s) {
             // The table's red ground must show above the cells at (30, 5) and left of the first
             // cell at (5, 15). The lime cell fills (15, 15), and x 67 falls in the 10-point
             // spacing between the first cell and the second.
             EXPECT_TRUE(near(pixelAt(s, 30, 5), kRed, 8));
             EXPECT_TRUE(near(pixelAt(s, 5, 15), kRed, 8));
             EXPECT_TRUE(near(pixelAt(s, 15, 15), kLime, 8));
             EXPECT_TRUE(near(pixelAt(s, 67, 15), kRed, 8));
         }},
        {"width of a table", "<table width=200 bgcolor=#ff0000><tr><td>x</td></tr></table>",
         [](const HtmlDocument&, cairo_surface_t* s) { EXPECT_EQ(runWidth(s, 1, kRed), 200); }},
        {"width in percent", "<table width='50%' bgcolor=#ff0000><tr><td>x</td></tr></table>",
         [](const HtmlDocument&, cairo_surface_t* s) { EXPECT_EQ(runWidth(s, 1, kRed), 160); }},
        {"align=center centres a table",
         "<table width=100 align=center bgcolor=#ff0000><tr><td>x</td></tr></table>",
         [](const HtmlDocument&, cairo_surface_t* s) {
             // A centred 100-point table spans 110 to 210. x 160 is inside it and x 100 is left of
             // it.
             EXPECT_TRUE(near(pixelAt(s, 160, 1), kRed, 8));
             EXPECT_TRUE(near(pixelAt(s, 100, 1), kWhite, 8));
         }},
        {"align=right and valign=bottom place a cell's text",
         "<table cellspacing=0><tr><td width=100 height=60 align=right valign=bottom>"
         "<span style='background:#00ff00'>x</span></td></tr></table>",
         [](const HtmlDocument&, cairo_surface_t* s) {
             // The 100 by 60 cell starts at the origin. Its lime text must stay out of the left 60
             // columns and the top 30 rows, and must appear in the bottom-right corner region.
             EXPECT_EQ(countPixels(s, 0, 0, 60, 60, nearTo(kLime, 8)), 0);
             EXPECT_EQ(countPixels(s, 0, 0, 102, 30, nearTo(kLime, 8)), 0);
             EXPECT_GT(countPixels(s, 60, 30, 42, 32, nearTo(kLime, 8)), 20);
         }},
        {"bgcolor of a row, legacy colour without '#'",
         "<table cellspacing=0><tr bgcolor=00ff00><td width=50>x</td></tr></table>",
         [](const HtmlDocument&, cairo_surface_t* s) { EXPECT_TRUE(near(pixelAt(s, 3, 2), kLime, 8)); }},
    };
    for (const Case& c : cases) {
        HtmlDocument doc = page(c.html);
        ASSERT_FALSE(doc.empty()) << c.what;
        webtest::Surface s = drawn(doc);
        // Labels any failure inside the check lambda with its case name.
        SCOPED_TRACE(c.what);
        c.check(doc, s.get());
    }
}

// Border styles as browsers draw them: solid all along, dashes and dots
// with gaps between them, double as two lines with a gap between.
TEST(HtmlRender, BorderStylesAreDrawnAsTheySay) {
    struct Case {
        const char* style;
        double minShare, maxShare;  // of the top border's middle row in red
        int minRuns, maxRuns;       // red stretches along it
    } cases[] = {{"solid", 1, 1, 1, 1},
                 {"dashed", 0.35, 0.8, 5, 7},
                 {"dotted", 0.3, 0.7, 15, 19},
                 {"double", 1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // A 200-point box with a 6-point border on each side is 212 points wide and starts at x 0.
        // Its top border fills rows 0 to 5.
        const HtmlDocument doc =
            page(std::string("<div style='width:200px;height:40px;border:6px ") + c.style + " #ff0000'></div>");
        webtest::Surface s = drawn(doc);
        // The top border's rows 6 points high across 212 points.
        const int row = std::string(c.style) == "double" ? 1 : 3;
        const int red = countPixels(s.get(), 0, row, 212, 1, nearTo(kRed, 60));
        // The lower bound has two pixels of slack. For dashed, red must cover between int(74.2) -
        // 2 = 72 and int(169.6) = 169 of the 212 columns.
        EXPECT_GE(red, int(212 * c.minShare) - 2);
        EXPECT_LE(red, int(212 * c.maxShare));
        int runs = 0;
        // A run starts at each red pixel whose left neighbour is not red, or at column 0. Solid
        // and double therefore count 1, and dashes and dots count once each.
        for (int x = 0; x < 212; ++x)
            if (near(pixelAt(s.get(), x, row), kRed, 60) && (x == 0 || !near(pixelAt(s.get(), x - 1, row), kRed, 60)))
                ++runs;
        EXPECT_GE(runs, c.minRuns);
        EXPECT_LE(runs, c.maxRuns);
        if (std::string(c.style) == "double")  // the gap in the middle
            EXPECT_EQ(countPixels(s.get(), 20, 3, 170, 1, nearTo(kRed, 60)), 0);
    }
}

TEST(HtmlRender, ListsAreNumberedAsBrowsersNumberThem) {
    // Each item on a row of 20 points; a marker is drawn left of the item's
    // text, in the 40 points of the list's padding. Markers drawn alike are
    // the same number.
    const std::string style =
        "<style>ol, ul { margin: 0; } li { line-height: 20px; }</style>";
    auto markers = [&style](const std::string& list) {
        HtmlDocument doc = page(style + list);
        return drawn(doc);
    };
    // Compares two 40 by 20 marker blocks pixel for pixel. A row number times 20 gives the block's
    // top.
    auto sameMarker = [](cairo_surface_t* a, int rowA, cairo_surface_t* b, int rowB) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                if (pixelAt(a, x, rowA * 20 + y) != pixelAt(b, x, rowB * 20 + y)) return false;
        return true;
    };
    // Counts near-black pixels in a row's marker block. The loose tolerance of 80 takes in the
    // antialiased edges of the marker glyphs.
    auto inked = [](cairo_surface_t* s, int row) { return countPixels(s, 0, row * 20, 40, 20, nearTo(0xFF000000, 80)); };

    std::string items;
    // Eleven items give a reference list in which the marker at row r is item r + 1. Row 10 is
    // therefore the eleventh item.
    for (int i = 1; i <= 11; ++i) items += "<li>item</li>";
    webtest::Surface plain = markers("<ol>" + items + "</ol>");
    for (int row = 0; row < 11; ++row) EXPECT_GT(inked(plain.get(), row), 5) << row;
    // Adjacent markers must differ, so a list that draws the same marker on every row can't pass
    // the comparisons below.
    EXPECT_FALSE(sameMarker(plain.get(), 0, plain.get(), 1)) << "1. and 2.";
    EXPECT_FALSE(sameMarker(plain.get(), 1, plain.get(), 2)) << "2. and 3.";

    struct Case {
        const char* what;
        std::string list;
        int row;
        std::string reference;  // drawn like `referenceRow` of this list
        int referenceRow;
    };
    // Worked rows: start=5 makes row 1 the sixth item, which is reference row 5. value=10 makes
    // the next item the eleventh, which is row 10. In the first nested case, row 3 is the outer
    // list's second item and is compared with row 1.
    const Case cases[] = {
        {"start", "<ol start=5><li>item</li><li>item</li></ol>", 1, "<ol>" + items + "</ol>", 5},
        {"value", "<ol><li>item</li><li value=10>item</li><li>item</li></ol>", 2, "<ol>" + items + "</ol>", 10},
        {"a nested list leaves the outer count going",
         "<ol><li>item<ol><li>item</li><li>item</li></ol></li><li>item</li></ol>", 3, "<ol>" + items + "</ol>", 1},
        {"nested numbers restart", "<ol><li>item<ol><li>item</li><li>item</li></ol></li></ol>", 2,
         "<ol>" + items + "</ol>", 1},
        {"type=a", "<ol type=a><li>item</li><li>item</li></ol>", 1,
         "<ol style='list-style-type: lower-alpha'><li>item</li><li>item</li></ol>", 1},
        {"type=I", "<ol type=I><li>item</li><li>item</li><li>item</li></ol>", 2,
         "<ol style='list-style-type: upper-roman'><li>item</li><li>item</li><li>item</li></ol>", 2},
        {"type=square", "<ul type=square><li>item</li></ul>", 0,
         "<ul style='list-style-type: square'><li>item</li></ul>", 0},
    };
    for (const Case& c : cases) {
        webtest::Surface list = markers(c.list);
        webtest::Surface reference = markers(c.reference);
        // Nested items are indented: compare the markers where they are.
        const bool nestedRow = c.list.find("<ol><li>item<ol>") == 0 && c.row > 0 && c.row < 3;
        if (nestedRow) {
            bool same = true;
            for (int y = 0; y < 20 && same; ++y)
                for (int x = 0; x < 40 && same; ++x)
                    same = pixelAt(list.get(), 40 + x, c.row * 20 + y) == pixelAt(reference.get(), x, c.referenceRow * 20 + y);
            EXPECT_TRUE(same) << c.what;
        } else {
            EXPECT_TRUE(sameMarker(list.get(), c.row, reference.get(), c.referenceRow)) << c.what;
        }
        // The reference block must hold ink, so a match between two blank blocks can't pass.
        EXPECT_GT(inked(reference.get(), c.referenceRow), 3) << c.what;
    }
}

TEST(HtmlRender, InPageLinkTargetsAreTheTopsOfTheirElements) {
    HtmlDocument doc = page(R"html(<div style="height: 500px">top</div>
        <h2 id="second" style="margin: 30px 0 0; padding-top: 5px; border-top: 2px solid black">Second</h2>
        <div style="height: 200px"><a name="named"></a><p style="margin: 0">named here</p></div>
        <p id="%E7%AC%AC" style="margin: 0">decoded</p><p id="第二" style="margin: 0">ideographs</p>
        <p style="margin: 0"><a id="inline">inline words</a></p>
        <div style="height: 2000px"></div>)html");
    ASSERT_FALSE(doc.empty());
    // The second div starts at 500, and the heading's 30-point top margin puts its border top at
    // 530. Adding the 2-point border, 5-point padding and one line of 24 * 1.2 = 28.8 gives 565.8.
    // The heading's bottom margin is 0, so the next div starts there.
    const double h2Bottom = 530 + 2 + 5 + 24 * 1.2;  // its border, padding and one line
    const double line = 16 * 1.2;
    struct Case {
        const char* fragment;
        // nullopt means anchorTop must find no target for that fragment.
        std::optional<double> top;
    };
    const Case cases[] = {
        {"second", 530},  // the border's top, below the margin
        // An empty <a name> is where the content after it starts.
        {"named", h2Bottom},
        // Fragments are decoded before they are compared.
        {"%25E7%25AC%25AC", h2Bottom + 200},
        {"%E7%AC%AC%E4%BA%8C", h2Bottom + 200 + line},
        {"inline", h2Bottom + 200 + 2 * line},
        {"missing", std::nullopt},
        {"", std::nullopt},
        // "top" is the page's top when nothing bears that name.
        {"top", 0},
    };
    for (const Case& c : cases) {
        const std::optional<double> top = doc.anchorTop(c.fragment);
        // Presence is asserted before the value is read, so a missing top is never dereferenced.
        // The 1-point tolerance allows for fractional line heights.
        ASSERT_EQ(top.has_value(), c.top.has_value()) << c.fragment;
        if (top) {
            EXPECT_NEAR(*top, *c.top, 1) << c.fragment;
        }
    }
}

