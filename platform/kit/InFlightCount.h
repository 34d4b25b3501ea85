#pragma once
// Counts work under way off the main loop, for those who must wait until
// none is left (the tests' settling, the screenshot's start). hold() gives a
// token: the work counts from then until the token's last copy is gone, on
// whichever thread that is.

#include <atomic>
#include <memory>

class InFlightCount {
public:
    std::shared_ptr<void> hold() {
        ++m_count;
        return std::shared_ptr<void>(nullptr, [this](void*) { --m_count; });
    }
    int count() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};
