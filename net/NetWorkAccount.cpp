/*
 * Builds and reads the account server's requests. SendMessage wraps the subclass's method() and
 * inner() object, built from one currentTime() reading, in the outer object with app id and sign.
 * It posts the object's indented dump as "date=", adding the plain password when passwordField()
 * gives one. requestFinished hands the reply to readReply, which sets error and rCode and, on
 * success only, lets applySuccess update UserMgr.
 */
#include "net/NetWorkAccount.h"

#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/http/HttpClient.h"

namespace {

// The two patterns differ only in the minutes: 9:05:07 gives "9:05:07" here and "9:5:07" with the
// third-login pattern. One text goes into both "Logintime" and the token, so they agree.
const char* const kTimePattern = "yyyy/M/d H:mm:ss";
const char* const kThirdLoginTimePattern = "yyyy/M/d H:m:ss";

// Absent fields become "", so the tokens can be concatenated whether or not a field was set.
std::string plain(const std::optional<std::string>& t) {
    return t.value_or("");
}

}  // namespace

std::string NetWorkAccount::GetUrl() const {
    return Settings::shared().accountServer + "/api.aspx";
}

std::string NetWorkAccount::encrypt(const std::optional<std::string>& text) {
    return Utility::AES_Block_EncryptByKey(text, Settings::shared().accountAesKey);
}

// An absent input gives "" without reaching the AES helper.
std::optional<std::string> NetWorkAccount::decrypt(const std::optional<std::string>& base64) {
    if (!base64) return std::string();
    return Utility::AES_Block_DecryptByKey(base64, Settings::shared().accountAesKey);
}

void NetWorkAccount::SendMessage() {
    const Settings& s = Settings::shared();
    // inner() is built from one time reading, so the time field and the token that covers it
    // match.
    nlohmann::json outer = {
        {"Method", method()},
        {"Json", inner(currentTime())},
        {"AppId", s.accountAppId},
        {"Sign", s.accountSign},
    };
    // dump(2) indents by two spaces; the password, when sent, is only URL-encoded, not encrypted.
    std::string body = "date=" + Utility::URLencodestringEncoding(outer.dump(2));
    if (auto password = passwordField()) body += "&password=" + Utility::URLencodestringEncoding(*password);
    // Not logged: the body carries the password.
    startPost(body);
}

void NetWorkAccount::requestFinished(HttpTransfer& request) {
    // Not logged: the reply carries the user's account data.
    readReply(request.responseData());
    // finish() comes last: it may destroy this request.
    finish();
}

void NetWorkAccount::readReply(const std::string& text) {
    // An unreadable reply leaves error absent and rCode 0. Success is a substring test of "State"
    // against successText(), so *reply is read only when parsing succeeded.
    auto reply = parseObject(text);
    error = reply ? statusText(*reply, "State") : std::nullopt;
    rCode = (error && error->find(successText()) != std::string::npos) ? 1 : 0;
    if (rCode == 1) applySuccess(*reply);
}

void NetWorkAccount::fillUser(const nlohmann::json& reply, const std::optional<std::string>& name) {
    // A missing or non-object "Json" reads as empty, and absent or non-string fields decrypt to
    // "", so the user is still marked signed in.
    const nlohmann::json empty = nlohmann::json::object();
    auto j = reply.find("Json");
    const nlohmann::json& J = (j != reply.end() && j->is_object()) ? *j : empty;
    auto field = [&J](const char* key) -> std::optional<std::string> {
        auto it = J.find(key);
        if (it == J.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    UserMgr& user = UserMgr::sharedMgr();
    user.m_enProfileState = 1;
    user.changeUserName(name);
    user.face = decrypt(field("Headphoto"));
    user.userPoint = decrypt(field("UserPoint"));
}

std::string NetWorkLogin::method() const {
    return openID ? "third_login" : "login";
}

nlohmann::json NetWorkLogin::inner(const std::tm& time) const {
    std::string ip = Utility::deviceIdentifier();
    if (openID) {
        // In this branch openID is set; the token covers the plain openID, the type text, the time
        // and the device identifier sent as "Ip".
        std::string t = formatTime(time, kThirdLoginTimePattern);
        return {
            {"OpenId", encrypt(openID)},
            {"Type", encrypt(std::string("QQ"))},
            {"Logintime", t},
            {"Ip", ip},
            {"Token", encrypt(*openID + "QQ" + t + ip)},
        };
    }
    std::string t = formatTime(time, kTimePattern);
    return {
        {"Username", encrypt(userName)},
        {"Password", encrypt(password)},
        {"Logintime", t},
        {"Ip", ip},
        {"Token", encrypt(plain(userName) + plain(password) + t + ip)},
    };
}

std::optional<std::string> NetWorkLogin::passwordField() const {
    // Third-party login sends no password field; own login sends the plain password, or "" when
    // unset.
    if (openID) return std::nullopt;
    return plain(password);
}

void NetWorkLogin::applySuccess(const nlohmann::json& reply) {
    auto j = reply.find("Json");
    // The reply's decrypted "UserName" wins when the key exists (a non-string value gives "");
    // otherwise the typed name is kept.
    std::optional<std::string> name = userName;
    if (j != reply.end() && j->is_object() && j->contains("UserName")) {
        const auto& v = (*j)["UserName"];
        name = decrypt(v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt);
    }
    fillUser(reply, name);
    // Only login writes the plist; check login fills UserMgr without writing it.
    UserMgr::sharedMgr().writePlist();
}

nlohmann::json NetWorkCheckLogin::inner(const std::tm& time) const {
    std::string t = formatTime(time, kTimePattern);
    return {
        {"Username", encrypt(userName)},
        {"Checktime", t},
        {"Ip", ""},
        {"Token", encrypt(plain(userName) + t)},
    };
}

void NetWorkCheckLogin::applySuccess(const nlohmann::json& reply) {
    // A check answered after the user logged out (the stored name is then
    // empty) or another user logged in signs nobody in.
    const std::optional<std::string>& stored = UserMgr::sharedMgr().userName;
    if (stored && *stored != userName.value_or("")) return;
    fillUser(reply, userName);
}

nlohmann::json NetWorkRegist::inner(const std::tm& time) const {
    std::string t = formatTime(time, kTimePattern);
    std::string ip = Utility::deviceIdentifier();
    return {
        {"Username", encrypt(userName)},
        {"Password", encrypt(password)},
        {"Email", encrypt(email)},
        {"Addtime", t},
        {"Ip", ip},
        {"Token", encrypt(plain(userName) + plain(password) + plain(email) + t + ip)},
    };
}
