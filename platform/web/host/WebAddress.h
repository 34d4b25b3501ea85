#pragma once
// Addresses as web pages write them, resolved the same way on both sides of
// the page process's socket: the page process fetches by them, the program
// fetches only what they resolve to.

#include <optional>
#include <string>

namespace web {

// `reference` resolved against `base` (RFC 3986); nothing unless the result
// is an http or https address.
std::optional<std::string> resolveWebAddress(const std::string& base, const std::string& reference);

}  // namespace web
