#pragma once
// Images for the painter: kit images turned into cairo surfaces (cached while
// the image lives) and drawn into rectangles: stretched with their caps, one
// colour, or, for a named image without a PNG, a plain placeholder with a
// faint outline.
//
// A stretchable image is drawn as nine parts. Once drawn at a size, at a
// scale and at a position within a device pixel, those parts are kept as one
// composed surface (while the image lives, within a memory budget), and later
// frames copy it pixel for pixel instead of drawing the nine parts again.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/kit/UIImage.h"
#include "platform/kit/UIView.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace render {

class ImageCache {
public:
    static ImageCache& shared();
    ~ImageCache();

    // The image's pixels as a premultiplied ARGB32 surface (owned by the
    // cache), or nullptr when the image has no pixels.
    cairo_surface_t* surfaceFor(const std::shared_ptr<UIImage>& image);
    // Drops surfaces of images that no longer exist.
    void sweep();

    // What a composed surface is drawn for: the destination's size in points,
    // the device pixels per point, and where its corner falls within a
    // device pixel (in 1/65536 of a pixel).
    struct ComposedKey {
        double width = 0, height = 0;
        double scaleX = 1, scaleY = 1;
        int32_t fractionX = 0, fractionY = 0;
        bool operator==(const ComposedKey&) const = default;
    };
    // A surface of `pixelWidth` x `pixelHeight` for the image under the key
    // (owned by the cache), drawn by `draw` on a transparent surface the
    // first time; nullptr when the image has no pixels.
    cairo_surface_t* composed(const std::shared_ptr<UIImage>& image, const ComposedKey& key, int pixelWidth,
                              int pixelHeight, const std::function<void(cairo_t*)>& draw);
    // Bytes held by composed surfaces, and the most they may hold (the least
    // recently used are dropped past it).
    size_t composedBytes() const { return m_composedBytes; }
    static constexpr size_t kComposedBudget = 16u << 20;

private:
    ImageCache();
    struct Entry;
    bool dropLeastRecentlyComposed();
    std::unique_ptr<std::unordered_map<const UIImage*, Entry>> m_entries;
    size_t m_composedBytes = 0;
    uint64_t m_uses = 0;
};

// A surface drawing premultiplied words (UIImage::premultiplied) of
// `width` x `height` pixels in place, holding them while it lives.
cairo_surface_t* surfaceOfWords(const std::shared_ptr<const std::vector<uint32_t>>& words, int width, int height);

// Decodes the named pictures the tree under `root` shows (image views,
// buttons, the navigation bar, a table's background) into the cache of this
// thread, as the painter would when it first draws them: the window does it
// while its display opens. Hidden views and views outside a clipping
// superview are passed over.
void decodePicturesOf(UIView* root);

// Draws the image filling `rect` (user space of cr).
void drawImage(cairo_t* cr, const std::shared_ptr<UIImage>& image, const CGRect& rect);
// The placeholder of an image without pixels.
void drawPlaceholder(cairo_t* cr, const CGRect& rect);
// Where an image of `size` goes in `bounds` under a content mode.
CGRect imageRectForContentMode(CGSize size, const CGRect& bounds, UIViewContentMode mode);

}  // namespace render
