#pragma once
// Plain console lines without levels. A line is written as it is: it is never
// used as a format. Tests capture lines with a sink.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Log {

void line(std::string_view text);

// Replaces the output (standard error by default); nullptr restores it.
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
