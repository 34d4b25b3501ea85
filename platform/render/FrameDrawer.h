#pragma once
// Successive frames of the screen drawn into one opaque surface that keeps
// the last frame (the window's own pixels): each frame repaints only what
// changed since the one before.
//
// Before painting, the drawer walks the tree as the painter would and notes,
// for every view it would draw, a fingerprint of what the view shows and the
// device pixels its drawing can reach (the view's, widened where text or a
// picture may spill over its edges, cut by the clipping views above it).
// Comparing this list with the last frame's gives the damaged rectangles:
// where a view appeared, went, moved or changed, the old and the new place.
// Views whose look cannot be told from their state (text being edited, a
// spinning indicator, web pages, pickers) are damaged every frame, and a
// frame with alerts, sheets or toasts is drawn whole.
//
// When a scroll view's offset moved by whole device pixels and it can be
// copied (opaque background, no rounded corners or border, clipping, with no
// translucent view above it in the tree), the pixels that stay visible are
// moved within its visible rectangle and only the strip that comes into view
// is painted, with whatever changed inside and over it.
//
// Damaged rectangles are cleared to black and the whole tree is painted
// under a clip to them, so each pixel comes out exactly as a full repaint
// draws it. A frame in which nothing changed paints nothing.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/kit/UIView.h"
#include "platform/render/Painter.h"

typedef struct _cairo_surface cairo_surface_t;

namespace render {

// A rectangle of device pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

class FrameDrawer {
public:
    FrameDrawer();
    ~FrameDrawer();
    FrameDrawer(const FrameDrawer&) = delete;
    FrameDrawer& operator=(const FrameDrawer&) = delete;

    struct Result {
        // The pixels that changed (to be shown); empty when nothing did.
        std::vector<PixelRect> updated;
        // Whether the whole frame was painted.
        bool full = false;
        // Device pixels a scroll view's content was moved by (0, 0: none).
        int movedX = 0, movedY = 0;
        // Device pixels painted (the damaged rectangles', or the whole
        // frame's), and views whose own drawing was done for them.
        long long paintedPixels = 0;
        size_t viewsDrawn = 0;
    };

    // Draws the screen of `points` (the tree under `root`, the status bar
    // when asked, the kit's alerts, sheets and toasts) into `surface`, an
    // image surface (RGB24 or ARGB32) holding the last frame drawn by this
    // drawer, the device scale being the surface's size over `points`.
    // `full` paints everything (a new or lost surface).
    Result draw(cairo_surface_t* surface, UIView* root, CGSize points, bool statusBar, bool full = false);
    // The next frame is painted whole.
    void invalidate();

    Painter& painter() { return m_painter; }

    struct Record;

private:
    Painter m_painter;
    std::unique_ptr<Record> m_last;
    std::unordered_set<uint64_t> m_leftOut;  // what the painter leaves out of this frame
};

}  // namespace render
