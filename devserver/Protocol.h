#pragma once
// What the three protocol handlers share: the keys, the context of one
// request, the outcome they report, and time helpers.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "devserver/Database.h"
#include "devserver/DevServer.h"

namespace devserver {

using json = nlohmann::json;

// The secrets shared with the application, from its settings file.
struct Keys {
    std::string accountAesKey;
    std::string valueAddedAesKey;
    std::string accountAppId;
    std::string accountSign;
    std::string signingConstant;

    // Throws std::runtime_error naming the missing setting (never a value).
    static Keys load(const std::filesystem::path& settingsFile);
};

struct Context {
    Database& db;
    const Keys& keys;
    const Options& options;
    std::string base;  // "http://host:port" as the client reached us
    std::time_t now = 0;

    std::string imageUrl(const std::string& name) const { return base + "/images/" + name; }
    std::string fileUrl(const std::string& name) const { return base + "/files/" + name; }
};

struct Outcome {
    std::string method;
    json params = json::object();
    std::string reply;  // the body answered
};

Outcome handleAccount(Context& ctx, const std::string& body);
Outcome handleValueAdded(Context& ctx, const std::string& body);
Outcome handleLearning(Context& ctx, const std::string& body);

// Sample content into a fresh database (no-op when already seeded).
void prepareDatabase(Database& db, const std::filesystem::path& contentDir);

namespace timefmt {
struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::tm local(std::time_t t);
std::string today(std::time_t now);  // "yyyy-MM-dd"
// Formats as the clients write them.
std::string accountTime(const Parts& p, bool minutesWithoutZero);  // "yyyy/M/d H:mm:ss" or "yyyy/M/d H:m:ss"
std::string learningTime(const Parts& p);                          // "yyyy-MM-dd HH:mm:ss"
// Parses numbers out of "a/b/c d:e:f" or "a-b-c d:e:f" shapes; absent when the
// shape or the calendar values are wrong.
std::optional<Parts> parse(const std::string& text, char dateSeparator, bool withTime);
std::time_t toTime(const Parts& p);
// Whether the moment lies within the allowed skew of now (skew 0: any moment).
bool fresh(const Parts& p, std::time_t now, int skewSeconds);
}  // namespace timefmt

}  // namespace devserver
