/*
 * Writes a cairo ARGB32 or RGB24 image surface to a PNG file through libpng. An ARGB32 surface is
 * scanned first to learn whether every pixel is opaque, which chooses RGB or RGBA output. Each row
 * of cairo's 32-bit pixels is then unpacked into bytes in a reused buffer and handed to libpng,
 * with colours un-premultiplied. A libpng error jumps back to the setjmp, leaving the result
 * false, and the file is closed in every case after it opened.
 */
#include "platform/render/PngFile.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace render {

bool writePNG(cairo_surface_t* image, const std::filesystem::path& file) {
    if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    // Pending drawing must reach the pixel data before it is read.
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const bool alpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
    if (!data || (!alpha && cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)) return false;
    bool opaque = true;
    // An RGB24 surface skips the scan: its top byte is unused and it is always written opaque.
    for (int y = 0; y < h && opaque && alpha; ++y) {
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
    // A libpng error longjmps back here with a nonzero value, skipping the writing and leaving ok
    // false.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        // Fast compression of unfiltered rows: screens of flat colours and
        // text compress as small with no filter as with one, in fewer steps.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            const auto* pixels = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            unsigned char* o = row.data();
            for (int x = 0; x < w; ++x) {
                const uint32_t v = pixels[x];
                const uint32_t a = alpha ? v >> 24 : 0xff;
                auto un = [a](uint32_t c) {
                    // Un-premultiplies with rounding, clamped to 255: c=64, a=128 gives
                    // (16320+64)/128 = 128; a fully transparent pixel gives 0.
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
    // A failed close, such as a final flush that fails, also makes the write fail.
    return std::fclose(out) == 0 && ok;
}

}  // namespace render
