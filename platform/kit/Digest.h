#pragma once
// Message digests as lowercase hex, through OpenSSL's EVP interface: MD5 for
// the request signatures, SHA-256 for the picture cache's file names.

#include <string>
#include <string_view>

namespace Digest {

std::string md5Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);

}  // namespace Digest
