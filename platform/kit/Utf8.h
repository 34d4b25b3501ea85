#pragma once

#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
