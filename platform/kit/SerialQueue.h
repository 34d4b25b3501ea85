#pragma once
// Work for one thread of its own, done one job after the other in the order
// given, away from the main loop (decoding pictures, listing folders). The
// thread is made with the first job. A queue kept in a function's static is
// made after the main loop (its constructor asks for it), so that it stops
// first: the job under way finishes, those not begun are dropped, and the
// thread is joined.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void add(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex
    bool m_stopping = false;                   // guarded by m_mutex
    std::thread m_thread;
};
