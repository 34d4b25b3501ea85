// The value-added server ("/index.ashx").
//
// Body: "JSON=" + URL-encoded JSON object whose values are each the AES
// encryption (value-added key, Base64) of the plain text, "&Method=" + the
// method, "&AppId=TuShuZengZhiAPP". Reply: {"statusCode": "200" or a message,
// "JSON": Base64 of the AES-encrypted JSON array text of the result}.

#include <algorithm>

#include "devserver/Codec.h"
#include "devserver/Protocol.h"

namespace devserver {

namespace {

// The AppId form field must equal this text exactly, or the request is refused before any
// parameter is decrypted.
const char* kAppName = "TuShuZengZhiAPP";

// Thrown by every check in this file and caught only in handleValueAdded. There its status becomes
// the reply's statusCode and the reply carries an empty JSON.
struct Refusal {
    std::string status;
};

class Params {
public:
    // Every value must be a string that decrypts under the value-added key, or the request is
    // refused and the message names the key. Each decrypted value is also copied into out.params.
    // Those copies stay in the outcome even when a later check refuses the request.
    Params(Context& ctx, const json& encrypted, Outcome& out) {
        for (auto it = encrypted.begin(); it != encrypted.end(); ++it) {
            if (!it->is_string()) throw Refusal{"参数格式错误：" + it.key()};
            auto plain = codec::aesDecrypt(it->get<std::string>(), ctx.keys.valueAddedAesKey);
            if (!plain) throw Refusal{"参数解密失败：" + it.key()};
            m_plain[it.key()] = *plain;
            out.params[it.key()] = *plain;
        }
    }

    // Checks presence only, so a key sent with an empty value still counts. That is why books
    // tests Key for emptiness separately.
    bool has(const std::string& key) const { return m_plain.count(key) != 0; }

    const std::string& text(const std::string& key) const {
        auto it = m_plain.find(key);
        if (it == m_plain.end()) throw Refusal{"缺少参数：" + key};
        return it->second;
    }

    // Accepts only 1 to 9 decimal digits, so a sign or a space is refused. Nine digits are at most
    // 999999999, which keeps std::stoi inside int. Leading zeros pass: "007" gives 7 before the
    // range check.
    int integer(const std::string& key, int min, int max) const {
        const std::string& t = text(key);
        if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw Refusal{"参数错误：" + key};
        int v = std::stoi(t);
        if (v < min || v > max) throw Refusal{"参数错误：" + key};
        return v;
    }

private:
    std::map<std::string, std::string> m_plain;
};

struct Page {
    int index, size;
    // The page index is one-based. For example, index 3 with size 20 skips 40 rows.
    int64_t offset() const { return static_cast<int64_t>(index - 1) * size; }
};

Page page(const Params& p) {
    // A missing PageIndex or PageSize refuses the request, as does one outside 1..100000 or
    // 1..100.
    return {p.integer("PageIndex", 1, 100000), p.integer("PageSize", 1, 100)};
}

// Provinces of a text joined by ",".
std::vector<std::string> split(const std::string& text) {
    // The result always has at least one element, and entries are not trimmed. For example, ""
    // gives [""] and "a,,b" gives ["a","","b"].
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A content restricted to some subjects or provinces shows only for them.
bool applies(const std::string& restriction, const std::string& value) {
    // Otherwise the value must equal one listed entry exactly.
    if (restriction.empty()) return true;
    auto list = split(restriction);
    return std::find(list.begin(), list.end(), value) != list.end();
}

json subjectsAndProvinces(Context& ctx, const Params& p) {
    auto date = timefmt::parse(p.text("Date"), '-', false);
    // The parsed date is formatted back with today and must reproduce the sent text. As a result,
    // only that exact form is accepted.
    if (!date || timefmt::today(timefmt::toTime(*date)) != p.text("Date")) throw Refusal{"日期格式错误"};
    // When a clock skew is configured, a day is added to it so a date from the client's side of
    // midnight still passes. Otherwise 0 is passed.
    if (!timefmt::fresh(*date, ctx.now, ctx.options.maxClockSkewSeconds ? ctx.options.maxClockSkewSeconds + 86400 : 0))
        throw Refusal{"日期无效"};
    json list = json::array();
    // Apart from Date, no parameter affects the result: every entry is returned in seq order.
    for (const auto& r : ctx.db.query("SELECT MC,LB,BZ FROM va_entries ORDER BY seq"))
        list.push_back({{"MC", r.text(0)}, {"LB", r.text(1)}, {"BZ", r.text(2)}});
    return list;
}

json books(Context& ctx, const Params& p) {
    Page pg = page(p);
    // Starting with "1=1" lets each optional filter append with AND.
    std::string sql = "SELECT id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK FROM va_books WHERE 1=1";
    std::vector<SqlValue> values;
    if (p.has("KSLX")) {
        const std::string& kind = p.text("KSLX");
        // When KSLX is present it must be one of these two values; when it is absent, books of
        // either kind are returned.
        if (kind != "中考" && kind != "高考") throw Refusal{"考试类型错误"};
        sql += " AND KSLX=?";
        values.emplace_back(kind);
    }
    if (p.has("Key") && !p.text("Key").empty()) {
        sql += " AND instr(TSMC, ?) > 0";
        values.emplace_back(p.text("Key"));
    }
    // LIMIT and OFFSET are bound last so the values stay in placeholder order after the optional
    // filters.
    sql += " ORDER BY seq LIMIT ? OFFSET ?";
    values.emplace_back(int64_t{pg.size});
    values.emplace_back(pg.offset());
    json list = json::array();
    for (const auto& r : ctx.db.query(sql, values))
        list.push_back({{"ID", r.text(0)}, {"TSMC", r.text(1)}, {"BBNF", r.text(2)}, {"SYNF", r.text(3)},
                        {"TSFM", r.text(4)}, {"SYSF", r.text(5)}, {"KSLX", r.text(6)}, {"XK", r.text(7)}});
    return list;
}

json services(Context& ctx, const Params& p) {
    const std::string& book = p.text("TSID");
    const std::string& xk = p.text("XK");
    const std::string& sf = p.text("SF");
    // TSID, XK and SF are all required, and the book must exist.
    if (!ctx.db.first("SELECT 1 FROM va_books WHERE id=?", {book})) throw Refusal{"未找到该图书"};
    json list = json::array();
    for (const auto& s : ctx.db.query("SELECT id,FWXMC,TPLJ FROM va_services WHERE book=? ORDER BY seq", {book})) {
        // Counts only the contents whose subject and province restrictions both admit XK and SF.
        // The count is sent as a string.
        int count = 0;
        for (const auto& c : ctx.db.query("SELECT XK,SF FROM va_contents WHERE service=?", {s.text(0)}))
            if (applies(c.text(0), xk) && applies(c.text(1), sf)) ++count;
        list.push_back({{"TSID", book}, {"FWXID", s.text(0)}, {"FWXMC", s.text(1)},
                        {"FWNRSL", std::to_string(count)}, {"TPLJ", s.text(2)}});
    }
    return list;
}

json contents(Context& ctx, const Params& p) {
    Page pg = page(p);
    const std::string& book = p.text("TSID");
    const std::string& service = p.text("FWXID");
    const std::string& xk = p.text("XK");
    const std::string& sf = p.text("SYSF");
    auto s = ctx.db.first("SELECT FWXMC FROM va_services WHERE id=? AND book=?", {service, book});
    if (!s) throw Refusal{"未找到该资源分类"};
    // The restriction check runs in C++, so every matching content is collected first and the page
    // is cut from the filtered list, not by SQL LIMIT.
    std::vector<json> all;
    for (const auto& c : ctx.db.query("SELECT c.id,c.STMC,c.file,c.listenid,c.XK,c.SF,l.package FROM va_contents c "
                                      "LEFT JOIN listening l ON l.id=c.listenid WHERE c.service=? ORDER BY c.seq",
                                      {service})) {
        if (!applies(c.text(4), xk) || !applies(c.text(5), sf)) continue;
        json item = {{"NRID", c.text(0)}, {"TSID", book}, {"FWXID", service}, {"FWXMC", s->text(0)},
                     {"STMC", c.text(1)}};
        // A content with a listening id is a listening item. Its XH is 101000 plus the id, so id 5
        // gives "101005". Its LJDZ is the package's URL, or empty when the joined package text is
        // empty.
        if (c.columns[3]) {
            item["XH"] = std::to_string(101000 + c.integer(3));
            item["LJDZ"] = c.text(6).empty() ? std::string() : ctx.fileUrl(c.text(6));
        } else {
            item["LJDZ"] = ctx.fileUrl(c.text(2));
        }
        all.push_back(std::move(item));
    }
    json list = json::array();
    // The page is cut from the filtered list. For example, index 2 with size 10 takes items
    // 10..19, fewer at the end, and none when the offset is past the list.
    for (int64_t i = pg.offset(); i < static_cast<int64_t>(all.size()) && i < pg.offset() + pg.size; ++i)
        list.push_back(all[static_cast<size_t>(i)]);
    return list;
}

json userBooks(Context& ctx, const Params& p) {
    const std::string& name = p.text("UserName");
    // An empty name is refused before the user lookup; an unknown user gets its own message.
    if (name.empty()) throw Refusal{"用户名不能为空，请先登录"};
    if (!ctx.db.first("SELECT 1 FROM users WHERE username=?", {name})) throw Refusal{"用户不存在"};
    json list = json::array();
    // The inner join drops user entries whose book no longer exists.
    for (const auto& r : ctx.db.query("SELECT b.id,b.TSMC,b.TSFM,u.XK,u.SF FROM va_user_books u JOIN va_books b "
                                      "ON b.id=u.book WHERE u.username=? ORDER BY u.seq",
                                      {name}))
        list.push_back({{"TSID", r.text(0)}, {"TSMC", r.text(1)}, {"TSFM", r.text(2)}, {"XK", r.text(3)},
                        {"SF", r.text(4)}});
    return list;
}

}  // namespace

// Runs in this order: form fields, AppId, parameter JSON, decryption, then method dispatch. Each
// step can refuse the request, and the first refusal ends the handling.
Outcome handleValueAdded(Context& ctx, const std::string& body) {
    Outcome out;
    json reply;
    try {
        auto form = codec::parseForm(body);
        auto method = form.find("Method");
        auto appId = form.find("AppId");
        auto params = form.find("JSON");
        if (method == form.end() || appId == form.end() || params == form.end()) throw Refusal{"请求格式错误"};
        // The method is recorded before the AppId check, so refused outcomes still carry it.
        out.method = method->second;
        if (appId->second != kAppName) throw Refusal{"应用标识无效"};
        // Parsing without exceptions yields a discarded value on bad JSON. That value is not an
        // object, so the next check refuses it.
        json encrypted = json::parse(params->second, nullptr, false);
        if (!encrypted.is_object()) throw Refusal{"请求格式错误"};
        Params p(ctx, encrypted, out);
        json result;
        if (out.method == "GetXueKeAndShengFen")
            result = subjectsAndProvinces(ctx, p);
        else if (out.method == "GetAllZengZhiTuShuByWhere")
            result = books(ctx, p);
        else if (out.method == "GetTuShuZengZhiFuWuXiangByID")
            result = services(ctx, p);
        else if (out.method == "GetTuShuZengZhiNeiRongByWhere")
            result = contents(ctx, p);
        else if (out.method == "GetUserZengZhiTuShuByWhere")
            result = userBooks(ctx, p);
        else
            throw Refusal{"方法不存在：" + out.method};
        // The result array is serialised, then encrypted with the same key used for the
        // parameters.
        reply = {{"statusCode", "200"}, {"JSON", codec::aesEncrypt(result.dump(), ctx.keys.valueAddedAesKey)}};
    } catch (const Refusal& refusal) {
        reply = {{"statusCode", refusal.status}, {"JSON", ""}};
    }
    // With ensure_ascii off, the Chinese messages stay unescaped, and invalid UTF-8 is replaced
    // instead of throwing.
    out.reply = reply.dump(-1, ' ', false, json::error_handler_t::replace);
    return out;
}

}  // namespace devserver
