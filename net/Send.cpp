#include "net/Send.h"

#include <algorithm>
#include <vector>

namespace {

// Holds the requests handed to runOn until their transfers report. It is
// never destroyed, so a transfer still under way at exit needs no teardown
// order with the HTTP client.
class Keeper : public NetWorkDelegate {
public:
    void hold(std::unique_ptr<NetWork> request) {
        request->delegate = this;
        m_held.push_back(std::move(request));
    }
    void NetWorkFinished(NetWork* request) override {
        // The request has forgotten its transfer: it may be destroyed here.
        auto it = std::find_if(m_held.begin(), m_held.end(), [request](const auto& r) { return r.get() == request; });
        if (it != m_held.end()) m_held.erase(it);
    }
    size_t count() const { return m_held.size(); }

private:
    std::vector<std::unique_ptr<NetWork>> m_held;
};

Keeper& keeper() {
    static Keeper* k = new Keeper;
    return *k;
}

}  // namespace

void runOn(std::unique_ptr<NetWork> request) {
    if (!request || !request->isSending() || request->delegate) return;
    keeper().hold(std::move(request));
}

size_t requestsRunningOn() { return keeper().count(); }
