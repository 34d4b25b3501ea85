/*
 * Opens files only when they are regular files. Every open adds O_NONBLOCK, so that a FIFO cannot
 * make the call wait. The descriptor is then checked with fstat and switched back to blocking
 * mode. On failure, an optional error string says what stands at the name, and errno is kept for
 * the caller. read loads a whole file within a byte bound. isFolderOrMissing does the same kind of
 * check for folders without following links.
 */
#include "platform/kit/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace RegularFile {
namespace {

std::string kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFLNK: return "a link";
    case S_IFDIR: return "a folder";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFSOCK: return "a socket";
    default: return "something else";
    }
}

void say(std::string* error, const std::string& name, const std::string& what) {
    if (error) *error = name + " is " + what + ", not a regular file";
}

// Why opening `name` in `dirFd` failed with `err`: what stands there when
// that is the reason (a link refused by O_NOFOLLOW, a FIFO without a peer).
void explain(int dirFd, const std::string& name, int err, std::string* error) {
    if (!error) return;
    struct stat st {};
    // These errors can come from a non-regular entry: a link refused by O_NOFOLLOW, a FIFO without
    // a peer, or a folder opened for writing. A regular entry falls through to the strerror
    // message.
    if ((err == ELOOP || err == ENXIO || err == EISDIR || err == ENODEV || err == EWOULDBLOCK) &&
        ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        say(error, name, kindOf(st.st_mode));
        return;
    }
    *error = "cannot open " + name + ": " + std::strerror(err);
}

// The opened descriptor when it is a regular file, back in blocking mode;
// closed and -1 otherwise.
int checked(int fd, const std::string& name, std::string* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved before close, which may change it, and is restored for the caller.
        const int err = errno;
        ::close(fd);
        if (error) *error = "cannot open " + name + ": " + std::strerror(err);
        errno = err;
        return -1;
    }
    // The type is checked on the opened descriptor rather than on the name, so it describes what
    // was actually opened.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        say(error, name, kindOf(st.st_mode));
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor is returned still non-blocking.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int openAt(int dirFd, const std::string& name, int flags, mode_t mode, std::string* error) {
    // O_NOCTTY keeps an opened terminal from becoming the controlling terminal.
    const int fd = ::openat(dirFd, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        const int err = errno;
        explain(dirFd, name, err, error);
        errno = err;
        return -1;
    }
    return checked(fd, name, error);
}

}  // namespace

int openForReading(const std::filesystem::path& file, std::string* error, bool followLinks) {
    return openAt(AT_FDCWD, file.string(), O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), 0, error);
}

int openForReadingAt(int dirFd, const std::string& name, std::string* error, bool followLinks) {
    return openAt(dirFd, name, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), 0, error);
}

int openForWriting(const std::filesystem::path& file, int flags, mode_t mode, std::string* error) {
    // Writing never follows a link at the name. Callers add flags such as O_EXCL or O_TRUNC.
    return openAt(AT_FDCWD, file.string(), O_WRONLY | O_CREAT | O_NOFOLLOW | flags, mode, error);
}

int openForWritingAt(int dirFd, const std::string& name, int flags, mode_t mode, std::string* error) {
    return openAt(dirFd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | flags, mode, error);
}

std::optional<std::string> read(const std::filesystem::path& file, size_t maxBytes, std::string* error,
                                bool followLinks) {
    const int fd = openForReading(file, error, followLinks);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // A file larger than maxBytes is refused before anything is read.
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        if (error) *error = file.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // Example: a file that reports size 0 with maxBytes 10000 grows the buffer to 4096,
            // then 8192, then 10000. The read stops there and returns the first 10000 bytes
            // without an error.
            if (out.size() >= maxBytes) break;
            // The file grew since fstat: read on, within the bound.
            out.resize(std::min(maxBytes, std::max<size_t>(out.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = "cannot read " + file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // This trims the buffer to what was read, because the file may have shrunk since fstat.
    out.resize(got);
    return out;
}

bool isFolderOrMissing(const std::filesystem::path& folder, std::string* error) {
    struct stat st {};
    // lstat does not follow a link, so a link to a folder is reported as a link.
    if (::lstat(folder.c_str(), &st) != 0) {
        // A missing path counts as acceptable; any other lstat failure is reported.
        if (errno == ENOENT) return true;
        if (error) *error = "cannot look at " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) return true;
    if (error) *error = folder.string() + " is " + kindOf(st.st_mode) + ", not a folder";
    return false;
}

}  // namespace RegularFile
