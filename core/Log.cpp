/*
 * Sends each log line to a sink, to a bounded owner-only file, or to standard error, using one
 * process-wide State guarded by a mutex. line() and warning() copy the sink while holding the lock
 * and call it only after releasing it, so a sink that logs again cannot deadlock on the
 * non-recursive mutex. File writes happen under the lock in toFile(), which rotates the file when
 * the next line would pass maxBytes. Until openFile() succeeds, fd is -1 and toFile() drops every
 * line.
 */
#include "core/Log.h"

#include "platform/kit/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Log {
namespace {

struct State {
    std::mutex mutex;
    std::function<void(const std::string&)> sink;
    bool verbose = false;
    int fd = -1;
    std::filesystem::path file;
    // size counts the bytes in the current file, starting from its length when opened, so the
    // bound also covers text written by earlier runs.
    uint64_t maxBytes = kDefaultMaxBytes;
    uint64_t size = 0;
};

State& state() {
    static State* s = new State;  // outlives every static destructor that may still log
    return *s;
}

// Loops over partial writes and retries on EINTR, but stops silently on any other error or on a
// zero-byte write, so a line may be only partly written.
void writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    size_t left = s.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= size_t(n);
    }
}

int openOwnerOnly(const std::filesystem::path& file, std::string* error) {
    // Never blocks (a FIFO at the name), never writes through a link, and
    // anything but a regular file is refused.
    const int fd = RegularFile::openForWriting(file, O_APPEND, 0600, error);
    if (fd < 0) return -1;
    struct stat st {};
    // An older file made with other permissions is narrowed.
    if (::fstat(fd, &st) != 0 || ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        if (error) *error = file.string() + " is no file of ours that can be kept private";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Called with the mutex held.
void toFile(State& s, std::string text) {
    if (s.fd < 0) return;
    text.push_back('\n');
    // Worked example: with maxBytes 100 and size 95, the line "abcde" plus its newline is 6 bytes,
    // 101 > 100, so the file is rotated first and the line opens the new file.
    if (s.size + text.size() > s.maxBytes) {
        // The full file becomes "<name>.1" and a new one begins.
        std::filesystem::path old = s.file;
        old += ".1";
        ::close(s.fd);
        s.fd = -1;
        ::rename(s.file.c_str(), old.c_str());
        s.fd = openOwnerOnly(s.file, nullptr);
        s.size = 0;
        if (s.fd < 0) return;
    }
    // A single line longer than the bound is cut to it.
    if (text.size() > s.maxBytes) {
        // openFile() keeps maxBytes at least 2, so the cut always keeps at least one character
        // ahead of the newline.
        text.resize(size_t(s.maxBytes));
        text.back() = '\n';
    }
    writeAll(s.fd, text);
    s.size += text.size();
}

void toTerminal(const std::string& text) {
    std::string s = text;
    s.push_back('\n');
    std::fwrite(s.data(), 1, s.size(), stderr);
}

}  // namespace

void line(std::string_view text) {
    State& s = state();
    std::function<void(const std::string&)> sink;
    bool verbose = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        sink = s.sink;
        verbose = s.verbose;
        // The file is written only when there is no sink, because a sink replaces all ordinary
        // output.
        if (!sink) toFile(s, std::string(text));
    }
    // With a sink set, the terminal is skipped even when verbose.
    if (sink) return sink(std::string(text));
    if (verbose) toTerminal(std::string(text));
}

void warning(std::string_view text) {
    State& s = state();
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        sink = s.sink;
        if (!sink) toFile(s, std::string(text));
    }
    // Warnings reach standard error in every case; a sink gets them in addition, not in place of
    // it.
    toTerminal(std::string(text));
    if (sink) sink(std::string(text));
}

bool openFile(const std::filesystem::path& file, uint64_t maxBytes, std::string* error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.file = file;
    s.size = 0;
    // The floor of 2 leaves room for one character and the newline when toFile() cuts a long line.
    s.maxBytes = maxBytes < 2 ? 2 : maxBytes;
    // An empty path leaves fd at -1, which closes the log file.
    if (file.empty()) return true;
    s.fd = openOwnerOnly(file, error);
    if (s.fd < 0) return false;
    struct stat st {};
    if (::fstat(s.fd, &st) == 0) s.size = uint64_t(st.st_size);
    return true;
}

void setVerbose(bool verbose) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().verbose = verbose;
}

void setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sink = std::move(sink);
}

Capture::Capture() {
    // The lambda captures this, so the destructor clears the sink before the object goes. Because
    // setSink() replaces the sink, a nested Capture takes lines from the outer one, and its
    // destructor leaves no sink at all.
    setSink([this](const std::string& s) { m_lines.push_back(s); });
}

Capture::~Capture() {
    setSink(nullptr);
}

bool Capture::contains(std::string_view needle) const {
    for (auto& l : m_lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

std::string Capture::joined() const {
    std::string out;
    for (auto& l : m_lines) {
        out += l;
        out += '\n';
    }
    return out;
}

}  // namespace Log
