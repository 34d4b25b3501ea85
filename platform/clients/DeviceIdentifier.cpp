#include "platform/clients/DeviceIdentifier.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <random>

#include "platform/kit/RegularFile.h"

namespace fs = std::filesystem;

namespace DeviceIdentifier {
namespace {

const char* const kFileName = "device-identifier";

std::string makeUuid() {
    // The kernel's generator: OpenSSL's would set up its whole provider first.
    unsigned char b[16];
    if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        std::random_device rd;
        for (auto& c : b) c = static_cast<unsigned char>(rd());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
    }
    return out;
}

bool store(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    tmp += ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());  // what a killed write left, or a link planted there
    int fd = RegularFile::openForWriting(tmp, O_EXCL, 0600);
    if (fd < 0) return false;
    std::string line = text + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

}  // namespace

bool isUuid(const std::string& t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string identifier(const fs::path& folder) {
    static std::mutex mutex;
    static std::map<fs::path, std::string> made;  // identifiers that could not be stored
    std::lock_guard<std::mutex> lock(mutex);

    fs::path file = folder / kFileName;
    // The file is ours: a link, a FIFO or anything else at its name is not
    // read (and is replaced by a file of ours).
    if (auto text = RegularFile::read(file, 4096, nullptr, false)) {
        const std::string line = text->substr(0, text->find('\n'));
        if (isUuid(line)) return line;
    }
    if (auto it = made.find(folder); it != made.end()) return it->second;

    std::string id = makeUuid();
    if (!store(file, id)) made[folder] = id;
    return id;
}

}  // namespace DeviceIdentifier
