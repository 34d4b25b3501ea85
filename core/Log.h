#pragma once
// Plain lines without levels. A line is written as it is: it is never used as
// a format. Ordinary lines (requests, replies, what the screens note) go to
// the log file and reach the terminal only when verbose; warnings reach the
// terminal (standard error) always, and the log file too. The log file is
// owner-only (0600) and bounded: past its size it is moved to "<name>.1"
// (replacing the one before) and begun afresh. Without a file and not
// verbose, ordinary lines are dropped. Tests capture lines with a sink.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Log {

void line(std::string_view text);
void warning(std::string_view text);

// Opens (creating it 0600, appending) the log file; false, with the reason
// in `error`, when it cannot be opened or is no regular file (a FIFO or a
// link at the name is refused, without waiting). An empty path closes it.
inline constexpr uint64_t kDefaultMaxBytes = 1024 * 1024;
bool openFile(const std::filesystem::path& file, uint64_t maxBytes = kDefaultMaxBytes, std::string* error = nullptr);
// Ordinary lines on the terminal too (--verbose).
void setVerbose(bool verbose);

// Replaces the output of every line (the terminal and the file); warnings
// still reach standard error. nullptr restores it.
void setSink(std::function<void(const std::string&)> sink);

// Collects every line written while it lives (for tests).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<std::string>& lines() const { return m_lines; }
    bool contains(std::string_view needle) const;
    std::string joined() const;

private:
    std::vector<std::string> m_lines;
};

}  // namespace Log
