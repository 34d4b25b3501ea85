/*
 * Makes images from a JSON manifest of named sizes, from encoded PNG or JPEG bytes, or from one
 * colour, and keeps decoded pixels as premultiplied 32-bit words. A named image records the paths
 * of its plain and "@2x" PNGs. Its Pixels are decoded by Pixels::load, either the first time
 * pixels are asked for or on the ahead-decoder thread when decodeNamedAhead is on. The manifest
 * and image cache are process-wide and read on first use; reloadManifest clears them so the next
 * use rereads the file. Stretchable copies share the original's Pixels object, so one decode
 * serves both.
 */
#include "platform/kit/UIImage.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/kit/Resources.h"
#include "platform/kit/SerialQueue.h"

namespace fs = std::filesystem;

namespace {

// Holds only 1 or 2, because setResourceScale clamps it; pick reads it at load time, so a change
// affects only images not yet loaded.
std::atomic<int> g_resourceScale{2};
std::atomic<bool> g_decodeAhead{false};

// The thread that decodes named images ahead (what it has not begun at exit
// is dropped).
SerialQueue& aheadDecoder() {
    static SerialQueue decoder;
    return decoder;
}

// `loaded` makes manifest() read the file once; `sizes` maps base names to point sizes; `cache`
// keeps every named image made, keyed the same way.
struct Manifest {
    bool loaded = false;
    std::map<std::string, CGSize> sizes;
    std::map<std::string, std::shared_ptr<UIImage>> cache;
};

Manifest& manifest() {
    static Manifest m;
    // A missing or malformed file still leaves `loaded` set with no sizes, so it is not retried
    // until reloadManifest.
    if (!m.loaded) {
        m.loaded = true;
        std::ifstream in(Resources::directory() / "images" / "manifest.json");
        if (in) {
            // With exceptions off, bad JSON yields a discarded value, which fails is_object and is
            // ignored.
            nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
            if (j.is_object()) {
                for (auto& [k, v] : j.items()) {
                    // Only two-number arrays count: "icon": [32, 16] gives CGSize{32, 16}; other
                    // entries are skipped silently.
                    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
                        m.sizes[k] = CGSize{v[0].get<double>(), v[1].get<double>()};
                }
            }
        }
    }
    return m;
}

std::string baseName(const std::string& name) {
    // "icon.png" becomes "icon"; a bare ".png" (only four characters) is kept as it is.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return name.substr(0, name.size() - 4);
    return name;
}

// Decodes straight into premultiplied words (see UIImage::premultiplied).
bool decode(const unsigned char* data, size_t len, int& w, int& h, std::shared_ptr<const std::vector<uint32_t>>& out) {
    int comp = 0;
    // Asking for 4 channels makes stb expand every source to RGBA, whatever `comp` reports.
    unsigned char* px = stbi_load_from_memory(data, static_cast<int>(len), &w, &h, &comp, 4);
    if (!px) return false;
    auto words = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(w) * static_cast<size_t>(h));
    const unsigned char* src = px;
    for (uint32_t& word : *words) {
        const uint32_t a = src[3];
        // Integer premultiply truncates: a red of 100 at alpha 128 gives 100*128/255 = 50; alpha
        // 255 leaves channels unchanged.
        const uint32_t r = src[0] * a / 255, g = src[1] * a / 255, b = src[2] * a / 255;
        word = (a << 24) | (r << 16) | (g << 8) | b;
        src += 4;
    }
    stbi_image_free(px);
    out = std::move(words);
    return true;
}

}  // namespace

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    Manifest& m = manifest();
    const std::string key = baseName(name);
    auto c = m.cache.find(key);
    // A cache hit returns the same shared image, even if the resource scale has changed since it
    // was made.
    if (c != m.cache.end()) return c->second;
    auto s = m.sizes.find(key);
    if (s == m.sizes.end()) return nullptr;
    auto img = std::shared_ptr<UIImage>(new UIImage());
    img->m_name = key;
    img->m_size = s->second;
    std::error_code ec;
    const fs::path folder = Resources::directory() / "images";
    // A path is recorded only when it is a regular file; a filesystem error reported through `ec`
    // counts as absent, so the image may have no file.
    if (fs::path png = folder / (key + ".png"); fs::is_regular_file(png, ec)) img->m_pixels->single = png;
    if (fs::path png = folder / (key + "@2x.png"); fs::is_regular_file(png, ec)) img->m_pixels->doubled = png;
    m.cache[key] = img;
    // Queued only when there is a file to decode; the lambda holds its own reference to Pixels, so
    // decoding can finish after the image is dropped.
    if (g_decodeAhead.load() && img->m_pixels->pick())
        aheadDecoder().add([pixels = img->m_pixels] { pixels->load(); });
    return img;
}

bool UIImage::isKnownName(const std::string& name) {
    return manifest().sizes.count(baseName(name)) > 0;
}

bool UIImage::pixelSizeOfData(const std::string& bytes, int& width, int& height) {
    int comp = 0;
    width = height = 0;
    if (bytes.empty()) return false;
    return stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                                 &height, &comp) != 0;
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    auto img = std::shared_ptr<UIImage>(new UIImage());
    Pixels& p = *img->m_pixels;
    // On decode failure the half-built image is discarded and nullptr returned.
    if (!decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), p.width, p.height, p.words))
        return nullptr;
    // Marking the pixels loaded keeps load() from ever looking for a file for this image.
    p.loaded.store(true);
    img->m_size = CGSize{static_cast<double>(p.width), static_cast<double>(p.height)};
    return img;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    return imageWithData(ss.str());
}

std::shared_ptr<UIImage> UIImage::imageWithColor(const UIColor& color, CGSize size) {
    auto img = std::shared_ptr<UIImage>(new UIImage());
    img->m_size = size;
    // A colour image has no pixels: loading picks no file, so premultiplied() returns nullptr.
    img->m_fill = color;
    return img;
}

void UIImage::reloadManifest() {
    Manifest& m = manifest();
    // Images already handed out stay valid with their holders; only later lookups see the reread
    // manifest.
    m.loaded = false;
    m.sizes.clear();
    m.cache.clear();
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidthtopCapHeight(int left, int top) const {
    // Copying the image copies the m_pixels pointer, so the copy shares the original's decode
    // state.
    auto img = std::make_shared<UIImage>(*this);
    img->m_caps = UIEdgeInsets{double(top), double(left), double(top), double(left)};
    img->m_stretchable = true;
    return img;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& caps) const {
    auto img = std::make_shared<UIImage>(*this);
    img->m_caps = caps;
    img->m_stretchable = true;
    return img;
}

void UIImage::setResourceScale(int scale) {
    // Any value of 2 or more is stored as 2; everything else, including 0 or negatives, as 1.
    g_resourceScale.store(scale >= 2 ? 2 : 1);
}

int UIImage::resourceScale() {
    return g_resourceScale.load();
}

void UIImage::decodeNamedAhead(bool on) {
    g_decodeAhead.store(on);
}

std::optional<fs::path> UIImage::Pixels::pick() const {
    // At scale 1 the plain PNG is preferred and "@2x" is the fallback; at scale 2 the order is
    // reversed.
    if (g_resourceScale.load() < 2 && single) return single;
    return doubled ? doubled : single;
}

std::optional<fs::path> UIImage::file() const {
    const Pixels& p = *m_pixels;
    // Once loaded, this is the file actually decoded; before that, it is what pick would choose
    // now.
    return p.loaded.load() ? p.from : p.pick();
}

void UIImage::Pixels::load() {
    // The unlocked check skips the mutex once loading is done; the second check, under the lock,
    // catches another thread that finished first.
    if (loaded.load()) return;
    std::lock_guard<std::mutex> lock(loading);
    if (loaded.load()) return;
    from = pick();
    if (from) {
        std::ifstream in(*from, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        const std::string bytes = ss.str();
        // An unreadable file gives empty bytes and fails decoding; failure leaves size 0 and null
        // words, and `loaded` is still set, so it is never retried.
        if (!decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), width, height, words)) {
            width = height = 0;
            words.reset();
        }
    }
    // Set last, so a thread that sees true also sees the final width, height, words and `from`.
    loaded.store(true);
}

void UIImage::loadPixels() const {
    m_pixels->load();
}

int UIImage::pixelWidth() const {
    loadPixels();
    return m_pixels->width;
}

int UIImage::pixelHeight() const {
    loadPixels();
    return m_pixels->height;
}

const std::shared_ptr<const std::vector<uint32_t>>& UIImage::premultiplied() const {
    loadPixels();
    return m_pixels->words;
}
