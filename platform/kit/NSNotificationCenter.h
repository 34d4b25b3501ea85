/*
 * Declares a shared notification center that keeps each registration as an entry pairing an
 * observer, a name, a sender filter and a callback. Each entry is stamped with an id drawn from a
 * counter that starts at 1.
 */
#pragma once
// Notifications by name and sender. An observer is any pointer used as its
// identity; a null object observes every sender.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct NSNotification {
    std::string name;
    const void* object = nullptr;
    nlohmann::json userInfo;
};

class NSNotificationCenter {
public:
    static NSNotificationCenter& defaultCenter();

    void addObserverselectornameobject(const void* observer, std::function<void(const NSNotification&)> callback,
                                       const std::string& name, const void* object);
    void removeObserver(const void* observer);
    void removeObservernameobject(const void* observer, const std::string& name, const void* object);
    void postNotificationNameobject(const std::string& name, const void* object);
    void postNotificationNameobjectuserInfo(const std::string& name, const void* object, const nlohmann::json& info);
    void postNotification(const NSNotification& n);
    // Counts entries, not distinct observers, so one observer registered for two names counts
    // twice.
    int numberOfObservers() const { return int(m_entries.size()); }
    // Drops every entry but leaves m_nextId running, so ids issued after a reset do not restart at
    // 1.
    void reset() { m_entries.clear(); }

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* object;
        std::function<void(const NSNotification&)> callback;
        unsigned long id;
    };
    std::vector<Entry> m_entries;
    unsigned long m_nextId = 1;
};
