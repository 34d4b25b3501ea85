#pragma once
// The identifier this device sends to the servers: a random UUID made on first
// use and kept in the file "device-identifier" of a folder the caller names.

#include <filesystem>
#include <string>

namespace DeviceIdentifier {

// The identifier kept in `folder`; made and stored (owner-only) when the file
// is missing or does not hold a UUID. When it cannot be stored, the identifier
// made is still returned (and kept for the rest of the run).
std::string identifier(const std::filesystem::path& folder);

// True for the lower-case form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.
bool isUuid(const std::string& text);

}  // namespace DeviceIdentifier
