// The database schema and its first filling from devserver/content/.

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "devserver/Codec.h"
#include "devserver/Protocol.h"

namespace devserver {

namespace {

// Each table uses CREATE TABLE IF NOT EXISTS, so reapplying the schema keeps existing data. The
// seq AUTOINCREMENT columns give the handlers their purchase, note and result order. The
// UNIQUE(username, …) pairs keep one purchase or note per user and item.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  username TEXT PRIMARY KEY,
  email TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  points INTEGER NOT NULL DEFAULT 0,
  headphoto TEXT NOT NULL DEFAULT '',
  qq_openid TEXT UNIQUE,
  created TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS answer_points(username TEXT PRIMARY KEY, day TEXT NOT NULL, point INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS questions(id TEXT PRIMARY KEY, type INTEGER NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS notebook(seq INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL, qid TEXT NOT NULL,
  type INTEGER NOT NULL, UNIQUE(username, qid));
CREATE TABLE IF NOT EXISTS listening(id INTEGER PRIMARY KEY, title TEXT NOT NULL, package TEXT NOT NULL,
  subtitle TEXT NOT NULL, captions TEXT NOT NULL, point INTEGER NOT NULL, down INTEGER NOT NULL, questions TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS listening_purchases(seq INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL,
  listenid INTEGER NOT NULL, UNIQUE(username, listenid));
CREATE TABLE IF NOT EXISTS listening_results(seq INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL,
  listenid INTEGER NOT NULL, count INTEGER NOT NULL, rightnum INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ebook_categories(code TEXT PRIMARY KEY, numeric INTEGER NOT NULL, typename TEXT NOT NULL,
  ord INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ebooks(id INTEGER PRIMARY KEY, category TEXT NOT NULL, bookname TEXT NOT NULL,
  author TEXT NOT NULL, image TEXT NOT NULL, image_adv TEXT NOT NULL, intro TEXT NOT NULL, point INTEGER NOT NULL,
  down INTEGER NOT NULL, file TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ebook_purchases(seq INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL,
  bookid INTEGER NOT NULL, UNIQUE(username, bookid));
CREATE TABLE IF NOT EXISTS devices(imei TEXT PRIMARY KEY, username TEXT NOT NULL, type TEXT NOT NULL,
  updated TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS va_entries(seq INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT NOT NULL, LB TEXT NOT NULL,
  BZ TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS va_books(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, TSMC TEXT NOT NULL,
  BBNF TEXT NOT NULL, SYNF TEXT NOT NULL, TSFM TEXT NOT NULL, SYSF TEXT NOT NULL, KSLX TEXT NOT NULL, XK TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS va_services(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL,
  book TEXT NOT NULL, FWXMC TEXT NOT NULL, TPLJ TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS va_contents(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL,
  service TEXT NOT NULL, STMC TEXT NOT NULL, file TEXT NOT NULL DEFAULT '', listenid INTEGER,
  XK TEXT NOT NULL DEFAULT '', SF TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS va_user_books(seq INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL,
  book TEXT NOT NULL, XK TEXT NOT NULL, SF TEXT NOT NULL, UNIQUE(username, book));
CREATE TABLE IF NOT EXISTS feedback(seq INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL, received TEXT NOT NULL);
)SQL";

json readJson(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("devserver: cannot read " + file.string());
    // This parse throws, so a malformed content file raises json's parse error rather than
    // runtime_error.
    return json::parse(in);
}

// A missing or null key gives the fallback; a non-text value is stored as its JSON text, so 5
// becomes "5" and true becomes "true".
std::string str(const json& j, const char* key, const std::string& fallback = "") {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// A list of texts stored as one text with "," between them.
std::string joined(const json& j, const char* key) {
    // A missing key or non-array gives ""; each element must be a string, so ["a","b"] becomes
    // "a,b".
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return "";
    std::string out;
    for (const auto& v : *it) {
        if (!out.empty()) out += ",";
        out += v.get<std::string>();
    }
    return out;
}

// Hashing is slow on purpose; servers made again and again in one process
// (tests) hash each sample password once.
std::string sampleHash(const std::string& user, const std::string& password) {
    // The cache is shared by every call in the process, keyed by user and password, and guarded by
    // the mutex.
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::string> hashes;
    std::lock_guard<std::mutex> lock(mutex);
    auto& hash = hashes[{user, password}];
    if (hash.empty()) hash = codec::hashPassword(password);
    return hash;
}

void seedUsers(Database& db, const json& users) {
    for (const auto& u : users) {
        std::string name = u.at("username").get<std::string>();
        // An absent or empty qqOpenId is stored as NULL, and NULLs never collide under SQLite's
        // UNIQUE, so any number of users may lack one.
        std::string openid = str(u, "qqOpenId");
        db.run("INSERT INTO users(username,email,nickname,password_hash,points,headphoto,qq_openid,created) "
               "VALUES(?,?,?,?,?,?,?,?)",
               {name, str(u, "email"), str(u, "nickname"), sampleHash(name, u.at("password").get<std::string>()),
                u.value("points", int64_t{0}), str(u, "headphoto"),
                openid.empty() ? SqlValue(nullptr) : SqlValue(openid), std::string("2014-05-08")});
        // Purchases are inserted in list order, so their seq gives the order the user lists show.
        for (const auto& id : u.value("listeningBought", json::array()))
            db.run("INSERT INTO listening_purchases(username,listenid) VALUES(?,?)", {name, id.get<int64_t>()});
        for (const auto& id : u.value("ebooksBought", json::array()))
            db.run("INSERT INTO ebook_purchases(username,bookid) VALUES(?,?)", {name, id.get<int64_t>()});
        for (const auto& b : u.value("valueAddedBooks", json::array()))
            db.run("INSERT INTO va_user_books(username,book,XK,SF) VALUES(?,?,?,?)",
                   {name, str(b, "TSID"), str(b, "XK"), str(b, "SF")});
        for (const auto& qid : u.value("notebook", json::array())) {
            // The notebook type is copied from the question, so questions must be seeded first; an
            // unknown id aborts seeding.
            auto q = db.first("SELECT type FROM questions WHERE id=?", {qid.get<std::string>()});
            if (!q) throw std::runtime_error("devserver: notebook names an unknown question");
            db.run("INSERT INTO notebook(username,qid,type) VALUES(?,?,?)", {name, qid.get<std::string>(), q->integer(0)});
        }
        for (const auto& r : u.value("results", json::array()))
            db.run("INSERT INTO listening_results(username,listenid,count,rightnum) VALUES(?,?,?,?)",
                   {name, r.at("listenid").get<int64_t>(), r.at("count").get<int64_t>(), r.at("rightnum").get<int64_t>()});
    }
}

void seedValueAdded(Database& db, const json& va) {
    for (const auto& e : va.at("entries"))
        db.run("INSERT INTO va_entries(MC,LB,BZ) VALUES(?,?,?)", {str(e, "MC"), str(e, "LB"), str(e, "BZ")});
    for (const auto& b : va.at("books")) {
        std::string id = str(b, "ID");
        db.run("INSERT INTO va_books(id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK) VALUES(?,?,?,?,?,?,?,?)",
               {id, str(b, "TSMC"), str(b, "BBNF"), str(b, "SYNF"), str(b, "TSFM"), str(b, "SYSF"), str(b, "KSLX"),
                str(b, "XK")});
        for (const auto& s : b.at("services")) {
            std::string sid = str(s, "FWXID");
            db.run("INSERT INTO va_services(id,book,FWXMC,TPLJ) VALUES(?,?,?,?)",
                   {sid, id, str(s, "FWXMC"), str(s, "TPLJ")});
            for (const auto& c : s.at("contents")) {
                // A content entry without "listen" gets a NULL listenid.
                SqlValue listen = c.contains("listen") ? SqlValue(c.at("listen").get<int64_t>()) : SqlValue(nullptr);
                db.run("INSERT INTO va_contents(id,service,STMC,file,listenid,XK,SF) VALUES(?,?,?,?,?,?,?)",
                       {str(c, "NRID"), sid, str(c, "STMC"), str(c, "file"), listen, joined(c, "XK"), joined(c, "SF")});
            }
        }
    }
}

void seedLearning(Database& db, const json& questions, const json& listening, const json& ebooks) {
    for (const auto& q : questions) {
        // Only these four fields go into body, while id and type get their own columns. explain is
        // required here, though question() treats it as optional.
        json body = {{"title", q.at("title")}, {"answer", q.at("answer")}, {"result", q.at("result")},
                     {"explain", q.at("explain")}};
        db.run("INSERT INTO questions(id,type,body) VALUES(?,?,?)",
               {str(q, "id"), q.at("type").get<int64_t>(), body.dump()});
    }
    for (const auto& l : listening) {
        db.run("INSERT INTO listening(id,title,package,subtitle,captions,point,down,questions) VALUES(?,?,?,?,?,?,?,?)",
               {l.at("id").get<int64_t>(), str(l, "title"), str(l, "package"), str(l, "subtitle"), str(l, "captions"),
                l.at("point").get<int64_t>(), l.at("down").get<int64_t>(), l.at("questions").dump()});
    }
    // ord numbers categories 0, 1, 2… in file order, which getIbookIndex sorts by.
    int64_t order = 0;
    for (const auto& c : ebooks.at("categories")) {
        const json& type = c.at("type");
        // A numeric type is stored as its JSON text with numeric 1: type 3 gives code "3" and
        // numeric 1, while type "a" gives "a" and numeric 0.
        std::string code = type.is_string() ? type.get<std::string>() : type.dump();
        db.run("INSERT INTO ebook_categories(code,numeric,typename,ord) VALUES(?,?,?,?)",
               {code, int64_t{type.is_number() ? 1 : 0}, str(c, "typename"), order++});
        for (const auto& b : c.at("books")) {
            // Each book takes its enclosing category's code as its category.
            db.run("INSERT INTO ebooks(id,category,bookname,author,image,image_adv,intro,point,down,file) "
                   "VALUES(?,?,?,?,?,?,?,?,?,?)",
                   {b.at("id").get<int64_t>(), code, str(b, "bookname"), str(b, "author"), str(b, "image"),
                    str(b, "image_adv"), str(b, "intro"), b.at("point").get<int64_t>(), b.at("down").get<int64_t>(),
                    str(b, "file")});
        }
    }
}

}  // namespace

void prepareDatabase(Database& db, const std::filesystem::path& dir) {
    // The schema is applied on every start, in its own transaction.
    db.transaction([&] { db.exec(kSchema); });
    // The meta flag limits seeding to once per database, and it is written in the same transaction
    // as the content.
    if (db.first("SELECT value FROM meta WHERE key='seeded'")) return;
    db.transaction([&] {
        // Order matters: users come last because their notebook rows look up seeded questions.
        seedValueAdded(db, readJson(dir / "zengzhi.json"));
        seedLearning(db, readJson(dir / "questions.json"), readJson(dir / "listening.json"),
                     readJson(dir / "ebooks.json"));
        seedUsers(db, readJson(dir / "users.json"));
        db.run("INSERT INTO meta(key,value) VALUES('seeded','1')");
    });
}

}  // namespace devserver
