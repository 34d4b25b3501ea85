/*
 * Releasers run in registration order before malloc_trim, so what they free is returned too.
 */
#include "platform/kit/Memory.h"

#include <malloc.h>

#include <vector>

namespace Memory {

namespace {
std::size_t releases = 0;

std::vector<std::function<void()>>& releasers() {
    // Built on first use, so releasers added during static initialization find it constructed.
    static std::vector<std::function<void()>> r;
    return r;
}
}  // namespace

void releaseFreePages() {
    ++releases;
    for (const auto& release : releasers()) release();
    malloc_trim(0);
}

void addReleaser(std::function<void()> releaser) {
    releasers().push_back(std::move(releaser));
}

std::size_t releasesSoFar() {
    return releases;
}

}  // namespace Memory
