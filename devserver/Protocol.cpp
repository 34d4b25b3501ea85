/*
 * Loads the shared keys from a JSON settings file and supplies the time helpers the handlers use.
 * These format the local day and the two client time shapes, parse date-time texts into Parts, and
 * turn Parts back into a time_t to judge freshness. Callers can parse, re-format and compare to
 * demand an exact shape, as the learning handler does. Every conversion uses local time, through
 * localtime_r and mktime.
 */
#include "devserver/Protocol.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace devserver {

// Each setting must be a non-empty text, and the first failing one is named. Both AES keys must be
// 16, 24 or 32 bytes long, the AES-128/192/256 key sizes.
Keys Keys::load(const std::filesystem::path& settingsFile) {
    std::ifstream in(settingsFile, std::ios::binary);
    if (!in) throw std::runtime_error("devserver: cannot read the settings file " + settingsFile.string());
    // A non-throwing parse lets bad JSON reach the object check and its own message.
    json j = json::parse(in, nullptr, false);
    if (!j.is_object()) throw std::runtime_error("devserver: the settings file is not a JSON object");
    auto need = [&](const char* name) {
        auto it = j.find(name);
        if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
            throw std::runtime_error(std::string("devserver: setting missing or not a text: ") + name);
        return it->get<std::string>();
    };
    Keys k;
    k.accountAesKey = need("accountAesKey");
    k.valueAddedAesKey = need("valueAddedAesKey");
    k.accountAppId = need("accountAppId");
    k.accountSign = need("accountSign");
    k.signingConstant = need("signingConstant");
    for (const auto* key : {&k.accountAesKey, &k.valueAddedAesKey})
        if (key->size() != 16 && key->size() != 24 && key->size() != 32)
            throw std::runtime_error("devserver: an AES key setting has a wrong length");
    return k;
}

namespace timefmt {

std::tm local(std::time_t t) {
    std::tm tm{};
    // localtime_r is the POSIX reentrant form, writing into the caller's tm.
    localtime_r(&t, &tm);
    return tm;
}

std::string today(std::time_t now) {
    std::tm tm = local(now);
    char buf[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string accountTime(const Parts& p, bool minutesWithoutZero) {
    char buf[64];
    // Month, day and hour are never padded; minutesWithoutZero also drops the minute's padding, so
    // 9:05:07 becomes "9:5:07" instead of "9:05:07".
    std::snprintf(buf, sizeof buf, minutesWithoutZero ? "%d/%d/%d %d:%d:%02d" : "%d/%d/%d %d:%02d:%02d", p.year,
                  p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

std::string learningTime(const Parts& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

std::optional<Parts> parse(const std::string& text, char dateSeparator, bool withTime) {
    Parts p;
    size_t i = 0;
    // Reads at least one and at most maxDigits digits. In "12345-…" the year takes 1234, and the
    // next expect sees '5' and fails.
    auto number = [&](int maxDigits, int& out) {
        size_t start = i;
        long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && static_cast<int>(i - start) < maxDigits)
            v = v * 10 + (text[i++] - '0');
        out = static_cast<int>(v);
        return i > start;
    };
    auto expect = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    if (!number(4, p.year) || !expect(dateSeparator) || !number(2, p.month) || !expect(dateSeparator) ||
        !number(2, p.day))
        return std::nullopt;
    if (withTime) {
        if (!expect(' ') || !number(2, p.hour) || !expect(':') || !number(2, p.minute) || !expect(':') ||
            !number(2, p.second))
            return std::nullopt;
    }
    // Any trailing text is refused.
    if (i != text.size()) return std::nullopt;
    // February allows 29 in every year, since the year is not consulted; second 60 is accepted.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p.year < 1970 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > days[p.month - 1] || p.hour > 23 ||
        p.minute > 59 || p.second > 60)
        return std::nullopt;
    return p;
}

std::time_t toTime(const Parts& p) {
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

bool fresh(const Parts& p, std::time_t now, int skewSeconds) {
    if (skewSeconds <= 0) return true;
    std::time_t t = toTime(p);
    // A time mktime cannot represent counts as not fresh.
    if (t == static_cast<std::time_t>(-1)) return false;
    double diff = std::difftime(t, now);
    // The window is symmetric: with skew 300, a time 300 seconds ahead or behind passes, and 301
    // fails.
    return diff <= skewSeconds && diff >= -skewSeconds;
}

}  // namespace timefmt

}  // namespace devserver
