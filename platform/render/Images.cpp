/*
 * Turns UIImage pixels into cairo surfaces, caches them for each thread, and draws images into
 * cairo contexts as a solid fill, a scaled picture, a nine-part stretch or a grey placeholder.
 * surfaceFor keeps one surface per image address and treats an entry as stale once its weak image
 * has expired; images sharing a pixel buffer share one surface. A stretchable image first goes
 * through drawComposed, which asks the cache for a surface drawn once for each size, scale and
 * sub-pixel position, held under a byte budget and evicted least recently used first. If that is
 * refused, drawSliced paints the parts directly. decodePicturesOf walks a view tree beforehand so
 * that these surfaces already exist when drawing starts.
 */
#include "platform/render/Images.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/kit/UIControl.h"
#include "platform/kit/UITableView.h"
#include "platform/kit/UIViewController.h"

namespace render {

// One per image address: the image's surface plus any composed variants of it.
struct ImageCache::Entry {
    // Weak, so the cache never keeps an image alive; once expired, the address key may belong to a
    // different, newer image.
    std::weak_ptr<UIImage> image;
    // The pixel buffer the surface was made from (several images share one).
    const uint32_t* pixels = nullptr;
    // One cairo reference per entry, even when the surface is shared, so each entry's release
    // drops only its own.
    cairo_surface_t* surface = nullptr;
    struct Composed {
        ComposedKey key;
        cairo_surface_t* surface = nullptr;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };
    // Their bytes are counted in m_composedBytes, and only theirs: base surfaces are not budgeted.
    std::vector<Composed> composed;

    // Destroys the surfaces; returns the bytes the composed ones held.
    size_t release() {
        size_t bytes = 0;
        for (const Composed& c : composed) {
            cairo_surface_destroy(c.surface);
            bytes += c.bytes;
        }
        composed.clear();
        cairo_surface_destroy(surface);
        surface = nullptr;
        return bytes;
    }
};

// A heap copy of the shared_ptr rides on the surface as user data and is deleted by cairo when the
// surface dies, so the pixel vector lives exactly as long as the surface.
cairo_surface_t* surfaceOfWords(const std::shared_ptr<const std::vector<uint32_t>>& words, int width, int height) {
    // The surface draws the words in place (an ARGB32 row of `width` pixels
    // is `width` words) and keeps them alive.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(words->data())), CAIRO_FORMAT_ARGB32, width, height,
        width * 4);
    // Only the key's address matters: it names the user-data slot.
    static cairo_user_data_key_t wordsKey;
    auto* held = new std::shared_ptr<const std::vector<uint32_t>>(words);
    // An error surface (a size cairo refuses) takes no data and draws nothing.
    if (cairo_surface_set_user_data(surface, &wordsKey, held, [](void* p) {
            delete static_cast<std::shared_ptr<const std::vector<uint32_t>>*>(p);
        }) != CAIRO_STATUS_SUCCESS)
        delete held;
    return surface;
}

ImageCache::ImageCache() : m_entries(std::make_unique<std::unordered_map<const UIImage*, Entry>>()) {}

ImageCache& ImageCache::shared() {
    // Each thread gets its own cache, so there is no locking and surfaces are never handed between
    // threads.
    thread_local ImageCache cache;
    return cache;
}

ImageCache::~ImageCache() {
    for (auto& [k, e] : *m_entries) e.release();
}

// Drops every entry whose image has died and subtracts its composed bytes from the running total.
void ImageCache::sweep() {
    auto& v = *m_entries;
    for (auto it = v.begin(); it != v.end();) {
        if (it->second.image.expired()) {
            m_composedBytes -= it->second.release();
            it = v.erase(it);
        } else {
            ++it;
        }
    }
}

cairo_surface_t* ImageCache::surfaceFor(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    auto& v = *m_entries;
    // A hit whose image expired means the address was reused, so the stale surface is released
    // before building anew.
    if (auto it = v.find(image.get()); it != v.end()) {
        if (!it->second.image.expired()) return it->second.surface;
        m_composedBytes -= it->second.release();
        v.erase(it);
    }
    const int w = image->pixelWidth(), h = image->pixelHeight();
    const auto& words = image->premultiplied();
    // Empty or short pixel buffers give nullptr, which drawImage turns into a placeholder.
    if (w <= 0 || h <= 0 || !words || words->size() < size_t(w) * size_t(h)) return nullptr;
    // Copies of an image (stretchable ones) share its pixels and its surface.
    cairo_surface_t* surface = nullptr;
    // Linear scan by buffer address; entries of dead images are skipped, since sweep is about to
    // remove them.
    for (auto& [k, e] : v)
        if (e.pixels == words->data() && !e.image.expired()) {
            // An extra reference, so the shared surface survives whichever entry is released
            // first.
            surface = cairo_surface_reference(e.surface);
            break;
        }
    if (!surface) surface = surfaceOfWords(words, w, h);
    // Cleaning on each new image keeps the map bounded; the surface found above already holds its
    // own reference, so sweeping cannot free it.
    sweep();
    // The key is absent here: it was either never present or erased above.
    v.emplace(image.get(), Entry{image, words->data(), surface, {}});
    return surface;
}

// Returns a surface owned by the cache; the caller must not destroy it, and a later miss may evict
// it. On a miss the callback draws into a fresh ARGB32 surface.
cairo_surface_t* ImageCache::composed(const std::shared_ptr<UIImage>& image, const ComposedKey& key, int pixelWidth,
                                      int pixelHeight, const std::function<void(cairo_t*)>& draw) {
    if (!surfaceFor(image)) return nullptr;
    // surfaceFor succeeded, so an entry for this address now exists.
    Entry* entry = &m_entries->at(image.get());
    for (Entry::Composed& c : entry->composed)
        if (c.key == key) {
            c.lastUse = ++m_uses;
            return c.surface;
        }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Counted from the stride: for example 100 pixels wide gives a stride of 400 bytes, times 20
    // rows is 8000 bytes.
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(pixelHeight);
    // Evicts until the new surface fits; when nothing is left to drop, it is kept even over the
    // budget.
    while (m_composedBytes + bytes > kComposedBudget && dropLeastRecentlyComposed()) {
    }
    m_composedBytes += bytes;
    // Dropping changes only the lists, never the entries: `entry` still holds.
    entry->composed.push_back({key, surface, bytes, ++m_uses});
    return surface;
}

// Scans every entry's list for the smallest use counter; on a tie the first one found is dropped.
bool ImageCache::dropLeastRecentlyComposed() {
    Entry* owner = nullptr;
    size_t index = 0;
    for (auto& [k, e] : *m_entries)
        for (size_t i = 0; i < e.composed.size(); ++i)
            if (!owner || e.composed[i].lastUse < owner->composed[index].lastUse) owner = &e, index = i;
    if (!owner) return false;
    cairo_surface_destroy(owner->composed[index].surface);
    m_composedBytes -= owner->composed[index].bytes;
    owner->composed.erase(owner->composed.begin() + long(index));
    return true;
}

// Skips hidden or nearly invisible views together with their subtrees, and decodes only the image
// each kind of view currently shows.
void decodePicturesOf(UIView* v) {
    if (!v || v->isHidden() || v->alpha() <= 0.01) return;
    ImageCache& cache = ImageCache::shared();
    auto decode = [&cache](const std::shared_ptr<UIImage>& image) {
        if (image) cache.surfaceFor(image);
    };
    if (auto* iv = dynamic_cast<UIImageView*>(v)) {
        decode(iv->isHighlighted() && iv->highlightedImage() ? iv->highlightedImage() : iv->image());
    } else if (auto* button = dynamic_cast<UIButton*>(v)) {
        decode(button->currentBackgroundImage());
        decode(button->currentImage());
    } else if (auto* bar = dynamic_cast<UINavigationBar*>(v)) {
        decode(bar->backgroundImageForBarMetrics(UIBarMetricsDefault));
        decode(bar->shadowImage());
    }
    // The table's background view is walked as well.
    if (auto* table = dynamic_cast<UITableView*>(v); table && table->backgroundView()) decodePicturesOf(table->backgroundView().get());
    const bool clips = v->clipsToBounds() || v->layer().masksToBounds;
    // Children's frames are in the parent's bounds space, so under a clipping parent a child
    // scrolled out of view is not decoded.
    const CGRect shown = v->bounds();
    for (const auto& s : v->subviews())
        if (!clips || CGRectIntersectsRect(s->frame(), shown)) decodePicturesOf(s.get());
}

// A translucent grey fill, then a one-unit outline inset by half a unit so the stroke stays
// inside; the inset shrinks for thin rectangles (0.6 wide gives 0.3).
void drawPlaceholder(cairo_t* cr, const CGRect& r) {
    if (r.size.width <= 0 || r.size.height <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 0.25);
    cairo_fill(cr);
    const double inset = std::min({0.5, r.size.width / 2, r.size.height / 2});
    cairo_rectangle(cr, r.origin.x + inset, r.origin.y + inset, r.size.width - 2 * inset, r.size.height - 2 * inset);
    cairo_set_source_rgba(cr, 0.35, 0.35, 0.35, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

// Paints the part (sx, sy, sw, sh) of the surface (pixels) into the
// destination rectangle (user space). A part of the image is sampled as an
// image of its own, so that filtering never bleeds in its neighbours.
void paintPart(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh, double dx,
               double dy, double dw, double dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // When the part covers the whole image, the surface itself is the source and no sub-surface is
    // made.
    const bool whole = sx <= 0 && sy <= 0 && sw >= w && sh >= h;
    cairo_surface_t* part = surface;
    if (!whole) {
        // Rounds to whole pixels and keeps the part at least one pixel inside the image: sx 9.6,
        // sw 0.2 on a width of 10 gives x0 9 and x1 10.
        const double x0 = std::clamp(std::round(sx), 0.0, double(w - 1)), y0 = std::clamp(std::round(sy), 0.0, double(h - 1));
        const double x1 = std::clamp(std::round(sx + sw), x0 + 1, double(w)), y1 = std::clamp(std::round(sy + sh), y0 + 1, double(h));
        part = cairo_surface_create_for_rectangle(surface, x0, y0, x1 - x0, y1 - y0);
        // The scale below uses the rounded size, so the chosen pixels exactly fill the
        // destination.
        sw = x1 - x0;
        sh = y1 - y0;
    }
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    // PAD repeats edge pixels, so bilinear filtering at the destination's edges does not fade
    // toward transparency.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    if (!whole) cairo_surface_destroy(part);
}

}  // namespace

namespace {

// Nine parts: the caps keep their size (in points), the middle stretches.
void drawSliced(cairo_t* cr, cairo_surface_t* s, const UIImage& image, const CGRect& r) {
    const double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
    const CGSize size = image.size();
    const UIEdgeInsets caps = image.capInsets();
    // Pixels per point: a 60-pixel image of 30 points gives 2, so a 10-point cap spans 20 source
    // pixels.
    const double kx = pw / size.width, ky = ph / size.height;
    const double l = caps.left, t = caps.top, rr = caps.right, b = caps.bottom;
    // Caps larger than the destination shrink in proportion.
    const double fx = l + rr > r.size.width ? r.size.width / (l + rr) : 1;
    const double fy = t + b > r.size.height ? r.size.height / (t + b) : 1;
    const double dl = l * fx, dr = rr * fx, dt = t * fy, db = b * fy;
    // Caps that meet leave a one-pixel middle to stretch.
    double smx = l * kx, smw = pw - (l + rr) * kx;
    // When the caps cover the whole image, the middle is one source pixel at the left cap's end,
    // clamped inside the image.
    if (smw < 1) smx = std::clamp(smx, 0.0, pw - 1), smw = 1;
    double smy = t * ky, smh = ph - (t + b) * ky;
    if (smh < 1) smy = std::clamp(smy, 0.0, ph - 1), smh = 1;
    const double sxs[3] = {0, smx, pw - rr * kx};
    const double sws[3] = {l * kx, smw, rr * kx};
    const double dxs[3] = {r.origin.x, r.origin.x + dl, r.origin.x + r.size.width - dr};
    const double dws[3] = {dl, r.size.width - dl - dr, dr};
    const double sys[3] = {0, smy, ph - b * ky};
    const double shs[3] = {t * ky, smh, b * ky};
    const double dys[3] = {r.origin.y, r.origin.y + dt, r.origin.y + r.size.height - db};
    const double dhs[3] = {dt, r.size.height - dt - db, db};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            paintPart(cr, s, sxs[col], sys[row], sws[col], shs[row], dxs[col], dys[row], dws[col], dhs[row]);
}

// Composed surfaces larger than this many pixels are not kept.
constexpr double kMaxComposedPixels = 2048.0 * 128;

// Draws a stretchable image through its composed surface: the nine parts
// drawn once on a transparent surface whose pixels line up with the
// target's, at the same position within a pixel, then copied pixel for pixel
// (over what is there, under the clip). False when the drawing state is one
// the copy would not reproduce (a rotation, another operator, a device
// scale): the caller then draws the parts.
bool drawComposed(cairo_t* cr, const std::shared_ptr<UIImage>& image, const CGRect& r) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only axis-aligned positive scaling can be reproduced by a pixel copy.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER || cairo_get_antialias(cr) != CAIRO_ANTIALIAS_DEFAULT)
        return false;
    // The group target, so the copy lines up with the surface actually being drawn on, including
    // its device offset.
    cairo_surface_t* target = cairo_get_group_target(cr);
    double deviceScaleX = 1, deviceScaleY = 1, offsetX = 0, offsetY = 0;
    cairo_surface_get_device_scale(target, &deviceScaleX, &deviceScaleY);
    if (deviceScaleX != 1 || deviceScaleY != 1) return false;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    // The corner in the target's pixels: whole pixels and a fraction.
    const double x = m.xx * r.origin.x + m.x0 + offsetX, y = m.yy * r.origin.y + m.y0 + offsetY;
    double pixelX = std::floor(x), pixelY = std::floor(y);
    // Fractions are kept in 1/65536ths so float noise still finds the same key; 12.9999999 rounds
    // to 65536, which carries to pixel 13 with fraction 0.
    long fractionX = std::lround((x - pixelX) * 65536), fractionY = std::lround((y - pixelY) * 65536);
    if (fractionX == 65536) fractionX = 0, pixelX += 1;
    if (fractionY == 65536) fractionY = 0, pixelY += 1;
    const double fx = fractionX / 65536.0, fy = fractionY / 65536.0;
    const double w = m.xx * r.size.width, h = m.yy * r.size.height;
    // The fraction plus the scaled size, rounded up: fx 0.25 and w 10 give 11 pixels; the 1e-9
    // keeps float error from adding a column.
    const int pixelWidth = int(std::ceil(fx + w - 1e-9)), pixelHeight = int(std::ceil(fy + h - 1e-9));
    if (pixelWidth <= 0 || pixelHeight <= 0 || double(pixelWidth) * pixelHeight > kMaxComposedPixels) return false;

    // Size, scale and sub-pixel position all enter the key, so each placement of the image gets
    // its own surface.
    ImageCache::ComposedKey key;
    key.width = r.size.width;
    key.height = r.size.height;
    key.scaleX = m.xx;
    key.scaleY = m.yy;
    key.fractionX = int32_t(fractionX);
    key.fractionY = int32_t(fractionY);
    cairo_surface_t* composed =
        ImageCache::shared().composed(image, key, pixelWidth, pixelHeight, [&](cairo_t* c) {
            // The same scale, the corner at the same place within a pixel.
            cairo_matrix_t placed;
            cairo_matrix_init(&placed, m.xx, 0, 0, m.yy, fx, fy);
            cairo_set_matrix(c, &placed);
            // composed() has just ensured the entry, so this lookup returns the cached surface.
            drawSliced(c, ImageCache::shared().surfaceFor(image), *image, {{0, 0}, r.size});
        });
    if (!composed) return false;
    cairo_save(cr);
    // With the identity matrix, user space is device pixels less the offset, so left and top land
    // on the whole-pixel corner, and nearest filtering copies pixel for pixel.
    cairo_identity_matrix(cr);
    const double left = pixelX - offsetX, top = pixelY - offsetY;
    cairo_set_source_surface(cr, composed, left, top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, left, top, pixelWidth, pixelHeight);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

}  // namespace

// A fill colour wins over pixels; without a surface a placeholder is drawn; otherwise the image is
// scaled whole or stretched in nine parts.
void drawImage(cairo_t* cr, const std::shared_ptr<UIImage>& image, const CGRect& r) {
    if (!image || r.size.width <= 0 || r.size.height <= 0) return;
    if (image->fillColor()) {
        const UIColor& c = *image->fillColor();
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
        cairo_fill(cr);
        return;
    }
    cairo_surface_t* s = ImageCache::shared().surfaceFor(image);
    if (!s) {
        drawPlaceholder(cr, r);
        return;
    }
    const CGSize size = image->size();
    const UIEdgeInsets caps = image->capInsets();
    // A stretchable image whose caps are all zero is drawn as a plain scaled picture.
    const bool sliced = image->isStretchable() && (caps.left > 0 || caps.top > 0 || caps.right > 0 || caps.bottom > 0);
    if (!sliced || size.width <= 0 || size.height <= 0) {
        const double pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
        paintPart(cr, s, 0, 0, pw, ph, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    if (!drawComposed(cr, image, r)) drawSliced(cr, s, *image, r);
}

// 100 by 50 in 200 by 200: aspect fit gives k = 2, 200 by 100 at y + 50; aspect fill gives k = 4,
// 400 by 200 at x - 100. The positional modes keep the natural size, and unlisted modes return b.
CGRect imageRectForContentMode(CGSize size, const CGRect& b, UIViewContentMode mode) {
    const double w = size.width, h = size.height;
    const double bx = b.origin.x, by = b.origin.y, bw = b.size.width, bh = b.size.height;
    switch (mode) {
        case UIViewContentModeScaleToFill: return b;
        case UIViewContentModeScaleAspectFit:
        case UIViewContentModeScaleAspectFill: {
            if (w <= 0 || h <= 0) return b;
            const double k = mode == UIViewContentModeScaleAspectFit ? std::min(bw / w, bh / h) : std::max(bw / w, bh / h);
            return {{bx + (bw - w * k) / 2, by + (bh - h * k) / 2}, {w * k, h * k}};
        }
        case UIViewContentModeCenter: return {{bx + (bw - w) / 2, by + (bh - h) / 2}, {w, h}};
        case UIViewContentModeTop: return {{bx + (bw - w) / 2, by}, {w, h}};
        case UIViewContentModeBottom: return {{bx + (bw - w) / 2, by + bh - h}, {w, h}};
        case UIViewContentModeLeft: return {{bx, by + (bh - h) / 2}, {w, h}};
        case UIViewContentModeRight: return {{bx + bw - w, by + (bh - h) / 2}, {w, h}};
    }
    return b;
}

}  // namespace render
