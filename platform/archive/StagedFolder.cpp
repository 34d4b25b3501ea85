#include "platform/archive/StagedFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = ".unpacking-";
// Room left in a 255-byte name for the mark, the process and the random part.
constexpr size_t kMaxNamePart = 200;

std::string errorText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

std::string randomHex() {
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
        value = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::time(nullptr));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The process a staging name was made by, or nothing when it is none.
std::optional<pid_t> stagingProcess(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    std::string_view rest = name.substr(mark + kMark.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    long long pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
    const std::string_view random = rest.substr(dash + 1);
    if (random.empty()) return std::nullopt;
    for (char c : random)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool processRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

std::unique_ptr<StagedFolder> StagedFolder::make(const fs::path& target, std::string* error) {
    const std::string name = target.filename().string().substr(0, kMaxNamePart);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path path = target.parent_path() /
                              ("." + name + std::string(kMark) + std::to_string(::getpid()) + "-" + randomHex());
        if (::mkdir(path.c_str(), 0755) == 0) {
            ::chmod(path.c_str(), 0755);  // whatever the umask says
            return std::unique_ptr<StagedFolder>(new StagedFolder(target, path));
        }
        if (errno != EEXIST) {
            if (error) *error = errorText("cannot make the folder " + path.string(), errno);
            return nullptr;
        }
    }
    if (error) *error = "cannot make a folder beside " + target.string();
    return nullptr;
}

StagedFolder::~StagedFolder() {
    if (!m_path.empty()) removeQuietly(m_path);
}

bool StagedFolder::commit(std::string* error) {
    if (m_path.empty()) {
        if (error) *error = "committed already";
        return false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The old content takes the staging name, and goes with it.
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0) {
            removeQuietly(m_path);
            m_path.clear();
            return true;
        }
        if (errno == ENOENT) {
            // Nothing to replace (unless something came in the meantime).
            if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0) {
                m_path.clear();
                return true;
            }
            if (errno == EEXIST) continue;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // No exchange on this file system: the old content moves aside
            // under a staging name of its own, then the new one moves in.
            std::string ignored;
            auto aside = make(m_target, &ignored);
            if (aside) ::rmdir(aside->path().c_str());  // only its name is wanted
            if (aside && ::rename(m_target.c_str(), aside->path().c_str()) != 0 && errno != ENOENT) {
                if (error) *error = errorText("cannot move " + m_target.string() + " aside", errno);
                return false;
            }
            if (::rename(m_path.c_str(), m_target.c_str()) == 0) {
                m_path.clear();
                return true;  // `aside` removes the old content
            }
        }
        if (error) *error = errorText("cannot move the content to " + m_target.string(), errno);
        return false;
    }
    if (error) *error = "cannot move the content to " + m_target.string();
    return false;
}

bool StagedFolder::isStagingName(std::string_view name) { return stagingProcess(name).has_value(); }

void StagedFolder::removeStale(const fs::path& store) {
    std::error_code ec;
    for (fs::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
        const auto pid = stagingProcess(it->path().filename().string());
        if (pid && !processRunning(*pid)) removeQuietly(it->path());
    }
}
