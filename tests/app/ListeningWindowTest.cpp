// A whole listening exercise in the desktop window under a private Xvfb
// server, against the in-process devserver: from the home list, bought,
// downloaded and unpacked, listened to, answered and handed in.

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "core/RunTimeState.h"
#include "platform/clients/Reachability.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/render/Overlays.h"
#include "platform/render/Window.h"
#include "tests/app/AppWindowFixture.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/Xvfb.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/listening/SpokePlayAudioView.h"
#include "ui/practice/QYiTingTestResultViewController.h"
#include "ui/practice/QuestionView.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYModuleViewController.h"

namespace {

using testsupport::centreOf;

using ListeningWindowTest = AppWindowTest;

TEST_F(ListeningWindowTest, AnExerciseFromTheHomeListIsBoughtListenedToAnsweredAndHandedIn) {
    signIn("demo");
    auto delegate = Startup::launch();
    ASSERT_TRUE(Startup::waitForFirstPage(10));
    auto* panels = dynamic_cast<SidePanelController*>(UIApplication::sharedApplication().keyWindow()->rootViewController());
    ASSERT_NE(panels, nullptr);
    auto* nav = dynamic_cast<UINavigationController*>(panels->centerViewController());
    auto* home = dynamic_cast<QYMainViewController*>(nav->topViewController());
    auto* module = dynamic_cast<QYModuleViewController*>(panels->panel(SidePanelSide::Left));
    ASSERT_TRUE(home && module);
    auto d = open();

    // The menu, then "i听": the listening list.
    d.click(centreOf(home->navigationItem()->leftBarButtonItem()->customView().get()));
    ASSERT_TRUE(d.turnUntil([&] { return panels->isOpen(); }));
    d.click(centreOf(module->btiting.get()));
    ASSERT_TRUE(d.turnUntil([&] { return home->tagType() == 100 && home->items().size() == 10; }));

    // The fourth exercise is not the demo user's: the purchase question, "购买".
    auto* table = viewsOfClass<UITableView>(home->view().get()).front();
    const CGRect row = table->convertRecttoView(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(3, 0)), nullptr);
    d.click(centreOf(row));
    ASSERT_TRUE(d.turnUntil([&] { return topAlert() != nullptr; }));
    const auto layout = render::layoutAlert(*topAlert(), window->sizeInPoints());
    ASSERT_EQ(layout.buttons.size(), 2u);
    d.click(centreOf(layout.buttons[1].rect));

    // Bought, downloaded and unpacked: the exercise with its player bar.
    QYiTingViewController* exercise = nullptr;
    ASSERT_TRUE(d.turnUntil([&] {
        exercise = dynamic_cast<QYiTingViewController*>(nav->topViewController());
        return exercise && exercise->mPlay() && exercise->mPlay()->player() && HttpClient::transfersInFlight() == 0;
    }, 20));
    EXPECT_EQ(received("buyIlisten").size(), 1u);

    // Listening: play, and the time moves on.
    SpokePlayAudioView* bar = exercise->mPlay();
    d.click(centreOf(bar->btPlay()));
    ASSERT_TRUE(d.turnUntil([&] { return bar->player()->isPlaying(); }));
    ASSERT_TRUE(d.turnUntil([&] { return bar->mSlider()->value() > 0; }));

    // Every question answered with its second option, "下一题" between them,
    // then handed in.
    const int questions = int(exercise->info()->testInfos.size());
    ASSERT_GT(questions, 0);
    UIView* next = exercise->navigationItem()->rightBarButtonItem()->customView().get();
    const CGRect screen{{0, 0}, window->sizeInPoints()};
    for (int q = 0; q < questions; ++q) {
        std::vector<SingleView*> shown;
        for (SingleView* block : viewsOfClass<SingleView>(exercise->view().get()))
            if (CGRectContainsPoint(screen, centreOf(block))) shown.push_back(block);
        ASSERT_GT(shown.size(), 2u) << "question " << q;  // the stem, then the options
        d.click(centreOf(shown[2]));
        d.nextFrame();
        if (q + 1 < questions) {
            d.click(centreOf(next));
            d.nextFrame();
        }
    }
    UIButton* handIn = nullptr;
    for (const auto& v : exercise->view()->subviews())
        if (auto* b = dynamic_cast<UIButton*>(v.get()); b && !b->isHidden()) handIn = b;
    ASSERT_NE(handIn, nullptr);
    d.click(centreOf(handIn));
    ASSERT_TRUE(d.turnUntil([&] { return dynamic_cast<QYiTingTestResultViewController*>(nav->topViewController()); }))
        << testing::PrintToString(toastHistory());
    auto* results = nav->topViewController();
    const std::string tally = "总答题数：" + std::to_string(questions) + "道";
    EXPECT_TRUE(d.turnUntil([&] { return labelWithText(tally, results->view().get()) != nullptr; })) << tally;
}

}  // namespace
