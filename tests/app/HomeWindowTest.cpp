// The home screen in the desktop window under a private Xvfb server: the
// wheel, clicks and drags a desktop user gives it.

#include <gtest/gtest.h>

#include "platform/kit/CarouselView.h"
#include "platform/kit/RunLoop.h"
#include "platform/render/Window.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/shell/HomeScreenFixture.h"

namespace {

class HomeWindowTest : public hometest::HomeScreenTest {
protected:
    void SetUp() override {
        HomeScreenTest::SetUp();
        xvfb = std::make_unique<testsupport::Xvfb>();
        if (!xvfb->useForWindows()) GTEST_SKIP() << "no X server could be started (Xvfb missing) and no DISPLAY";
    }
    void TearDown() override {
        window.reset();
        HomeScreenTest::TearDown();
        xvfb.reset();
    }

    // The key window in a desktop window at one pixel per point, on real time.
    testsupport::WindowDriver openWindow() {
        RunLoop::main().setClock(nullptr);
        window = testsupport::WindowDriver::openOnKeyWindow();
        return testsupport::WindowDriver(*window);
    }
    static CGPoint centreOf(UIView* v) { return testsupport::centreOf(v); }

    std::unique_ptr<testsupport::Xvfb> xvfb;
    std::unique_ptr<render::Window> window;
};

TEST_F(HomeWindowTest, WheelingToTheEndOfTheListAsksForTheNextPage) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    chooseInPanel(100);  // the listening list: 12 items, 10 a page
    waitForReplies();
    ASSERT_EQ(home->items().size(), 10u);
    auto pages = [&] { return received("getIlistenList").size(); };
    ASSERT_EQ(pages(), 1u);
    auto d = openWindow();
    ASSERT_TRUE(window->isOpen());
    const CGPoint at = centreOf(tableview());
    // Notch by notch down the list: the next page is asked for once the
    // wheel reaches the end (and pulls past it, as a drag does), not before.
    const double end = tableview()->maximumContentOffset().y;
    ASSERT_GT(end, 100);
    int notches = 0;
    while (notches < 60 && pages() == 1) {
        d.wheel(at, 0, -1);
        ++notches;
        d.turnUntil([&] { return pages() == 2; }, 0.3);
        if (pages() == 1) {
            EXPECT_LT((notches - 1) * 40, end) << "not asked at the end";
        }
    }
    ASSERT_EQ(pages(), 2u);
    EXPECT_GE(notches * 40, end);
    EXPECT_EQ(received("getIlistenList")[1].params.value("num", ""), "10,10");
    ASSERT_TRUE(d.turnUntil([&] { return home->items().size() == 12; }));
}

TEST_F(HomeWindowTest, AClickOnTheVisibleStripClosesTheOpenPanelWithoutAChoice) {
    start(UIUserInterfaceIdiomPhone);
    waitForReplies();
    auto d = openWindow();
    ASSERT_TRUE(window->isOpen());
    server().clearReceived();
    // The person button opens the personal panel; 40 points of home stay.
    UIView* person = home->navigationItem()->rightBarButtonItem()->customView().get();
    d.click(centreOf(person));
    ASSERT_TRUE(d.turnUntil([&] { return container->isOpen(); }));
    EXPECT_EQ(container->openSideValue(), SidePanelSide::Right);
    d.click({20, 300});
    ASSERT_TRUE(d.turnUntil([&] { return !container->isOpen(); }));
    EXPECT_TRUE(disableTouchView()->isHidden());
    EXPECT_EQ(home->tagType(), 101);
    EXPECT_TRUE(home->openings.empty());
    EXPECT_TRUE(server().received().empty());
    // Escape closes it as well.
    d.click(centreOf(person));
    ASSERT_TRUE(d.turnUntil([&] { return container->isOpen(); }));
    d.key(SDLK_ESCAPE);
    ASSERT_TRUE(d.turnUntil([&] { return !container->isOpen(); }));
    EXPECT_TRUE(home->openings.empty());
}

TEST_F(HomeWindowTest, ADragMovesTheStoreCarousel) {
    start(UIUserInterfaceIdiomPad);
    waitForReplies();
    auto d = openWindow();
    ASSERT_TRUE(window->isOpen());
    d.click(centreOf(btipad(5)));
    ASSERT_TRUE(d.turnUntil([&] { return home->tagType() == 104 && home->carousel(); }));
    waitForReplies();
    auto* carousel = dynamic_cast<CarouselView*>(home->carousel());
    ASSERT_NE(carousel, nullptr);
    ASSERT_EQ(carousel->numberOfItems(), 3);
    ASSERT_EQ(carousel->currentItemIndex(), 0);
    const CGPoint c = centreOf(carousel);
    d.press(c);
    d.move({c.x - 100, c.y});
    d.move({c.x - 400, c.y});
    ASSERT_TRUE(d.turnUntil([&] { return carousel->dragOffset() > 1; }));
    d.release({c.x - 400, c.y});
    ASSERT_TRUE(d.turnUntil([&] { return carousel->currentItemIndex() == 1; }));
    // Nothing was opened by the drag.
    EXPECT_TRUE(home->openings.empty());
    // The sideways wheel turns it on.
    d.wheel(c, 1, 0);
    ASSERT_TRUE(d.turnUntil([&] { return carousel->currentItemIndex() == 2; }));
}

}  // namespace
