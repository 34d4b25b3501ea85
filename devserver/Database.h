#pragma once
// A thin SQLite connection: statements with bound values, rows as texts.
// Not thread-safe: the server serialises every use under one lock.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

namespace devserver {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

struct Row {
    std::vector<std::optional<std::string>> columns;
    // The column as text ("" for NULL) or as an integer (0 for NULL or non-numbers).
    std::string text(size_t i) const;
    int64_t integer(size_t i) const;
};

class Database {
public:
    explicit Database(const std::string& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements without values.
    void exec(const std::string& sql);
    // Runs one statement with values bound to its "?" in order; returns the rows.
    std::vector<Row> query(const std::string& sql, const std::vector<SqlValue>& values = {});
    // Runs one statement; returns the number of rows changed.
    int run(const std::string& sql, const std::vector<SqlValue>& values = {});
    std::optional<Row> first(const std::string& sql, const std::vector<SqlValue>& values = {});
    int64_t lastInsertId() const;

    // Runs fn inside a transaction, rolled back when fn throws.
    template <class Fn>
    auto transaction(Fn&& fn) {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                exec("COMMIT");
            } else {
                auto result = fn();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace devserver
