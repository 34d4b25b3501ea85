/*
 * Parses and checks a JSON settings file into a Settings and keeps the process-wide copy. load()
 * reads the file, then a Reader takes each key in a fixed order and throws SettingsError at the
 * first bad one, so the message names only that key. Optional keys keep the defaults set in the
 * Settings struct. shared() loads from defaultFile() on first use unless install() has already
 * filled the slot.
 */
#include "core/Settings.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/kit/RegularFile.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<Settings>& slot() {
    static std::unique_ptr<Settings> s;
    return s;
}

// An empty string passes; callers also check the length.
bool isDigits(const std::string& s) {
    for (unsigned char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Checks only the characters, not where any '=' padding appears.
bool isBase64Alphabet(const std::string& s) {
    for (unsigned char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

bool isHttpAddress(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

class Reader {
public:
    explicit Reader(const nlohmann::json& j) : m_j(j) {}

    std::string text(const char* key, bool required = true) {
        auto it = m_j.find(key);
        // A JSON null counts as absent. An optional key returns "" whether absent or empty; a
        // required one rejects both.
        if (it == m_j.end() || it->is_null()) {
            if (required) throw SettingsError(std::string("setting \"") + key + "\" is missing");
            return {};
        }
        if (!it->is_string()) throw SettingsError(std::string("setting \"") + key + "\" must be a text");
        std::string v = it->get<std::string>();
        if (required && v.empty()) throw SettingsError(std::string("setting \"") + key + "\" is empty");
        return v;
    }

    std::string address(const char* key) {
        std::string v = text(key);
        if (!isHttpAddress(v))
            throw SettingsError(std::string("setting \"") + key + "\" must be an http or https address");
        while (!v.empty() && v.back() == '/') v.pop_back();
        return v;
    }

    std::string aesKey(const char* key) {
        std::string v = text(key);
        // Lengths are counted in bytes, so multibyte characters count by their encoded size.
        if (v.size() != 16 && v.size() != 24 && v.size() != 32)
            throw SettingsError(std::string("setting \"") + key + "\" must be 16, 24 or 32 bytes long");
        return v;
    }

    bool flag(const char* key, bool fallback) {
        auto it = m_j.find(key);
        if (it == m_j.end() || it->is_null()) return fallback;
        // The text "true" is rejected; only a JSON boolean is accepted.
        if (!it->is_boolean()) throw SettingsError(std::string("setting \"") + key + "\" must be true or false");
        return it->get<bool>();
    }

    // An optional program name or path: no control characters.
    std::string program(const char* key, const std::string& fallback) {
        auto it = m_j.find(key);
        if (it == m_j.end() || it->is_null()) return fallback;
        // An empty text is allowed here, and a non-text value still throws inside text().
        std::string v = text(key, false);
        for (unsigned char c : v)
            if (c < 0x20 || c == 0x7f) throw SettingsError(std::string("setting \"") + key + "\" must be a program name");
        return v;
    }

    uint64_t count(const char* key, uint64_t fallback) {
        auto it = m_j.find(key);
        if (it == m_j.end() || it->is_null()) return fallback;
        // Negative numbers, fractions such as 1.5, and 0 are all rejected; only positive JSON
        // integers pass.
        if (!it->is_number_unsigned() || it->get<uint64_t>() == 0)
            throw SettingsError(std::string("setting \"") + key + "\" must be a positive integer");
        return it->get<uint64_t>();
    }

private:
    const nlohmann::json& m_j;
};

}  // namespace

Settings Settings::load(const fs::path& file) {
    // A regular file only, opened without waiting (a FIFO given by mistake).
    const auto text = RegularFile::read(file, 16u << 20);
    if (!text) throw SettingsError("settings file " + file.string() + " cannot be read");
    // Parsing does not throw; a syntax error yields a discarded value, which is reported below.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw SettingsError("settings file " + file.string() + " is not a JSON object");

    Reader r(j);
    Settings s;
    s.accountServer = r.address("accountServer");
    s.valueAddedServer = r.address("valueAddedServer");
    s.learningServer = r.address("learningServer");
    s.imageBaseAddress = r.text("imageBaseAddress");
    s.probeHost = r.text("probeHost");
    s.defaultAvatarAddress = r.text("defaultAvatarAddress");
    s.feedbackAddress = r.text("feedbackAddress");

    s.accountAesKey = r.aesKey("accountAesKey");
    s.valueAddedAesKey = r.aesKey("valueAddedAesKey");
    s.accountAppId = r.text("accountAppId");
    if (s.accountAppId.size() != 15) throw SettingsError("setting \"accountAppId\" must be 15 characters long");
    s.accountSign = r.text("accountSign");
    if (s.accountSign.size() != 24 || !isBase64Alphabet(s.accountSign))
        throw SettingsError("setting \"accountSign\" must be 24 characters of the Base64 alphabet");
    s.signingConstant = r.text("signingConstant");
    if (s.signingConstant.size() != 6 || !isDigits(s.signingConstant))
        throw SettingsError("setting \"signingConstant\" must be six decimal digits");

    s.shareAppKey = r.text("shareAppKey");
    s.wechatAppId = r.text("wechatAppId");
    s.qqAppId = r.text("qqAppId");
    s.feedbackAppKey = r.text("feedbackAppKey");
    // pushAppKey is the only optional key in this group.
    s.pushAppKey = r.text("pushAppKey", false);
    s.storePageAddress = r.text("storePageAddress");
    s.reviewPageAddress = r.text("reviewPageAddress");
    s.qqInstalled = r.flag("qqInstalled", s.qqInstalled);
    s.documentHandler = r.program("documentHandler", s.documentHandler);
    s.moviePlayer = r.program("moviePlayer", s.moviePlayer);

    s.maxUnpackedBytes = r.count("maxUnpackedBytes", s.maxUnpackedBytes);
    s.maxArchiveEntries = r.count("maxArchiveEntries", s.maxArchiveEntries);
    s.maxDownloadBytes = r.count("maxDownloadBytes", s.maxDownloadBytes);

    web::PageLimits& w = s.webPageLimits;
    auto small = [&](const char* key, int fallback) {
        const uint64_t v = r.count(key, uint64_t(fallback));
        // Example: 1000001 throws, while 1000000 passes, so int(v) always fits.
        if (v > 1000000) throw SettingsError(std::string("setting \"") + key + "\" is too large");
        return int(v);
    };
    w.maxPageBytes = r.count("webPageMaxBytes", w.maxPageBytes);
    w.maxNesting = small("webPageMaxNesting", w.maxNesting);
    w.maxTableNesting = small("webPageMaxTableNesting", w.maxTableNesting);
    w.maxResources = small("webPageMaxResources", w.maxResources);
    w.maxResourceBytes = r.count("webPageMaxResourceBytes", w.maxResourceBytes);
    w.concurrentFetches = small("webPageConcurrentFetches", w.concurrentFetches);
    w.maxStyleBytes = r.count("webPageMaxStyleBytes", w.maxStyleBytes);
    w.maxSelectorParts = small("webPageMaxSelectorParts", w.maxSelectorParts);
    // The fallback is passed through int, so this limit is read as whole seconds.
    w.deadlineSeconds = small("webPageDeadlineSeconds", int(w.deadlineSeconds));
    w.cpuSeconds = small("webPageCpuSeconds", w.cpuSeconds);
    w.maxMemoryBytes = r.count("webPageMaxMemoryBytes", w.maxMemoryBytes);
    return s;
}

fs::path Settings::defaultFile() {
    // A set but empty MOCHUAN_SETTINGS is ignored.
    if (const char* env = std::getenv("MOCHUAN_SETTINGS"); env && *env) return fs::path(env);
    return fs::path(MOCHUAN_RESOURCES_DIR) / "settings.json";
}

const Settings& Settings::shared() {
    auto& s = slot();
    // If load() throws on the first call, the slot stays empty and the next call tries again.
    if (!s) s = std::make_unique<Settings>(load(defaultFile()));
    return *s;
}

void Settings::install(Settings s) {
    slot() = std::make_unique<Settings>(std::move(s));
}
