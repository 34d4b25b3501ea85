/*
 * Builds and reads the value-added server's requests. SendMessage takes the subclass's plain
 * parameters, encrypts every value, and posts them with the method and app id in clear. On a
 * success status buildResults decrypts the reply's "JSON" field, extracts its leading array
 * through resultList and passes it to the subclass's buildList, which replaces the previous
 * results.
 */
#include "net/NetWorkAppreciation.h"

#include <sstream>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/kit/JsonNesting.h"

namespace {

std::string decimal(int32_t v) {
    return std::to_string(v);
}

// Inserts before the first record with a greater BZ: equal BZ keep reply order.
void insertByBZ(std::vector<std::shared_ptr<XueKeAndShengFenInfo>>& list, std::shared_ptr<XueKeAndShengFenInfo> r) {
    // Linear and stable: inserting BZ 2 into BZ [1, 2, 2, 5] stops at the 5, so it lands at index
    // 3, after the earlier 2s.
    auto it = list.begin();
    while (it != list.end() && (*it)->BZ <= r->BZ) ++it;
    list.insert(it, std::move(r));
}

}  // namespace

std::string NetWorkAppreciation::GetUrl() const {
    return Settings::shared().valueAddedServer + "/index.ashx";
}

std::string NetWorkAppreciation::encrypt(const std::optional<std::string>& plain) {
    return Utility::AES_Block_EncryptByKey(plain, Settings::shared().valueAddedAesKey);
}

void NetWorkAppreciation::SendMessage() {
    nlohmann::json params = nlohmann::json::object();
    addParameters(params);
    // Each value becomes the encryption of its text; a non-string value would go as the encryption
    // of "", so numbers are passed in as decimal() text.
    for (auto it = params.begin(); it != params.end(); ++it)
        *it = encrypt(it->is_string() ? it->get<std::string>() : std::string());
    std::string body = "JSON=" + Utility::URLencodestringEncoding(params.dump(2)) +
                       "&Method=" + Utility::URLencodestringEncoding(method()) +
                       "&AppId=" + Utility::URLencodestringEncoding(kAppId);
    Log::line(body);
    startPost(body);
}

std::optional<nlohmann::json> NetWorkAppreciation::readStatus(const std::string& text) {
    return ParseMessageMoChuan(text);
}

std::optional<nlohmann::json> NetWorkAppreciation::resultList(const std::string& decrypted) {
    // The depth check comes before parsing because the parser recurses per nesting level; a parse
    // exception also yields nothing.
    if (!JsonNesting::within(decrypted)) return std::nullopt;
    std::istringstream in(decrypted);
    nlohmann::json value;
    try {
        in >> value;  // reads one value and leaves what follows it
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // "[1,2] x" gives [1,2]; "{}" or a bare number gives nothing.
    if (!value.is_array()) return std::nullopt;
    return value;
}

void NetWorkAppreciation::buildResults(const nlohmann::json& reply) {
    auto it = reply.find("JSON");
    std::optional<std::string> encrypted;
    if (it != reply.end() && it->is_string()) encrypted = it->get<std::string>();
    auto decrypted = Utility::AES_Block_DecryptByKey(encrypted, Settings::shared().valueAddedAesKey);
    // A missing or non-string "JSON", failed decryption or empty text returns before anything is
    // cleared, so earlier results stay.
    if (!decrypted || decrypted->empty()) return;
    Log::line(*decrypted);
    if (auto list = resultList(*decrypted)) buildList(*list);
}

void NetWorkGetXueKeAndShengFen::addParameters(nlohmann::json& plain) const {
    plain["Date"] = formatTime(currentTime(), "yyyy-MM-dd");
}

void NetWorkGetXueKeAndShengFen::buildList(const nlohmann::json& list) {
    // Both lists are cleared first so a reused request does not accumulate; records whose LB is
    // neither 1 nor 2 are dropped.
    xuekes.clear();
    shenfens.clear();
    for (const auto& e : list) {
        auto r = std::make_shared<XueKeAndShengFenInfo>();
        r->parse(e);
        if (r->LB == 1)
            insertByBZ(xuekes, std::move(r));
        else if (r->LB == 2)
            insertByBZ(shenfens, std::move(r));
    }
}

void NetWorkGetAppreciationBook::addParameters(nlohmann::json& plain) const {
    plain["PageIndex"] = decimal(PageIndex);
    plain["PageSize"] = decimal(PageSize);
    if (key) plain["Key"] = *key;
    // Roles other than 1 and 2 send no "KSLX" key.
    switch (RunTimeState::sharedRun().nRole) {
    case 1: plain["KSLX"] = "中考"; break;
    case 2: plain["KSLX"] = "高考"; break;
    default: break;
    }
}

void NetWorkGetAppreciationServiceByBook::addParameters(nlohmann::json& plain) const {
    plain["TSID"] = info ? info->TSID.value_or("") : "";
    plain["XK"] = XK.value_or("");
    plain["SF"] = SF.value_or("");
}

void NetWorkGetAppreciationServiceByBook::buildList(const nlohmann::json& list) {
    datas.clear();
    for (const auto& e : list) {
        auto r = record(e);
        // Records with no FWXMC, or one containing the trial-card text, are skipped; the rest keep
        // reply order.
        if (r->FWXMC && r->FWXMC->find("体验卡") == std::string::npos) datas.push_back(std::move(r));
    }
}

void NetWorkGetAppreciationContent::addParameters(nlohmann::json& plain) const {
    plain["PageIndex"] = decimal(PageIndex);
    plain["PageSize"] = decimal(PageSize);
    plain["TSID"] = info ? info->TSID.value_or("") : "";
    plain["FWXID"] = info ? info->FWXID.value_or("") : "";
    plain["XK"] = XK.value_or("");
    // The province goes out under "SYSF" here, not "SF" as in the category request.
    plain["SYSF"] = SF.value_or("");
}

void NetWorkGetMyAppreciationBook::addParameters(nlohmann::json& plain) const {
    // With no stored user name, "" is sent, encrypted like every value.
    plain["UserName"] = UserMgr::sharedMgr().userName.value_or("");
}
