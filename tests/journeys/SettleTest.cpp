// The wait before every picture (tests/support/Settle.h): a screen has
// settled once its pictures and pages have come and the toasts of earlier
// steps have gone.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "app/WebPagesModule.h"
#include "platform/clients/ImageCache.h"
#include "platform/kit/RunLoop.h"
#include "platform/render/Canvas.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/Settle.h"

namespace {

class SettleScreen : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        WebPagesModule::install(MOCHUAN_PAGE_PROGRAM);
        m_screen = std::make_shared<UIViewController>();
        pushScreen(m_screen);
    }
    void TearDown() override {
        m_screen.reset();
        UIWebView::setPageFactory({});
        ScreenTest::TearDown();
    }

    UIView* content() const { return m_screen->view().get(); }

    // The loop as the headless journeys turn it: what is due runs and the
    // manual clock moves on a little each turn.
    testsupport::SettleLoop turns(std::function<void()> drawFrame = {}) {
        testsupport::SettleLoop loop;
        loop.runUntil = [](const std::function<bool()>& condition, double seconds) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            for (;;) {
                UIView::layoutAllPending();
                if (condition()) return true;
                if (std::chrono::steady_clock::now() >= deadline) return false;
                RunLoop::main().runOnce(0.005);
                RunLoop::main().advance(0.05);
            }
        };
        loop.drawFrame = std::move(drawFrame);
        return loop;
    }

    std::shared_ptr<UIViewController> m_screen;
};

TEST_F(SettleScreen, AnEarlierStepsToastGoesWhileTheStepsOwnStays) {
    Toast::show("登录成功~");
    advance(1);
    const double stepAt = RunLoop::main().now();
    advance(0.1);
    Toast::show("已加入错题本");
    EXPECT_EQ(testsupport::unsettled(stepAt), "the toast \"登录成功~\" of an earlier screen");
    EXPECT_EQ(testsupport::settle(turns(), stepAt, 10), "");
    EXPECT_EQ(toasts(), std::vector<std::string>{"已加入错题本"});
    // By default every toast is an earlier screen's.
    EXPECT_EQ(testsupport::settle(turns(), std::numeric_limits<double>::infinity(), 10), "");
    EXPECT_TRUE(toasts().empty());
}

TEST_F(SettleScreen, APictureBeingFetchedIsWaitedFor) {
    auto picture = std::make_shared<UIImageView>(CGRectMake(10, 10, 120, 60));
    content()->addSubview(picture);
    setImageWithURL(*picture, baseUrl() + "/notice/banner.png");
    EXPECT_NE(testsupport::unsettled(0), "");
    EXPECT_EQ(testsupport::settle(turns(), 0, 20), "");
    ASSERT_NE(picture->image(), nullptr);
    EXPECT_EQ(ImageCache::fetchesInFlight(), 0u);
}

// A page's tiles come from its page process only after a frame asked for
// them: without frames the page never counts as drawn.
TEST_F(SettleScreen, AWebPageIsDrawnWholeByTheFramesWhileItSettles) {
    auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 400));
    content()->addSubview(web);
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(baseUrl() + "/notice/1.html")));
    EXPECT_EQ(testsupport::settle(turns(), 0, 3), "a web page's drawing");
    ASSERT_NE(web->page(), nullptr);
    EXPECT_FALSE(web->page()->isLoading());

    EXPECT_EQ(testsupport::settle(turns([this] { render::renderView(window()); }), 0, 20), "");
    EXPECT_TRUE(web->page()->lastDrawWasWhole());
}

}  // namespace
