#pragma once
// One call sends a request: a new request replaces the one in `slot` (which
// cancels a transfer still under way: no callback of it arrives), gets its
// delegate and parameters, and is sent. The request stays owned by `slot`.
//
//   send(m_netWorkGetTingList, this, [&](NetWorkGetTingList& r) {
//       r.index = loaded / kPageSize;
//       r.count = kPageSize;
//   });

#include <cstddef>
#include <memory>
#include <utility>

#include "net/NetWork.h"

template <class Request, class Fill>
Request& send(std::unique_ptr<Request>& slot, NetWorkDelegate* delegate, Fill&& fill) {
    slot = std::make_unique<Request>();
    slot->delegate = delegate;
    std::forward<Fill>(fill)(*slot);
    Request& request = *slot;
    request.SendMessage();
    return request;
}

template <class Request>
Request& send(std::unique_ptr<Request>& slot, NetWorkDelegate* delegate) {
    return send(slot, delegate, [](Request&) {});
}

// Keeps a request that has no delegate running after its owner goes away:
// the request is held until its transfer reports (no callback reaches the
// old owner) and then dropped. A request not under way is dropped at once.
// Used for one-way requests such as device registration, whose result
// nobody reads but which must still reach the server.
void runOn(std::unique_ptr<NetWork> request);
// Requests held by runOn whose transfer has not reported yet (tests).
size_t requestsRunningOn();
