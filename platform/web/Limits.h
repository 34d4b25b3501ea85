#pragma once
// What the web view's documents accept.

#include <cstddef>

namespace web {

// The largest page, PDF file or sub-resource accepted, in bytes.
inline constexpr size_t kMaxDocumentBytes = 16u * 1024 * 1024;

}  // namespace web
