#include "core/Log.h"

#include <cstdio>
#include <mutex>

namespace Log {
namespace {
std::mutex g_mutex;
std::function<void(const std::string&)> g_sink;
}  // namespace

void line(std::string_view text) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = g_sink;
    }
    std::string s(text);
    if (sink) {
        sink(s);
        return;
    }
    s.push_back('\n');
    std::fwrite(s.data(), 1, s.size(), stderr);
}

void setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

Capture::Capture() {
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
