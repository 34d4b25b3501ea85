// The state files of Documents as the application reads them at start:
// "userinfo.plist" (UserMgr), "runtime.plist" and "LocationSavedFile.plist"
// (RunTimeState) and the reply cache "network.plist" (Utility). The first
// byte chooses the file that gets the input; reading must never fail, and
// what is written back reads again.

#include <fstream>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& docs = fuzzsupport::documents();
    if (size < 1) return 0;
    static const char* const files[] = {"userinfo.plist", "runtime.plist", "LocationSavedFile.plist", "network.plist"};
    for (const char* f : files) std::filesystem::remove(docs / f);
    {
        std::ofstream out(docs / files[data[0] % 4], std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    fuzzsupport::freshState();
    UserMgr& user = UserMgr::sharedMgr();
    RunTimeState& run = RunTimeState::sharedRun();
    if (run.nRole != -1 && run.nRole != 1 && run.nRole != 2) __builtin_trap();
    (void)Utility::getNetWorkData("NetWorkGetMyAppreciationBook");

    // Written back as the application writes them, then read again.
    const std::optional<std::string> name = user.userName;
    const bool alert = user.bAlert;
    const size_t books = run.arrayLocationSaved.size();
    const int32_t role = run.nRole;
    user.writePlist();
    run.writeRuntimePlist();
    run.setLocationSaved();
    Utility::setNetWorkData("fuzz", "{}");
    UserMgr::LogOut();
    fuzzsupport::freshState();
    if (UserMgr::sharedMgr().userName != name || UserMgr::sharedMgr().bAlert != alert) __builtin_trap();
    if (RunTimeState::sharedRun().nRole != role || RunTimeState::sharedRun().arrayLocationSaved.size() != books)
        __builtin_trap();
    if (Utility::getNetWorkData("fuzz") != std::optional<std::string>("{}")) __builtin_trap();
    return 0;
}
