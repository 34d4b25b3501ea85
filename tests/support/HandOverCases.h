#pragma once
// The programs a file or an address may be handed to, for the screens' tests
// that nothing taking it is said: the desktop's opener missing from PATH, no
// program at all, a program that ends with a failure (as xdg-open does when
// no application opens that kind of file) and one that takes it.

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

struct HandOverCase {
    const char* name;
    std::string program;  // "" : none configured
    bool emptyPath;       // PATH names an empty folder while the case runs
    bool said;            // a toast says that nothing took it
};

inline std::vector<HandOverCase> handOverCases() {
    return {
        {"xdg-open not installed", "xdg-open", true, true},
        {"no program configured", "", false, true},
        {"the program finds nothing to open it with", "/bin/false", false, true},
        {"the program takes it", "/bin/true", false, false},
    };
}

// Sets PATH for one case and puts it back when it goes.
class ScopedPath {
public:
    explicit ScopedPath(const char* path) {
        if (const char* old = std::getenv("PATH")) m_old = old;
        if (path) ::setenv("PATH", path, 1);
    }
    ~ScopedPath() { ::setenv("PATH", m_old.c_str(), 1); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::string m_old;
};

}  // namespace testsupport
