/*
 * Wraps one SQLite connection. The constructor opens or creates the file with a 5-second busy wait
 * and WAL journaling. exec runs unbound SQL, and query prepares one statement, binds values to its
 * parameters by position and collects every row as optional texts. run and first are built on
 * query and read the change count or the first row afterwards. lastInsertId reads the connection's
 * last rowid, so it must follow the insert on the same connection. Failures from SQLite throw
 * DatabaseError carrying SQLite's message.
 */
#include "devserver/Database.h"

#include <sqlite3.h>

namespace devserver {

std::string Row::text(size_t i) const {
    // An index past the last column and a NULL column both give an empty string.
    return i < columns.size() && columns[i] ? *columns[i] : std::string();
}

int64_t Row::integer(size_t i) const {
    std::string t = text(i);
    try {
        // stoll parses a leading integer and ignores the rest, so "42abc" gives 42 and "3.7" gives
        // 3. Text with no leading number, such as "abc", or a number out of int64 range throws,
        // and the catch turns that into 0.
        return t.empty() ? 0 : std::stoll(t);
    } catch (...) {
        return 0;
    }
}

Database::Database(const std::string& file) {
    // FULLMUTEX makes SQLite serialise calls on this connection internally.
    int rc = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can leave m_db null when no handle could be allocated; otherwise the
        // handle exists and must still be closed.
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("devserver: cannot open database: " + message);
    }
    // A locked database is retried for up to 5000 ms before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL lets readers go on while one writer writes; NORMAL syncs less often than FULL.
    exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
}

Database::~Database() {
    sqlite3_close(m_db);
}

void Database::exec(const std::string& sql) {
    char* error = nullptr;
    // sqlite3_exec runs the statements in turn and stops at the first one that fails.
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "error";
        sqlite3_free(error);
        throw DatabaseError("devserver: SQL failed: " + message);
    }
}

namespace {

// Finalizes the statement on every exit from query, including the throws; finalizing a null
// statement is a no-op.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

std::vector<Row> Database::query(const std::string& sql, const std::vector<SqlValue>& values) {
    Statement s;
    // Only the first statement in sql is compiled; with no tail pointer requested, any text after
    // it is ignored.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("devserver: SQL failed: ") + sqlite3_errmsg(m_db));
    // Text holding only whitespace or comments prepares to a null statement, which yields no rows.
    if (!s.stmt) return {};
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite parameters are 1-based: values[0] binds to the first "?".
        int idx = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(values[i]))
            rc = sqlite3_bind_null(s.stmt, idx);
        else if (auto* n = std::get_if<int64_t>(&values[i]))
            rc = sqlite3_bind_int64(s.stmt, idx, *n);
        else {
            const auto& t = std::get<std::string>(values[i]);
            // SQLITE_TRANSIENT makes SQLite copy the bytes before bind returns; the explicit size
            // keeps embedded NUL bytes.
            rc = sqlite3_bind_text(s.stmt, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        // Binding more values than the statement has parameters fails here with SQLITE_RANGE.
        if (rc != SQLITE_OK) throw DatabaseError(std::string("devserver: SQL bind failed: ") + sqlite3_errmsg(m_db));
    }
    std::vector<Row> rows;
    for (;;) {
        int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_DONE) break;
        // A busy wait that runs out, or a constraint violation, surfaces here as a step error.
        if (rc != SQLITE_ROW) throw DatabaseError(std::string("devserver: SQL failed: ") + sqlite3_errmsg(m_db));
        Row row;
        int n = sqlite3_column_count(s.stmt);
        for (int c = 0; c < n; ++c) {
            // The type is read before the text because sqlite3_column_text converts the value,
            // after which the reported type would differ.
            if (sqlite3_column_type(s.stmt, c) == SQLITE_NULL) {
                row.columns.emplace_back(std::nullopt);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, c));
                // Read after the text, this is the length of the converted value: integers and
                // reals arrive as their decimal text, blobs as raw bytes.
                int len = sqlite3_column_bytes(s.stmt, c);
                row.columns.emplace_back(std::string(text ? text : "", static_cast<size_t>(len)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int Database::run(const std::string& sql, const std::vector<SqlValue>& values) {
    query(sql, values);
    // The rows are discarded. sqlite3_changes counts only the last INSERT, UPDATE or DELETE on
    // this connection, so after a SELECT it still reports the previous write.
    return sqlite3_changes(m_db);
}

std::optional<Row> Database::first(const std::string& sql, const std::vector<SqlValue>& values) {
    // Every row is still stepped and collected; only the first is kept.
    auto rows = query(sql, values);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

}  // namespace devserver
