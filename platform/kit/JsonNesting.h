#pragma once
// How deep a JSON text nests, found before it is parsed. nlohmann::json
// parses any depth, but writing a value out again (dump) and every reader
// that walks it recurse once per level: a text of a few kilobytes such as
// [[[[...]]]] would overflow the stack. Readers of outside input (server
// replies, addresses handed over by other programs, nibs) refuse texts that
// nest deeper than they need.

#include <string_view>

namespace JsonNesting {

// Deep enough for every reply, result and nib the application reads.
inline constexpr int kMaxDepth = 64;

// False when the first JSON value of `text` opens more than `maxDepth` arrays
// and objects inside one another (brackets inside strings do not count; what
// follows the first value is not looked at).
bool within(std::string_view text, int maxDepth = kMaxDepth);

}  // namespace JsonNesting
