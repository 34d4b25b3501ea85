/*
 * Runs jobs one at a time, in order, on a worker thread that the first add() starts. The job deque
 * and the stop flag share one mutex and condition variable.
 */
#include "platform/kit/SerialQueue.h"

#include "platform/kit/RunLoop.h"

SerialQueue::SerialQueue() {
    // Makes the main loop's static exist first, so it is destroyed after a queue kept in a static.
    RunLoop::main();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SerialQueue::add(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    m_wake.notify_one();
}

void SerialQueue::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping wins over waiting jobs, which are dropped unrun.
        if (m_stopping) return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what it held goes before the next job
        lock.lock();
    }
}
