/*
 * Builds a two-page PDF with cairo through webtest::pdfBytes, opens it in PdfDocument at a view
 * width, and checks the page geometry, the pixels drawn, which pages a visible area draws, and
 * that bad or damaged bytes give an empty or harmless document. Each drawing surface starts filled
 * with kGrey, so a pixel left untouched can be told apart from paper white or ink.
 */
#include <gtest/gtest.h>

#include "platform/web/PdfDocument.h"
#include "tests/web/WebTestSupport.h"

using web::PdfDocument;
using webtest::countPixels;

namespace {

constexpr uint32_t kGrey = 0xFF808080;
constexpr double kPageWidth = 200;
constexpr double kPageHeight = 300;

// Two pages: a black square near the top-left corner of the first, near the
// bottom-right corner of the second.
std::string twoPages() {
    return webtest::pdfBytes(kPageWidth, kPageHeight, 2, [](cairo_t* cr, int page) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        if (page == 0)
            cairo_rectangle(cr, 20, 20, 60, 60);
        else
            cairo_rectangle(cr, 120, 220, 60, 60);
        cairo_fill(cr);
    });
}

bool dark(uint32_t p) {
    return webtest::near(p, 0xFF000000, 30);
}
bool white(uint32_t p) {
    return webtest::near(p, 0xFFFFFFFF, 3);
}

}  // namespace

TEST(PdfDocument, PagesStackAtTheViewWidthWithAGap) {
    PdfDocument pdf(twoPages(), 400);
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_EQ(pdf.pageSize(0), CGSizeMake(kPageWidth, kPageHeight));
    // An index past the last page is expected to give a zero size rather than fail.
    EXPECT_EQ(pdf.pageSize(2), CGSizeZero);
    // Twice the page's width: each 600 points high.
    EXPECT_EQ(pdf.pageFrame(0), CGRectMake(0, 0, 400, 600));
    EXPECT_EQ(pdf.pageFrame(1), CGRectMake(0, 600 + 8, 400, 600));
    EXPECT_EQ(pdf.contentSize(), CGSizeMake(400, 1200 + 8));

    // Laying out again at width 100 scales each 200 by 300 page by 0.5 to 150 high, so the content
    // is 150 + 8 + 150 = 308 high.
    pdf.layout(100);
    EXPECT_EQ(pdf.contentSize(), CGSizeMake(100, 300 + 8));
}

TEST(PdfDocument, DrawsInkWhereEachPageHasIt) {
    PdfDocument pdf(twoPages(), 400);
    const CGSize size = pdf.contentSize();
    webtest::Surface s = webtest::imageSurface(int(size.width), int(size.height), kGrey);
    webtest::drawInto(s.get(), [&](cairo_t* cr) { pdf.draw(cr, CGRectMake(0, 0, size.width, size.height)); });
    // The second page starts below the first page and the gap, at 600 + 8 = 608.
    const int second = int(pdf.pageFrame(1).origin.y);
    // A square of 60 points scaled by 2 covers 120 pixels: the first from 40 to 160, the second
    // from 240 to 360 across and 440 to 560 down within its page. Each dark area is inset by 4
    // pixels per side, giving 112 pixels each way, so anti-aliased edges are left out of the
    // count.
    struct Area {
        const char* name;
        int x, y, w, h;
        bool (*match)(uint32_t);
        int expected;
    };
    // The squares scaled twice (120 x 120), paper white elsewhere, the gap
    // left as it was.
    const Area areas[] = {
        {"first square", 44, 44, 112, 112, dark, 112 * 112},
        {"first page's right", 250, 40, 120, 120, white, 120 * 120},
        {"first page's bottom", 240, 440, 120, 120, white, 120 * 120},
        {"gap", 0, 600, 400, 8, [](uint32_t p) { return p == kGrey; },
         400 * 8},
        {"second page's top", 44, second + 44, 112, 112, white, 112 * 112},
        {"second square", 244, second + 444, 112, 112, dark, 112 * 112},
    };
    for (const Area& a : areas)
        EXPECT_EQ(countPixels(s.get(), a.x, a.y, a.w, a.h, a.match), a.expected) << a.name;
}

// At two device pixels a point the pages are drawn at that resolution, not
// drawn at one and stretched: the square's edges stay sharp.
TEST(PdfDocument, PagesAreDrawnAtTheDevicesResolution) {
    PdfDocument pdf(twoPages(), 400);
    webtest::Surface s = webtest::imageSurface(800, 1200, kGrey);
    webtest::drawInto(s.get(), [&](cairo_t* cr) {
        cairo_scale(cr, 2, 2);
        pdf.draw(cr, CGRectMake(0, 0, 400, 600));
    });
    // The first square covers device pixels 80 to 319 each way.
    EXPECT_EQ(countPixels(s.get(), 80, 80, 240, 240, dark), 240 * 240);
    // At a scale of 4 device pixels per page point, the square's edges fall on whole pixels (80
    // and 320). A ring from 60 to 340 that holds any pixel neither dark nor white would mean the
    // page was stretched from a lower resolution.
    const int blurred = countPixels(s.get(), 60, 60, 280, 280, [](uint32_t p) { return !dark(p) && !white(p); });
    EXPECT_EQ(blurred, 0);
}

TEST(PdfDocument, DrawsOnlyPagesThatMeetTheVisibleArea) {
    PdfDocument pdf(twoPages(), 400);
    const CGSize size = pdf.contentSize();
    webtest::Surface s = webtest::imageSurface(int(size.width), int(size.height), kGrey);
    const CGRect second = pdf.pageFrame(1);
    // Only the second page's frame is passed as the visible area, so the first page's 400 by 600
    // pixels must stay grey.
    webtest::drawInto(s.get(), [&](cairo_t* cr) { pdf.draw(cr, second); });
    EXPECT_EQ(countPixels(s.get(), 0, 0, 400, 600, [](uint32_t p) { return p == kGrey; }), 400 * 600);
    EXPECT_GT(countPixels(s.get(), 0, int(second.origin.y), 400, 600, white), 0);
}

TEST(PdfDocument, BytesThatAreNotAPdfMakeAnEmptyDocument) {
    const std::string pdf = twoPages();
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The "too large" case is a valid PDF padded with kMaxDocumentBytes spaces, so its size alone
    // passes the limit.
    const Case cases[] = {
        {"empty", ""},
        {"text", "<html><body>not a PDF</body></html>"},
        {"header only", "%PDF-1.4\n"},
        {"header and garbage", "%PDF-1.7\n" + std::string(4096, '\x9c') + "\n%%EOF"},
        {"PNG", webtest::pngBytes(4, 4, 0xFF000000)},
        {"too large", pdf + std::string(web::kMaxDocumentBytes, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc(c.bytes, 320);
        EXPECT_TRUE(doc.empty());
        EXPECT_EQ(doc.contentSize(), CGSizeZero);
        EXPECT_EQ(doc.pageFrame(0), CGRectZero);
        // Drawing an empty document must leave all 100 pixels of the small grey surface as they
        // were.
        webtest::Surface s = webtest::imageSurface(10, 10, kGrey);
        webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, 10, 10)); });
        EXPECT_EQ(countPixels(s.get(), 0, 0, 10, 10, [](uint32_t p) { return p == kGrey; }), 100);
    }
}

TEST(PdfDocument, DamagedFilesDoNotHarm) {
    const std::string pdf = twoPages();
    // Cut in half, cut short of its tail, or with every 97th byte from offset 200 flipped by XOR.
    const std::string damaged[] = {
        pdf.substr(0, pdf.size() / 2),
        pdf.substr(0, pdf.size() - 40),
        [&] {
            std::string s = pdf;
            for (size_t i = 200; i < s.size(); i += 97) s[i] = char(s[i] ^ 0x5A);
            return s;
        }(),
    };
    for (const std::string& bytes : damaged) {
        PdfDocument doc(bytes, 320);
        // Only the page count is bounded. Drawing is run at whatever size results so that a crash
        // or hang fails the test.
        EXPECT_LE(doc.pageCount(), 2);
        const CGSize size = doc.contentSize();
        webtest::Surface s = webtest::imageSurface(320, 400, kGrey);
        webtest::drawInto(s.get(), [&](cairo_t* cr) { doc.draw(cr, CGRectMake(0, 0, size.width, size.height)); });
    }
}
