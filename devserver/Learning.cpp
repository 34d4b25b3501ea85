// The learning server ("/client.php").
//
// Body: "jsonData=" + URL-encoded JSON object of text and number values with
// "method", "time" ("yyyy-MM-dd HH:mm:ss") and "auth": the MD5 hex of every
// other key followed by its value, keys in ascending order, then the signing
// constant. Reply: {"error": "0", "data": ...} or {"error": message}.

#include <algorithm>
#include <random>

#include "devserver/Codec.h"
#include "devserver/Protocol.h"

namespace devserver {

namespace {

// Thrown by every check in this file and caught only in handleLearning, which turns its text into
// the reply {"error": text}; any other exception passes out of handleLearning uncaught.
struct Refusal {
    std::string error;
};

// Refusal text for a "uid" that is present but empty; a missing or non-text "uid" is refused
// earlier by Params::text with its own message.
const char* kNoUser = "用户名不能为空，请先登录";
const char* kUnknownUser = "用户不存在";

// The value's text for the signature: a text as it is, an integer in decimal.
std::optional<std::string> signingText(const json& v) {
    // Only strings and integers have a signing text; a float, boolean, null, array or object gives
    // nullopt, which checkSignature turns into a refusal for that key. The integer 42 and the text
    // "42" both sign as "42".
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return v.dump();
    return std::nullopt;
}

// Typed, validating reads over the request object: each accessor throws a Refusal naming the key
// when it is absent or of the wrong kind, so handlers use the result without further checks. It
// holds a reference, so the json must outlive it, as both do on handleLearning's stack.
class Params {
public:
    explicit Params(const json& j) : m_j(j) {}

    // A value that must arrive as a JSON string.
    std::string text(const char* key) const {
        auto it = m_j.find(key);
        if (it == m_j.end()) throw Refusal{std::string("缺少参数：") + key};
        // The kind is checked, not converted: a number sent for a text key is refused rather than
        // turned into text.
        if (!it->is_string()) throw Refusal{std::string("参数类型错误：") + key};
        return it->get<std::string>();
    }

    // A value that must arrive as a JSON number (an integer).
    int64_t number(const char* key, int64_t min, int64_t max) const {
        auto it = m_j.find(key);
        if (it == m_j.end()) throw Refusal{std::string("缺少参数：") + key};
        // Only integer kinds pass: 3.0 and the text "3" are both refused here.
        if (!it->is_number_integer()) throw Refusal{std::string("参数类型错误：") + key};
        int64_t v = it->get<int64_t>();
        // Bounds are inclusive: number("type", 1, 9) accepts 1 and 9 and refuses 0 and 10.
        if (v < min || v > max) throw Refusal{std::string("参数错误：") + key};
        return v;
    }

    // A decimal integer sent as a JSON string ("idstr", "listenid", "bookid").
    int64_t decimalText(const char* key) const {
        std::string t = text(key);
        // At most nine digits keeps the value below 10^9, so std::stoll cannot overflow or throw.
        // A sign, a space or an empty text is refused, while leading zeros pass: "007" gives 7.
        if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw Refusal{std::string("参数错误：") + key};
        return std::stoll(t);
    }

    // "offset,count".
    std::pair<int64_t, int64_t> paged(const char* key = "num") const {
        std::string t = text(key);
        // Only the first comma splits: "0,20,5" leaves "20,5" as the count, which fails the digit
        // check.
        size_t comma = t.find(',');
        auto digits = [](const std::string& s) {
            return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (comma == std::string::npos || !digits(t.substr(0, comma)) || !digits(t.substr(comma + 1)))
            throw Refusal{std::string("参数错误：") + key};
        int64_t offset = std::stoll(t.substr(0, comma)), count = std::stoll(t.substr(comma + 1));
        // The offset may be 0 or any value up to nine digits, but the count must be 1..1000.
        // "10,0" is refused, while "10,20" returns {10, 20}, meaning the 11th to 30th rows in the
        // list's order.
        if (count < 1 || count > 1000) throw Refusal{std::string("参数错误：") + key};
        return {offset, count};
    }

    // Returns the value without a kind check, for keys whose kind the caller inspects itself (qid,
    // and type in getIbookList).
    const json& raw(const char* key) const {
        auto it = m_j.find(key);
        if (it == m_j.end()) throw Refusal{std::string("缺少参数：") + key};
        return *it;
    }

private:
    const json& m_j;
};

// One instance per request, over that request's Context and Params. run maps the method name to a
// member handler, which returns the complete reply object.
class Learning {
public:
    Learning(Context& ctx, const Params& p) : m_ctx(ctx), m_p(p) {}

    json run(const std::string& method) {
        using Handler = json (Learning::*)();
        // Built once on the first call (function-local static initialisation); names are matched
        // exactly and case-sensitively.
        static const std::map<std::string, Handler> handlers = {
            {"getTestRandom", &Learning::getTestRandom},
            {"getUserPoint", &Learning::getUserPoint},
            {"setUserPoint", &Learning::setUserPoint},
            {"addNotebook", &Learning::addNotebook},
            {"getUserNotebookList", &Learning::getUserNotebookList},
            {"getIlistenList", &Learning::getIlistenList},
            {"checkIlistenStatus", &Learning::checkIlistenStatus},
            {"buyIlisten", &Learning::buyIlisten},
            {"getIlistenQuestion", &Learning::getIlistenQuestion},
            {"getUserResulRecord", &Learning::getUserResulRecord},
            {"getUserIlistenList", &Learning::getUserIlistenList},
            {"getIlistenSearch", &Learning::getIlistenSearch},
            {"getIbookIndex", &Learning::getIbookIndex},
            {"getIbookList", &Learning::getIbookList},
            {"checkIbookStatus", &Learning::checkIbookStatus},
            {"buyIbook", &Learning::buyIbook},
            {"getIbookShow", &Learning::getIbookShow},
            {"getUserIbookList", &Learning::getUserIbookList},
            {"getIbookSearch", &Learning::getIbookSearch},
            {"addUserImei", &Learning::addUserImei},
            {"delUserImei", &Learning::delUserImei},
        };
        auto it = handlers.find(method);
        // An unknown name is refused, with the name echoed in the message.
        if (it == handlers.end()) throw Refusal{"未知的方法：" + method};
        // Calls the chosen handler on this instance through the member pointer.
        return (this->*(it->second))();
    }

private:
    Context& m_ctx;
    const Params& m_p;

    // Success is the text "0", not a number, in the same field where failures put their message.
    static json ok(json data) { return {{"error", "0"}, {"data", std::move(data)}}; }
    static json ok() { return {{"error", "0"}}; }

    // The signed-in user named by "uid"; refuses an empty or unknown name.
    std::string user() {
        std::string name = m_p.text("uid");
        if (name.empty()) throw Refusal{kNoUser};
        // Only the name's presence in users is checked; the name is returned exactly as sent.
        if (!m_ctx.db.first("SELECT 1 FROM users WHERE username=?", {name})) throw Refusal{kUnknownUser};
        return name;
    }

    // --- questions -------------------------------------------------------

    json item(const json& stored) const {
        // Converts a stored item ({text, images:[{image,width,height}]}) to reply form, turning
        // each image name into an address under base + "/images/". A missing text gives "" and
        // missing images an empty list. An image entry lacking any of its three keys makes at()
        // throw, and that exception is not a Refusal.
        json out = {{"text", stored.value("text", std::string())}, {"images", json::array()}};
        for (const auto& img : stored.value("images", json::array()))
            out["images"].push_back({{"image", m_ctx.imageUrl(img.at("image").get<std::string>())},
                                     {"width", img.at("width")},
                                     {"height", img.at("height")}});
        return out;
    }

    // Builds one question's reply: result and type go out as decimal texts (result 2 becomes "2")
    // and each answer is converted by item(). title, answer and result must exist in body, while
    // explain defaults to "".
    json question(const std::string& id, int64_t type, const json& body) const {
        json q = {{"id", id}, {"title", item(body.at("title"))}, {"answer", json::array()},
                  {"result", std::to_string(body.at("result").get<int64_t>())}, {"type", std::to_string(type)},
                  {"explain", body.value("explain", std::string())}};
        for (const auto& a : body.at("answer")) q["answer"].push_back(item(a));
        return q;
    }

    // Columns must come as id, type, body, as the SELECTs here provide; body is the JSON text
    // written by seedLearning.
    json questionRow(const Row& r) const { return question(r.text(0), r.integer(1), json::parse(r.text(2))); }

    json getTestRandom() {
        int64_t type = m_p.number("type", 1, 9);
        int64_t num = m_p.number("num", 1, 50);
        // Every question of the type is loaded and shuffled, then the first num are kept.
        auto rows = m_ctx.db.query("SELECT id,type,body FROM questions WHERE type=?", {type});
        // One generator per thread, seeded once from random_device; it is created even when a
        // fixed seed is configured.
        static thread_local std::mt19937 random{std::random_device{}()};
        // A non-zero questionSeed builds a fresh generator per request, so identical row sets give
        // an identical selection each time; 0 means random.
        if (m_ctx.options.questionSeed != 0) {
            std::mt19937 fixed{m_ctx.options.questionSeed};
            std::shuffle(rows.begin(), rows.end(), fixed);
        } else {
            std::shuffle(rows.begin(), rows.end(), random);
        }
        json list = json::array();
        // Stops at whichever runs out first: num 10 over 4 rows yields 4 questions.
        for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < num; ++i) list.push_back(questionRow(rows[i]));
        return ok(list);
    }

    // Today's answer points: the daily allowance on the first ask of a day.
    int64_t answerPoints(const std::string& name) {
        // One row per user holds a day and its points, with the day taken in local time from
        // ctx.now. A row (yesterday, 3) is replaced by (today, dailyAnswerPoints) and the
        // allowance is returned; a row (today, 3) returns 3 without writing.
        std::string today = timefmt::today(m_ctx.now);
        auto row = m_ctx.db.first("SELECT day,point FROM answer_points WHERE username=?", {name});
        if (row && row->text(0) == today) return row->integer(1);
        int64_t allowance = m_ctx.options.dailyAnswerPoints;
        m_ctx.db.run("INSERT OR REPLACE INTO answer_points(username,day,point) VALUES(?,?,?)", {name, today, allowance});
        return allowance;
    }

    json getUserPoint() {
        std::string name = user();
        // Reading the points may write today's row as a side effect; the value goes out as text.
        return ok({{"point", std::to_string(answerPoints(name))}});
    }

    json setUserPoint() {
        std::string name = user();
        // Overwrites the value outright with 0..1000 stamped today, so a later getUserPoint that
        // day returns it rather than the allowance.
        int64_t point = m_p.number("point", 0, 1000);
        m_ctx.db.run("INSERT OR REPLACE INTO answer_points(username,day,point) VALUES(?,?,?)",
                     {name, timefmt::today(m_ctx.now), point});
        return ok();
    }

    json addNotebook() {
        std::string name = user();
        const json& qid = m_p.raw("qid");
        // qid may arrive as text or integer; the integer 12 is looked up as "12", since
        // questions.id is text.
        auto id = signingText(qid);
        if (!id) throw Refusal{"参数类型错误：qid"};
        int64_t type = m_p.number("type", 1, 9);
        auto q = m_ctx.db.first("SELECT type FROM questions WHERE id=?", {*id});
        if (!q) throw Refusal{"题目不存在"};
        // The sent type must equal the stored one, so a question is filed only under its own type.
        if (q->integer(0) != type) throw Refusal{"题目类型不符"};
        // INSERT OR IGNORE against UNIQUE(username, qid) means adding the same question twice
        // still succeeds and keeps the first row and its seq.
        m_ctx.db.run("INSERT OR IGNORE INTO notebook(username,qid,type) VALUES(?,?,?)", {name, *id, type});
        return ok();
    }

    json getUserNotebookList() {
        std::string name = user();
        int64_t type = m_p.number("type", 1, 9);
        auto [offset, count] = m_p.paged();
        json list = json::array();
        // Newest first by notebook seq, filtered by the saved type; notes whose question no longer
        // exists drop out of the join.
        for (const auto& r : m_ctx.db.query("SELECT q.id,q.type,q.body FROM notebook n JOIN questions q ON q.id=n.qid "
                                            "WHERE n.username=? AND n.type=? ORDER BY n.seq DESC LIMIT ? OFFSET ?",
                                            {name, type, count, offset}))
            list.push_back(questionRow(r));
        return ok(list);
    }

    // --- listening ---------------------------------------------------------

    static constexpr const char* kListenColumns = "SELECT l.id,l.title,l.package,l.subtitle,l.point,l.down FROM listening l ";

    // Every column goes out as text, including the numeric point and down, and package becomes a
    // file address.
    json listenItem(const Row& r) const {
        return {{"id", r.text(0)},   {"title", r.text(1)},  {"audio", m_ctx.fileUrl(r.text(2))},
                {"subtitle", r.text(3)}, {"point", r.text(4)}, {"down", r.text(5)}};
    }

    // values is taken by copy so count and then offset can be appended to match the " LIMIT ?
    // OFFSET ?" added below. The caller's SQL must therefore end right after its ORDER BY.
    json listenList(const std::string& sql, std::vector<SqlValue> values) {
        auto [offset, count] = m_p.paged();
        values.emplace_back(count);
        values.emplace_back(offset);
        json list = json::array();
        for (const auto& r : m_ctx.db.query(sql + " LIMIT ? OFFSET ?", values)) list.push_back(listenItem(r));
        return ok(list);
    }

    // The whole catalogue by id; no user is required.
    json getIlistenList() { return listenList(std::string(kListenColumns) + "ORDER BY l.id", {}); }

    json getUserIlistenList() {
        std::string name = user();
        // Purchased items, oldest purchase first (by seq).
        return listenList(std::string(kListenColumns) +
                              "JOIN listening_purchases p ON p.listenid=l.id WHERE p.username=? ORDER BY p.seq",
                          {name});
    }

    json getIlistenSearch() {
        std::string keyword = m_p.text("keyword");
        // instr is a case-sensitive substring test; the keyword is bound twice, once for each
        // column.
        return listenList(std::string(kListenColumns) + "WHERE instr(l.title, ?) > 0 OR instr(l.subtitle, ?) > 0 ORDER BY l.id",
                          {keyword, keyword});
    }

    json checkIlistenStatus() {
        std::string name = user();
        // "idstr" arrives as decimal text, not as a JSON number.
        int64_t id = m_p.decimalText("idstr");
        auto l = m_ctx.db.first("SELECT point FROM listening WHERE id=?", {id});
        if (!l) throw Refusal{"该听力练习不存在"};
        bool owned = m_ctx.db.first("SELECT 1 FROM listening_purchases WHERE username=? AND listenid=?", {name, id})
                         .has_value();
        // A one-element array: buy is "1" or "0", and point is the item's price as text.
        return ok(json::array({{{"buy", owned ? "1" : "0"}, {"point", l->text(0)}}}));
    }

    // Spends the user's account points on an item; an owned item costs nothing again.
    json purchase(const std::string& name, const char* table, const char* column, const char* items, int64_t id,
                  const char* unknown) {
        // The item lookup, the ownership check, the balance check and the three writes all run
        // inside one db.transaction call, whose result is the reply.
        return m_ctx.db.transaction([&] {
            auto item = m_ctx.db.first(std::string("SELECT point FROM ") + items + " WHERE id=?", {id});
            if (!item) throw Refusal{unknown};
            // An item the user already owns succeeds without charging again or counting another
            // download.
            if (m_ctx.db.first(std::string("SELECT 1 FROM ") + table + " WHERE username=? AND " + column + "=?",
                               {name, id}))
                return ok();
            int64_t price = item->integer(0);
            // The user row is dereferenced without a check; the callers' user() confirmed it
            // exists just before.
            int64_t points = m_ctx.db.first("SELECT points FROM users WHERE username=?", {name})->integer(0);
            // Price 30 with 20 points is refused, with a message naming both numbers; price 30
            // with 30 points buys and leaves 0.
            if (points < price)
                throw Refusal{"账户点数不足：需要" + std::to_string(price) + "点，当前剩余" + std::to_string(points) +
                              "点。<br/>请充值后再购买。"};
            // Deducts the price, records ownership, then counts one download. table, column and
            // items are spliced into the SQL text, so only the fixed names passed by buyIlisten
            // and buyIbook belong in them.
            m_ctx.db.run("UPDATE users SET points=points-? WHERE username=?", {price, name});
            m_ctx.db.run(std::string("INSERT INTO ") + table + "(username," + column + ") VALUES(?,?)", {name, id});
            m_ctx.db.run(std::string("UPDATE ") + items + " SET down=down+1 WHERE id=?", {id});
            return ok();
        });
    }

    json buyIlisten() {
        std::string name = user();
        return purchase(name, "listening_purchases", "listenid", "listening", m_p.decimalText("listenid"),
                        "该听力练习不存在");
    }

    json getIlistenQuestion() {
        // Pages over the exercise's stored question list rather than over rows, and needs no user.
        auto [offset, count] = m_p.paged();
        int64_t id = m_p.decimalText("listenid");
        auto l = m_ctx.db.first("SELECT captions,package,questions FROM listening WHERE id=?", {id});
        if (!l) throw Refusal{"该听力练习不存在"};
        json stored = json::parse(l->text(2));
        json questions = json::array();
        // Bounded by the stored size: offset 2, count 3 over 4 questions gives the 3rd and 4th,
        // and an offset past the end gives an empty list rather than a refusal.
        for (int64_t i = offset; i < static_cast<int64_t>(stored.size()) && i < offset + count; ++i) {
            const json& q = stored[static_cast<size_t>(i)];
            // Each stored question carries its own id and type besides the fields question()
            // reads.
            questions.push_back(question(q.at("id").get<std::string>(), q.at("type").get<int64_t>(), q));
        }
        return ok({{"captions", l->text(0)}, {"audio", m_ctx.fileUrl(l->text(1))}, {"question", questions}});
    }

    json getUserResulRecord() {
        std::string name = user();
        auto [offset, count] = m_p.paged();
        json list = json::array();
        // Newest result first; every column goes out as text.
        for (const auto& r : m_ctx.db.query("SELECT l.title,r.listenid,r.count,r.rightnum FROM listening_results r "
                                            "JOIN listening l ON l.id=r.listenid WHERE r.username=? "
                                            "ORDER BY r.seq DESC LIMIT ? OFFSET ?",
                                            {name, count, offset}))
            list.push_back({{"title", r.text(0)}, {"listenid", r.text(1)}, {"count", r.text(2)}, {"rightnum", r.text(3)}});
        return ok(list);
    }

    // --- e-book store ------------------------------------------------------

    static constexpr const char* kBookColumns =
        "SELECT b.id,b.bookname,b.author,b.image,b.image_adv,b.intro,b.point,b.down,b.file FROM ebooks b ";

    // Books of even number are read on trial as a PDF, the others as a web page.
    std::string trialAddress(const std::string& id) const {
        // Decided by the last digit of the decimal id: "12" gives .pdf and "7" gives .html.
        const bool pdf = !id.empty() && (id.back() - '0') % 2 == 0;
        return m_ctx.base + "/trial/" + id + (pdf ? ".pdf" : ".html");
    }

    json book(const Row& r) const {
        // Columns follow kBookColumns (0 id … 8 file). An empty image name stays empty rather than
        // becoming a bare images address. bookurl is the file address AES-encrypted with
        // valueAddedAesKey.
        return {{"id", r.text(0)},
                {"bookname", r.text(1)},
                {"author", r.text(2)},
                {"image", r.text(3).empty() ? std::string() : m_ctx.imageUrl(r.text(3))},
                {"image_adv", r.text(4).empty() ? std::string() : m_ctx.imageUrl(r.text(4))},
                {"trial", trialAddress(r.text(0))},
                {"bookurl", codec::aesEncrypt(m_ctx.fileUrl(r.text(8)), m_ctx.keys.valueAddedAesKey)},
                {"intro", r.text(5)},
                {"point", r.text(6)},
                {"down", r.text(7)}};
    }

    // Same paging rules as listenList: the SQL must end right after ORDER BY, and count then
    // offset are appended.
    json bookList(const std::string& sql, std::vector<SqlValue> values) {
        auto [offset, count] = m_p.paged();
        values.emplace_back(count);
        values.emplace_back(offset);
        json list = json::array();
        for (const auto& r : m_ctx.db.query(sql + " LIMIT ? OFFSET ?", values)) list.push_back(book(r));
        return ok(list);
    }

    json getIbookIndex() {
        json categories = json::array();
        // Categories come in seeded file order (ord). numeric records whether the code was a JSON
        // number in the content file, and type goes back in that kind, so code "3" with numeric 1
        // is sent as 3.
        for (const auto& c : m_ctx.db.query("SELECT code,numeric,typename FROM ebook_categories ORDER BY ord")) {
            json code = c.integer(1) ? json(c.integer(0)) : json(c.text(0));
            json books = json::array();
            // At most four books per category, lowest ids first, with one query per category.
            for (const auto& r : m_ctx.db.query(std::string(kBookColumns) + "WHERE b.category=? ORDER BY b.id LIMIT 4",
                                                {c.text(0)}))
                books.push_back(book(r));
            categories.push_back({{"type", code}, {"typename", c.text(2)}, {"book", books}});
        }
        json adv = json::array();
        // Every book that has an advert image, unpaged.
        for (const auto& r : m_ctx.db.query(std::string(kBookColumns) + "WHERE b.image_adv<>'' ORDER BY b.id"))
            adv.push_back(book(r));
        // Built without ok() because adv sits beside data at the top level.
        return {{"error", "0"}, {"data", categories}, {"adv", adv}};
    }

    json getIbookList() {
        const json& type = m_p.raw("type");
        auto code = signingText(type);
        if (!code) throw Refusal{"参数类型错误：type"};
        // The lookup uses the code's text, so 3 and "3" find the same row.
        auto c = m_ctx.db.first("SELECT numeric FROM ebook_categories WHERE code=?", {*code});
        if (!c) throw Refusal{"该分类不存在"};
        // The code goes back in the kind the store index gave it.
        if ((c->integer(0) != 0) != type.is_number()) throw Refusal{"参数类型错误：type"};
        return bookList(std::string(kBookColumns) + "WHERE b.category=? ORDER BY b.id", {*code});
    }

    json checkIbookStatus() {
        std::string name = user();
        int64_t id = m_p.decimalText("idstr");
        if (!m_ctx.db.first("SELECT 1 FROM ebooks WHERE id=?", {id})) throw Refusal{"该图书不存在"};
        bool owned = m_ctx.db.first("SELECT 1 FROM ebook_purchases WHERE username=? AND bookid=?", {name, id}).has_value();
        return ok(json::array({{{"buy", owned ? "1" : "0"}}}));
    }

    json buyIbook() {
        std::string name = user();
        return purchase(name, "ebook_purchases", "bookid", "ebooks", m_p.decimalText("bookid"), "该图书不存在");
    }

    json getIbookShow() {
        // No user needed; bookid is decimal text.
        int64_t id = m_p.decimalText("bookid");
        auto r = m_ctx.db.first(std::string(kBookColumns) + "WHERE b.id=?", {id});
        if (!r) throw Refusal{"该图书不存在"};
        return ok(book(*r));
    }

    json getUserIbookList() {
        std::string name = user();
        // Bought books, oldest purchase first.
        return bookList(std::string(kBookColumns) +
                            "JOIN ebook_purchases p ON p.bookid=b.id WHERE p.username=? ORDER BY p.seq",
                        {name});
    }

    json getIbookSearch() {
        std::string keyword = m_p.text("keyword");
        return bookList(std::string(kBookColumns) +
                            "WHERE instr(b.bookname, ?) > 0 OR instr(b.author, ?) > 0 ORDER BY b.id",
                        {keyword, keyword});
    }

    // --- devices -------------------------------------------------------------

    std::string imei() {
        std::string id = m_p.text("imei");
        // Accepts 1..128 characters; the content is not checked further.
        if (id.empty() || id.size() > 128) throw Refusal{"设备标识无效"};
        return id;
    }

    json addUserImei() {
        std::string id = imei();
        // The name is stored as sent and, unlike user(), is not checked against users.
        std::string name = m_p.text("username");
        std::string type = m_p.text("type");
        // Only the texts "1", "2" and "-1" are accepted.
        if (type != "1" && type != "2" && type != "-1") throw Refusal{"参数错误：type"};
        // OR REPLACE on the imei key keeps one row per device. A later add moves the device to the
        // new name and type and restamps the day.
        m_ctx.db.run("INSERT OR REPLACE INTO devices(imei,username,type,updated) VALUES(?,?,?,?)",
                     {id, name, type, timefmt::today(m_ctx.now)});
        return ok();
    }

    json delUserImei() {
        // Deleting an imei that has no row still succeeds.
        m_ctx.db.run("DELETE FROM devices WHERE imei=?", {imei()});
        return ok();
    }
};

// Checks "time" and "auth"; refuses a bad signature.
void checkSignature(Context& ctx, const json& j) {
    // Both fields must be present as texts before anything is hashed.
    auto auth = j.find("auth");
    auto time = j.find("time");
    if (auth == j.end() || !auth->is_string() || time == j.end() || !time->is_string())
        throw Refusal{"签名校验失败：缺少签名"};
    std::string text;
    // nlohmann::json objects iterate in ascending key order by bytes. For {"b":"x","a":5} the text
    // is "a5bx" followed by the constant.
    for (auto it = j.begin(); it != j.end(); ++it) {  // keys in ascending order
        if (it.key() == "auth") continue;
        auto value = signingText(*it);
        if (!value) throw Refusal{"参数类型错误：" + it.key()};
        text += it.key() + *value;
    }
    text += ctx.keys.signingConstant;
    // The signature is checked before the time, so a correctly signed request with a malformed or
    // stale time gets the time messages.
    if (!codec::constantTimeEquals(codec::md5Hex(text), auth->get<std::string>()))
        throw Refusal{"签名校验失败，非法请求"};
    auto parts = timefmt::parse(time->get<std::string>(), '-', true);
    // parse accepts short digit runs, so the request is re-formatted and compared to demand exact
    // two-digit fields. A one-digit month parses but re-formats with a zero and is refused.
    if (!parts || timefmt::learningTime(*parts) != time->get<std::string>()) throw Refusal{"请求时间格式错误"};
    // A maxClockSkewSeconds of 0 or less accepts any time.
    if (!timefmt::fresh(*parts, ctx.now, ctx.options.maxClockSkewSeconds)) throw Refusal{"请求已过期，请校准手机时间"};
}

}  // namespace

Outcome handleLearning(Context& ctx, const std::string& body) {
    // method and params are filled before the signature check, so they are set even when the
    // request is then refused.
    Outcome out;
    json reply;
    try {
        auto form = codec::parseForm(body);
        auto data = form.find("jsonData");
        if (data == form.end()) throw Refusal{"请求格式错误"};
        // Malformed JSON does not throw here; it yields a discarded value, which fails the object
        // check below.
        json j = json::parse(data->second, nullptr, false);
        if (!j.is_object()) throw Refusal{"请求格式错误"};
        out.params = j;
        // A method that is absent or not text leaves out.method empty, which is refused only after
        // the signature passes.
        if (auto m = j.find("method"); m != j.end() && m->is_string()) out.method = m->get<std::string>();
        checkSignature(ctx, j);
        if (out.method.empty()) throw Refusal{"缺少参数：method"};
        Params p(j);
        Learning learning(ctx, p);
        reply = learning.run(out.method);
    } catch (const Refusal& refusal) {
        reply = {{"error", refusal.error}};
    }
    // Serialization replaces invalid UTF-8 instead of throwing, and ensure_ascii false keeps the
    // Chinese messages as raw UTF-8.
    out.reply = reply.dump(-1, ' ', false, json::error_handler_t::replace);
    return out;
}

}  // namespace devserver
