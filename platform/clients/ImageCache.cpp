#include "platform/clients/ImageCache.h"

#include <sys/stat.h>

#include <fstream>
#include <list>
#include <map>
#include <sstream>
#include <vector>

#include <openssl/evp.h>

#include "platform/http/HttpClient.h"
#include "platform/kit/NSURL.h"
#include "platform/kit/RunLoop.h"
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
    size_t started = 0;
    static constexpr size_t kMemoryEntries = 128;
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

void remember(const std::string& address, std::shared_ptr<UIImage> image) {
    auto& m = cache().memory;
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it->first == address) {
            m.erase(it);
            break;
        }
    }
    m.emplace_front(address, std::move(image));
    while (m.size() > Cache::kMemoryEntries) m.pop_back();
}

// The picture in a cache file; nullptr (and the file removed) when it is
// not a PNG or JPEG within the limits.
std::shared_ptr<UIImage> decodeFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return nullptr;
    auto size = fs::file_size(file, ec);
    std::shared_ptr<UIImage> image;
    if (!ec && size > 0 && size <= ImageCache::kMaxFileBytes) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        int w = 0, h = 0;
        if (UIImage::pixelSizeOfData(bytes, w, h) && w > 0 && h > 0 && w <= ImageCache::kMaxDimension &&
            h <= ImageCache::kMaxDimension)
            image = UIImage::imageWithData(bytes);
    }
    if (!image) fs::remove(file, ec);
    return image;
}

void finish(const std::weak_ptr<Fetch>& weak, bool ok) {
    auto fetch = weak.lock();
    if (!fetch) return;
    // The fetch (and its transfer) may lose its last holder below: keep it
    // until this report has returned.
    RunLoop::main().releaseLater(fetch);
    auto& inFlight = cache().inFlight;
    if (auto it = inFlight.find(fetch->address); it != inFlight.end() && it->second.lock() == fetch)
        inFlight.erase(it);

    std::shared_ptr<UIImage> image = ok ? decodeFile(fetch->file) : nullptr;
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

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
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
    if (c.folder.empty()) return;
    fs::path file = ImageCache::cacheFileFor(*address);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) {
        if (auto image = decodeFile(file)) {
            remember(*address, image);
            view.setImage(image);
            return;
        }
    }

    std::shared_ptr<Fetch> fetch;
    if (auto it = c.inFlight.find(*address); it != c.inFlight.end()) fetch = it->second.lock();
    if (!fetch) {
        std::erase_if(c.inFlight, [](const auto& entry) { return entry.second.expired(); });
        fs::create_directories(c.folder, ec);
        fetch = std::make_shared<Fetch>();
        fetch->address = *address;
        fetch->file = file;
        fetch->transfer = HttpTransfer::download(*address, file);
        std::weak_ptr<Fetch> weak = fetch;
        fetch->transfer->onFinished = [weak](HttpTransfer&) { finish(weak, true); };
        fetch->transfer->onFailed = [weak](HttpTransfer&) { finish(weak, false); };
        c.inFlight[*address] = fetch;
        ++c.started;
        fetch->transfer->start();
    }
    auto ticket = std::make_shared<Ticket>();
    ticket->life = view.lifeToken();
    ticket->view = &view;
    ticket->fetch = fetch;
    fetch->tickets.push_back(ticket);
    view.setImageLoad(ticket);
}

void setImageWithURL(UIImageView& view, const std::shared_ptr<NSURL>& url) {
    setImageWithURL(view, url ? std::optional<std::string>(url->absoluteString()) : std::nullopt);
}

namespace ImageCache {

void setCacheFolder(const fs::path& folder) {
    cache().folder = folder;
}

const fs::path& cacheFolder() {
    return cache().folder;
}

fs::path cacheFileFor(const std::string& address) {
    return cache().folder / sha256Hex(address);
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
    cache().started = 0;
}

}  // namespace ImageCache
