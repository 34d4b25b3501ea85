/*
 * Builds and reads the learning server's requests. SendMessage puts "method", then "uid" for
 * members that send it, then the member's parameters into one object, signs it with GetPostData
 * and logs the masked copy. After a success status each member's buildResults fills its own
 * fields, or writes into a record it shares with the screen that set it. Device requests skip the
 * status reading and only log the reply.
 */
#include "net/NetWorkLearning.h"

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "platform/http/HttpClient.h"

namespace {

// A record's identifier as decimal text; the empty text without a record.
template <class Record>
std::string idText(const std::shared_ptr<Record>& r) {
    return r ? std::to_string(r->ID) : std::string();
}

// A value that arrived from the server, sent back in its own kind; the empty
// text when it never arrived.
nlohmann::json asReceived(const nlohmann::json& v) {
    // A number stays a number and a string a string: a qid received as 17 goes back as 17, not
    // "17".
    return v.is_null() ? nlohmann::json("") : v;
}

}  // namespace

std::string NetWorkLearning::GetUrl() const {
    return Settings::shared().learningServer + "/client.php";
}

std::string NetWorkLearning::uid() {
    return UserMgr::sharedMgr().userName.value_or("");
}

std::string NetWorkLearning::paged(int32_t index, int32_t count) {
    // The product is taken in 64 bits so a large page index cannot overflow; index 2, count 20
    // gives "40,20".
    return std::to_string(int64_t(index) * count) + "," + std::to_string(count);
}

void NetWorkLearning::SendMessage() {
    nlohmann::json params = {{"method", method()}};
    if (sendsUid()) params["uid"] = uid();
    addParameters(params);
    // GetPostData adds "time" and "auth" to params, so the log line must follow it to show the
    // signed set with the signature masked.
    std::string body = GetPostData(params);
    Log::line(bodyForLog(params));
    startPost(body);
}

void NetWorkGetRandomTest::addParameters(nlohmann::json& p) const {
    p["type"] = type;
    p["num"] = num;
}

void NetWorkGetUserTestPoint::buildResults(const nlohmann::json& reply) {
    point = ReplyValue::integer(ReplyValue::object(reply, "data"), "point");
}

void NetWorkAddWrongTest::addParameters(nlohmann::json& p) const {
    // Without a question both fields are still sent, as "" and 0.
    p["qid"] = info ? asReceived(info->qID) : nlohmann::json("");
    p["type"] = info ? info->type : 0;
}

void NetWorkMyTestList::addParameters(nlohmann::json& p) const {
    NetWorkLearningPage::addParameters(p);
    p["type"] = type;
}

std::optional<std::string> NetWorkMyTestList::cacheKey() const {
    // Type and page index are joined without a separator: type 3, page 0 gives
    // "NetWorkMyTestList30".
    return "NetWorkMyTestList" + std::to_string(type) + std::to_string(index);
}

void NetWorkGetTingIsBuy::addParameters(nlohmann::json& p) const {
    p["idstr"] = idText(tingInfo);
}

void NetWorkGetTingIsBuy::buildResults(const nlohmann::json& reply) {
    const auto& data = ReplyValue::array(reply, "data");
    // Only the first element is read; an empty "data" leaves bBuy false and the price unchanged.
    // The price lands in the TingInfo shared with the screen.
    if (data.empty()) return;
    bBuy = ReplyValue::flag(data[0], "buy");
    if (tingInfo) tingInfo->point = ReplyValue::integer(data[0], "point");
}

void NetWorkBuyTing::addParameters(nlohmann::json& p) const {
    p["listenid"] = idText(tingInfo);
}

void NetWorkGetTingDetail::addParameters(nlohmann::json& p) const {
    // A fixed "0,100": offset 0, count 100 in the paged form.
    p["num"] = "0,100";
    p["listenid"] = idText(tingInfo);
}

void NetWorkGetTingDetail::buildResults(const nlohmann::json& reply) {
    if (tingInfo) tingInfo->parseDetail(ReplyValue::object(reply, "data"));
}

std::optional<std::string> NetWorkGetTingDetail::cacheKey() const {
    // Without an exercise there is no key, so a failure is reported rather than replayed.
    if (!tingInfo) return std::nullopt;
    return "NetWorkGetTingDetail" + std::to_string(tingInfo->ID);
}

void NetWorkTingSearch::addParameters(nlohmann::json& p) const {
    NetWorkLearningPage::addParameters(p);
    p["keyword"] = strkey.value_or("");
}

void NetWorkGetBookStoreIndex::buildResults(const nlohmann::json& reply) {
    NetWorkLearningList::buildResults(reply);
    arrayAdv = ReplyValue::list<BookStoreInfo>(reply, "adv");
}

void NetWorkGetBookStoreList::addParameters(nlohmann::json& p) const {
    NetWorkLearningPage::addParameters(p);
    p["type"] = bookStoreCategory ? asReceived(bookStoreCategory->code) : nlohmann::json("");
}

void NetWorkGetBookStoreIsBuy::addParameters(nlohmann::json& p) const {
    p["idstr"] = idText(bookStoreInfo);
}

void NetWorkGetBookStoreIsBuy::buildResults(const nlohmann::json& reply) {
    const auto& data = ReplyValue::array(reply, "data");
    if (!data.empty()) bBuy = ReplyValue::flag(data[0], "buy");
}

void NetWorkBuyBookStore::addParameters(nlohmann::json& p) const {
    p["bookid"] = idText(bookStoreInfo);
}

void NetWorkGetBookStoreDetail::addParameters(nlohmann::json& p) const {
    p["bookid"] = idText(bookStoreInfo);
}

void NetWorkGetBookStoreDetail::buildResults(const nlohmann::json& reply) {
    // The detail is parsed into the shared record itself, so its other holders see the added keys.
    if (bookStoreInfo) bookStoreInfo->parse(ReplyValue::object(reply, "data"));
}

std::optional<std::string> NetWorkGetBookStoreDetail::cacheKey() const {
    if (!bookStoreInfo) return std::nullopt;
    return "NetWorkGetBookStoreDetail" + std::to_string(bookStoreInfo->ID);
}

void NetWorkBookSearch::addParameters(nlohmann::json& p) const {
    NetWorkLearningPage::addParameters(p);
    p["keyword"] = strkey.value_or("");
}

void NetWorkDeviceRequest::requestFinished(HttpTransfer& request) {
    // No status is read, so error and rCode keep their values; finish() runs last since it may
    // destroy the request.
    Log::line("requestFinished " + request.responseData());
    finish();
}

void NetWorkAddDeviceId::addParameters(nlohmann::json& p) const {
    p["imei"] = uuid.value_or("");
    p["username"] = "";
    // The role goes as decimal text, unlike this server's numeric codes; the user name is always
    // sent as "".
    p["type"] = std::to_string(RunTimeState::sharedRun().nRole);
}
