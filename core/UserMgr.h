#pragma once
// The user of the application: user name, account points, avatar address,
// whether someone is signed in (memory only) and the push switch. The user
// name and the push switch are kept in "userinfo.plist" in Documents.
//
// Call sharedMgr() each time: LogOut() discards the instance.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class UserMgr {
public:
    // The shared instance, made on first use from "userinfo.plist".
    static UserMgr& sharedMgr();
    // Discards the shared instance (the next sharedMgr() reads the file again,
    // signed out) and removes the previous user's cached replies.
    static void LogOut();
    // Drops the shared instance without touching any file (for tests, which
    // change the Documents folder).
    static void discardShared();

    void readPlist();
    void writePlist();

    // Sets userName for a user who has just signed in; when the name differs
    // from the one held, the cached replies of the previous user are removed.
    void changeUserName(const std::optional<std::string>& name);

    // The reply-cache key prefixes of replies that belong to one user.
    static const std::vector<std::string>& userCacheKeyPrefixes();

    bool bAlert = true;                  // push switch (on when never set)
    int32_t m_enProfileState = 0;        // 0 signed out, 1 signed in
    std::optional<std::string> userName;
    std::optional<std::string> userPoint;  // account points as the server reports them
    std::optional<std::string> face;       // avatar address
};
