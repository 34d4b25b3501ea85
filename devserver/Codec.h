#pragma once
// The devserver's own codec for the three protocols: form bodies, percent
// encoding, the zero-filled AES-ECB string cipher with Base64, MD5 signatures,
// and salted password hashes. Built on OpenSSL only.

#include <map>
#include <optional>
#include <string>

namespace devserver::codec {

// Form bodies ("a=1&b=2"): percent escapes decoded, "+" read as a space.
// A key given twice keeps its first value.
std::map<std::string, std::string> parseForm(const std::string& body);
std::string percentDecode(const std::string& text, bool plusIsSpace);
// Only ASCII letters, digits, "-", "_" and "~" stay; every other byte is %XX.
std::string percentEncode(const std::string& text);

std::string base64Encode(const std::string& bytes);
// Absent when the text is not canonical Base64 (wrong alphabet, length or filling).
std::optional<std::string> base64Decode(const std::string& text);

bool isValidUtf8(const std::string& bytes);

// AES in ECB mode, the plaintext filled with zero bytes to whole blocks,
// Base64 out. The empty text gives the empty text. The key is 16, 24 or 32 bytes.
std::string aesEncrypt(const std::string& plain, const std::string& key);
// Absent when the Base64 is damaged, the ciphertext is not whole blocks, the
// key has a wrong length, or the result (zero filling removed) is not UTF-8.
std::optional<std::string> aesDecrypt(const std::string& base64, const std::string& key);

std::string md5Hex(const std::string& text);
std::string sha256Hex(const std::string& text);

// Compares two texts in time independent of where they differ.
bool constantTimeEquals(const std::string& a, const std::string& b);

// Salted password hashes (PBKDF2-HMAC-SHA256), stored as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

// Random bytes as lower-case hex.
std::string randomHex(size_t bytes);

}  // namespace devserver::codec
