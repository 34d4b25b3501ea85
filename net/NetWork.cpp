/*
 * Sends a request and reads its reply. NetWork owns one HttpTransfer posted as a form, routes its
 * success or failure to the virtual handlers, and finish() hands the transfer off and tells the
 * delegate. NetWorkSelf signs the parameters with the current time and an md5 "auth", reads the
 * reply's status with readStatus and builds results only when rCode is 1. For requests with a
 * cache key, a successful reply's text is stored and, when the transfer fails, the stored text is
 * read in its place. The time comes from currentTime, which a test can replace.
 */
#include "net/NetWork.h"

#include <cstdio>

#include "core/Log.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/JsonNesting.h"

namespace {

// An empty function means the real clock is used.
std::function<std::tm()>& timeSource() {
    static std::function<std::tm()> source;
    return source;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // scanned again: "a<br/>b" gives "a\nb".
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
    return s;
}

// A parameter value as the signature reads it: a text unchanged, a number as
// its decimal text.
std::string signingText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

}  // namespace

// The callbacks are cleared before cancel(), so no report reaches this object while it is being
// destroyed.
NetWork::~NetWork() {
    if (m_request) {
        m_request->onFinished = nullptr;
        m_request->onFailed = nullptr;
        m_request->onProgress = nullptr;
        m_request->cancel();
        m_request.reset();
    }
}

std::tm NetWork::currentTime() {
    if (timeSource()) return timeSource()();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

void NetWork::setTimeSourceForTesting(std::function<std::tm()> source) {
    timeSource() = std::move(source);
}

// Each run of one letter is one field padded to the run's length, and other characters are copied
// as they are: "HH:mm" at 9:05 gives "09:05", and a four-digit year stays four digits under "yy"
// because padding never cuts.
std::string NetWork::formatTime(const std::tm& tm, const std::string& pattern) {
    std::string out;
    auto number = [&out](int v, int width) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += buf;
    };
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
        case 'y': number(tm.tm_year + 1900, static_cast<int>(run)); break;
        case 'M': number(tm.tm_mon + 1, static_cast<int>(run)); break;
        case 'd': number(tm.tm_mday, static_cast<int>(run)); break;
        case 'H': number(tm.tm_hour, static_cast<int>(run)); break;
        case 'm': number(tm.tm_min, static_cast<int>(run)); break;
        case 's': number(tm.tm_sec, static_cast<int>(run)); break;
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

// rCode -1 marks a transfer failure, as distinct from 0 for a reply whose status is an error.
void NetWork::requestFailed(HttpTransfer&) {
    Log::line("requestFailed");
    rCode = -1;
    error = kNetworkFailed;
    finish();
}

void NetWork::startPost(const std::string& body) {
    // The callbacks capture `this`; the destructor clears them before the transfer can outlive
    // this object.
    m_request = HttpTransfer::formPost(GetUrl(), body);
    m_request->onFinished = [this](HttpTransfer& t) { requestFinished(t); };
    m_request->onFailed = [this](HttpTransfer& t) { requestFailed(t); };
    m_request->start();
}

void NetWork::finish() {
    // Kept alive until this report has been handled, but no longer ours.
    std::shared_ptr<HttpTransfer> done = std::move(m_request);
    if (delegate) delegate->NetWorkFinished(this);
}

std::optional<std::string> NetWork::statusText(const nlohmann::json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find(key);
    if (it == reply.end() || it->is_null()) return std::nullopt;
    // A null counts as absent, and "<br/>" in the text becomes a line break.
    if (it->is_string()) return replaceAll(it->get<std::string>(), "<br/>", "\n");
    return it->dump();  // a number as its decimal text
}

std::optional<nlohmann::json> NetWork::parseObject(const std::string& text) {
    // A text that JsonNesting::within rejects is refused before parsing; the parse itself throws
    // nothing and gives a discarded value on bad input.
    if (!JsonNesting::within(text)) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

std::string NetWorkSelf::GetPostData(nlohmann::json& params) {
    // The time is set and any earlier "auth" removed before signing, so the signature covers the
    // time and never a previous signature, and signing the same parameters twice works.
    params["time"] = formatTime(currentTime(), "yyyy-MM-dd HH:mm:ss");
    params.erase("auth");
    // The object keeps its keys sorted by character code: the signing order.
    std::string signing;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // Keys and values are joined with no separator: {"a":"1","time":"x"} signs as "a1timex"
        // followed by the constant.
        signing += it.key();
        signing += signingText(it.value());
    }
    signing += Settings::shared().signingConstant;
    params["auth"] = Utility::md5HexDigest(signing);
    return "jsonData=" + Utility::URLencodestringEncoding(params.dump(2));
}

std::string NetWorkSelf::bodyForLog(const nlohmann::json& signedParams) {
    nlohmann::json shown = signedParams;
    // Only the logged copy is masked; the signed parameters are left unchanged.
    if (shown.contains("auth")) shown["auth"] = "********";
    return "jsonData=" + Utility::URLencodestringEncoding(shown.dump(2));
}

std::optional<nlohmann::json> NetWorkSelf::ParseMessage(const std::string& text) {
    auto reply = parseObject(text);
    if (!reply) return std::nullopt;
    error = statusText(*reply, "error");
    // A missing or null "error", or "0" as text or number, counts as success (1); any other value
    // gives 0.
    rCode = (!error || *error == "0") ? 1 : 0;
    return reply;
}

std::optional<nlohmann::json> NetWorkSelf::ParseMessageMoChuan(const std::string& text) {
    auto reply = parseObject(text);
    if (!reply) return std::nullopt;
    error = statusText(*reply, "statusCode");
    // The same rule on "statusCode", with "200" meaning success.
    rCode = (!error || *error == "200") ? 1 : 0;
    return reply;
}

bool NetWorkSelf::readReply(const std::string& text) {
    auto reply = readStatus(text);
    if (!reply) return false;
    // A reply whose status is an error still counts as read, but builds no results.
    if (rCode == 1) buildResults(*reply);
    return true;
}

void NetWorkSelf::requestFinished(HttpTransfer& request) {
    const std::string& text = request.responseData();
    Log::line("requestFinished " + text);
    auto reply = readStatus(text);
    if (reply && rCode == 1) {
        // Only a successful reply's raw text is stored, so a later fallback reads it again through
        // readReply.
        if (auto key = cacheKey()) Utility::setNetWorkData(*key, text);
        buildResults(*reply);
    }
    finish();
}

void NetWorkSelf::requestFailed(HttpTransfer& request) {
    auto key = cacheKey();
    if (!key) {
        NetWork::requestFailed(request);
        return;
    }
    Log::line("requestFailed");
    // A stored text that is no JSON object (a damaged entry) counts as nothing stored.
    auto stored = Utility::getNetWorkData(*key);
    // A stored reply that reads sets rCode and error from its own status, so a stored error reply
    // leaves rCode 0 and builds nothing.
    if (!stored || !readReply(*stored)) {
        error = kNetworkFailed;
        rCode = -1;
    }
    finish();
}
