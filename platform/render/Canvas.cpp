/*
 * Wraps a cairo ARGB32 image surface as a Canvas and renders view trees into it. renderView lays
 * out pending views, sizes the canvas in device pixels, paints the background and then the tree
 * through Painter. The screen variants fill FrameOptions from the main screen and the key window
 * before calling renderView.
 */
#include "platform/render/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/kit/UIApplication.h"
#include "platform/render/Painter.h"
#include "platform/render/PngFile.h"

namespace render {

Canvas::Canvas(int width, int height)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height))) {}

Canvas::~Canvas() {
    cairo_surface_destroy(m_surface);
}

int Canvas::width() const {
    return cairo_image_surface_get_width(m_surface);
}

int Canvas::height() const {
    return cairo_image_surface_get_height(m_surface);
}

Pixel Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
    // Flushing makes pending cairo drawing visible in the raw data before it is read.
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    // Each ARGB32 pixel is one native-endian 32-bit word with alpha in the top byte, found at row
    // y times stride plus 4 bytes per column.
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + size_t(y) * stride + size_t(x) * 4);
    const uint32_t a = v >> 24;
    // Un-premultiplies with rounding: for alpha 128 and a stored channel of 64, (64*255+64)/128
    // gives 128; zero alpha gives 0, and results are capped at 255.
    auto un = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
    return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), uint8_t(a)};
}

bool Canvas::writePNG(const std::filesystem::path& file) const {
    return render::writePNG(m_surface, file);
}

std::unique_ptr<Canvas> renderView(UIView* root, const FrameOptions& options) {
    if (root) UIView::layoutAllPending();
    CGSize size = options.size;
    // A non-positive dimension on either axis falls back to the root's bounds, or to one point
    // when there is no root.
    if (size.width <= 0 || size.height <= 0) size = root ? root->bounds().size : CGSize{1, 1};
    const double scale = options.scale > 0 ? options.scale : 1;
    // Pixel dimensions round up: 100.5 points at scale 2 give 201 pixels, and 10.2 points at scale
    // 1 give 11.
    auto canvas = std::make_unique<Canvas>(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    cairo_t* cr = cairo_create(canvas->surface());
    // Scaling before painting lets the background and Painter work in points.
    cairo_scale(cr, scale, scale);
    const UIColor& bg = options.background;
    cairo_set_source_rgba(cr, bg.red(), bg.green(), bg.blue(), bg.alpha());
    cairo_paint(cr);
    Painter painter;
    // paintScreen adds the overlays and, when asked, the status bar over the tree; paint draws the
    // tree alone.
    if (options.overlays) painter.paintScreen(cr, root, size, options.statusBar);
    else painter.paint(cr, root);
    cairo_destroy(cr);
    return canvas;
}

bool writeScreenshot(UIView* root, const std::filesystem::path& file, const FrameOptions& options) {
    auto canvas = renderView(root, options);
    return canvas->writePNG(file);
}

}  // namespace render

namespace render {

std::unique_ptr<Canvas> renderScreen(double scale) {
    FrameOptions o;
    o.size = UIScreen::mainScreen().bounds().size;
    o.scale = scale;
    o.background = UIColor::blackColor();
    o.statusBar = true;
    return renderView(UIApplication::sharedApplication().keyWindow(), o);
}

bool writeScreenshot(const std::filesystem::path& file, double scale) {
    return renderScreen(scale)->writePNG(file);
}

}  // namespace render
