#pragma once
// Images for the painter: kit images turned into cairo surfaces (cached while
// the image lives) and drawn into rectangles: stretched with their caps, one
// colour, or, for a named image without a PNG, a plain placeholder with a
// faint outline.

#include <memory>
#include <unordered_map>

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

private:
    ImageCache();
    struct Entry;
    std::unique_ptr<std::unordered_map<const UIImage*, Entry>> m_entries;
};

// Draws the image filling `rect` (user space of cr).
void drawImage(cairo_t* cr, const std::shared_ptr<UIImage>& image, const CGRect& rect);
// The placeholder of an image without pixels.
void drawPlaceholder(cairo_t* cr, const CGRect& rect);
// Where an image of `size` goes in `bounds` under a content mode.
CGRect imageRectForContentMode(CGSize size, const CGRect& bounds, UIViewContentMode mode);

}  // namespace render
