#pragma once
// The image download-and-cache component. setImageWithURL shows the picture
// at an address in an image view:
//
//   setImageWithURL(*imageView, book->image);   // no placeholder
//
// The view's image is cleared at once (there is no placeholder) and its
// imageAddress() names the address. A picture in the memory cache or the
// cache folder is shown at once; otherwise it is fetched over the HTTP client
// into the cache folder, decoded (PNG or JPEG) and set on the main loop. One
// fetch serves every view waiting for the same address. Giving the view a
// newer address (or none) or destroying it cancels its older fetch, whose
// picture never reaches it. Only http and https addresses are fetched;
// anything else leaves the view empty.
//
// The cache folder is configured by the application at start; without one
// nothing is fetched. Cache files are read only when they are regular files
// (never through a link, never waiting on a FIFO). Cache files are named by the SHA-256 of the address.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

class UIImageView;
class UIImage;

void setImageWithURL(UIImageView& view, const std::optional<std::string>& address);

namespace ImageCache {

// False, with `error`, when something else than a folder stands at
// `folder` (a link, a FIFO, a file): it is left alone and no picture is
// cached or fetched in this run.
bool setCacheFolder(const std::filesystem::path& folder, std::string* error = nullptr);
const std::filesystem::path& cacheFolder();

// The cache file of an address (in the cache folder).
std::filesystem::path cacheFileFor(const std::string& address);

// Pictures larger than this (either side, in pixels) or files larger than
// maxFileBytes are not shown.
constexpr int kMaxDimension = 8192;
constexpr size_t kMaxFileBytes = 16u * 1024 * 1024;

// Tests: fetches under way, the fetches started so far, and forgetting the
// memory cache (and the record).
size_t fetchesInFlight();
size_t fetchesStarted();
void clearMemory();

}  // namespace ImageCache
