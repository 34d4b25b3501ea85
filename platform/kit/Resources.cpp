/*
 * Keeps one process-wide override of the resource folder in a function-local static. directory()
 * falls back to the build-time folder while that override is empty.
 */
#include "platform/kit/Resources.h"

#ifndef MOCHUAN_RESOURCES_DIR
#define MOCHUAN_RESOURCES_DIR "resources"
#endif

namespace {
std::filesystem::path& overridden() {
    static std::filesystem::path p;
    return p;
}
}  // namespace

namespace Resources {

std::filesystem::path directory() {
    return overridden().empty() ? std::filesystem::path(MOCHUAN_RESOURCES_DIR) : overridden();
}

void setDirectory(const std::filesystem::path& dir) {
    overridden() = dir;
}

}  // namespace Resources
