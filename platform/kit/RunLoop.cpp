/*
 * Runs the main loop. Tasks posted from any thread wait in a mutex-guarded deque. Timers sit in a
 * vector that is not under the mutex. runOnce() fires due timers, drains the task queue, and waits
 * on the condition variable no longer than the next timer's due time. Under a manual clock,
 * advance() steps the clock from timer to timer so that each fires at its own moment. Objects
 * handed to releaseLater() are dropped after each task and at the end of each pass, and a closed
 * screen among them also gives the heap's free pages back.
 */
#include "platform/kit/RunLoop.h"

#include <algorithm>
#include <chrono>

#include "platform/kit/Memory.h"

namespace {

// Releases what releaseLater() held; once a closed screen among them has
// gone, the heap's free pages are given back (not for the views and
// fetches a scrolling list lets go every few frames: the pages would only
// be faulted in again). What the released objects' destructors hold back in
// turn waits for the next release.
void releaseHeld(std::vector<std::shared_ptr<void>>& later, bool& screenClosed) {
    // With nothing held, the closed-screen flag stays set, so the pages are given back at the next
    // release that actually drops something.
    if (later.empty()) return;
    // Swapping first leaves the member empty, so destructors that call releaseLater() during
    // clear() append to it instead of to the vector being cleared.
    std::vector<std::shared_ptr<void>> held;
    held.swap(later);
    held.clear();
    if (!screenClosed) return;
    screenClosed = false;
    Memory::releaseFreePages();
}

}  // namespace

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
// runUntil() measures its timeout with this, so the timeout counts real seconds even while the
// loop's clock is manual.
double realNow() {
    return SteadyClock().now();
}
}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

// The constructing thread becomes the loop thread that isLoopThread() compares against.
RunLoop::RunLoop() : m_clock(std::make_shared<SteadyClock>()), m_thread(std::this_thread::get_id()) {}

void RunLoop::post(std::function<void()> task) {
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(task));
        // The waker is copied under the lock and called outside it, so a waker that posts again
        // does not deadlock on m_mutex.
        waker = m_waker;
    }
    m_cv.notify_all();
    if (waker) waker();
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> callback) {
    auto t = std::make_shared<Timer>();
    // Negative intervals count as 0. The first fire time counts from the loop's clock: at now 10
    // with interval 0.5, it is 10.5.
    t->m_interval = interval < 0 ? 0 : interval;
    t->m_repeats = repeats;
    t->m_fireTime = now() + t->m_interval;
    // The sequence number breaks ties between timers due at the same time, so the one scheduled
    // earlier fires first.
    t->m_seq = ++m_timerSeq;
    t->m_callback = std::move(callback);
    m_timers.push_back(t);
    return t;
}

double RunLoop::now() const {
    return m_clock->now();
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<SteadyClock>();
    // m_manual is a non-owning view into m_clock and is null for any other clock. advance() and
    // runOnce() test it to tell the manual clock apart.
    m_manual = dynamic_cast<ManualClock*>(clock.get());
    m_clock = std::move(clock);
}

ManualClock& RunLoop::useManualClock() {
    auto c = std::make_shared<ManualClock>(0);
    ManualClock& ref = *c;
    setClock(c);
    return ref;
}

bool RunLoop::hasManualClock() const {
    return m_manual != nullptr;
}

void RunLoop::advance(double seconds) {
    if (!m_manual) return;
    // Example: now 2, advance(1.5), and a timer repeating every 0.5 due at 2.5. The target is 3.5,
    // and the timer fires with the clock set to 2.5, then 3.0, then 3.5. It is next due at 4.0,
    // past the target, so the loop ends.
    const double target = m_manual->now() + std::max(0.0, seconds);
    runPosted();
    for (;;) {
        // The earliest valid timer due by the target time.
        std::shared_ptr<Timer> next;
        for (auto& t : m_timers) {
            if (!t->isValid()) continue;
            if (t->m_fireTime > target) continue;
            if (!next || t->m_fireTime < next->m_fireTime ||
                (t->m_fireTime == next->m_fireTime && t->m_seq < next->m_seq))
                next = t;
        }
        if (!next) break;
        // The clock only moves forward. A timer already overdue fires at the current time.
        if (next->m_fireTime > m_manual->now()) m_manual->set(next->m_fireTime);
        runDueTimers();
        runPosted();
    }
    // Covers the time left after the last timer, so the clock always ends exactly on the target.
    m_manual->set(target);
    runDueTimers();
    runPosted();
    releaseHeld(m_releaseLater, m_screenReleased);
}

bool RunLoop::runDueTimers() {
    const double t = now();
    std::vector<std::shared_ptr<Timer>> due;
    for (auto& timer : m_timers)
        if (timer->isValid() && timer->m_fireTime <= t) due.push_back(timer);
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->m_fireTime != b->m_fireTime ? a->m_fireTime < b->m_fireTime : a->m_seq < b->m_seq;
    });
    for (auto& timer : due) {
        // A callback run earlier in this pass may have invalidated this timer.
        if (!timer->isValid()) continue;
        auto cb = timer->m_callback;  // survives invalidate() inside the callback
        if (timer->m_repeats) {
            // A zero-interval repeating timer still steps 0.001 s. Without that, advance() would
            // find it due at the same time forever.
            double step = timer->m_interval > 0 ? timer->m_interval : 0.001;
            timer->m_fireTime += step;
            // On the steady clock, a timer that fell behind is rescheduled from now instead of
            // catching up. Example: interval 0.1, due 1.0, now 1.35 gives 1.1, which is past, so
            // the next fire is 1.45. A manual clock keeps the timer on its grid.
            if (timer->m_fireTime <= t && !m_manual) timer->m_fireTime = t + step;
        } else {
            timer->m_valid = false;
        }
        if (cb) cb();
        // Dropping a one-shot timer's callback after it ran releases whatever the callback
        // captured.
        if (!timer->m_repeats) timer->m_callback = nullptr;
    }
    // Removes both the one-shot timers that just fired and any timer invalidated from elsewhere.
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [](const auto& x) { return !x->isValid(); }),
                   m_timers.end());
    return !due.empty();
}

bool RunLoop::runPosted() {
    bool ran = false;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Each task is popped under the lock and run without it, so a task may post more.
            // Tasks posted meanwhile run in this same call, until the queue is empty.
            if (m_posted.empty()) break;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        task();
        ran = true;
        releaseHeld(m_releaseLater, m_screenReleased);
    }
    return ran;
}

double RunLoop::secondsUntilNextTimer() const {
    double best = -1;
    const double t = now();
    for (auto& timer : m_timers) {
        if (!timer->isValid()) continue;
        double d = std::max(0.0, timer->m_fireTime - t);
        if (best < 0 || d < best) best = d;
    }
    return best;
}

bool RunLoop::runOnce(double maxWait) {
    bool ran = runDueTimers();
    ran = runPosted() || ran;
    // When something ran, or no wait is allowed, the pass ends without blocking.
    if (ran || maxWait <= 0) {
        releaseHeld(m_releaseLater, m_screenReleased);
        return ran;
    }
    double wait = maxWait;
    // A manual clock only moves through advance(), so shortening the wait to the next timer would
    // gain nothing.
    if (!m_manual) {
        double next = secondsUntilNextTimer();
        if (next >= 0 && next < wait) wait = next;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Checked under the same lock that post() and stop() take before notifying, so a wakeup
        // between this check and the wait is not lost.
        if (m_posted.empty() && !m_stopped)
            m_cv.wait_for(lock, std::chrono::duration<double>(wait));
    }
    ran = runDueTimers();
    ran = runPosted() || ran;
    releaseHeld(m_releaseLater, m_screenReleased);
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeout) {
    const double deadline = realNow() + timeout;
    for (;;) {
        // Runs without waiting so that the condition is checked before each wait. The waits of at
        // most 0.05 s keep checks frequent even when nothing wakes the loop.
        runOnce(0);
        if (condition()) return true;
        double left = deadline - realNow();
        if (left <= 0) return condition();
        runOnce(std::min(left, 0.05));
    }
}

void RunLoop::run() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each run() starts unstopped, so it clears a stop() that came before it.
        m_stopped = false;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped) break;
        }
        // Waking at least once a second bounds how long a stop waits if nothing notifies the loop.
        runOnce(1.0);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    // The notify wakes a runOnce() blocked in wait_for, and the waker wakes a window's own event
    // wait.
    m_cv.notify_all();
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        waker = m_waker;
    }
    if (waker) waker();
}

void RunLoop::setWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waker = std::move(waker);
}

void RunLoop::releaseLater(std::shared_ptr<void> object, bool closedScreen) {
    m_releaseLater.push_back(std::move(object));
    if (closedScreen) m_screenReleased = true;
}



void RunLoop::reset() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.clear();
        m_stopped = false;
    }
    // invalidate() also drops the callbacks, so Timer pointers held elsewhere no longer keep their
    // captures alive.
    for (auto& t : m_timers) t->invalidate();
    m_timers.clear();
    releaseHeld(m_releaseLater, m_screenReleased);
}
