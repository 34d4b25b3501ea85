/*
 * Ties login clients to the URLs handed back, through one process-wide State. Each client
 * registers in `alive` with a fresh serial when built and leaves when destroyed. authorizeinSafari
 * marks one client as waiting, together with its serial; HandleOpenURL, or the task posted for a
 * scripted outcome, then resolves that client only if the same pointer is still alive with the
 * same serial. complete stores the grant and calls exactly one delegate callback.
 */
#include "platform/clients/QQLoginClient.h"

#include <cctype>
#include <map>

#include "platform/kit/NSURL.h"
#include "platform/kit/RunLoop.h"

namespace {

struct State {
    QQLoginClient::Config config;
    std::optional<QQLoginClient::Script> script;
    std::vector<QQLoginClient::Authorization> authorizations;
    std::vector<std::string> handed;
    // The serial tells apart a new client built at the address of a destroyed one.
    std::map<const QQLoginClient*, uint64_t> alive;  // living clients and their serials
    const QQLoginClient* waiting = nullptr;           // the authorisation waiting for a URL
    uint64_t waitingSerial = 0;
    uint64_t nextSerial = 1;
};

State& state() {
    static State s;
    return s;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string schemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // Only letters, digits, '+', '-' and '.' may form a scheme; "a b:x" has none. The scheme
        // is lower-cased so comparisons ignore case.
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return {};
    }
    return lower(url.substr(0, colon));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "%41" becomes 'A'; a '%' without two hex digits after it is kept as it stands.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The pairs of the query and the fragment.
std::map<std::string, std::string> parameters(const std::string& url) {
    std::map<std::string, std::string> out;
    size_t start = url.find_first_of("?#");
    if (start == std::string::npos) return out;
    std::string rest = url.substr(start + 1);
    size_t i = 0;
    while (i <= rest.size()) {
        size_t end = rest.find_first_of("&#?", i);
        if (end == std::string::npos) end = rest.size();
        std::string pair = rest.substr(i, end - i);
        size_t eq = pair.find('=');
        if (!pair.empty()) {
            std::string key = unescape(pair.substr(0, eq));
            std::string value = eq == std::string::npos ? std::string() : unescape(pair.substr(eq + 1));
            // emplace keeps the first value when a key repeats.
            out.emplace(key, value);
        }
        // Stepping past `end` ends the loop once the last piece is read; an empty piece between
        // separators is skipped.
        i = end + 1;
    }
    return out;
}

int64_t integer(const std::string& s) {
    // Anything but 1 to 12 decimal digits, a sign included, reads as 0, the "unknown" validity.
    if (s.empty() || s.size() > 12) return 0;
    for (unsigned char c : s)
        if (!std::isdigit(c)) return 0;
    return std::stoll(s);
}

// The waiting client, when it still lives.
QQLoginClient* waitingClient() {
    State& st = state();
    if (!st.waiting) return nullptr;
    auto it = st.alive.find(st.waiting);
    // A waiting pointer with no living entry, or with a different serial, belongs to a destroyed
    // client and is never handed back.
    if (it == st.alive.end() || it->second != st.waitingSerial) return nullptr;
    return const_cast<QQLoginClient*>(st.waiting);
}

}  // namespace

void QQLoginClient::configure(Config config) {
    state().config = std::move(config);
}

const QQLoginClient::Config& QQLoginClient::config() {
    return state().config;
}

QQLoginClient::QQLoginClient(std::string appId, QQLoginClientDelegate* delegate)
    : m_appId(std::move(appId)), m_delegate(delegate), m_serial(state().nextSerial++) {
    // Each construction takes the next serial, so serials of living clients never repeat.
    state().alive[this] = m_serial;
}

QQLoginClient::~QQLoginClient() {
    State& st = state();
    st.alive.erase(this);
    if (st.waiting == this) st.waiting = nullptr;
}

bool QQLoginClient::iphoneQQInstalled() {
    return state().config.qqInstalled;
}

std::string QQLoginClient::urlScheme(const std::string& appId) {
    return "tencent" + appId;
}

bool QQLoginClient::authorizeinSafari(const std::vector<std::string>& permissions, bool inSafari) {
    State& st = state();
    // Without QQ and without browser permission nothing is recorded and no client starts waiting.
    if (!st.config.qqInstalled && !inSafari) return false;
    st.authorizations.push_back({m_appId, permissions, inSafari});
    // The previous grant is cleared at once, so a failure leaves the token and open id empty.
    m_accessToken.clear();
    m_openId.clear();
    m_expiresIn = 0;
    // This replaces any client waiting before, which then never hears an outcome.
    st.waiting = this;
    st.waitingSerial = m_serial;
    if (st.script) {
        // The script is copied now, so a later setScriptedOutcome does not change this outcome.
        Script script = *st.script;
        const QQLoginClient* self = this;
        uint64_t serial = m_serial;
        RunLoop::main().post([self, serial, script] {
            State& s = state();
            auto it = s.alive.find(self);
            // The task gives up if the client was destroyed, replaced by a newer authorisation, or
            // already resolved by a handed-back URL.
            if (it == s.alive.end() || it->second != serial || s.waiting != self) return;
            s.waiting = nullptr;
            const_cast<QQLoginClient*>(self)->complete(script.outcome, script.accessToken, script.openId, 7776000);
        });
    }
    return true;
}

void QQLoginClient::complete(Outcome outcome, std::string token, std::string openId, int64_t expiresIn) {
    // Only success overwrites the stored grant; every outcome still reaches the delegate below.
    if (outcome == Outcome::Success) {
        m_accessToken = std::move(token);
        m_openId = std::move(openId);
        m_expiresIn = expiresIn;
    }
    // Without a delegate a successful grant is still stored, but nobody is told.
    if (!m_delegate) return;
    switch (outcome) {
    case Outcome::Success: m_delegate->tencentDidLogin(); break;
    case Outcome::Cancelled: m_delegate->tencentDidNotLogin(true); break;
    case Outcome::Failed: m_delegate->tencentDidNotLogin(false); break;
    case Outcome::NoNetwork: m_delegate->tencentDidNotNetWork(); break;
    }
}

bool QQLoginClient::CanHandleOpenURL(const std::string& url) {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    State& st = state();
    // The configured identifier's scheme is claimed even when nobody is waiting.
    if (!st.config.appId.empty() && scheme == lower(urlScheme(st.config.appId))) return true;
    if (QQLoginClient* w = waitingClient(); w && !w->m_appId.empty() && scheme == lower(urlScheme(w->m_appId)))
        return true;
    return false;
}

bool QQLoginClient::HandleOpenURL(const std::string& url) {
    if (!CanHandleOpenURL(url)) return false;
    State& st = state();
    st.handed.push_back(url);
    QQLoginClient* client = waitingClient();
    // A URL claimed only through the configured scheme, while the waiting client has another, is
    // swallowed and that client goes on waiting.
    if (!client || schemeOf(url) != lower(urlScheme(client->m_appId))) return true;
    // Waiting is cleared before the callback, so the delegate may start a new authorisation from
    // inside it.
    st.waiting = nullptr;

    auto p = parameters(url);
    auto get = [&](const char* k) {
        auto it = p.find(k);
        return it == p.end() ? std::string() : it->second;
    };
    std::string token = get("access_token");
    std::string openId = get("openid");
    std::string error = lower(get("error"));
    // Success needs no error and both token and open id; a bad or missing expires_in gives 0.
    if (error.empty() && !token.empty() && !openId.empty())
        client->complete(Outcome::Success, token, openId, integer(get("expires_in")));
    else if (error == "cancel" || error == "user_cancel" || error == "cancelled")
        client->complete(Outcome::Cancelled, {}, {}, 0);
    else if (error == "network")
        client->complete(Outcome::NoNetwork, {}, {}, 0);
    else
        client->complete(Outcome::Failed, {}, {}, 0);
    return true;
}

bool QQLoginClient::CanHandleOpenURL(const NSURL& url) {
    return CanHandleOpenURL(url.absoluteString());
}

bool QQLoginClient::HandleOpenURL(const NSURL& url) {
    return HandleOpenURL(url.absoluteString());
}

void QQLoginClient::setScriptedOutcome(std::optional<Script> script) {
    state().script = std::move(script);
}

const std::vector<QQLoginClient::Authorization>& QQLoginClient::authorizations() {
    return state().authorizations;
}

const std::vector<std::string>& QQLoginClient::handedURLs() {
    return state().handed;
}

void QQLoginClient::reset() {
    State& st = state();
    st.config = {};
    st.script.reset();
    st.authorizations.clear();
    st.handed.clear();
    // The living clients and the serial counter stay, so clients alive across a reset are still
    // matched.
    st.waiting = nullptr;
}
