/*
 * Builds a folder under a hidden staging name beside its target, swaps it into the target's place,
 * and removes folder trees without following links. make() opens the parent once and creates the
 * staging folder relative to that descriptor. commit() checks that the name still leads to the
 * folder made, then exchanges or renames it into place. The destructor removes any staging folder
 * that was not committed. Staging names carry the creating process id, which removeStale() uses to
 * delete what ended processes left, and removeAt() is the deleter behind all of these, also run on
 * a detached thread by removeInBackground().
 */
#include "platform/archive/StagedFolder.h"

#include <dirent.h>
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
#include <system_error>
#include <thread>
#include <vector>

#include "platform/kit/InFlightCount.h"

namespace fs = std::filesystem;

namespace {

// Searched with rfind in stagingProcess(), so a target name that itself contains this mark still
// parses by its last occurrence.
constexpr std::string_view kMark = ".unpacking-";
// Room left in a 255-byte name for the mark, the process and the random part.
constexpr size_t kMaxNamePart = 200;

std::string errorText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Gives sixteen lower-case hex digits from getrandom(); when that call does not fill all eight
// bytes, the value is derived from the process id and the current time instead, which still passes
// the hex check in stagingProcess().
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
    // A staging name needs the leading dot plus at least one more character: ".a.unpacking-12-ff"
    // yields 12, while ".unpacking-12-ff" fails the mark < 2 check below because the mark is found
    // at position 0.
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    std::string_view rest = name.substr(mark + kMark.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    long long pid = 0;
    // The pid must fill everything up to the dash and be positive, so "12x-ff" and "0-ff" are
    // rejected.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
    const std::string_view random = rest.substr(dash + 1);
    if (random.empty()) return std::nullopt;
    for (char c : random)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// kill() with signal 0 only checks that the process exists; errno is read only after it failed,
// and any error other than ESRCH (such as EPERM for another user's process) counts as running, so
// a folder is kept when in doubt.
bool processRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

// Drops removeAt()'s result: callers go on whether or not the removal succeeded.
void removeQuietly(int dirFd, const std::string& name) { StagedFolder::removeAt(dirFd, name); }

// Target "books" in process 4321 gives ".books.unpacking-4321-" followed by 16 hex digits; the
// target part is cut to kMaxNamePart characters so the whole name stays within 255 bytes.
std::string stagingName(const std::string& targetName) {
    return "." + targetName.substr(0, kMaxNamePart) + std::string(kMark) + std::to_string(::getpid()) + "-" + randomHex();
}

InFlightCount g_removals;  // folders removeInBackground() is removing

}  // namespace

// Names that cannot be a folder of their own are rejected before the disk is touched; everything
// after opening the parent works relative to m_parent, so renaming a folder above it does not move
// where the staging folder is made.
std::unique_ptr<StagedFolder> StagedFolder::make(const fs::path& target, std::string* error) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::unique_ptr<StagedFolder> staged(new StagedFolder());
    staged->m_target = target;
    staged->m_targetName = target.filename().string();
    if (staged->m_targetName.empty() || staged->m_targetName == "." || staged->m_targetName == "..") {
        if (error) *error = "no folder can be named " + target.string();
        return nullptr;
    }
    staged->m_parent = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (staged->m_parent < 0) {
        if (error) *error = errorText("cannot open the folder " + parent.string(), errno);
        return nullptr;
    }
    // Up to 8 names are tried: only EEXIST, a name collision, moves on to a fresh random name, and
    // any other mkdirat error ends make() at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = stagingName(staged->m_targetName);
        if (::mkdirat(staged->m_parent, name.c_str(), 0755) != 0) {
            if (errno == EEXIST) continue;
            if (error) *error = errorText("cannot make the folder " + (parent / name).string(), errno);
            return nullptr;
        }
        staged->m_name = name;
        staged->m_path = parent / name;
        // O_NOFOLLOW makes this open fail if a link replaced the new folder in the meantime; m_fd
        // then refers to the folder actually made, which stagingIsOurs() compares against later.
        staged->m_fd = ::openat(staged->m_parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staged->m_fd < 0) {
            if (error) *error = errorText("cannot open the folder " + staged->m_path.string(), errno);
            return nullptr;  // the destructor removes what stands at the name
        }
        ::fchmod(staged->m_fd, 0755);  // whatever the umask says
        return staged;
    }
    if (error) *error = "cannot make a folder beside " + target.string();
    return nullptr;
}

// The staging folder is removed only while m_name is non-empty, that is before a successful
// commit(), and before m_parent is closed because the removal works relative to it.
StagedFolder::~StagedFolder() {
    if (m_parent >= 0 && !m_name.empty()) removeQuietly(m_parent, m_name);
    if (m_fd >= 0) ::close(m_fd);
    if (m_parent >= 0) ::close(m_parent);
}

// Compares device and inode of the folder opened in make() with what the staging name resolves to
// now, without following a link, so a swapped-in folder, file or link fails the check.
bool StagedFolder::stagingIsOurs() const {
    struct stat made {}, named {};
    return ::fstat(m_fd, &made) == 0 && ::fstatat(m_parent, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(named.st_mode) && made.st_dev == named.st_dev && made.st_ino == named.st_ino;
}

bool StagedFolder::commit(std::string* error) {
    // A successful commit clears m_name, so a second call lands here.
    if (m_name.empty()) {
        if (error) *error = "committed already";
        return false;
    }
    if (!stagingIsOurs()) {
        if (error) *error = "the folder " + m_path.string() + " was replaced while it was filled";
        return false;
    }
    const char* staging = m_name.c_str();
    const char* target = m_targetName.c_str();
    // Loops only in the race where the target appears between the exchange failing with ENOENT and
    // the no-replace rename failing with EEXIST.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The old content takes the staging name, and goes with it.
        if (::renameat2(m_parent, staging, m_parent, target, RENAME_EXCHANGE) == 0) {
            // After the exchange m_name names the old content, so this removes it; clearing m_name
            // afterwards keeps the destructor off the committed folder.
            removeQuietly(m_parent, m_name);
            m_name.clear();
            return true;
        }
        // ENOENT from the exchange means no target stands at the name.
        if (errno == ENOENT) {
            // Nothing to replace (unless something came in the meantime).
            if (::renameat2(m_parent, staging, m_parent, target, RENAME_NOREPLACE) == 0) {
                m_name.clear();
                return true;
            }
            if (errno == EEXIST) continue;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // No exchange on this file system: the old content moves aside
            // under a staging name of its own, then the new one moves in;
            // when that fails the old content moves back.
            const std::string aside = stagingName(m_targetName);
            // ENOENT here just means there was no old content, and the new folder moves in with
            // nothing to restore.
            const bool moved = ::renameat(m_parent, target, m_parent, aside.c_str()) == 0;
            if (!moved && errno != ENOENT) {
                if (error) *error = errorText("cannot move " + m_target.string() + " aside", errno);
                return false;
            }
            if (::renameat(m_parent, staging, m_parent, target) == 0) {
                m_name.clear();
                if (moved) removeQuietly(m_parent, aside);
                return true;
            }
            const int err = errno;
            // Moves the old content back only when it was actually moved aside.
            if (moved) ::renameat(m_parent, aside.c_str(), m_parent, target);
            if (error) *error = errorText("cannot move the content to " + m_target.string(), err);
            return false;
        }
        // Any other errno from either rename fails without retrying; nothing was moved, so target
        // and staging folder are as they were.
        if (error) *error = errorText("cannot move the content to " + m_target.string(), errno);
        return false;
    }
    if (error) *error = "cannot move the content to " + m_target.string();
    return false;
}

bool StagedFolder::isStagingName(std::string_view name) { return stagingProcess(name).has_value(); }

// Only entries directly in store are examined; names that do not parse as staging names are
// ignored, and those whose process is running are kept.
void StagedFolder::removeStale(const fs::path& store) {
    const int dir = ::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    std::vector<std::string> stale;
    // The listing uses a second descriptor for "." so that closedir() leaves dir open for the
    // removals; names are gathered first and removed after the listing is closed, so deletions do
    // not disturb readdir().
    if (DIR* d = ::fdopendir(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        while (const dirent* e = ::readdir(d)) {
            const auto pid = stagingProcess(e->d_name);
            if (pid && !processRunning(*pid)) stale.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    for (const std::string& name : stale) removeQuietly(dir, name);
    ::close(dir);
}

void StagedFolder::removeInBackground(const fs::path& target) {
    const std::string name = target.filename().string();
    // A path ending in a slash has an empty filename, so "books/" does nothing here.
    if (name.empty() || name == "." || name == "..") return;
    const fs::path parentPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    struct stat st {};
    // Anything that is not a folder, checked without following links, is unlinked at once; a
    // missing name simply makes the unlink fail.
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, name.c_str(), 0);
        ::close(parent);
        return;
    }
    // The new name carries this process id, so if the process ends before the thread finishes,
    // removeStale() at the next start deletes the rest.
    std::string aside = stagingName(name);
    if (::renameat(parent, name.c_str(), parent, aside.c_str()) != 0) aside = name;  // removed where it stands
    // The hold is taken before the thread is started and is copied into its task.
    auto counted = g_removals.hold();
    // If the thread cannot be created, std::thread throws std::system_error and the removal runs
    // on the caller instead; the parent descriptor is closed on either path.
    try {
        std::thread([parent, aside, counted] {
            removeAt(parent, aside);
            ::close(parent);
        }).detach();
    } catch (const std::system_error&) {
        removeAt(parent, aside);
        ::close(parent);
    }
}

int StagedFolder::removalsInFlight() { return g_removals.count(); }

// True when name is gone afterwards, including when it was already missing.
bool StagedFolder::removeAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;

    // Depth first without recursion: each folder on the way is opened below
    // its parent (O_NOFOLLOW), at most kHeld of them kept open at once; one
    // closed is opened again from the nearest one still open when the walk
    // comes back to it.
    constexpr size_t kHeld = 32;
    // One folder on the path from name down to the one being emptied; fd is -1 while it is closed.
    struct Level {
        std::string name;
        int fd = -1;
    };
    std::vector<Level> stack;
    auto closeAll = [&] {
        for (Level& l : stack)
            if (l.fd >= 0) ::close(l.fd);
    };
    // Returns an open descriptor for stack[i], reopening closed levels downward from the nearest
    // open one, or from dirFd: with stack[0] and stack[1] closed, fdOf(1) opens stack[0] from
    // dirFd, then stack[1] from it. Gives -1 as soon as one open fails.
    auto fdOf = [&](size_t i) -> int {
        size_t open = i + 1;
        while (open > 0 && stack[open - 1].fd < 0) --open;  // stack[open-1] is open, or open == 0
        for (size_t k = open; k <= i; ++k) {
            const int parent = k == 0 ? dirFd : stack[k - 1].fd;
            stack[k].fd = ::openat(parent, stack[k].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (stack[k].fd < 0) return -1;
        }
        return stack[i].fd;
    };
    stack.push_back({name, -1});
    while (!stack.empty()) {
        const int fd = fdOf(stack.size() - 1);
        if (fd < 0) {
            // No longer a folder (or not ours to open): removed as it is.
            const int parent = stack.size() == 1 ? dirFd : fdOf(stack.size() - 2);
            // unlinkat without AT_REMOVEDIR removes a file or link put at the name; if that fails
            // the whole removal stops with false.
            const bool removed = parent >= 0 && ::unlinkat(parent, stack.back().name.c_str(), 0) == 0;
            if (!removed) {
                closeAll();
                return false;
            }
            stack.pop_back();
            continue;
        }
        // Each pass unlinks non-folders until the first subfolder, which is entered at once; the
        // folder is listed again from the start when the walk comes back, so it counts as empty
        // only when a whole listing finds nothing.
        std::string sub;
        bool failedHere = false;
        const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            while (const dirent* e = ::readdir(d)) {
                const std::string entry = e->d_name;
                if (entry == "." || entry == "..") continue;
                struct stat es {};
                // An entry that vanished since readdir() returned it is skipped.
                if (::fstatat(fd, entry.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(es.st_mode)) {
                    sub = entry;
                    break;
                }
                // ENOENT counts as success: the entry is gone either way.
                if (::unlinkat(fd, entry.c_str(), 0) != 0 && errno != ENOENT) {
                    failedHere = true;
                    break;
                }
            }
            ::closedir(d);
        } else {
            // When fdopendir() fails, the listing descriptor is still owned here and must be
            // closed.
            if (listing >= 0) ::close(listing);
            failedHere = true;
        }
        if (failedHere) {
            closeAll();
            return false;
        }
        if (!sub.empty()) {
            stack.push_back({sub, -1});
            // Keeps at most kHeld descriptors open: pushing the 33rd level closes stack[0], which
            // fdOf() reopens when the walk climbs back to it.
            if (stack.size() > kHeld) {
                Level& far = stack[stack.size() - kHeld - 1];
                if (far.fd >= 0) ::close(far.fd);
                far.fd = -1;
            }
            continue;
        }
        // Empty now: it goes from its parent.
        ::close(stack.back().fd);
        const std::string done = stack.back().name;
        stack.pop_back();
        // The parent may have been closed, so it is reopened through fdOf(); the top-level name is
        // removed from dirFd.
        const int parent = stack.empty() ? dirFd : fdOf(stack.size() - 1);
        // ENOENT again counts as removed.
        if (parent < 0 || (::unlinkat(parent, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)) {
            closeAll();
            return false;
        }
    }
    return true;
}
