/*
 * Files below the root are reached by descriptors rather than paths. parentFolder turns the parts
 * of a relative path into the descriptor of their parent folder, reusing cached folder descriptors
 * keyed by their joined path and opening or making the missing ones one below the other.
 * createFile keeps one file open with its parent descriptor and name, so closeFile or discardFile
 * can unlink it by name later. write checks the byte limit before writing anything. Every error is
 * stored as text through fail.
 */
#include "platform/archive/SafeFolderWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Joins the first `count` parts with '/': {"a","b","c"} with count 2 gives "a/b", a folder's cache
// key.
std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        if (i) s += '/';
        s += parts[i];
    }
    return s;
}

}  // namespace

SafeFolderWriter::SafeFolderWriter(uint64_t maxBytes) : m_maxBytes(maxBytes) {}

// The open file is discarded before the cache is cleared, because unlinking it needs its parent
// descriptor, which may be a cached one.
SafeFolderWriter::~SafeFolderWriter() {
    if (m_fileFd >= 0) discardFile();
    clearCache();
    if (m_root >= 0) ::close(m_root);
}

// Always returns false, so callers can return it directly; an err of 0 adds no system message.
bool SafeFolderWriter::fail(const std::string& what, int err) {
    m_error = what;
    if (err) m_error += std::string(": ") + std::strerror(err);
    return false;
}

bool SafeFolderWriter::open(const std::filesystem::path& root) {
    m_root = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_root < 0) return fail("cannot open the folder " + root.string(), errno);
    return true;
}

bool SafeFolderWriter::open(int rootFd) {
    // A copy of the caller's descriptor, so the writer closes only its own copy.
    m_root = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (m_root < 0) return fail("cannot open the folder", errno);
    struct stat st {};
    if (::fstat(m_root, &st) != 0 || !S_ISDIR(st.st_mode)) return fail("the folder is not a folder", ENOTDIR);
    return true;
}

int SafeFolderWriter::openOrMakeFolder(int dirFd, const std::string& name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dirFd, name.c_str(), flags);
    if (fd >= 0) return fd;
    // Only a missing name leads to making a folder; a link at the name (ELOOP) or a file (ENOTDIR)
    // fails here.
    if (errno != ENOENT) {
        fail("\"" + name + "\" is not a folder", errno);
        return -1;
    }
    bool made = ::mkdirat(dirFd, name.c_str(), 0755) == 0;
    // EEXIST means the folder was made by someone else in between; the reopen below still refuses
    // a link or a file.
    if (!made && errno != EEXIST) {
        fail("cannot make the folder \"" + name + "\"", errno);
        return -1;
    }
    fd = ::openat(dirFd, name.c_str(), flags);
    if (fd < 0) {
        fail("\"" + name + "\" is not a folder", errno);
        return -1;
    }
    // Only a folder made here gets its mode set; an existing one keeps its own.
    if (made) ::fchmod(fd, 0755);  // whatever the umask says
    return fd;
}

int SafeFolderWriter::cachedFolder(const std::string& key) const {
    auto it = m_folders.find(key);
    return it == m_folders.end() ? -1 : it->second;
}

void SafeFolderWriter::cacheFolder(std::string key, int fd) {
    // Clearing closes every cached descriptor, including the parent that parentFolder has just
    // opened below and no longer needs.
    if (m_folders.size() >= kMaxCachedFolders) clearCache();
    m_folders.emplace(std::move(key), fd);
}

void SafeFolderWriter::clearCache() {
    for (auto& [key, fd] : m_folders) ::close(fd);
    m_folders.clear();
}

int SafeFolderWriter::parentFolder(const std::vector<std::string>& parts) {
    if (m_root < 0) {
        fail("no folder open", 0);
        return -1;
    }
    // The number of folders above the last part: {"x"} gives 0, which means the root.
    const size_t depth = parts.empty() ? 0 : parts.size() - 1;
    if (depth == 0) return m_root;
    std::string key = joined(parts, depth);
    if (int fd = cachedFolder(key); fd >= 0) return fd;

    // The deepest folder on the way that is open already, then the rest
    // opened (or made) one below the other, each kept.
    size_t have = depth - 1;  // folders known open: parts[0, have)
    int fd = m_root;
    std::string prefix;
    // For {"a","b","c","f"}, depth is 3. If only "a" is cached, "a/b" misses and "a" hits, so have
    // is 1, and "b" then "c" are opened below "a".
    for (; have > 0; --have) {
        prefix = joined(parts, have);
        if (int cached = cachedFolder(prefix); cached >= 0) {
            fd = cached;
            break;
        }
    }
    // When nothing was cached, prefix still holds "a" from the last lookup and would be doubled.
    if (have == 0) prefix.clear();
    for (size_t i = have; i < depth; ++i) {
        int next = openOrMakeFolder(fd, parts[i]);
        if (next < 0) return -1;
        if (!prefix.empty()) prefix += '/';
        prefix += parts[i];
        // May close `fd`, which is no longer needed.
        cacheFolder(prefix, next);
        fd = next;
    }
    return fd;
}

bool SafeFolderWriter::makeFolder(const std::vector<std::string>& parts) {
    if (parts.empty()) return true;
    // parentFolder may empty the cache and close the open file's parent descriptor, which
    // discardFile needs.
    if (m_fileFd >= 0) discardFile();  // its folder may leave the cache
    int parent = parentFolder(parts);
    if (parent < 0) return false;
    int fd = openOrMakeFolder(parent, parts.back());
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool SafeFolderWriter::createFile(const std::vector<std::string>& parts) {
    if (m_fileFd >= 0) discardFile();
    if (parts.empty()) return fail("empty file name", 0);
    int parent = parentFolder(parts);
    if (parent < 0) return false;
    const std::string& name = parts.back();
    // Made afresh; what stands there already (a file, or a link someone left)
    // is removed and replaced instead of written through; a folder in the way
    // fails.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST) {
        // ENOENT is tolerated because the entry may already be gone; O_EXCL on the second open
        // still fails if something reappears.
        if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT)
            return fail("cannot replace \"" + name + "\"", errno);
        fd = ::openat(parent, name.c_str(), flags, 0644);
    }
    if (fd < 0) return fail("cannot create \"" + name + "\"", errno);
    ::fchmod(fd, 0644);  // whatever the umask says
    m_fileFd = fd;
    m_fileDirFd = parent;
    m_fileName = name;
    return true;
}

bool SafeFolderWriter::write(const void* data, size_t size) {
    if (m_fileFd < 0) return fail("no file open", 0);
    // The test is written as a subtraction so that it cannot overflow. With a limit of 100 and 90
    // bytes written, a 20-byte write is refused before any byte is written.
    if (m_bytes > m_maxBytes || size > m_maxBytes - m_bytes)
        return fail("the unpacked size exceeds the limit of " + std::to_string(m_maxBytes) + " bytes", 0);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_fileFd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write \"" + m_fileName + "\"", errno);
        }
        p += n;
        size -= static_cast<size_t>(n);
        // Only the bytes actually written are counted, so short writes keep the total exact.
        m_bytes += static_cast<uint64_t>(n);
    }
    return true;
}

bool SafeFolderWriter::closeFile() {
    if (m_fileFd < 0) return fail("no file open", 0);
    int rc = ::close(m_fileFd);
    m_fileFd = -1;
    // A failed close can report a write that failed earlier; the file is then unlinked so that no
    // incomplete file is left.
    if (rc != 0) {
        int err = errno;
        ::unlinkat(m_fileDirFd, m_fileName.c_str(), 0);
        return fail("cannot write \"" + m_fileName + "\"", err);
    }
    return true;
}

void SafeFolderWriter::discardFile() {
    if (m_fileFd < 0) return;
    ::close(m_fileFd);
    m_fileFd = -1;
    ::unlinkat(m_fileDirFd, m_fileName.c_str(), 0);
}
