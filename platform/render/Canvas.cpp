#include "platform/render/Canvas.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/kit/UIApplication.h"
#include "platform/render/Painter.h"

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
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + size_t(y) * stride + size_t(x) * 4);
    const uint32_t a = v >> 24;
    auto un = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
    return {un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), uint8_t(a)};
}

bool Canvas::writePNG(const std::filesystem::path& file) const {
    // libpng with fast compression (level 1, the Sub filter) rather than
    // cairo's writer at zlib's default level: screens are large flat areas,
    // which this keeps small at a fraction of the time. Opaque canvases are
    // written as RGB, others as RGBA with the colours un-premultiplied.
    cairo_surface_flush(m_surface);
    const int w = width(), h = height();
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    bool opaque = true;
    for (int y = 0; y < h && opaque; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xff) {
                opaque = false;
                break;
            }
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row(size_t(w) * 4);
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            const auto* pixels = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            unsigned char* o = row.data();
            for (int x = 0; x < w; ++x) {
                const uint32_t v = pixels[x];
                const uint32_t a = v >> 24;
                auto un = [a](uint32_t c) {
                    return (unsigned char)(a == 0xff ? c : a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
                };
                *o++ = un((v >> 16) & 0xff);
                *o++ = un((v >> 8) & 0xff);
                *o++ = un(v & 0xff);
                if (!opaque) *o++ = (unsigned char)a;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(out) == 0 && ok;
}

std::unique_ptr<Canvas> renderView(UIView* root, const FrameOptions& options) {
    if (root) UIView::layoutAllPending();
    CGSize size = options.size;
    if (size.width <= 0 || size.height <= 0) size = root ? root->bounds().size : CGSize{1, 1};
    const double scale = options.scale > 0 ? options.scale : 1;
    auto canvas = std::make_unique<Canvas>(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    cairo_t* cr = cairo_create(canvas->surface());
    cairo_scale(cr, scale, scale);
    const UIColor& bg = options.background;
    cairo_set_source_rgba(cr, bg.red(), bg.green(), bg.blue(), bg.alpha());
    cairo_paint(cr);
    Painter painter;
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
