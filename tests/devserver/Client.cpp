#include "tests/devserver/Client.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "core/Settings.h"

namespace dsclient {

// Bytes are taken as unsigned char so isalnum gets a valid argument for bytes of 0x80 and above. '
// ' becomes "%20", and a byte 0xE4 becomes "%E4".
std::string urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
// Padding is off, so the input must already be whole 16-byte blocks. The output gets 16 bytes of
// slack and is cut to the bytes actually produced.
std::string ecb(const std::string& in, const std::string& key, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                      nullptr, encrypt);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::string out(in.size() + 16, '\0');
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    out.resize(static_cast<size_t>(n + m));
    return out;
}
}  // namespace

// The filling is (16 - n%16)%16 zero bytes: 3 gets 13, 16 gets 0, 17 gets 15. The Base64 buffer
// holds 4*ceil(n/3) characters plus the NUL that EVP_EncodeBlock writes, and is then cut to the
// returned length.
std::string aes(const std::string& plain, const std::string& key) {
    if (plain.empty()) return "";
    std::string filled = plain + std::string((16 - plain.size() % 16) % 16, '\0');
    std::string cipher = ecb(filled, key, true);
    std::string out(4 * ((cipher.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                   reinterpret_cast<const unsigned char*>(cipher.data()),
                                                   static_cast<int>(cipher.size()))));
    return out;
}

// EVP_DecodeBlock counts '=' padding as zero bytes, so up to two bytes are taken off the end:
// "QUJD" gives 3 bytes, which are not a whole block, so no value. Unlike Utility, empty input also
// gives no value. Trailing zero bytes are stripped after decryption.
std::optional<std::string> unaes(const std::string& base64, const std::string& key) {
    if (base64.empty() || base64.size() % 4) return std::nullopt;
    std::string raw(base64.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                            reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (n < 0) return std::nullopt;
    raw.resize(static_cast<size_t>(n) - (base64.back() == '=') - (base64[base64.size() - 2] == '='));
    if (raw.size() % 16) return std::nullopt;
    std::string plain = ecb(raw, key, false);
    while (!plain.empty() && plain.back() == '\0') plain.pop_back();
    return plain;
}

// Formats each digest byte as two lowercase hex digits, 32 characters for MD5.
std::string md5(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
    }
    return out;
}

// at() throws if any field is absent. The braced order must follow the members: account,
// valueAdded, appId, sign, constant.
Keys Keys::shipped() {
    std::ifstream in(Settings::defaultFile());
    json j = json::parse(in);
    return {j.at("accountAesKey"), j.at("valueAddedAesKey"), j.at("accountAppId"), j.at("accountSign"),
            j.at("signingConstant")};
}

Client::Client(int port) : m_port(port), m_keys(Keys::shipped()) {}

// A transport failure gives "", while an HTTP error status still returns its body.
std::string Client::post(const std::string& path, const std::string& body) {
    httplib::Client c("127.0.0.1", m_port);
    auto res = c.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    return res ? res->body : std::string();
}

// URL encoding is off so an already escaped path is sent as is. A failed request gives status 0
// and empty strings.
Client::Fetched Client::get(const std::string& path) {
    httplib::Client c("127.0.0.1", m_port);
    c.set_url_encode(false);
    auto res = c.Get(path.c_str());
    if (!res) return {};
    return {res->status, res->body, res->get_header_value("Content-Length")};
}

// The outer JSON is pretty-printed and then URL-encoded. The password goes unencrypted, only
// URL-encoded.
json Client::account(const std::string& method, const json& inner, const std::optional<std::string>& password) {
    json outer = {{"Method", method}, {"Json", inner}, {"AppId", m_keys.appId}, {"Sign", m_keys.sign}};
    std::string body = "date=" + urlEncode(outer.dump(2));
    if (password) body += "&password=" + urlEncode(*password);
    return json::parse(post("/api.aspx", body), nullptr, false);
}

// Every parameter value must be a string, since get<std::string> throws otherwise. Only a reply
// with statusCode "200" gets "result": the decrypted "JSON" parsed, or null when it does not
// decrypt.
json Client::valueAdded(const std::string& method, const json& plainParams, const std::string& appId) {
    json encrypted = json::object();
    for (auto it = plainParams.begin(); it != plainParams.end(); ++it)
        encrypted[it.key()] = aes(it->get<std::string>(), m_keys.valueAdded);
    std::string body = "JSON=" + urlEncode(encrypted.dump(2)) + "&Method=" + urlEncode(method) +
                       "&AppId=" + urlEncode(appId);
    json reply = json::parse(post("/index.ashx", body), nullptr, false);
    if (reply.is_object() && reply.value("statusCode", "") == "200") {
        auto plain = unaes(reply.value("JSON", ""), m_keys.valueAdded);
        reply["result"] = plain ? json::parse(*plain, nullptr, false) : json();
    }
    return reply;
}

// "time" is set before the signed text is built, so it is signed; "auth" is added after, so it is
// not. Object keys iterate in sorted order, so {"a":"1"} with time T signs "a1timeT" followed by
// the constant. Non-string values enter as their JSON dump.
json Client::learning(json params, const std::optional<std::string>& forgedAuth) {
    params["time"] = nowLearning();
    std::string text;
    for (auto it = params.begin(); it != params.end(); ++it)
        text += it.key() + (it->is_string() ? it->get<std::string>() : it->dump());
    params["auth"] = forgedAuth ? *forgedAuth : md5(text + m_keys.constant);
    return json::parse(post("/client.php", "jsonData=" + urlEncode(params.dump(2))), nullptr, false);
}

// Uses local time with zero-padded fields.
std::string nowLearning() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Month, day and hour are never padded, and seconds always are. Minutes are padded unless asked
// not to be: 2015-01-03 14:07:09 gives "2015/1/3 14:07:09", or "2015/1/3 14:7:09".
std::string nowAccount(bool minutesWithoutZero) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, minutesWithoutZero ? "%d/%d/%d %d:%d:%02d" : "%d/%d/%d %d:%02d:%02d",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace dsclient
