#pragma once
// The push-notification client. The application registers it for the kinds
// of notifications it wants, starts it with the launch options, hands it the
// device token and every remote notification, and gives it an alias. It
// supplies the identifier of this device that the application sends to its
// servers (a UUID kept in a folder the application names: the parent of the
// Documents folder, see DeviceIdentifier.h).
//
//   PushClient::configure({documents.parent_path()});        // at start
//   PushClient::registerForRemoteNotificationTypes(PushClient::TypeBadge | PushClient::TypeSound |
//                                                  PushClient::TypeAlert);  // 7
//   PushClient::setupWithOption(launchOptions);
//   PushClient::registerDeviceToken(token);
//   PushClient::handleRemoteNotification(payload);
//   PushClient::setAlias(PushClient::deviceIdentifier());
//
// There is no push service behind it: every call is recorded (record()).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class PushClient {
public:
    enum Types : int { TypeNone = 0, TypeBadge = 1, TypeSound = 2, TypeAlert = 4 };
    // The launch option holding the notification that started the program.
    static constexpr const char* kLaunchRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

    struct Config {
        std::filesystem::path identifierFolder;  // where the device identifier is kept
        std::string appKey;                       // the push service's key (may be empty)
    };
    static void configure(Config config);
    static const Config& config();

    static void registerForRemoteNotificationTypes(int types);
    // Starts the client; a notification in the options (kLaunchRemoteNotificationKey)
    // is taken as received.
    static void setupWithOption(const nlohmann::json& launchOptions);
    // The token bytes as the platform handed them over.
    static void registerDeviceToken(const std::string& token);
    static void handleRemoteNotification(const nlohmann::json& payload);
    // No callback.
    static void setAlias(const std::string& alias);

    // The device identifier (lower-case UUID). Throws std::logic_error when no
    // identifier folder was configured.
    static std::string deviceIdentifier();

    struct Record {
        std::optional<int> registeredTypes;
        bool started = false;
        nlohmann::json launchOptions;                  // null until started
        std::string deviceToken;                       // lower-case hex of the token bytes
        std::vector<nlohmann::json> notifications;     // in arrival order (a launch notification first)
        std::vector<std::string> aliases;              // every alias given, last one current
    };
    static const Record& record();
    // Forgets the record and the configuration (tests).
    static void reset();
};
