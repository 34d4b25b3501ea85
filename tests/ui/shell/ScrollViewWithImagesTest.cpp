/*
 * Tests a banner view that shows pictures in a horizontal strip. The banner starts with only a
 * background image view. Setup builds a scroll view and a page control from a list of optional
 * picture addresses, an optional background image, an inset size, an origin offset and a per-page
 * count. Paging moves the dot, and taps on a slot are reported to the delegate as a picture index
 * together with the banner. The tests cover layout, partial last pages, rebuilding, empty input,
 * zero slots, zero width, and the class's nib registration.
 */
#include <gtest/gtest.h>

#include "platform/kit/Kit.h"
#include "platform/kit/UIKit.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/shell/ScrollViewWithImages.h"

namespace {

struct Taps : ScrollViewWithImagesDelegate {
    std::vector<std::pair<int, ScrollViewWithImages*>> received;
    // Keeps each reported index with the banner that sent it, so a test can check both.
    void ClickedAtImageIndexview(int index, ScrollViewWithImages* view) override { received.emplace_back(index, view); }
};

std::vector<std::optional<std::string>> pictures(int n) {
    std::vector<std::optional<std::string>> v;
    // Addresses are numbered 0 to n-1. The tests compare these addresses but never wait on loading
    // them.
    for (int i = 0; i < n; ++i) v.push_back("http://127.0.0.1:9/banner" + std::to_string(i) + ".png");
    return v;
}

// The image views of the strip, by tag order of addition.
std::vector<UIImageView*> pictureViews(ScrollViewWithImages& banner) {
    std::vector<UIImageView*> out;
    for (auto& v : banner.scrollView()->subviews())
        if (auto* iv = dynamic_cast<UIImageView*>(v.get()); iv && !iv->imageAddress().empty()) out.push_back(iv);
    return out;
}

class ScrollViewWithImagesTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        // Each test starts from a phone on system 7 before the banner is built.
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
        // The 320 by 150 frame is the base for every expected size below.
        banner = std::make_shared<ScrollViewWithImages>(CGRectMake(0, 0, 320, 150));
        banner->setDelegate(&taps);
    }
    void TearDown() override {
        // The banner is released before the base teardown. It holds the address of the member
        // taps.
        banner.reset();
        DocumentsTest::TearDown();
    }
    // A tap at a point of the banner (its own coordinates).
    void tap(CGPoint p) { UIView::deliverTap(banner.get(), p); }

    Taps taps;
    std::shared_ptr<ScrollViewWithImages> banner;
};

TEST_F(ScrollViewWithImagesTest, MadeWithBackgroundViewAndNothingElse) {
    ASSERT_EQ(banner->subviews().size(), 1u);
    EXPECT_EQ(banner->subviews()[0], banner->backgroundImageView());
    EXPECT_EQ(banner->backgroundImageView()->frame(), CGRectMake(0, 0, 320, 150));
    EXPECT_EQ(banner->scrollView(), nullptr);
    EXPECT_FALSE(banner->bNOShowPageCtrl());
}

TEST_F(ScrollViewWithImagesTest, OnePerPageLaysOutPagesDotsAndReportsTapsByPicture) {
    // With one picture per page, the content is 3 × 320 = 960 wide. The dots sit in the bottom 14
    // points, from y 136 to 150.
    banner->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(pictures(3), std::nullopt, CGSizeZero,
                                                                          CGPointZero, 1);
    UIScrollView* strip = banner->scrollView();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->frame(), CGRectMake(0, 0, 320, 150));
    EXPECT_TRUE(strip->isPagingEnabled());
    EXPECT_FALSE(strip->showsHorizontalScrollIndicator());
    EXPECT_FALSE(strip->scrollsToTop());
    EXPECT_EQ(strip->contentSize(), CGSizeMake(960, 150));
    ASSERT_EQ(banner->pageCtrl()->numberOfPages(), 3);
    EXPECT_EQ(banner->pageCtrl()->frame(), CGRectMake(0, 136, 320, 14));
    EXPECT_TRUE(banner->pageCtrl()->currentPageIndicatorTintColor() == UIColor::fromRGB255(164, 213, 249));
    EXPECT_FALSE(banner->pageCtrl()->isHidden());

    auto views = pictureViews(*banner);
    ASSERT_EQ(views.size(), 3u);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(views[j]->tag(), j);
        // Picture j fills page j, starting at x = 320 × j.
        EXPECT_EQ(views[j]->frame(), CGRectMake(320.0 * j, 0, 320, 150));
        EXPECT_EQ(views[j]->imageAddress(), "http://127.0.0.1:9/banner" + std::to_string(j) + ".png");
    }

    // Less than half a page keeps the dot; more moves it.
    strip->userDragTo(CGPointMake(150, 0));
    // At an offset of 150, less than half of the 320-point page, the dot stays on page 0. At 170
    // it moves to page 1.
    EXPECT_EQ(banner->pageCtrl()->currentPage(), 0);
    strip->userDragTo(CGPointMake(170, 0));
    EXPECT_EQ(banner->pageCtrl()->currentPage(), 1);
    // The end of deceleration snaps the offset to the page boundary, 320.
    strip->userEndDecelerating();
    EXPECT_EQ(strip->contentOffset().x, 320);
    EXPECT_EQ(banner->pageCtrl()->currentPage(), 1);

    // A tap on the second page counts the pages scrolled past.
    tap(CGPointMake(100, 60));
    ASSERT_EQ(taps.received.size(), 1u);
    // The strip is at offset 320, so a tap at x 100 is at 420 in content, which is page 1 and
    // picture 1.
    EXPECT_EQ(taps.received[0].first, 1);
    EXPECT_EQ(taps.received[0].second, banner.get());
}

TEST_F(ScrollViewWithImagesTest, PartlyFilledLastPageCountsAndItsEmptySlotIgnoresTaps) {
    // 4 pictures, 3 per page: 2 pages, the second holding one picture.
    banner->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(pictures(4), std::nullopt, CGSizeMake(5, 9),
                                                                          CGPointMake(10, 20), 3);
    UIScrollView* strip = banner->scrollView();
    EXPECT_EQ(strip->frame(), CGRectMake(10, 20, 300, 110));
    EXPECT_EQ(banner->pageCtrl()->numberOfPages(), 2);
    EXPECT_EQ(strip->contentSize(), CGSizeMake(600, 110));
    auto views = pictureViews(*banner);
    ASSERT_EQ(views.size(), 4u);
    // Inset width on both sides; the inset's height is not used.
    EXPECT_EQ(views[1]->frame(), CGRectMake(105, 0, 90, 110));
    EXPECT_EQ(views[3]->frame(), CGRectMake(305, 0, 90, 110));

    strip->setContentOffset(CGPointMake(300, 0));
    // At offset 300, x 60 maps to strip x 50, slot 0 of page 2, which is index 3. x 160 maps to
    // slot 1, which is index 4. That is past the four pictures, so no tap is reported.
    tap(CGPointMake(10 + 50, 60));  // first slot of page 2: picture 3
    tap(CGPointMake(10 + 150, 60)); // second slot of page 2: no picture
    ASSERT_EQ(taps.received.size(), 1u);
    EXPECT_EQ(taps.received[0].first, 3);
}

TEST_F(ScrollViewWithImagesTest, RebuildReplacesStripAndDotsWithBackgroundsAndEmptyPlaces) {
    banner->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(pictures(5), std::nullopt, CGSizeZero,
                                                                          CGPointZero, 1);
    // The flag is set before the rebuild, so the new page control comes out hidden.
    banner->setBNOShowPageCtrl(true);
    banner->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(
        {std::string("http://127.0.0.1:9/a.png"), std::nullopt}, std::string("bkclear.png"), CGSizeZero, CGPointZero,
        1);
    // Background view, one strip, one page control.
    ASSERT_EQ(banner->subviews().size(), 3u);
    EXPECT_TRUE(banner->pageCtrl()->isHidden());
    // The absent picture still counts as a page.
    EXPECT_EQ(banner->pageCtrl()->numberOfPages(), 2);
    auto& subs = banner->scrollView()->subviews();
    // Each picture over its background image.
    ASSERT_EQ(subs.size(), 4u);
    auto* back = dynamic_cast<UIImageView*>(subs[0].get());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->image(), nullptr);
    // The image is named without its .png extension. Each entry adds its background view first and
    // then its picture view, so the second picture ends up at subs[3].
    EXPECT_EQ(back->image()->name(), "bkclear");
    // The absent picture keeps its place and its index, showing nothing.
    auto* second = dynamic_cast<UIImageView*>(subs[3].get());
    EXPECT_EQ(second->tag(), 1);
    EXPECT_EQ(second->frame(), CGRectMake(320, 0, 320, 150));
    EXPECT_EQ(second->image(), nullptr);
    banner->scrollView()->setContentOffset(CGPointMake(320, 0));
    // At offset 320, a tap anywhere reports index 1, even though that picture is absent. Only
    // slots past the list length are ignored.
    tap(CGPointMake(10, 10));
    ASSERT_EQ(taps.received.size(), 1u);
    EXPECT_EQ(taps.received[0].first, 1);
}

TEST_F(ScrollViewWithImagesTest, NoPicturesOrNoSlotsAreHarmless) {
    // Fewer than one per page: nothing is built.
    banner->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(pictures(2), std::nullopt, CGSizeZero,
                                                                          CGPointZero, 0);
    EXPECT_EQ(banner->scrollView(), nullptr);
    tap(CGPointMake(10, 10));

    // An empty list still builds a strip, with zero content width and zero pages. Dragging and
    // tapping then report nothing.
    banner->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow({}, std::nullopt, CGSizeZero, CGPointZero, 1);
    EXPECT_EQ(banner->pageCtrl()->numberOfPages(), 0);
    EXPECT_EQ(banner->scrollView()->contentSize().width, 0);
    banner->scrollView()->userDragTo(CGPointMake(40, 0));
    tap(CGPointMake(10, 10));
    EXPECT_TRUE(taps.received.empty());

    // A zero-width banner divides by nothing.
    auto thin = std::make_shared<ScrollViewWithImages>(CGRectZero);
    thin->setDelegate(&taps);
    thin->setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(pictures(1), std::nullopt, CGSizeZero,
                                                                        CGPointZero, 1);
    // The tap handler is called directly with a null gesture. The zero-width strip must produce no
    // report.
    thin->scrollView()->userDragTo(CGPointMake(1, 0));
    thin->singleTapGestureCaptured(nullptr);
    EXPECT_TRUE(taps.received.empty());
}

}  // namespace

#include "platform/kit/Nib.h"

// Checks that the banner class is registered for nibs under its class name.
TEST(ScrollViewWithImagesNib, NibsNameTheBannerByItsClass) {
    EXPECT_TRUE(Nib::isViewClassRegistered("ScrollViewWithImages"));
}
