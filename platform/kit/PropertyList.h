#pragma once
// XML property lists (libplist) mapped onto JSON values: dictionaries become
// objects, arrays arrays, strings strings, integers integers, reals numbers,
// booleans booleans. Data and date nodes are not used by the application and
// read as null.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace PropertyList {

// The property list in `text` (XML or binary), or nothing when it cannot be
// parsed. A text whose strings or keys may hold a NUL character counts as
// damaged (nothing): a raw NUL byte anywhere in XML, a NUL in a string object
// of a binary list. Reading never aborts on such input.
std::optional<nlohmann::json> parse(const std::string& text);
// The XML form; empty when a string or key of `value` holds a NUL byte (a
// property list cannot keep it).
std::string toXml(const nlohmann::json& value);

// The file's property list, or nothing when it is missing, unreadable or
// damaged.
std::optional<nlohmann::json> readFile(const std::filesystem::path& file);

// Writes the XML form atomically (temporary file "<name>.tmp<number>" in the
// same folder, then rename) with owner-only permissions. Returns false when it
// failed, also when a string or key holds a NUL byte; the previous file then
// stays in place. Temporaries of the same file left by writes that were killed
// before their rename are removed first; one that another write still holds
// (it is locked until its rename) stays.
bool writeFile(const std::filesystem::path& file, const nlohmann::json& value);

}  // namespace PropertyList
