/*
 * Keeps one lazily made UserMgr per process and stores its user name and push switch in a property
 * list in the Documents folder. sharedMgr() makes the instance and fills it from the file on first
 * use. LogOut() drops it and clears the per-user reply cache entries, so the next sharedMgr()
 * starts again from the file. writePlist() is the only step that saves, so changeUserName() and
 * direct field changes stay in memory until it is called.
 */
#include "core/UserMgr.h"

#include <filesystem>
#include <memory>

#include "core/Utility.h"
#include "platform/kit/PropertyList.h"

namespace {

// Function-local static, so the holder exists before its first use and LogOut() can empty it in
// place.
std::unique_ptr<UserMgr>& shared() {
    static std::unique_ptr<UserMgr> s;
    return s;
}

std::filesystem::path userInfoFile() {
    return std::filesystem::path(Utility::documentPath()) / "userinfo.plist";
}

}  // namespace

UserMgr& UserMgr::sharedMgr() {
    auto& s = shared();
    // An emptied holder, after LogOut() or discardShared(), makes the next call build and read a
    // fresh instance.
    if (!s) {
        s = std::make_unique<UserMgr>();
        s->readPlist();
    }
    return *s;
}

void UserMgr::discardShared() {
    shared().reset();
}

void UserMgr::LogOut() {
    // The file is not rewritten, so the saved user name comes back on the next sharedMgr().
    shared().reset();
    Utility::removeNetWorkDataWithPrefixes(userCacheKeyPrefixes());
}

const std::vector<std::string>& UserMgr::userCacheKeyPrefixes() {
    static const std::vector<std::string> prefixes = {"NetWorkMyTestList", "NetWorkMyTingList", "NetWorkMyBookList",
                                                      "NetWorkGetMyAppreciationBook"};
    return prefixes;
}

void UserMgr::readPlist() {
    auto file = PropertyList::readFile(userInfoFile());
    // A missing, unreadable or non-dictionary file counts as an empty dictionary, which gives no
    // user name and the switch on.
    nlohmann::json d = (file && file->is_object()) ? *file : nlohmann::json::object();
    auto name = d.find("userName");
    userName = (name != d.end() && name->is_string()) ? std::optional<std::string>(name->get<std::string>())
                                                      : std::nullopt;
    auto alert = d.find("bAlert");
    if (alert != d.end() && alert->is_boolean())
        bAlert = alert->get<bool>();
    else if (alert != d.end() && alert->is_number())
        bAlert = alert->get<double>() != 0;
    else
        bAlert = true;
}

void UserMgr::writePlist() {
    nlohmann::json d = nlohmann::json::object();
    // An absent name leaves the key out, so readPlist() gives nullopt again rather than an empty
    // text.
    if (userName) d["userName"] = *userName;
    d["bAlert"] = bAlert;
    PropertyList::writeFile(userInfoFile(), d);
}

void UserMgr::changeUserName(const std::optional<std::string>& name) {
    // Absent and empty compare equal here, so a change from nullopt to "" keeps the cache.
    if (name.value_or("") != userName.value_or(""))
        Utility::removeNetWorkDataWithPrefixes(userCacheKeyPrefixes());
    userName = name;
}
