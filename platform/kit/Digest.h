#pragma once
// Message digests as lowercase hex, through OpenSSL's EVP interface: MD5 for
// the request signatures, SHA-256 for the picture cache's file names.

#include <string>
#include <string_view>

namespace Digest {

std::string md5Hex(std::string_view bytes);
// Has OpenSSL make its MD5, SHA-256 and AES-128-ECB implementations ahead of
// their first use (the first signed request, the first picture cached), on
// whichever thread calls it; what it makes stays for the whole run.
void prepare();
std::string sha256Hex(std::string_view bytes);

}  // namespace Digest
