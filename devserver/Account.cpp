// The account server ("/api.aspx"): login, third_login, check_login, register.
//
// Body: "date=" + URL-encoded JSON {"Method", "Json": {...}, "AppId", "Sign"},
// followed for login and register by "&password=" + the URL-encoded password.
// The inner fields are AES-encrypted with the account key (Base64), except
// the times and "Ip". Every reply is {"State": text} plus, on a successful
// login or check, "Json" with AES-encrypted user fields.

#include <regex>

#include "devserver/Codec.h"
#include "devserver/Protocol.h"

namespace devserver {

namespace {

// The State texts sent back for refused requests; each thrown Refusal carries one of these or its
// own text.
const char* kMalformed = "请求格式错误";
const char* kBadApp = "应用校验失败，请更新客户端";
const char* kBadToken = "令牌校验失败，请重新登录";
const char* kBadTime = "请求时间无效，请校准手机时间";
const char* kBadCredentials = "用户名或密码错误";
const char* kUnknownUser = "用户不存在";

// Thrown from any check to stop the method. handleAccount() turns it into the reply {"State":
// state}.
struct Refusal {
    std::string state;
};

// Reads fields from the request's inner JSON and refuses missing or wrongly typed ones. Each field
// it reads is recorded in the outcome's params, with the password masked when asked.
class AccountRequest {
public:
    AccountRequest(Context& ctx, const json& inner, Outcome& out) : m_ctx(ctx), m_inner(inner), m_out(out) {}

    // The decrypted text of an encrypted field; refuses a missing or damaged one.
    std::string secret(const char* key, bool mask = false) {
        auto it = m_inner.find(key);
        if (it == m_inner.end() || !it->is_string()) throw Refusal{kMalformed};
        auto plain = codec::aesDecrypt(it->get<std::string>(), m_ctx.keys.accountAesKey);
        if (!plain) throw Refusal{kMalformed};
        m_out.params[key] = mask ? std::string("******") : *plain;
        return *plain;
    }

    std::string plain(const char* key) {
        auto it = m_inner.find(key);
        if (it == m_inner.end() || !it->is_string()) throw Refusal{kMalformed};
        m_out.params[key] = it->get<std::string>();
        return it->get<std::string>();
    }

    // The time in the method's pattern, within the allowed skew.
    std::string time(const char* key, bool minutesWithoutZero) {
        std::string t = plain(key);
        auto parts = timefmt::parse(t, '/', true);
        // The time must parse and must match exactly the text the method's pattern produces. A
        // time written in another but equivalent form is refused as well.
        if (!parts || timefmt::accountTime(*parts, minutesWithoutZero) != t) throw Refusal{kBadTime};
        if (!timefmt::fresh(*parts, m_ctx.now, m_ctx.options.maxClockSkewSeconds)) throw Refusal{kBadTime};
        return t;
    }

    // The token is the encryption of the concatenated plain texts.
    void token(const std::string& expectedPlain) {
        auto it = m_inner.find("Token");
        if (it == m_inner.end() || !it->is_string()) throw Refusal{kMalformed};
        m_out.params["Token"] = it->get<std::string>();
        // The server encrypts the expected concatenation with the same key and compares the result
        // with the received token in constant time. An empty encryption result is refused too.
        std::string expected = codec::aesEncrypt(expectedPlain, m_ctx.keys.accountAesKey);
        if (expected.empty() || !codec::constantTimeEquals(expected, it->get<std::string>())) throw Refusal{kBadToken};
    }

private:
    Context& m_ctx;
    const json& m_inner;
    Outcome& m_out;
};

// Column indexes follow kUserColumns: 0 username, 1 email, 2 nickname, 3 headphoto, 4 points.
// Every value is sent AES-encrypted.
json userFields(Context& ctx, const Row& user, bool withName) {
    const std::string& key = ctx.keys.accountAesKey;
    json j = json::object();
    if (withName) j["UserName"] = codec::aesEncrypt(user.text(0), key);
    // Users without a photo get the default avatar's address.
    std::string photo = user.text(3).empty() ? "default_avatar.jpg" : user.text(3);
    j["Headphoto"] = codec::aesEncrypt(ctx.imageUrl(photo), key);
    j["UserPoint"] = codec::aesEncrypt(std::to_string(user.integer(4)), key);
    j["NickName"] = codec::aesEncrypt(user.text(2), key);
    j["Email"] = codec::aesEncrypt(user.text(1), key);
    return j;
}

// Every user query selects these columns in this order, so Row indexes stay the same across the
// file.
const char* kUserColumns = "SELECT username,email,nickname,headphoto,points,password_hash FROM users ";

std::optional<Row> findUser(Context& ctx, const std::string& name) {
    return ctx.db.first(std::string(kUserColumns) + "WHERE username=?", {name});
}

size_t utf8Length(const std::string& s) {
    size_t n = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). "张三" is 6 bytes and 2
    // characters.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool validUserName(const std::string& name) {
    size_t n = utf8Length(name);
    // The limits count characters, not bytes.
    if (n < 2 || n > 20) return false;
    for (unsigned char c : name)
        if (c < 0x21 || c == 0x7F || c == '%' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&')
            return false;
    return true;
}

json login(Context& ctx, AccountRequest& r, const std::optional<std::string>& formPassword) {
    std::string name = r.secret("Username");
    std::string password = r.secret("Password", true);
    std::string time = r.time("Logintime", false);
    std::string ip = r.plain("Ip");
    // The token is checked before the form password and the account, so a wrong token is refused
    // first.
    r.token(name + password + time + ip);
    // The password is sent twice, encrypted in the JSON and plain in the form, and both copies
    // must be equal.
    if (!formPassword || !codec::constantTimeEquals(*formPassword, password)) throw Refusal{kMalformed};
    auto user = findUser(ctx, name);
    // An unknown user and a wrong password get the same message.
    if (!user || !codec::verifyPassword(password, user->text(5))) throw Refusal{kBadCredentials};
    return {{"State", "登录成功"}, {"Json", userFields(ctx, *user, true)}};
}

json thirdLogin(Context& ctx, AccountRequest& r) {
    std::string openid = r.secret("OpenId");
    std::string type = r.secret("Type");
    // Third-party login uses the time pattern without the minutes' leading zero.
    std::string time = r.time("Logintime", true);
    std::string ip = r.plain("Ip");
    r.token(openid + type + time + ip);
    if (type != "QQ") throw Refusal{"不支持的第三方登录方式"};
    if (openid.empty() || openid.size() > 128) throw Refusal{kMalformed};
    auto user = ctx.db.first(std::string(kUserColumns) + "WHERE qq_openid=?", {openid});
    if (!user) {
        // First QQ login: an account of its own, named after the open id.
        std::string name = "qq_" + codec::md5Hex(openid).substr(0, 10);
        ctx.db.run("INSERT INTO users(username,email,nickname,password_hash,points,headphoto,qq_openid,created) "
                   "VALUES(?,?,?,?,?,?,?,?)",
                   {name, std::string(), std::string("QQ用户"), codec::hashPassword(codec::randomHex(16)),
                    int64_t{20}, std::string(), openid, timefmt::today(ctx.now)});
        user = findUser(ctx, name);
    }
    return {{"State", "登录成功"}, {"Json", userFields(ctx, *user, true)}};
}

json checkLogin(Context& ctx, AccountRequest& r) {
    std::string name = r.secret("Username");
    std::string time = r.time("Checktime", false);
    std::string ip = r.plain("Ip");
    r.token(name + time + ip);
    auto user = findUser(ctx, name);
    if (!user) throw Refusal{kUnknownUser};
    // The check reply leaves out UserName, since the client sent it.
    return {{"State", "验证通过，登录中"}, {"Json", userFields(ctx, *user, false)}};
}

json registration(Context& ctx, AccountRequest& r, const std::optional<std::string>& formPassword) {
    std::string name = r.secret("Username");
    std::string password = r.secret("Password", true);
    std::string email = r.secret("Email");
    std::string time = r.time("Addtime", false);
    std::string ip = r.plain("Ip");
    r.token(name + password + email + time + ip);
    if (!formPassword || !codec::constantTimeEquals(*formPassword, password)) throw Refusal{kMalformed};
    if (!validUserName(name)) throw Refusal{"用户名应为2到20个字符，且不能含空格或特殊符号"};
    // The length is counted in bytes, so multi-byte characters count several times.
    if (password.size() < 6 || password.size() > 32) throw Refusal{"密码长度应为6到32位"};
    static const std::regex mail(R"(^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)");
    if (email.size() > 100 || !std::regex_match(email, mail)) throw Refusal{"邮箱格式不正确"};
    if (findUser(ctx, name)) throw Refusal{"该用户名已被注册"};
    ctx.db.run("INSERT INTO users(username,email,nickname,password_hash,points,headphoto,created) "
               "VALUES(?,?,?,?,?,?,?)",
               {name, email, name, codec::hashPassword(password), int64_t{20}, std::string(), timefmt::today(ctx.now)});
    return {{"State", "注册成功"}};
}

}  // namespace

// Parses the form, checks the app identity, then dispatches on Method. Every failure, in parsing
// or in the method, becomes a reply with only State.
Outcome handleAccount(Context& ctx, const std::string& body) {
    Outcome out;
    json reply;
    try {
        auto form = codec::parseForm(body);
        auto date = form.find("date");
        if (date == form.end()) throw Refusal{kMalformed};
        std::optional<std::string> formPassword;
        if (auto pw = form.find("password"); pw != form.end()) formPassword = pw->second;
        // Parsing without exceptions gives a discarded value for bad JSON, which the object check
        // below refuses.
        json outer = json::parse(date->second, nullptr, false);
        if (!outer.is_object()) throw Refusal{kMalformed};
        auto method = outer.find("Method");
        auto inner = outer.find("Json");
        if (method == outer.end() || !method->is_string() || inner == outer.end() || !inner->is_object())
            throw Refusal{kMalformed};
        // The method is recorded before the app check, so a refused request still reports what it
        // asked for.
        out.method = method->get<std::string>();
        auto appId = outer.find("AppId");
        auto sign = outer.find("Sign");
        if (appId == outer.end() || !appId->is_string() || *appId != ctx.keys.accountAppId || sign == outer.end() ||
            !sign->is_string() || !codec::constantTimeEquals(sign->get<std::string>(), ctx.keys.accountSign))
            throw Refusal{kBadApp};
        AccountRequest r(ctx, *inner, out);
        if (out.method == "login")
            reply = login(ctx, r, formPassword);
        else if (out.method == "third_login")
            reply = thirdLogin(ctx, r);
        else if (out.method == "check_login")
            reply = checkLogin(ctx, r);
        else if (out.method == "register")
            reply = registration(ctx, r, formPassword);
        else
            throw Refusal{"未知的请求方法"};
    } catch (const Refusal& refusal) {
        reply = {{"State", refusal.state}};
    }
    // Non-ASCII text is written as is, and invalid UTF-8 is replaced rather than throwing.
    out.reply = reply.dump(-1, ' ', false, json::error_handler_t::replace);
    return out;
}

}  // namespace devserver
