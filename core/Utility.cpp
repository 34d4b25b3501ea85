/*
 * Gathers the program's file and text helpers. It chooses and makes the owner-only Documents
 * folder and the download folders inside it. It applies AES-ECB with zero filling, wrapped in
 * Base64, and keeps the reply cache as one property-list dictionary. Every cache call reads the
 * whole file again, and each changing call writes it back whole, so no state is held between
 * calls. The only shared state is the optional override set by setDocumentPath(), which every
 * later documentPath() returns in place of the environment-based folder.
 */
#include "core/Utility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <openssl/evp.h>

#include "platform/clients/DeviceIdentifier.h"
#include "platform/kit/Digest.h"
#include "platform/kit/NSURL.h"
#include "platform/kit/PropertyList.h"
#include "platform/kit/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Empty until setDocumentPath() is called; after that it wins over the environment variables for
// the rest of the process.
std::optional<fs::path>& documentOverride() {
    static std::optional<fs::path> p;
    return p;
}

// Deleter that lets unique_ptr free the OpenSSL cipher context on every return path of ecb().
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The key length alone picks the AES variant; any length other than 16, 24 or 32 bytes makes ecb()
// fail.
const EVP_CIPHER* ecbCipherFor(size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_ecb();
        case 24: return EVP_aes_192_ecb();
        case 32: return EVP_aes_256_ecb();
        default: return nullptr;
    }
}

// AES in electronic codebook mode, the servers' cipher, without OpenSSL's
// padding: `in` is a multiple of 16 bytes long and the caller fills it.
std::optional<std::string> ecb(const std::string& in, const std::string& key, bool encrypt) {
    const EVP_CIPHER* cipher = ecbCipherFor(key.size());
    // The length must fit in an int, because EVP_CipherUpdate takes an int count.
    if (!cipher || in.size() % 16 != 0 || in.size() > size_t(INT_MAX)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return std::nullopt;
    std::string out(in.size(), '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // With padding off, Update and Final together must give exactly as many bytes as went in; any
    // other total is treated as failure.
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + written, &last) != 1 || size_t(written) + size_t(last) != in.size())
        return std::nullopt;
    return out;
}

// Makes the Documents folder owner-only, as its files are. The folders missing
// on the way to it are made with mode 0700 (the umask may narrow it further);
// folders that already existed on the way, such as $XDG_DATA_HOME, are left as
// they are. The Documents folder itself is ours: when it already exists with
// permissions for group or others and belongs to this user, those are taken
// away.
void makeDocumentFolder(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    // Walks upward from the target and collects the missing folders, deepest first. It stops at
    // the first path that exists, including a dangling symlink, since symlink_status does not
    // follow it, or at the root.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (fs::symlink_status(p, ec).type() != fs::file_type::not_found || p == p.parent_path()) break;
        missing.push_back(p);
    }
    // Creates from the outermost missing folder inward, so each parent exists before its child.
    // EEXIST is tolerated when another process creates a folder meanwhile.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return;
    // The ownership check and the chmod both act on this descriptor, so they apply to the same
    // folder even if the path changes between them.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Masking with 07700 keeps the owner bits and the setuid, setgid and sticky bits and clears
    // group and other. For example, 0755 becomes 0700.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 07700);
    ::close(fd);
}

fs::path cacheFile() {
    return fs::path(Utility::documentPath()) / "network.plist";
}

// A missing, damaged or non-dictionary cache reads as an empty dictionary, so the getters return
// nullopt and the setters start a new file.
nlohmann::json loadCache() {
    auto v = PropertyList::readFile(cacheFile());
    if (!v || !v->is_object()) return nlohmann::json::object();
    return *v;
}

}  // namespace

std::string Utility::documentPath() {
    if (documentOverride()) return documentOverride()->string();
    fs::path base;
    // The order is the override, then a non-empty XDG_DATA_HOME, then HOME/.local/share, then the
    // system temp folder. An empty variable counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    fs::path p = base / "mochuan" / "Documents";
    // Runs on every call, so a Documents folder removed while the program runs is made again, and
    // loose permissions are tightened each time.
    makeDocumentFolder(p);
    return p.string();
}

void Utility::setDocumentPath(const fs::path& path) {
    documentOverride() = path;
    makeDocumentFolder(path);
}

std::string Utility::downloadFolder(const char* name) {
    fs::path p = fs::path(documentPath()) / name;
    std::error_code ec;
    // Errors are ignored, and the path is returned whether or not the folder now exists.
    if (!fs::is_directory(p, ec)) fs::create_directories(p, ec);
    return p.string();
}

std::string Utility::zengzhiPath() { return downloadFolder("ZengZhiPath"); }
std::string Utility::tingPath() { return downloadFolder("tingPath"); }
std::string Utility::bookstorePath() { return downloadFolder("bookstorePath"); }

std::string Utility::URLencodestringEncoding(const std::string& text, StringEncoding) {
    // The encoding argument is not used; the text's bytes are escaped as they are.
    return NSURL::percentEscape(text, "-_~");
}

std::string Utility::addPercentEscapes(const std::string& text) {
    return NSURL::percentEscape(text, "-_.!~*'();/?:@&=+$,");
}

int Utility::getEncryLen(const std::string& text) {
    size_t n = text.size();
    // Rounds the byte count up to whole 16-byte AES blocks. 0 gives 0, 16 gives 16 and 17 gives
    // 32.
    return static_cast<int>((n + 15) / 16 * 16);
}

std::string Utility::AES_Block_EncryptByKey(const std::optional<std::string>& plain, const std::string& key) {
    if (!plain || plain->empty()) return {};
    std::string padded = *plain;
    // Zero bytes fill the last block, because ecb() runs with OpenSSL padding off. A 20-byte text
    // becomes 32 bytes.
    padded.resize(static_cast<size_t>(getEncryLen(padded)), '\0');
    auto enc = ecb(padded, key, true);
    if (!enc) return {};
    return base64Encode(*enc);
}

std::optional<std::string> Utility::AES_Block_DecryptByKey(const std::optional<std::string>& base64,
                                                          const std::string& key) {
    // An absent input decrypts to the empty text, while damaged Base64 gives nullopt; callers can
    // tell the two apart.
    if (!base64) return std::string();
    auto bytes = base64Decode(*base64);
    if (!bytes) return std::nullopt;
    if (bytes->empty()) return std::string();
    if (bytes->size() % 16 != 0) return std::nullopt;
    auto dec = ecb(*bytes, key, false);
    if (!dec) return std::nullopt;
    // Only the zero bytes that fill the last block.
    size_t end = dec->size();
    // The text is non-empty and whole blocks here, so this is at most 16 bytes back. A 20-byte
    // plaintext that was filled to 32 bytes loses exactly its 12 trailing zeros.
    const size_t lastBlock = end - 16;
    while (end > lastBlock && (*dec)[end - 1] == '\0') --end;
    dec->resize(end);
    // A wrong key usually produces bytes that are not valid UTF-8, which this check turns into
    // nullopt.
    if (!isValidUtf8(*dec)) return std::nullopt;
    return dec;
}

std::string Utility::md5HexDigest(const std::string& text) {
    return Digest::md5Hex(text);
}

std::optional<std::string> Utility::getNetWorkData(const std::string& key) {
    nlohmann::json cache = loadCache();
    auto it = cache.find(key);
    if (it == cache.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void Utility::setNetWorkData(const std::string& key, const std::string& text) {
    nlohmann::json cache = loadCache();
    // Any earlier value under the key is replaced, and the whole dictionary is written back.
    cache[key] = text;
    PropertyList::writeFile(cacheFile(), cache);
}

void Utility::removeNetWorkData(const std::string& key) {
    nlohmann::json cache = loadCache();
    // The file is rewritten only when the key was present.
    if (cache.erase(key) > 0) PropertyList::writeFile(cacheFile(), cache);
}

void Utility::removeNetWorkDataWithPrefixes(const std::vector<std::string>& prefixes) {
    nlohmann::json cache = loadCache();
    bool changed = false;
    for (auto it = cache.begin(); it != cache.end();) {
        bool match = false;
        for (auto& p : prefixes)
            if (it.key().rfind(p, 0) == 0) match = true;
        if (match) {
            it = cache.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // The file is written once, after the scan, and only if something was erased.
    if (changed) PropertyList::writeFile(cacheFile(), cache);
}

std::string Utility::deviceIdentifier() {
    // The identifier lives in the folder above Documents, so it goes with the chosen Documents
    // location.
    return DeviceIdentifier::identifier(fs::path(documentPath()).parent_path());
}

std::string Utility::base64Encode(const std::string& bytes) {
    static const char tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // Takes three bytes at a time and turns 24 bits into four 6-bit characters. The tail of one or
    // two bytes is handled below with "=" filling.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += tbl[v & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t v = b[i] << 16;
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
        out += tbl[(v >> 18) & 63];
        out += tbl[(v >> 12) & 63];
        out += tbl[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> Utility::base64Decode(const std::string& text) {
    auto val = [](unsigned char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string clean;
    clean.reserve(text.size());
    for (unsigned char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean.push_back(static_cast<char>(c));
    size_t pad = 0;
    // At most two "=" are removed from the end, and only from the end.
    while (!clean.empty() && clean.back() == '=' && pad < 2) {
        clean.pop_back();
        ++pad;
    }
    // One leftover character holds only 6 bits, not enough for a byte, so it is rejected. Two
    // leftover characters give one byte, and three give two.
    if (clean.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(clean.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : clean) {
        int v = val(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // A byte is emitted once 8 bits are collected. Bits that remain at the end, the low
            // bits of the last character, are dropped.
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

bool Utility::isValidUtf8(const std::string& s) {
    return ::isValidUtf8(std::string_view(s));
}
