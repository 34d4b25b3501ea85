// The account server's replies as the login, check-login and registration
// requests read them: the status "State", then on success the user's fields
// (encrypted) taken into UserMgr and "userinfo.plist".
//
// Input: one byte choosing the request, then the reply text. Strings that
// start with "@" are encrypted with the account key first (FuzzSupport.h).

#include "core/Settings.h"
#include "core/UserMgr.h"
#include "fuzz/FuzzSupport.h"
#include "net/NetWorkAccount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::documents();
    if (size < 1) return 0;
    const std::string reply =
        fuzzsupport::withEncryptedFields(fuzzsupport::text(data + 1, size - 1), Settings::shared().accountAesKey);
    fuzzsupport::freshState();
    bool stored = false;
    switch (data[0] % 4) {
    case 0: {
        fuzzsupport::Reader<NetWorkLogin> r;
        r.userName = "fuzz";
        r.read(reply);
        stored = r.rCode == 1;
        break;
    }
    case 1: {
        fuzzsupport::Reader<NetWorkLogin> r;
        r.openID = "0123456789";
        r.read(reply);
        stored = r.rCode == 1;
        break;
    }
    case 2: {
        fuzzsupport::Reader<NetWorkCheckLogin> r;
        r.userName = "fuzz";
        r.read(reply);
        break;
    }
    default: {
        fuzzsupport::Reader<NetWorkRegist> r;
        r.read(reply);
        break;
    }
    }
    // A signed-in user's name is stored and reads back the same (a name
    // holding NUL cannot be stored in a property list and is not).
    const std::optional<std::string> name = UserMgr::sharedMgr().userName;
    fuzzsupport::freshState();
    const std::optional<std::string> readBack = UserMgr::sharedMgr().userName;
    if (stored && !(name && name->find('\0') != std::string::npos) && readBack != name) __builtin_trap();
    return 0;
}
