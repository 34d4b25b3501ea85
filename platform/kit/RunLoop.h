#pragma once
// The main run loop: all application code runs on it. Other threads hand work
// over with post(). Timers and animations read the loop's clock, which tests
// replace with a manual one so that time only moves when they say so.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin.
    virtual double now() const = 0;
};

class SteadyClock : public Clock {
public:
    double now() const override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 0) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double t) { m_now = t; }

private:
    double m_now;
};

class RunLoop;

// A timer made by RunLoop::scheduleTimer. Holding the shared pointer does not
// keep it scheduled; invalidate() stops it (also from inside its own callback).
class Timer {
public:
    void invalidate() { m_valid = false; m_callback = nullptr; }
    bool isValid() const { return m_valid; }
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    double fireTime() const { return m_fireTime; }

private:
    friend class RunLoop;
    double m_interval = 0;
    bool m_repeats = false;
    bool m_valid = true;
    double m_fireTime = 0;
    uint64_t m_seq = 0;
    std::function<void()> m_callback;
};

class RunLoop {
public:
    // The loop of the main thread (the thread that first asks for it).
    static RunLoop& main();

    RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Thread-safe: runs the task on the loop's thread, in posting order.
    void post(std::function<void()> task);

    // Schedules a timer firing after `interval` seconds of the loop's clock
    // (and every `interval` seconds after that when it repeats).
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> callback);

    // The loop's clock. Passing nullptr restores the steady clock.
    double now() const;
    void setClock(std::shared_ptr<Clock> clock);
    // Installs a manual clock (starting at the current time) and returns it.
    ManualClock& useManualClock();
    bool hasManualClock() const;

    // Manual clock only: moves time forward by `seconds`, firing every timer
    // that falls due on the way, each at its own time, then runs posted tasks.
    void advance(double seconds);

    // Runs due timers and posted tasks once, waiting up to `maxWait` real
    // seconds for something to do. Returns true when anything ran.
    bool runOnce(double maxWait = 0);

    // Runs the loop until `condition` holds (checked before each wait) or
    // `timeout` real seconds have passed. Returns the condition's last value.
    bool runUntil(const std::function<bool()>& condition, double timeout);

    // Runs until stop() is called.
    void run();
    void stop();

    // Real seconds until the next timer falls due (steady clock only), or a
    // negative value when none is scheduled. Used by the window's event wait.
    double secondsUntilNextTimer() const;

    // A window integrates its own event wait: when set, the waker is called
    // (from any thread) whenever a task is posted.
    void setWaker(std::function<void()> waker);

    // Keeps an object alive until the task being handled now has returned
    // (or, outside a task, until the next runOnce() or advance() ends).
    // `closedScreen`: it is a popped or dismissed screen, whose memory is
    // given back to the system once it has gone (Memory::releaseFreePages).
    void releaseLater(std::shared_ptr<void> object, bool closedScreen = false);

    bool isLoopThread() const { return std::this_thread::get_id() == m_thread; }

    // Drops every timer and posted task (used between tests).
    void reset();

private:
    bool runDueTimers();
    bool runPosted();

    std::shared_ptr<Clock> m_clock;
    ManualClock* m_manual = nullptr;
    std::thread::id m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_posted;
    std::function<void()> m_waker;

    std::vector<std::shared_ptr<Timer>> m_timers;
    uint64_t m_timerSeq = 0;
    bool m_stopped = false;
    std::vector<std::shared_ptr<void>> m_releaseLater;
    bool m_screenReleased = false;
};
