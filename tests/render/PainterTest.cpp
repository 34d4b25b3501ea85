// The painter: small trees drawn off screen, checked at known pixels.

#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "platform/kit/Resources.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/render/Canvas.h"
#include "platform/render/Images.h"
#include "platform/render/Painter.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace render;
using rendertest::colorNear;
using rendertest::inkBox;
using rendertest::inkCount;
using rendertest::pngBytes;

namespace {

class PainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock();
        root = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
        root->setBackgroundColor(UIColor::whiteColor());
    }
    void TearDown() override {
        if (auto* r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
    }
    std::unique_ptr<Canvas> draw(double scale = 1) {
        FrameOptions o;
        o.scale = scale;
        return renderView(root.get(), o);
    }
    template <class V, class... A>
    std::shared_ptr<V> add(A&&... args) {
        auto v = std::make_shared<V>(std::forward<A>(args)...);
        root->addSubview(v);
        return v;
    }
    std::shared_ptr<UIView> root;
};

const Pixel kWhite{255, 255, 255, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

TEST_F(PainterTest, BackgroundsHiddenAlphaAndStacking) {
    auto red = add<UIView>(CGRectMake(10, 10, 50, 50));
    red->setBackgroundColor(UIColor::redColor());
    auto blue = add<UIView>(CGRectMake(40, 40, 50, 50));
    blue->setBackgroundColor(UIColor::blueColor());
    auto hidden = add<UIView>(CGRectMake(100, 10, 50, 50));
    hidden->setBackgroundColor(UIColor::redColor());
    hidden->setHidden(true);
    auto invisible = add<UIView>(CGRectMake(100, 100, 50, 50));
    invisible->setBackgroundColor(UIColor::redColor());
    invisible->setAlpha(0);
    // A child of a hidden view is not drawn either.
    auto hiddenParent = add<UIView>(CGRectMake(10, 120, 50, 50));
    hiddenParent->setHidden(true);
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    child->setBackgroundColor(UIColor::blueColor());
    hiddenParent->addSubview(child);
    auto half = add<UIView>(CGRectMake(160, 160, 30, 30));
    half->setBackgroundColor(UIColor::redColor());
    half->setAlpha(0.5);

    auto c = draw();
    EXPECT_EQ(c->pixel(15, 15), kRed);
    EXPECT_EQ(c->pixel(50, 50), kBlue);  // the later subview is on top
    EXPECT_EQ(c->pixel(120, 30), kWhite);
    EXPECT_EQ(c->pixel(120, 120), kWhite);
    EXPECT_EQ(c->pixel(30, 140), kWhite);
    EXPECT_TRUE(colorNear(c->pixel(175, 175), {255, 128, 128, 255}, 2));
    EXPECT_EQ(c->width(), 200);

    // At twice the scale, the same view covers twice the pixels.
    auto c2 = draw(2);
    EXPECT_EQ(c2->width(), 400);
    EXPECT_EQ(c2->pixel(21, 21), kRed);
    EXPECT_EQ(c2->pixel(19, 19), kWhite);
}

TEST_F(PainterTest, ClippingCornersAndBorders) {
    auto clip = add<UIView>(CGRectMake(10, 10, 40, 40));
    clip->setClipsToBounds(true);
    auto inner = std::make_shared<UIView>(CGRectMake(20, 20, 60, 60));
    inner->setBackgroundColor(UIColor::redColor());
    clip->addSubview(inner);
    auto open = add<UIView>(CGRectMake(110, 10, 40, 40));
    auto inner2 = std::make_shared<UIView>(CGRectMake(20, 20, 60, 60));
    inner2->setBackgroundColor(UIColor::redColor());
    open->addSubview(inner2);

    auto round = add<UIView>(CGRectMake(10, 110, 60, 60));
    round->setBackgroundColor(UIColor::blueColor());
    round->layer().setCornerRadius(20);
    round->layer().setBorderWidth(4);
    round->layer().setBorderColor(UIColor::redColor());

    auto c = draw();
    EXPECT_EQ(c->pixel(45, 45), kRed);    // inside the clipping view
    EXPECT_EQ(c->pixel(60, 60), kWhite);  // outside it: clipped
    EXPECT_EQ(c->pixel(160, 60), kRed);   // not clipped
    EXPECT_EQ(c->pixel(11, 111), kWhite);  // the rounded corner
    EXPECT_EQ(c->pixel(40, 140), kBlue);
    EXPECT_EQ(c->pixel(40, 111), kRed);  // the border along the top edge
}

TEST_F(PainterTest, LabelTextIsDrawnWhereItsAlignmentPutsIt) {
    struct Case {
        NSTextAlignment alignment;
        double minX, maxX;  // where the ink must lie
    };
    for (const Case& k : {Case{NSTextAlignmentLeft, 10, 110}, Case{NSTextAlignmentCenter, 60, 140},
                          Case{NSTextAlignmentRight, 90, 190}}) {
        SetUp();
        auto label = add<UILabel>(CGRectMake(10, 20, 180, 30));
        label->setText(std::string("你好 Hi"));
        label->setFont(UIFont::systemFontOfSize(20));
        label->setTextAlignment(k.alignment);
        auto c = draw();
        auto box = inkBox(*c, CGRectMake(0, 0, 200, 200), kWhite);
        ASSERT_TRUE(box) << "alignment " << k.alignment;
        EXPECT_GE(box->origin.x, k.minX) << "alignment " << k.alignment;
        EXPECT_LE(box->origin.x + box->size.width, k.maxX) << "alignment " << k.alignment;
        EXPECT_GT(box->origin.y, 20);
        EXPECT_LT(box->origin.y + box->size.height, 50);
        EXPECT_GT(inkCount(*c, CGRectMake(10, 20, 180, 30), kWhite), 60);
    }
}

TEST_F(PainterTest, LabelLinesWrappingAndColour) {
    const std::string text = "一二三四五六七八九十一二三四五六七八九十";
    auto one = add<UILabel>(CGRectMake(0, 0, 100, 100));
    one->setText(text);
    one->setFont(UIFont::systemFontOfSize(15));
    one->setTextColor(UIColor::redColor());
    auto many = add<UILabel>(CGRectMake(100, 0, 100, 100));
    many->setText(text);
    many->setFont(UIFont::systemFontOfSize(15));
    many->setNumberOfLines(0);
    auto c = draw();
    auto oneBox = inkBox(*c, CGRectMake(0, 0, 100, 100), kWhite);
    auto manyBox = inkBox(*c, CGRectMake(100, 0, 100, 100), kWhite);
    ASSERT_TRUE(oneBox && manyBox);
    EXPECT_LT(oneBox->size.height, 20);  // one line, truncated
    EXPECT_LE(oneBox->origin.x + oneBox->size.width, 100);
    EXPECT_GT(manyBox->size.height, 50);  // wrapped on several lines
    EXPECT_LE(manyBox->origin.x + manyBox->size.width, 200);
    // The text colour: the darkest ink of the red label is red.
    bool sawRed = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (colorNear(c->pixel(x, y), kRed, 40)) sawRed = true;
    EXPECT_TRUE(sawRed);
}

TEST_F(PainterTest, PlaceholderHasTheManifestSize) {
    // A resource folder whose manifest names "nopicture" (52 x 30 points)
    // without a PNG.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "images");
    testsupport::writeFile(dir.path() / "images" / "manifest.json", R"({"nopicture": [52, 30]})");
    Resources::setDirectory(dir.path());
    UIImage::reloadManifest();
    auto image = UIImage::imageNamed("nopicture");
    Resources::setDirectory({});
    UIImage::reloadManifest();
    ASSERT_TRUE(image);
    ASSERT_FALSE(image->file());
    auto view = add<UIImageView>(CGRectMake(20, 20, 120, 100));
    view->setImage(image);
    view->setContentMode(UIViewContentModeCenter);
    auto c = draw();
    auto box = inkBox(*c, CGRectMake(0, 0, 200, 200), kWhite);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, CGRectMake(20 + 34, 20 + 35, 52, 30));

    // Scaled to fill, it takes the view's frame.
    view->setContentMode(UIViewContentModeScaleToFill);
    box = inkBox(*draw(), CGRectMake(0, 0, 200, 200), kWhite);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, CGRectMake(20, 20, 120, 100));

    // A button centres its image at the image's size.
    view->removeFromSuperview();
    auto button = add<UIButton>(CGRectMake(0, 0, 200, 200));
    button->setImageforState(image, UIControlStateNormal);
    box = inkBox(*draw(), CGRectMake(0, 0, 200, 200), kWhite);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, CGRectMake(74, 85, 52, 30));
}

// A named picture comes in the pixels of the resources' scale: the plain
// PNG at 1 (a window at one pixel per point), the "@2x" one at 2, the other
// one when only that is there. Pixels once loaded stay.
TEST_F(PainterTest, NamedPicturesAreLoadedForTheResourcesScale) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "images");
    testsupport::writeFile(dir.path() / "images" / "manifest.json",
                           R"({"both": [10, 10], "only2x": [10, 10], "only1x": [10, 10]})");
    testsupport::writeFile(dir.path() / "images" / "both.png", pngBytes(10, 10, 0xFFFF0000));
    testsupport::writeFile(dir.path() / "images" / "both@2x.png", pngBytes(20, 20, 0xFF0000FF));
    testsupport::writeFile(dir.path() / "images" / "only2x@2x.png", pngBytes(20, 20, 0xFF0000FF));
    testsupport::writeFile(dir.path() / "images" / "only1x.png", pngBytes(10, 10, 0xFFFF0000));
    Resources::setDirectory(dir.path());
    struct Case {
        int scale;
        const char* name;
        int pixels;
        Pixel colour;
    };
    for (const Case& c : {Case{1, "both", 10, kRed}, Case{2, "both", 20, kBlue}, Case{1, "only2x", 20, kBlue},
                          Case{2, "only1x", 10, kRed}}) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + c.name);
        UIImage::reloadManifest();
        UIImage::setResourceScale(c.scale);
        auto image = UIImage::imageNamed(c.name);
        ASSERT_TRUE(image);
        auto view = add<UIImageView>(image);
        view->setFrame(CGRectMake(10, 10, 10, 10));
        auto drawn = draw(1);
        EXPECT_EQ(image->pixelWidth(), c.pixels);
        EXPECT_EQ(image->file()->filename().string().find("@2x") != std::string::npos, c.pixels == 20);
        EXPECT_EQ(drawn->pixel(15, 15), c.colour);
        view->removeFromSuperview();
        // Loaded, it keeps its pixels whatever the scale becomes.
        UIImage::setResourceScale(3 - c.scale);
        EXPECT_EQ(image->pixelWidth(), c.pixels);
        EXPECT_EQ(image->file()->filename().string().find("@2x") != std::string::npos, c.pixels == 20);
    }
    UIImage::setResourceScale(2);
    Resources::setDirectory({});
    UIImage::reloadManifest();
}

TEST_F(PainterTest, ImagesFromDataAndFromResourcePNGs) {
    // Decoded data: a 4 x 4 red PNG drawn stretched over 40 x 40 points.
    auto decoded = UIImage::imageWithData(pngBytes(4, 4, 0xFFFF0000));
    ASSERT_TRUE(decoded);
    auto view = add<UIImageView>(CGRectMake(10, 10, 40, 40));
    view->setImage(decoded);

    // A resource folder whose manifest names "dot" (10 x 10 points) with a
    // 20 x 20 pixel blue PNG.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "images");
    testsupport::writeFile(dir.path() / "images" / "manifest.json", R"({"dot": [10, 10], "nopicture": [30, 20]})");
    testsupport::writeFile(dir.path() / "images" / "dot.png", pngBytes(20, 20, 0xFF0000FF));
    Resources::setDirectory(dir.path());
    UIImage::reloadManifest();
    auto dot = UIImage::imageNamed("dot.png");
    Resources::setDirectory({});
    UIImage::reloadManifest();
    ASSERT_TRUE(dot);
    auto dotView = add<UIImageView>(dot);
    dotView->setFrame(CGRectMake(100, 100, 10, 10));

    // A colour image fills its rectangle.
    auto colour = add<UIImageView>(CGRectMake(150, 10, 20, 20));
    colour->setImage(UIImage::imageWithColor(UIColor::greenColor()));

    auto c = draw(2);
    EXPECT_EQ(c->pixel(25 * 2, 25 * 2), kRed);
    EXPECT_EQ(c->pixel(9 * 2, 9 * 2), kWhite);
    EXPECT_EQ(c->pixel(105 * 2, 105 * 2), kBlue);
    auto box = inkBox(*c, CGRectMake(180, 180, 60, 60), kWhite);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, CGRectMake(200, 200, 20, 20));  // device pixels at scale 2
    EXPECT_EQ(c->pixel(160 * 2, 20 * 2), (Pixel{0, 255, 0, 255}));

    // Decoded and resource pictures alike are drawn from the image's own
    // pixels: the painter keeps no second copy.
    for (const auto& image : {decoded, dot}) {
        cairo_surface_t* surface = ImageCache::shared().surfaceFor(image);
        ASSERT_TRUE(surface);
        EXPECT_EQ(static_cast<const void*>(cairo_image_surface_get_data(surface)),
                  static_cast<const void*>(image->premultiplied()->data()));
    }
}

TEST_F(PainterTest, StretchableImageKeepsItsCaps) {
    // 10 x 10: a 3-point blue frame around red; stretched to 100 x 40.
    std::string png = rendertest::pngWith(10, 10, [](int x, int y) {
        return (x < 3 || y < 3 || x >= 7 || y >= 7) ? 0xFF0000FFu : 0xFFFF0000u;
    });
    auto image = UIImage::imageWithData(png)->stretchableImageWithLeftCapWidthtopCapHeight(3, 3);
    auto view = add<UIImageView>(CGRectMake(0, 0, 100, 40));
    view->setImage(image);
    auto c = draw();
    EXPECT_EQ(c->pixel(1, 20), kBlue);   // left cap
    EXPECT_EQ(c->pixel(98, 20), kBlue);  // right cap, not stretched away
    EXPECT_EQ(c->pixel(50, 1), kBlue);
    EXPECT_EQ(c->pixel(50, 20), kRed);   // stretched middle
    EXPECT_EQ(c->pixel(5, 20), kRed);    // the cap stays 3 points wide
}

// A stretchable image of 10 x 10 pixels: a 3-pixel frame of one colour
// around another.
std::shared_ptr<UIImage> framedImage(uint32_t frame, uint32_t middle) {
    std::string png = rendertest::pngWith(10, 10, [=](int x, int y) {
        return (x < 3 || y < 3 || x >= 7 || y >= 7) ? frame : middle;
    });
    return UIImage::imageWithData(png)->stretchableImageWithLeftCapWidthtopCapHeight(3, 3);
}

TEST_F(PainterTest, StretchableImagesRedrawWhenTheirImageOrSizeChanges) {
    const Pixel kGreen{0, 255, 0, 255}, kYellow{255, 255, 0, 255};
    auto blueRed = framedImage(0xFF0000FFu, 0xFFFF0000u);
    auto greenYellow = framedImage(0xFF00FF00u, 0xFFFFFF00u);
    // Half a point off the pixel grid, as rows of a table often are.
    auto view = add<UIImageView>(CGRectMake(10, 10.5, 100, 40));
    view->setImage(blueRed);
    auto c = draw();
    EXPECT_EQ(c->pixel(11, 30), kBlue);
    EXPECT_EQ(c->pixel(60, 30), kRed);
    EXPECT_EQ(c->pixel(108, 30), kBlue);

    // Another image of the same size in the same place.
    view->setImage(greenYellow);
    c = draw();
    EXPECT_EQ(c->pixel(11, 30), kGreen);
    EXPECT_EQ(c->pixel(60, 30), kYellow);

    // The first image again, narrower and lower: its right cap moves in.
    view->setImage(blueRed);
    view->setFrame(CGRectMake(10, 60.25, 60, 40));
    c = draw();
    EXPECT_EQ(c->pixel(68, 80), kBlue);
    EXPECT_EQ(c->pixel(64, 80), kRed);
    EXPECT_EQ(c->pixel(90, 80), kWhite);
    EXPECT_EQ(c->pixel(60, 30), kWhite);  // nothing left where it was

    // The same image at two sizes in one frame, and at twice the scale.
    auto wide = add<UIImageView>(CGRectMake(10, 120, 180, 30));
    wide->setImage(blueRed);
    c = draw(2);
    EXPECT_EQ(c->pixel(2 * 68, 2 * 80), kBlue);
    EXPECT_EQ(c->pixel(2 * 64, 2 * 80), kRed);
    EXPECT_EQ(c->pixel(2 * 188, 2 * 135), kBlue);
    EXPECT_EQ(c->pixel(2 * 150, 2 * 135), kRed);

    // An image that is gone, then a new one (which may take its address).
    view->setImage(framedImage(0xFF00FF00u, 0xFFFFFF00u));
    c = draw();
    EXPECT_EQ(c->pixel(64, 80), kYellow);
    view->setImage(nullptr);
    view->setImage(framedImage(0xFF0000FFu, 0xFFFF0000u));
    c = draw();
    EXPECT_EQ(c->pixel(64, 80), kRed);
    EXPECT_EQ(c->pixel(68, 80), kBlue);
}

TEST_F(PainterTest, HighlightedButtonDarkensItsStretchableBackgroundInPlace) {
    // Inside a clipping view, so that the darkening group starts at its corner.
    auto box = add<UIView>(CGRectMake(15, 25, 150, 100));
    box->setClipsToBounds(true);
    auto button = std::make_shared<UIButton>(CGRectMake(5.5, 5.5, 100, 40));
    box->addSubview(button);
    button->setBackgroundImageforState(framedImage(0xFF0000FFu, 0xFFFF0000u), UIControlStateNormal);
    auto c = draw();
    EXPECT_EQ(c->pixel(22, 50), kBlue);
    EXPECT_EQ(c->pixel(70, 50), kRed);
    EXPECT_EQ(c->pixel(19, 50), kWhite);
    button->setHighlighted(true);
    c = draw();
    EXPECT_TRUE(colorNear(c->pixel(22, 50), {0, 0, 179, 255}, 2));
    EXPECT_TRUE(colorNear(c->pixel(70, 50), {179, 0, 0, 255}, 2));
    EXPECT_TRUE(colorNear(c->pixel(118, 50), {0, 0, 179, 255}, 2));
    EXPECT_EQ(c->pixel(19, 50), kWhite);
    EXPECT_EQ(c->pixel(122, 50), kWhite);
}

TEST_F(PainterTest, ButtonsFollowTheirState) {
    auto button = add<UIButton>(CGRectMake(0, 0, 100, 40));
    button->setBackgroundImageforState(UIImage::imageWithColor(UIColor::blueColor()), UIControlStateNormal);
    button->setBackgroundImageforState(UIImage::imageWithColor(UIColor::redColor()), UIControlStateSelected);
    button->setTitleforState(std::string("OK"), UIControlStateNormal);
    button->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColorforState(UIColor::greenColor(), UIControlStateSelected);
    auto c = draw();
    EXPECT_EQ(c->pixel(5, 5), kBlue);
    const auto white = inkCount(*c, CGRectMake(30, 5, 40, 30), kBlue);
    EXPECT_GT(white, 20);  // the title
    button->setSelected(true);
    c = draw();
    EXPECT_EQ(c->pixel(5, 5), kRed);
    bool sawGreen = false;
    for (int y = 5; y < 35; ++y)
        for (int x = 30; x < 70; ++x)
            if (colorNear(c->pixel(x, y), {0, 255, 0, 255}, 60)) sawGreen = true;
    EXPECT_TRUE(sawGreen);

    // Title insets move the title.
    button->setSelected(false);
    auto before = inkBox(*draw(), CGRectMake(0, 0, 100, 40), kBlue);
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 40, 0, 0));
    auto after = inkBox(*draw(), CGRectMake(0, 0, 100, 40), kBlue);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->origin.x - before->origin.x, 20, 1);
}

TEST_F(PainterTest, TextFieldsMaskSecureTextShowPlaceholderAndCaret) {
    auto secure = add<UITextField>(CGRectMake(0, 0, 200, 30));
    secure->setText(std::string("abc"));
    secure->setSecureTextEntry(true);
    auto canvasSecure = draw();
    secure->setSecureTextEntry(false);
    secure->setText(std::string("\u2022\u2022\u2022"));
    auto canvasDots = draw();
    secure->setText(std::string("abc"));
    auto canvasPlain = draw();
    EXPECT_TRUE(rendertest::sameImage(*canvasSecure, *canvasDots));
    EXPECT_FALSE(rendertest::sameImage(*canvasSecure, *canvasPlain));

    // Empty: the placeholder in grey; focused: the caret in the tint colour.
    secure->setText(std::string());
    secure->setPlaceholder(std::string("用户名"));
    auto c = draw();
    EXPECT_GT(inkCount(*c, CGRectMake(0, 0, 200, 30), kWhite), 20);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_GE(c->pixel(x, y).r, 150) << "placeholder ink is light";
    auto tinted = [](const Canvas& cv) {
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (colorNear(cv.pixel(x, y), {0, 122, 255, 255}, 30)) ++n;
        return n;
    };
    EXPECT_EQ(tinted(*c), 0);
    ASSERT_TRUE(secure->becomeFirstResponder());
    EXPECT_GT(tinted(*draw()), 20);

    // The input method's composition is drawn after the text.
    secure->setText(std::string("ab"));
    Painter painter;
    auto drawWith = [&](const std::string& composition) {
        auto canvas = std::make_unique<Canvas>(200, 200);
        cairo_t* cr = cairo_create(canvas->surface());
        painter.setComposition(composition);
        painter.paint(cr, root.get());
        cairo_destroy(cr);
        return canvas;
    };
    auto plain = drawWith("");
    auto composing = drawWith("ni");
    auto a = inkBox(*plain, CGRectMake(0, 0, 200, 30), kWhite);
    auto b = inkBox(*composing, CGRectMake(0, 0, 200, 30), kWhite);
    ASSERT_TRUE(a && b);
    EXPECT_GT(b->size.width, a->size.width + 8);
    // In a secure field the composition is masked too: "ab" + "ni" draws
    // as four dots, like the text "abni".
    secure->setSecureTextEntry(true);
    auto maskedComposing = drawWith("ni");
    secure->setText(std::string("abni"));
    auto fourDots = drawWith("");
    auto m = inkBox(*maskedComposing, CGRectMake(0, 0, 200, 30), kWhite);
    auto d = inkBox(*fourDots, CGRectMake(0, 0, 200, 30), kWhite);
    ASSERT_TRUE(m && d);
    EXPECT_EQ(m->origin.x, d->origin.x);
    EXPECT_NEAR(m->size.width, d->size.width, 1);
}

TEST_F(PainterTest, TextFieldTextFollowsItsAlignment) {
    auto field = add<UITextField>(CGRectMake(0, 0, 200, 30));
    field->setText(std::string("abc"));
    const CGRect area = CGRectMake(0, 0, 200, 30);
    struct Case {
        NSTextAlignment alignment;
        double left, right;  // where the ink may start and end
    } cases[] = {{NSTextAlignmentLeft, 0, 40}, {NSTextAlignmentCenter, 80, 120}, {NSTextAlignmentRight, 160, 200}};
    for (const Case& c : cases) {
        field->setTextAlignment(c.alignment);
        auto box = inkBox(*draw(), area, kWhite);
        ASSERT_TRUE(box);
        EXPECT_GE(box->origin.x, c.left) << c.alignment;
        EXPECT_LE(box->origin.x + box->size.width, c.right) << c.alignment;
    }
}

// Each kind of view leaves the drawing state as it found it: a view drawn
// after all of them is in its place, whole, and the context has no error.
TEST_F(PainterTest, EveryKindOfViewLeavesTheDrawingStateAsItFoundIt) {
    root->setFrame(CGRectMake(0, 0, 320, 480));
    auto label = add<UILabel>(CGRectMake(0, 0, 100, 20));
    label->setText(std::string("标签"));
    add<UIImageView>(UIImage::imageWithColor(UIColor::redColor(), {10, 10}));
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(0, 30, 100, 30));
    button->setTitleforState(std::string("按钮"), UIControlStateNormal);
    root->addSubview(button);
    auto field = add<UITextField>(CGRectMake(0, 70, 100, 30));
    field->setText(std::string("文字"));
    auto text = add<UITextView>(CGRectMake(0, 110, 100, 40));
    text->setText(std::string("一段比较长的文字，在这里换行。"));
    add<UISwitch>(CGRectMake(0, 160, 51, 31));
    add<UISlider>(CGRectMake(0, 200, 100, 30));
    auto pages = add<UIPageControl>(CGRectMake(0, 240, 100, 20));
    pages->setNumberOfPages(3);
    add<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray)->startAnimating();
    add<UIPickerView>(CGRectMake(110, 0, 100, 100));
    add<UINavigationBar>(CGRectMake(110, 110, 200, 44));
    add<UIWebView>(CGRectMake(110, 160, 100, 50));
    auto cell = add<UITableViewCell>(UITableViewCellStyleDefault, "cell");
    cell->setFrame(CGRectMake(110, 220, 200, 44));
    cell->textLabel()->setText(std::string("一行"));
    add<ProgressOverlay>(CGRectMake(110, 270, 200, 100));
    auto last = add<UIView>(CGRectMake(280, 440, 20, 20));
    last->setBackgroundColor(UIColor::blueColor());

    // Nothing focused, then the text view and the text field being edited.
    for (UIResponder* focused : std::initializer_list<UIResponder*>{nullptr, text.get(), field.get()}) {
        const std::string what = !focused ? "nothing focused" : focused == text.get() ? "text view" : "text field";
        if (focused) ASSERT_TRUE(focused->becomeFirstResponder()) << what;
        Canvas c(320, 480);
        cairo_t* cr = cairo_create(c.surface());
        Painter painter;
        painter.paint(cr, root.get());
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << what;
        cairo_destroy(cr);
        EXPECT_EQ(inkBox(c, CGRectMake(270, 430, 40, 40), kWhite), CGRectMake(280, 440, 20, 20)) << what;
        EXPECT_EQ(c.pixel(290, 450), kBlue) << what;
    }
}

// Under a clear tree the frame shows the background it is drawn on.
TEST_F(PainterTest, AClearTreeShowsTheFramesBackground) {
    root->setBackgroundColor(UIColor::clearColor());
    EXPECT_EQ(draw()->pixel(100, 100), kWhite);
    FrameOptions o;
    o.background = UIColor::redColor();
    EXPECT_EQ(renderView(root.get(), o)->pixel(100, 100), kRed);
}

// A picture one point wide (a separator line) is drawn like any other.
TEST_F(PainterTest, PicturesOnePointWideOrHighAreDrawn) {
    auto vertical = add<UIImageView>(UIImage::imageWithColor(UIColor::redColor(), {1, 50}));
    vertical->setFrame(CGRectMake(20, 20, 1, 50));
    auto horizontal = add<UIImageView>(UIImage::imageWithColor(UIColor::blueColor(), {50, 1}));
    horizontal->setFrame(CGRectMake(40, 100, 50, 1));
    auto c = draw();
    EXPECT_EQ(c->pixel(20, 40), kRed);
    EXPECT_EQ(c->pixel(60, 100), kBlue);
}

// A frame written as PNG reads back pixel for pixel: without an alpha
// channel when every pixel is opaque, with one (not premultiplied) when not.
TEST_F(PainterTest, PngFilesHoldEveryPixelAndSayWhenTheyCannotBeWritten) {
    testsupport::TempDir dir;
    auto pngColourType = [](const std::filesystem::path& file) {
        std::string bytes = testsupport::readFile(file);
        return bytes.size() > 25 ? int(uint8_t(bytes[25])) : -1;  // in the IHDR chunk
    };
    // No translucent pixel, then one in the first pixel, then one in the last.
    for (int translucentAt : {-1, 0, 34}) {
        const bool translucent = translucentAt >= 0;
        Canvas c(7, 5);
        cairo_t* cr = cairo_create(c.surface());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                cairo_set_source_rgba(cr, x / 6.0, y / 4.0, (x + y) % 2, y * 7 + x == translucentAt ? 0.5 : 1);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_rectangle(cr, x, y, 1, 1);
                cairo_fill(cr);
            }
        cairo_destroy(cr);
        const auto file = dir.path() / (std::to_string(translucentAt) + ".png");
        ASSERT_TRUE(c.writePNG(file));
        EXPECT_EQ(pngColourType(file), translucent ? 6 : 2);
        cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(png), 7);
        ASSERT_EQ(cairo_image_surface_get_height(png), 5);
        Canvas back(7, 5);
        cr = cairo_create(back.surface());
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(png);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_TRUE(colorNear(back.pixel(x, y), c.pixel(x, y), 2)) << x << "," << y << " " << translucentAt;
    }
    Canvas c(4, 4);
    EXPECT_FALSE(c.writePNG(dir.path() / "missing" / "a.png"));
    if (std::filesystem::exists("/dev/full")) EXPECT_FALSE(c.writePNG("/dev/full"));  // the disk is full
}

TEST_F(PainterTest, TextViewWrapsItsText) {
    auto view = add<UITextView>(CGRectMake(0, 0, 120, 150));
    view->setText(std::string("第一行的文字比较长，需要换行显示。"));
    view->setFont(UIFont::systemFontOfSize(16));
    auto box = inkBox(*draw(), CGRectMake(0, 0, 200, 200), kWhite);
    ASSERT_TRUE(box);
    EXPECT_LE(box->origin.x + box->size.width, 120);
    EXPECT_GT(box->size.height, 30);
}

TEST_F(PainterTest, SwitchSliderPageControlAndSpinner) {
    auto sw = add<UISwitch>(CGRectMake(0, 0, 51, 31));
    auto slider = add<UISlider>(CGRectMake(0, 50, 200, 30));
    slider->setValue(0.75f);
    auto pages = add<UIPageControl>(CGRectMake(0, 100, 200, 20));
    pages->setNumberOfPages(3);
    pages->setCurrentPage(2);
    pages->setPageIndicatorTintColor(UIColor::blueColor());
    pages->setCurrentPageIndicatorTintColor(UIColor::redColor());
    auto spinner = add<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    spinner->setFrame(CGRectMake(150, 150, 20, 20));

    auto green = [](const Canvas& c) {
        int n = 0;
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 51; ++x)
                if (colorNear(c.pixel(x, y), {76, 217, 100, 255}, 10)) ++n;
        return n;
    };
    Painter painter;
    auto c = std::make_unique<Canvas>(200, 200);
    cairo_t* cr = cairo_create(c->surface());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    painter.paint(cr, root.get());
    cairo_destroy(cr);
    EXPECT_LT(green(*c), 10);
    EXPECT_FALSE(painter.animating());  // the stopped spinner is hidden
    EXPECT_EQ(c->pixel(160, 160), kWhite);
    // The slider's thumb sits at three quarters of the track.
    EXPECT_EQ(c->pixel(14 + int(0.75 * 172), 65), kWhite);
    EXPECT_TRUE(colorNear(c->pixel(50, 65), {0, 122, 255, 255}, 30));  // the filled track
    EXPECT_FALSE(colorNear(c->pixel(180, 65), {0, 122, 255, 255}, 30));
    // Three dots, the last one current.
    EXPECT_EQ(c->pixel(100 - 16, 110), kBlue);
    EXPECT_EQ(c->pixel(100, 110), kBlue);
    EXPECT_EQ(c->pixel(100 + 16, 110), kRed);

    sw->setOn(true);
    spinner->startAnimating();
    c = std::make_unique<Canvas>(200, 200);
    cr = cairo_create(c->surface());
    painter.paint(cr, root.get());
    cairo_destroy(cr);
    EXPECT_GT(green(*c), 400);
    EXPECT_TRUE(painter.animating());
    EXPECT_GT(inkCount(*c, CGRectMake(150, 150, 20, 20), Pixel{}), 30);
}

// Rows of a table with a red view at the left of each odd row.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return 40; }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* t, NSIndexPath ip) override {
        auto cell = t->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
            auto mark = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
            mark->setTag(7);
            mark->setBackgroundColor(UIColor::redColor());
            cell->contentView()->addSubview(mark);
        }
        cell->contentView()->viewWithTag(7)->setHidden(ip.row % 2 == 0);
        return cell;
    }
};

TEST_F(PainterTest, ScrollViewsAndTablesAreClippedAndOffset) {
    auto scroll = add<UIScrollView>(CGRectMake(0, 0, 100, 100));
    scroll->setContentSize(CGSizeMake(100, 1000));
    auto mark = std::make_shared<UIView>(CGRectMake(0, 300, 20, 20));
    mark->setBackgroundColor(UIColor::redColor());
    scroll->addSubview(mark);
    scroll->setContentOffset(CGPointMake(0, 250));
    auto c = draw();
    EXPECT_EQ(c->pixel(10, 60), kRed);
    EXPECT_EQ(c->pixel(10, 110), kWhite);

    Rows rows;
    auto table = add<UITableView>(CGRectMake(100, 0, 100, 200));
    table->setRowHeight(20);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->reloadData();
    c = draw();
    EXPECT_EQ(c->pixel(105, 5), kWhite);   // row 0
    EXPECT_EQ(c->pixel(105, 25), kRed);    // row 1
    // A separator at the bottom of the first row, inset from the left.
    EXPECT_NE(c->pixel(150, 19), kWhite);
    EXPECT_EQ(c->pixel(105, 19), kWhite);
    table->setContentOffset(CGPointMake(0, 20));
    c = draw();
    EXPECT_EQ(c->pixel(105, 5), kRed);    // row 1 at the top
    EXPECT_EQ(c->pixel(105, 25), kWhite);  // row 2
    // The selected row is shaded.
    table->selectRowAtIndexPathanimatedscrollPosition(NSIndexPath{0, 2}, false, UITableViewScrollPositionNone);
    c = draw();
    EXPECT_TRUE(colorNear(c->pixel(150, 30), {217, 217, 217, 255}, 3));
}

}  // namespace
