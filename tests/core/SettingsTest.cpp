/*
 * Checks Settings::load against the shipped settings file and variants of it. Most tests parse the
 * shipped JSON, change or remove one key, write the result to a temporary file and load it. A bad
 * setting raises SettingsError whose message names the setting but never repeats its value.
 * Optional keys take defaults when absent or null, and server addresses lose trailing slashes. A
 * file that is not a JSON object gets one fixed message naming its path.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Settings.h"
#include "tests/support/TestSupport.h"

namespace {

// Parses afresh on every call, so one case's edits never carry into the next.
nlohmann::json shipped() {
    return nlohmann::json::parse(testsupport::readFile(Settings::defaultFile()));
}

// Gives back the SettingsError message, or an empty string when the load succeeds; an empty result
// then fails the caller's search for the key.
std::string loadError(const nlohmann::json& j) {
    testsupport::TempDir dir;
    auto file = dir.path() / "s.json";
    testsupport::writeFile(file, j.dump());
    try {
        Settings::load(file);
    } catch (const SettingsError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Settings, ShippedFileLoads) {
    Settings s = Settings::load(Settings::defaultFile());
    // These sizes are those of the shipped file: a 6-character signing constant and a 16-byte AES
    // key; rfind("http", 0) == 0 tests only the prefix, so https also passes.
    EXPECT_EQ(s.signingConstant.size(), 6u);
    EXPECT_EQ(s.accountAesKey.size(), 16u);
    EXPECT_EQ(s.accountServer.rfind("http", 0), 0u);
    EXPECT_FALSE(s.qqInstalled);
    EXPECT_EQ(s.documentHandler, "xdg-open");
    EXPECT_EQ(s.moviePlayer, "");
    // 4 * 1024^3 = 4294967296 does not fit in 32 bits, hence the unsigned long long arithmetic.
    EXPECT_EQ(s.maxDownloadBytes, 4ull * 1024 * 1024 * 1024);
}

TEST(Settings, BadValuesStopWithTheSettingsNameButNeverItsValue) {
    // A null value below means "remove the key", so those rows test a missing required setting
    // rather than a null one.
    struct Case {
        const char* key;
        nlohmann::json value;
    } cases[] = {
        {"accountAesKey", "SECRETKEY_15byt"},      // 15 bytes
        {"valueAddedAesKey", "SECRET_KEY_17byte"},  // 17 bytes
        {"signingConstant", "SECRET"},
        {"signingConstant", "12345"},
        {"accountAppId", "SECRET"},
        {"accountServer", "ftp://SECRET"},
        {"learningServer", 5},
        {"accountSign", nullptr},
        {"accountSign", "SECRETSECRETSECRETSECR@["},  // just beside base64's alphabet
        {"qqInstalled", "SECRET"},
        {"documentHandler", "SECRET\nrm"},
        {"maxDownloadBytes", "SECRET"},
        {"maxDownloadBytes", 0},
        {"maxDownloadBytes", -4096},
        {"maxDownloadBytes", 1.5},
        {"imageBaseAddress", nullptr},
        {"feedbackAddress", ""},
        {"webPageMaxNesting", 2000000},
    };
    for (auto& c : cases) {
        auto j = shipped();
        if (c.value.is_null())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        std::string err = loadError(j);
        EXPECT_NE(err.find(c.key), std::string::npos) << c.key << ": " << err;
        EXPECT_EQ(err.find("SECRET"), std::string::npos) << err;
    }
}

TEST(Settings, OptionalSettingsTakeTheirDefaults) {
    testsupport::TempDir dir;
    auto file = dir.path() / "s.json";
    auto j = shipped();
    j.erase("maxDownloadBytes");
    testsupport::writeFile(file, j.dump());
    // With the key absent, the default of 4294967296 bytes is used.
    EXPECT_EQ(Settings::load(file).maxDownloadBytes, 4ull * 1024 * 1024 * 1024);
    j["maxDownloadBytes"] = 12345;
    testsupport::writeFile(file, j.dump());
    EXPECT_EQ(Settings::load(file).maxDownloadBytes, 12345u);
    // An optional setting written as null takes its default too.
    for (const char* key : {"maxDownloadBytes", "qqInstalled", "documentHandler", "webPageMaxNesting"})
        j[key] = nullptr;
    testsupport::writeFile(file, j.dump());
    const Settings s = Settings::load(file);
    EXPECT_EQ(s.maxDownloadBytes, 4ull * 1024 * 1024 * 1024);
    EXPECT_FALSE(s.qqInstalled);
    EXPECT_EQ(s.documentHandler, "xdg-open");
    // A default-constructed PageLimits supplies the expected nesting default, so the test does not
    // restate the number.
    EXPECT_EQ(s.webPageLimits.maxNesting, web::PageLimits{}.maxNesting);
}

TEST(Settings, MissingEmptyAndTooLargeAreToldApart) {
    auto without = shipped();
    without.erase("probeHost");
    // Each failure kind has its own exact wording: missing, empty or too large.
    EXPECT_EQ(loadError(without), "setting \"probeHost\" is missing");
    auto empty = shipped();
    empty["storePageAddress"] = "";
    EXPECT_EQ(loadError(empty), "setting \"storePageAddress\" is empty");
    auto large = shipped();
    large["webPageCpuSeconds"] = 1000001;
    EXPECT_EQ(loadError(large), "setting \"webPageCpuSeconds\" is too large");
}

TEST(Settings, ServerAddressesLoseTheirTrailingSlashes) {
    testsupport::TempDir dir;
    auto file = dir.path() / "s.json";
    auto j = shipped();
    // Both trailing slashes go, while a path such as "/api" is kept and only its final slash is
    // dropped.
    j["accountServer"] = "http://127.0.0.1:8640//";
    j["learningServer"] = "https://learn.example/api/";
    testsupport::writeFile(file, j.dump());
    const Settings s = Settings::load(file);
    EXPECT_EQ(s.accountServer, "http://127.0.0.1:8640");
    EXPECT_EQ(s.learningServer, "https://learn.example/api");
}

TEST(Settings, UnreadableFileIsNamed) {
    EXPECT_THROW(Settings::load("/nonexistent/settings.json"), SettingsError);
    testsupport::TempDir dir;
    // An array, a cut-off object and an empty file must all give the same message, which carries
    // the file's full path.
    for (const char* text : {"[1,2]", "{\"accountServer\":", ""}) {
        testsupport::writeFile(dir.path() / "s.json", text);
        try {
            Settings::load(dir.path() / "s.json");
            // Reached only if load returned without throwing.
            ADD_FAILURE() << text;
        } catch (const SettingsError& e) {
            const std::string expected = "settings file " + (dir.path() / "s.json").string() + " is not a JSON object";
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}
