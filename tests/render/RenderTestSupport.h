#pragma once
// Helpers for looking at rendered pixels.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/kit/Geometry.h"
#include "platform/render/Canvas.h"

namespace rendertest {

// Every component within `tolerance`.
bool colorNear(render::Pixel a, render::Pixel b, int tolerance);
// Pixels inside `area` (device pixels) that differ from `background`.
int inkCount(const render::Canvas& canvas, const CGRect& area, render::Pixel background);
// The bounding box (device pixels) of those pixels, if any.
std::optional<CGRect> inkBox(const render::Canvas& canvas, const CGRect& area, render::Pixel background);
bool sameImage(const render::Canvas& a, const render::Canvas& b);
// PNG bytes of one colour (0xAARRGGBB), or of a colour per pixel.
std::string pngBytes(int width, int height, uint32_t argb);
std::string pngWith(int width, int height, const std::function<uint32_t(int x, int y)>& argb);

}  // namespace rendertest
