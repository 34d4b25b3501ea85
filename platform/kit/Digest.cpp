#include "platform/kit/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

std::string hexDigest(const EVP_MD* md, std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fails only when OpenSSL cannot allocate or its provider lacks the
    // digest; an empty or wrong name would be worse than stopping.
    if (!md || EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) != 1)
        throw std::runtime_error("OpenSSL digest failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

}  // namespace

namespace Digest {

std::string md5Hex(std::string_view bytes) {
    return hexDigest(EVP_md5(), bytes);
}

void prepare() {
    EVP_MD_free(EVP_MD_fetch(nullptr, "MD5", nullptr));
    EVP_MD_free(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr));
}

std::string sha256Hex(std::string_view bytes) {
    return hexDigest(EVP_sha256(), bytes);
}

}  // namespace Digest
