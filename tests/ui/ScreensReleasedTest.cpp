// Every screen a user opens and closes again is released with what it
// holds: no cycle of shared pointers, no screen kept by a request, a timer,
// a notification or a delegate. Each is opened on a navigation controller,
// left until its requests have been answered, then popped; once the loop
// has turned, nothing holds it and the heap's free pages were given back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kit/Memory.h"
#include "tests/support/EveryScreen.h"
#include "tests/support/ScreenHarness.h"

namespace {

using ScreensReleased = testsupport::ScreenTest;

TEST_F(ScreensReleased, EveryScreenOpenedAndClosedIsReleased) {
    signIn("demo");
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        for (const testsupport::NamedScreen& s : testsupport::everyScreen(baseUrl() + "/notice/1.html")) {
            SCOPED_TRACE(s.name + (idiom == UIUserInterfaceIdiomPad ? " (tablet)" : " (phone)"));
            auto screen = s.make();
            std::weak_ptr<UIViewController> weak = screen;
            auto nav = pushScreen(std::move(screen));
            waitForTransfers();
            while (answerAlert(0) || answerSheet(0)) {
            }
            waitForTransfers();
            while (nav->presentedViewController()) nav->dismissViewControllerAnimatedcompletion(false);
            nav->popToRootViewControllerAnimated(false);
            const std::size_t releases = Memory::releasesSoFar();
            advance(Toast::kDuration);
            EXPECT_TRUE(weak.expired());
            EXPECT_GT(Memory::releasesSoFar(), releases);
        }
    }
}

}  // namespace
