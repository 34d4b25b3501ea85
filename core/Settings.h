#pragma once
// Settings supplied with the build: server addresses, keys, identifiers.
// Read from resources/settings.json, or from the file named by --settings or
// MOCHUAN_SETTINGS. Values are never logged; errors name the setting only.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/web/host/PageLimits.h"

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    // Servers: scheme and host (and port) only; requests add their path.
    std::string accountServer;     // + "/api.aspx"
    std::string valueAddedServer;  // + "/index.ashx"
    std::string learningServer;    // + "/client.php"
    std::string imageBaseAddress;  // value-added server's base for images
    std::string probeHost;         // "host" or "host:port" asked by the reachability check
    std::string defaultAvatarAddress;
    std::string feedbackAddress;   // where the feedback client posts

    // Keys and identifiers of the servers.
    std::string accountAesKey;     // 16, 24 or 32 bytes
    std::string valueAddedAesKey;  // 16, 24 or 32 bytes
    std::string accountAppId;      // 15 characters
    std::string accountSign;       // 24 characters of the Base64 alphabet
    std::string signingConstant;   // six decimal digits

    // Outside clients.
    std::string shareAppKey;
    std::string wechatAppId;
    std::string qqAppId;
    std::string feedbackAppKey;
    std::string pushAppKey;
    std::string storePageAddress;
    std::string reviewPageAddress;
    bool qqInstalled = false;                 // whether the QQ application counts as installed
    std::string documentHandler = "xdg-open";  // program handed files to open ("" : none)
    std::string moviePlayer;                  // program handed video addresses ("" : none)

    // Unpacking limits.
    uint64_t maxUnpackedBytes = 2ull * 1024 * 1024 * 1024;
    uint64_t maxArchiveEntries = 100000;
    // Largest download (the free space of the disk may lower it further).
    uint64_t maxDownloadBytes = 4ull * 1024 * 1024 * 1024;
    // What one web page may cost ("webPage..." keys, each optional).
    web::PageLimits webPageLimits;

    // Loads and checks a settings file; throws SettingsError naming the
    // first missing or malformed setting (never its value).
    static Settings load(const std::filesystem::path& file);

    // The file used when none is named: $MOCHUAN_SETTINGS, else the shipped one.
    static std::filesystem::path defaultFile();

    // The process-wide settings. The first call loads defaultFile() unless
    // install() ran before.
    static const Settings& shared();
    static void install(Settings s);
};
