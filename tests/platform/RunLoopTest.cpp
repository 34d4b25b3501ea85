/*
 * Exercises the shared main run loop. Tasks posted from another thread run in posting order, and
 * timers fire in due-time order under a manual clock, each seeing now() at its own due time.
 * Invalidation stops a repeating timer even from inside its callback. runUntil and runOnce report
 * false when their time runs out without waiting for later timers, and releaseLater keeps an
 * object alive until the running task returns.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit/RunLoop.h"
#include "tests/support/TestSupport.h"

class RunLoopTest : public testsupport::DocumentsTest {};

TEST_F(RunLoopTest, PostedTasksRunInOrderFromAnyThread) {
    auto& loop = RunLoop::main();
    std::vector<int> seen;
    std::thread t([&] {
        // The worker only posts and is joined first; each push to seen happens later on this
        // thread inside runUntil.
        for (int i = 0; i < 100; ++i) loop.post([&seen, i] { seen.push_back(i); });
    });
    t.join();
    ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 100; }, 5));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(RunLoopTest, ManualClockFiresTimersAtTheirTimes) {
    auto& loop = RunLoop::main();
    loop.useManualClock();
    std::vector<std::pair<int, double>> fired;
    auto rep = loop.scheduleTimer(0.5, true, [&] { fired.push_back({1, loop.now()}); });
    loop.scheduleTimer(1.2, false, [&] { fired.push_back({2, loop.now()}); });
    loop.advance(0.4);
    EXPECT_TRUE(fired.empty());
    // The one-shot at 1.2 lands between the repeats at 1.0 and 1.5, so firing is ordered across
    // timers, not per timer.
    loop.advance(1.1);  // to 1.5: repeating at 0.5, 1.0, 1.5; one-shot at 1.2
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_DOUBLE_EQ(fired[0].second, 0.5);
    EXPECT_DOUBLE_EQ(fired[1].second, 1.0);
    EXPECT_EQ(fired[2].first, 2);
    EXPECT_DOUBLE_EQ(fired[2].second, 1.2);
    EXPECT_DOUBLE_EQ(fired[3].second, 1.5);
    rep->invalidate();
    loop.advance(5);
    EXPECT_EQ(fired.size(), 4u);
}

TEST_F(RunLoopTest, TimerInvalidatedInsideItsCallbackStops) {
    auto& loop = RunLoop::main();
    loop.useManualClock();
    int count = 0;
    std::shared_ptr<Timer> t;
    // t is assigned before any advance, so the callback's t is set by the time it runs; ten ticks
    // fall due but the third one's invalidation stops the rest.
    t = loop.scheduleTimer(1, true, [&] {
        if (++count == 3) t->invalidate();
    });
    loop.advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopTest, RealClockTimerAndRunUntilTimeout) {
    auto& loop = RunLoop::main();
    bool fired = false;
    loop.scheduleTimer(0.05, false, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5));
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.1));

    // A turn waits for its own time, not for a later timer.
    auto late = loop.scheduleTimer(60, false, [] {});
    const auto start = std::chrono::steady_clock::now();
    // The 60-second timer is still pending; a return well inside 20 seconds shows runOnce kept to
    // its own 0.05 s.
    EXPECT_FALSE(loop.runOnce(0.05));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Invalidated so it does not stay scheduled on the shared main loop.
    late->invalidate();
}

TEST_F(RunLoopTest, ReleaseLaterKeepsObjectUntilTaskReturns) {
    auto& loop = RunLoop::main();
    std::weak_ptr<int> weak;
    bool aliveAtEnd = false;
    loop.post([&] {
        auto obj = std::make_shared<int>(7);
        weak = obj;
        loop.releaseLater(obj);
        obj.reset();
        // After reset only the loop's hold remains; the object still living here shows it survives
        // to the task's end, and weak expiring after runOnce shows it is released afterwards.
        aliveAtEnd = !weak.expired();
    });
    loop.runOnce(0);
    EXPECT_TRUE(aliveAtEnd);
    EXPECT_TRUE(weak.expired());
}
