#pragma once
// Where the application's resources (nibs, images, settings) are read from:
// the source folder named at build time (MOCHUAN_RESOURCES_DIR) unless
// setDirectory() chose another at start.

#include <filesystem>

namespace Resources {
std::filesystem::path directory();
// An empty path restores the build-time folder.
void setDirectory(const std::filesystem::path& dir);
}  // namespace Resources
