/*
 * Implements the codec declared in Codec.h on top of OpenSSL, with no state shared between calls.
 * The hex helpers turn digests, random bytes and PBKDF2 output into lower-case text, and turn
 * stored salts back into bytes. aesEncrypt fills the text with zeros to whole 16-byte blocks,
 * passes them through aesBlocks and Base64-encodes the result. aesDecrypt runs the same steps in
 * reverse, then strips the zero filling and insists on UTF-8. hashPassword and verifyPassword
 * share pbkdf2 and the "$"-separated layout, so verification reads the iteration count and salt
 * back from the stored text.
 */
#include "devserver/Codec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace devserver::codec {

namespace {

// Both letter cases count as hex digits; any other character gives -1, which callers treat as "not
// an escape" or as failure.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits per byte, high nibble first and lower-case, so the byte 0x3F becomes "3f".
std::string toHex(const unsigned char* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// An odd length or any non-hex character makes the result absent, so "0a1F" gives the bytes 0x0A
// 0x1F and "0g" gives nothing. An empty text gives an empty string.
std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The key length alone picks the AES variant. Any other length gives null, which aesBlocks reports
// as absent.
const EVP_CIPHER* cipherFor(size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_ecb();
        case 24: return EVP_aes_192_ecb();
        case 32: return EVP_aes_256_ecb();
        default: return nullptr;
    }
}

// Lets unique_ptr free the OpenSSL context on every early return in aesBlocks.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Runs whole blocks through AES-ECB without padding.
std::optional<std::string> aesBlocks(const std::string& in, const std::string& key, bool encrypt) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    if (!cipher || in.size() % 16) return std::nullopt;
    // Empty input returns before any context is made, so a zero-length cipher run never reaches
    // OpenSSL.
    if (in.empty()) return std::string();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1) return std::nullopt;
    // Padding is off because the input is already whole blocks. With padding on, encryption would
    // add an extra block and decryption would expect one.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One spare block of room beyond the input for what EVP_CipherUpdate may write; the string is
    // cut to the bytes actually written afterwards.
    std::string out(in.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(n1 + n2));
    return out;
}

}  // namespace

// A '%' without two hex digits after it is copied as it stands. With plusIsSpace, "a%2Bb+c" gives
// "a+b c", because only a literal '+' becomes a space.
std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

// The loop runs while start <= size, so the final segment after the last '&' is also read. Empty
// segments from "&&" or a trailing '&' are skipped. A segment without '=' becomes a key with an
// empty value, and emplace keeps the first value of a repeated key.
std::map<std::string, std::string> parseForm(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string key = percentDecode(pair.substr(0, eq), true);
            std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
            fields.emplace(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return fields;
}

// Works byte by byte with upper-case hex, so a space gives "%20" and the UTF-8 bytes C3 A9 give
// "%C3%A9".
std::string percentEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string base64Encode(const std::string& bytes) {
    if (bytes.empty()) return {};
    // Four characters for every three bytes, rounded up, plus one for the terminating NUL that
    // EVP_EncodeBlock writes. For example, 5 bytes need 8 + 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
    if (text.empty()) return std::string();
    if (text.size() % 4) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // '=' is accepted only in the last two places, and in the second-to-last place only when
        // the last is also '='. So "QQ=A" and "Q=Q=" are rejected.
        bool pad = c == '=' && i >= text.size() - 2 && (i == text.size() - 1 || text[text.size() - 1] == '=');
        if (!alpha && !pad) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts each '=' as an output zero byte, so these are subtracted. A
    // four-character text ending in "==" yields n = 3 and keeps 1 byte.
    size_t padding = 0;
    if (text[text.size() - 1] == '=') ++padding;
    if (text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

// Rejects stray continuation bytes, lead bytes of 0xF8 and above, and truncated sequences. It also
// rejects overlong forms (C0 80 decodes to 0 with length 2), surrogates, and code points above
// 0x10FFFF.
bool isValidUtf8(const std::string& bytes) {
    size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string aesEncrypt(const std::string& plain, const std::string& key) {
    if (plain.empty()) return {};
    std::string filled = plain;
    // A 20-byte text gets 12 zero bytes, becoming two blocks, which Base64 turns into 44
    // characters.
    if (filled.size() % 16) filled.append(16 - filled.size() % 16, '\0');
    auto cipher = aesBlocks(filled, key, true);
    // aesBlocks fails here only through the key length or OpenSSL, since the filled text is always
    // whole blocks.
    if (!cipher) throw std::invalid_argument("AES key must be 16, 24 or 32 bytes");
    return base64Encode(*cipher);
}

std::optional<std::string> aesDecrypt(const std::string& base64, const std::string& key) {
    auto cipher = base64Decode(base64);
    if (!cipher) return std::nullopt;
    auto plain = aesBlocks(*cipher, key, false);
    if (!plain) return std::nullopt;
    // Only the last block carries the zero filling.
    size_t end = plain->size();
    // Trimming stops at the start of the last block. A plaintext that itself ended in zero bytes
    // comes back without them.
    size_t lastBlock = end >= 16 ? end - 16 : 0;
    while (end > lastBlock && (*plain)[end - 1] == '\0') --end;
    plain->resize(end);
    if (!isValidUtf8(*plain)) return std::nullopt;
    return plain;
}

// EVP_Digest writes the digest length into n, so the result is 32 hex characters for MD5 and 64
// for SHA-256 below.
std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    return toHex(digest, n);
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    return toHex(digest, n);
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
    // Different lengths return false at once; only equal-length texts reach CRYPTO_memcmp.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    // Throws rather than returning predictable bytes; the result has 2 × bytes characters.
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) throw std::runtime_error("no random bytes");
    return toHex(buf.data(), buf.size());
}

namespace {
// Only new hashes use this count. verifyPassword reads the count from the stored text, so changing
// it leaves older hashes verifiable.
constexpr int kIterations = 10000;

// Derives 32 bytes, returned as 64 hex characters; the result is absent if OpenSSL fails.
std::optional<std::string> pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        return std::nullopt;
    return toHex(out, sizeof out);
}
}  // namespace

std::string hashPassword(const std::string& password) {
    // The salt is made as hex and decoded back, so the stored hex and the bytes fed to PBKDF2 are
    // the same ones verifyPassword will decode.
    std::string saltHex = randomHex(16);
    auto salt = fromHex(saltHex);
    auto hash = pbkdf2(password, *salt, kIterations);
    if (!hash) throw std::runtime_error("password hashing failed");
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + saltHex + "$" + *hash;
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.rfind(prefix, 0) != 0) return false;
    // a is the start of the count, b the '$' after it, c the '$' after the salt; everything after
    // c is the expected hash.
    size_t a = prefix.size();
    size_t b = stored.find('$', a);
    if (b == std::string::npos) return false;
    size_t c = stored.find('$', b + 1);
    if (c == std::string::npos) return false;
    int iterations = 0;
    try {
        iterations = std::stoi(stored.substr(a, b - a));
    } catch (...) {
        return false;
    }
    // Counts outside 1 to 10,000,000 are refused before any hashing is done.
    if (iterations < 1 || iterations > 10'000'000) return false;
    auto salt = fromHex(stored.substr(b + 1, c - b - 1));
    if (!salt) return false;
    auto hash = pbkdf2(password, *salt, iterations);
    return hash && constantTimeEquals(*hash, stored.substr(c + 1));
}

}  // namespace devserver::codec
