#pragma once
// Writing a cairo image surface (ARGB32 or RGB24) to a PNG file: libpng with
// fast compression (level 1, the Sub filter) rather than cairo's writer at
// zlib's default level, since screens are large flat areas that this keeps
// small at a fraction of the time. Opaque images are written as RGB, others
// as RGBA with the colours un-premultiplied. Depends on cairo and libpng
// only (the start-up benchmark's floor program writes its PNG with it too).

#include <filesystem>

typedef struct _cairo_surface cairo_surface_t;

namespace render {

// False when the file cannot be written or the surface is no image.
bool writePNG(cairo_surface_t* image, const std::filesystem::path& file);

}  // namespace render
