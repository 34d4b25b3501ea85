#include "platform/clients/ImageCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "platform/http/HttpClient.h"
#include "platform/kit/Digest.h"
#include "platform/kit/RegularFile.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/SerialQueue.h"
#include "platform/kit/UIImage.h"
#include "platform/kit/UILabel.h"

namespace fs = std::filesystem;

namespace {

struct Fetch;

// A view's claim on a fetch, kept in the view (UIImageView::imageLoad).
struct Ticket {
    std::weak_ptr<const void> life;  // the view's
    UIImageView* view = nullptr;
    std::shared_ptr<Fetch> fetch;
};

// One download of one address; alive while a ticket holds it. Dropping the
// last ticket drops the transfer, which cancels it.
struct Fetch {
    std::string address;
    fs::path file;
    std::shared_ptr<HttpTransfer> transfer;
    std::vector<std::weak_ptr<Ticket>> tickets;
};

struct Cache {
    fs::path folder;
    std::map<std::string, std::weak_ptr<Fetch>> inFlight;
    // Memory cache, most recently used first.
    std::list<std::pair<std::string, std::shared_ptr<UIImage>>> memory;
    size_t memoryBytes = 0;  // the decoded pixels of those pictures
    size_t started = 0;
    static constexpr size_t kMemoryEntries = 128;
    // Pictures stay decoded up to this many bytes of pixels (a cover is a
    // few hundred kilobytes; one picture of the largest size allowed would
    // be 256 MB): the least recently used go first, and a larger picture is
    // read from its file each time it is shown.
    static constexpr size_t kMemoryBytes = size_t(32) << 20;
};

Cache& cache() {
    static Cache c;
    return c;
}

bool isHttpAddress(const std::string& a) {
    auto lowerPrefix = [&](const char* p) {
        size_t n = std::char_traits<char>::length(p);
        if (a.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != p[i]) return false;
        return true;
    };
    return lowerPrefix("http://") || lowerPrefix("https://");
}

std::shared_ptr<UIImage> fromMemory(const std::string& address) {
    auto& m = cache().memory;
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it->first == address) {
            m.splice(m.begin(), m, it);
            return m.front().second;
        }
    }
    return nullptr;
}

size_t pixelBytes(const UIImage& image) {
    return size_t(std::max(0, image.pixelWidth())) * size_t(std::max(0, image.pixelHeight())) * 4;
}

void remember(const std::string& address, std::shared_ptr<UIImage> image) {
    Cache& c = cache();
    auto& m = c.memory;
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it->first == address) {
            c.memoryBytes -= pixelBytes(*it->second);
            m.erase(it);
            break;
        }
    }
    const size_t bytes = pixelBytes(*image);
    if (bytes > Cache::kMemoryBytes) return;
    c.memoryBytes += bytes;
    m.emplace_front(address, std::move(image));
    while (m.size() > Cache::kMemoryEntries || c.memoryBytes > Cache::kMemoryBytes) {
        c.memoryBytes -= pixelBytes(*m.back().second);
        m.pop_back();
    }
}

// The picture in a cache file; nullptr (and the file removed) when it is
// not a PNG or JPEG within the limits. Any thread.
std::shared_ptr<UIImage> decodeFile(const fs::path& file) {
    std::error_code ec;
    std::shared_ptr<UIImage> image;
    // Only a regular file of ours: a link, a FIFO or a device at the name is
    // neither followed nor waited for (and is removed below).
    if (auto read = RegularFile::read(file, ImageCache::kMaxFileBytes, nullptr, false); read && !read->empty()) {
        const std::string& bytes = *read;
        int w = 0, h = 0;
        if (UIImage::pixelSizeOfData(bytes, w, h) && w > 0 && h > 0 && w <= ImageCache::kMaxDimension &&
            h <= ImageCache::kMaxDimension)
            image = UIImage::imageWithData(bytes);
    }
    if (!image) fs::remove(file, ec);
    return image;
}

// Decodes the file on the picture thread, then calls `done` with the picture
// (nullptr when it is not one) on the main loop. At exit, pictures not yet
// decoded are dropped.
void decodeOffTheLoop(fs::path file, std::function<void(std::shared_ptr<UIImage>)> done) {
    static SerialQueue pictures;
    pictures.add([file = std::move(file), done = std::move(done)]() mutable {
        auto image = decodeFile(file);
        RunLoop::main().post([done = std::move(done), image = std::move(image)] { done(image); });
    });
}

// The fetch's picture (nullptr: none) goes to the views still waiting for it.
void deliver(const std::shared_ptr<Fetch>& fetch, const std::shared_ptr<UIImage>& image) {
    auto& inFlight = cache().inFlight;
    if (auto it = inFlight.find(fetch->address); it != inFlight.end() && it->second.lock() == fetch)
        inFlight.erase(it);
    if (image) remember(fetch->address, image);

    std::vector<std::shared_ptr<Ticket>> waiting;
    for (auto& w : fetch->tickets)
        if (auto t = w.lock()) waiting.push_back(std::move(t));
    fetch->tickets.clear();
    for (auto& t : waiting) {
        if (t->life.expired() || t->view->imageLoad() != t) continue;
        if (image) t->view->setImage(image);
        t->view->setImageLoad(nullptr);
    }
}

void finish(const std::weak_ptr<Fetch>& weak, bool ok);

// Fetches the picture from its address into its cache file.
void download(const std::shared_ptr<Fetch>& fetch) {
    std::error_code ec;
    fs::create_directories(cache().folder, ec);
    fetch->transfer = HttpTransfer::download(fetch->address, fetch->file);
    std::weak_ptr<Fetch> weak = fetch;
    fetch->transfer->onFinished = [weak](HttpTransfer&) { finish(weak, true); };
    fetch->transfer->onFailed = [weak](HttpTransfer&) { finish(weak, false); };
    ++cache().started;
    fetch->transfer->start();
}

// Decodes the fetch's cache file off the main loop; views that ask for the
// address meanwhile wait on the same fetch. A file kept from an earlier run
// that is no picture (the decoder removed it) is fetched again; a file just
// fetched that is none gives nothing.
void decodeKept(const std::shared_ptr<Fetch>& fetch, bool fetchWhenNone) {
    std::weak_ptr<Fetch> weak = fetch;
    decodeOffTheLoop(fetch->file, [weak, fetchWhenNone](std::shared_ptr<UIImage> image) {
        auto f = weak.lock();
        if (!f) return;
        RunLoop::main().releaseLater(f);
        if (!image && fetchWhenNone)
            download(f);
        else
            deliver(f, image);
    });
}

void finish(const std::weak_ptr<Fetch>& weak, bool ok) {
    auto fetch = weak.lock();
    if (!fetch) return;
    // The fetch (and its transfer) may lose its last holder below: keep it
    // until this report has returned.
    RunLoop::main().releaseLater(fetch);
    if (!ok) {
        deliver(fetch, nullptr);
        return;
    }
    decodeKept(fetch, false);
}

}  // namespace

void setImageWithURL(UIImageView& view, const std::optional<std::string>& address) {
    view.setImageLoad(nullptr);  // drops the claim on an older fetch
    view.setImage(nullptr);
    view.setImageAddress(address.value_or(""));
    if (!address || !isHttpAddress(*address)) return;

    if (auto image = fromMemory(*address)) {
        view.setImage(image);
        return;
    }
    Cache& c = cache();
    // No cache folder, or something else than a folder in its place.
    if (c.folder.empty() || !RegularFile::isFolderOrMissing(c.folder)) return;
    std::shared_ptr<Fetch> fetch;
    if (auto it = c.inFlight.find(*address); it != c.inFlight.end()) fetch = it->second.lock();
    if (!fetch) {
        std::erase_if(c.inFlight, [](const auto& entry) { return entry.second.expired(); });
        fetch = std::make_shared<Fetch>();
        fetch->address = *address;
        fetch->file = ImageCache::cacheFileFor(*address);
        c.inFlight[*address] = fetch;
        // A picture kept from an earlier fetch is read and decoded off the
        // main loop too: a kept file may be as large as a fetched one.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(fetch->file, ec)))
            decodeKept(fetch, true);
        else
            download(fetch);
    }
    auto ticket = std::make_shared<Ticket>();
    ticket->life = view.lifeToken();
    ticket->view = &view;
    ticket->fetch = fetch;
    fetch->tickets.push_back(ticket);
    view.setImageLoad(ticket);
}

namespace ImageCache {

bool setCacheFolder(const fs::path& folder, std::string* error) {
    if (!folder.empty() && !RegularFile::isFolderOrMissing(folder, error)) {
        cache().folder.clear();
        return false;
    }
    cache().folder = folder;
    return true;
}

const fs::path& cacheFolder() {
    return cache().folder;
}

fs::path cacheFileFor(const std::string& address) {
    return cache().folder / Digest::sha256Hex(address);
}

size_t fetchesInFlight() {
    size_t n = 0;
    for (auto& [address, weak] : cache().inFlight)
        if (!weak.expired()) ++n;
    return n;
}

size_t fetchesStarted() {
    return cache().started;
}

void clearMemory() {
    cache().memory.clear();
    cache().memoryBytes = 0;
    cache().started = 0;
}

}  // namespace ImageCache
