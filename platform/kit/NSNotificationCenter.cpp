/*
 * Keeps observers as a list of entries, each with an id from an increasing counter. Posting
 * matches by name and sender, and an empty name or null object on an entry matches any. Observers
 * are only compared as pointers, and registering one twice makes two entries that are both called.
 */
#include "platform/kit/NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter c;
    return c;
}

void NSNotificationCenter::addObserverselectornameobject(const void* observer,
                                                         std::function<void(const NSNotification&)> callback,
                                                         const std::string& name, const void* object) {
    m_entries.push_back(Entry{observer, name, object, std::move(callback), m_nextId++});
}

void NSNotificationCenter::removeObserver(const void* observer) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.observer == observer; }),
                    m_entries.end());
}

void NSNotificationCenter::removeObservernameobject(const void* observer, const std::string& name,
                                                    const void* object) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) {
                                       // Here too an empty name or a null object widens the match,
                                       // to every name or every object of that observer.
                                       return e.observer == observer && (name.empty() || e.name == name) &&
                                              (!object || e.object == object);
                                   }),
                    m_entries.end());
}

void NSNotificationCenter::postNotificationNameobject(const std::string& name, const void* object) {
    postNotification(NSNotification{name, object, nullptr});
}

void NSNotificationCenter::postNotificationNameobjectuserInfo(const std::string& name, const void* object,
                                                              const nlohmann::json& info) {
    postNotification(NSNotification{name, object, info});
}

void NSNotificationCenter::postNotification(const NSNotification& n) {
    // The matching ids are taken first. Observers added by a callback then wait for the next post,
    // and a reallocation of m_entries does not disturb the loop.
    std::vector<unsigned long> ids;
    for (const auto& e : m_entries)
        if ((e.name.empty() || e.name == n.name) && (!e.object || e.object == n.object)) ids.push_back(e.id);
    // An observer removed by an earlier callback is not called.
    for (unsigned long id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
        if (it == m_entries.end()) continue;
        // The callback is copied before the call, because it may remove its own entry and destroy
        // the stored function while running.
        auto cb = it->callback;
        cb(n);
    }
}
