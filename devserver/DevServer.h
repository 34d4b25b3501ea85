#pragma once
// The local stand-in for the account ("/api.aspx"), value-added ("/index.ashx")
// and learning ("/client.php") servers, plus the files they name. It keeps its
// state in SQLite, seeded on first start from devserver/content/. It shares no
// code with the application: requests are decoded and checked with its own codec.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;                        // 0: a free port
    std::string database = ":memory:";   // SQLite file, or ":memory:"
    std::filesystem::path settingsFile;  // keys; empty: resources/settings.json
    std::filesystem::path contentDir;    // empty: the built-in devserver/content
    // Account and learning times must lie within this many seconds of the
    // server's clock (0: any well-formed time is accepted).
    int maxClockSkewSeconds = 86400;
    int dailyAnswerPoints = 10;          // answer points a user has each new day
    // Non-zero: every draw of random questions shuffles from this seed, so
    // the same draw gives the same questions each time (benchmarks that
    // open the same screens round after round).
    unsigned questionSeed = 0;

    // Limits that keep slow, silent or too many clients from holding the server.
    // Each connection carries one request. Connections are served by a fixed
    // set of workers; when all are busy, up to maxQueuedConnections wait and
    // any further one is answered 503 and closed at once.
    static constexpr std::chrono::milliseconds kReadTimeout{5000};      // a read waiting this long fails
    static constexpr std::chrono::milliseconds kWriteTimeout{5000};     // a write waiting this long fails
    static constexpr std::chrono::milliseconds kIdleTimeout{2000};      // a connection silent this long is closed
    static constexpr std::chrono::milliseconds kRequestTimeout{20000};  // the whole request must arrive within
    static constexpr int kWorkerThreads = 16;
    static constexpr int kMaxQueuedConnections = 16;
    std::chrono::milliseconds readTimeout = kReadTimeout;
    std::chrono::milliseconds writeTimeout = kWriteTimeout;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    std::chrono::milliseconds requestTimeout = kRequestTimeout;
    int workerThreads = kWorkerThreads;
    int maxQueuedConnections = kMaxQueuedConnections;
};

// One request as the server received it (for tests).
struct Received {
    std::string path;     // "/api.aspx", "/index.ashx", "/client.php", a file path...
    std::string body;     // raw body
    std::string method;   // the protocol's method ("login", "GetXueKeAndShengFen", "getIlistenList"...), if decoded;
                          // "GET" for files and pages, "feedback" for a feedback post
    // Decoded (and decrypted) parameters, if decoded: the account server's inner
    // fields decrypted (the password shown as "******", the token as sent), the
    // value-added server's values decrypted, the learning server's whole object
    // (with "time" and "auth"), the feedback object.
    nlohmann::json params;
    int status = 0;       // HTTP status answered
    std::string reply;    // the protocol reply answered (empty for files)
};

class DevServer {
public:
    explicit DevServer(Options options = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Starts listening in a background thread; returns the bound port.
    int start();
    void stop();
    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    std::vector<Received> received() const;
    void clearReceived();

    // Direct access to the state for tests (SQL run on the server's database).
    // Main tables: users(username, email, nickname, password_hash, points,
    // headphoto, qq_openid), answer_points(username, day, point),
    // notebook(username, qid, type), listening(id, title, package, subtitle,
    // captions, point, down, questions), listening_purchases(username, listenid),
    // listening_results(username, listenid, count, rightnum),
    // ebook_categories(code, numeric, typename, ord), ebooks(id, category,
    // bookname, author, image, image_adv, intro, point, down, file),
    // ebook_purchases(username, bookid), devices(imei, username, type),
    // va_entries(MC, LB, BZ), va_books(id, TSMC, BBNF, SYNF, TSFM, SYSF, KSLX, XK),
    // va_services(id, book, FWXMC, TPLJ), va_contents(id, service, STMC, file,
    // listenid, XK, SF), va_user_books(username, book, XK, SF), feedback(body).
    // File names are below /files/ and pictures below /images/.
    void exec(const std::string& sql);
    // The moment every request is handled at, so that a test's "today" stays
    // the server's across midnight (0: the system clock again).
    void setNow(std::time_t moment);
    std::string today() const;  // "yyyy-MM-dd" of that moment
    // First column of the first row, as text ("" when none).
    std::string queryText(const std::string& sql);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace devserver
