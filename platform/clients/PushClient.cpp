/*
 * Holds the push client's configuration and a record of every call in one process-wide State. Each
 * call only updates that record; deviceIdentifier alone reaches outside, handing the configured
 * folder to DeviceIdentifier.
 */
#include "platform/clients/PushClient.h"

#include <stdexcept>

#include "platform/clients/DeviceIdentifier.h"

namespace {

struct State {
    PushClient::Config config;
    PushClient::Record record;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void PushClient::configure(Config config) {
    state().config = std::move(config);
}

const PushClient::Config& PushClient::config() {
    return state().config;
}

void PushClient::registerForRemoteNotificationTypes(int types) {
    state().record.registeredTypes = types;
}

void PushClient::setupWithOption(const nlohmann::json& launchOptions) {
    Record& r = state().record;
    r.started = true;
    // A null argument is stored as an empty object, so a started record never holds null; other
    // non-object values are kept as given.
    r.launchOptions = launchOptions.is_null() ? nlohmann::json::object() : launchOptions;
    if (launchOptions.is_object()) {
        auto it = launchOptions.find(kLaunchRemoteNotificationKey);
        if (it != launchOptions.end() && it->is_object()) r.notifications.push_back(*it);
    }
}

void PushClient::registerDeviceToken(const std::string& token) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : token) {
        // Each byte becomes two lower-case hex digits, high half first: bytes 0x0A 0xFF give
        // "0aff". An empty token stores an empty string, and each call replaces the previous
        // token.
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    state().record.deviceToken = out;
}

void PushClient::handleRemoteNotification(const nlohmann::json& payload) {
    state().record.notifications.push_back(payload);
}

void PushClient::setAlias(const std::string& alias) {
    state().record.aliases.push_back(alias);
}

std::string PushClient::deviceIdentifier() {
    const auto& folder = state().config.identifierFolder;
    if (folder.empty()) throw std::logic_error("the push client has no identifier folder");
    return DeviceIdentifier::identifier(folder);
}

const PushClient::Record& PushClient::record() {
    return state().record;
}

void PushClient::reset() {
    // Replaces configuration and record together with fresh defaults.
    state() = State{};
}
