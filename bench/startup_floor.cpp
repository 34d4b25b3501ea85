// The floor of the start-up and memory benchmarks: the least a program that
// shows our first frame must do. It links the same display libraries as
// mochuan (SDL2, cairo, pango), opens the same fonts (the first frame's
// titles are bold, its other texts regular: two font files) and draws one
// line of Chinese text in them at the device's size.
//
//   startup_floor WIDTH HEIGHT FILE
//       draws into an image and writes it as a PNG with the program's own
//       PNG writer (platform/render/PngFile), then exits;
//   startup_floor --window WIDTH HEIGHT
//       opens an SDL window of that many points, 2 pixels a point where the
//       program would choose so (a display of 144 dpi or more where it
//       fits), draws straight into the window's surface and shows it; then
//       writes a byte to the pipe MOCHUAN_FRAME_SHOWN_FD names (as mochuan
//       does after its first frame) and waits until it is closed or ended.

#include <SDL.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/render/PngFile.h"

namespace {

void drawLine(cairo_t* cr, double scale) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 17px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_markup(layout, "<b>增值服务</b> i听 知岸测试 墨川书城", -1);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, 10, 10);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

int screenshot(int width, int height, const char* file) {
    // SDL is linked and its version asked, as the window program links it.
    SDL_version version;
    SDL_GetVersion(&version);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    drawLine(cr, 1);
    cairo_destroy(cr);
    const bool ok = render::writePNG(surface, file);
    cairo_surface_destroy(surface);
    return ok && version.major == 2 ? 0 : 1;
}

int window(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    double scale = 1;
    float ddpi = 0, hdpi = 0, vdpi = 0;
    SDL_Rect usable{};
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0 && hdpi >= 144 && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
        usable.w >= width * 2 && usable.h >= height * 2)
        scale = 2;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* w = SDL_CreateWindow("startup_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     int(std::lround(width * scale)), int(std::lround(height * scale)),
                                     SDL_WINDOW_SHOWN);
    SDL_Surface* target = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!target || target->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "startup_floor: no window surface of 32-bit pixels: %s\n", SDL_GetError());
        return 1;
    }
    SDL_LockSurface(target);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels),
                                                                   CAIRO_FORMAT_RGB24, target->w, target->h,
                                                                   target->pitch);
    cairo_t* cr = cairo_create(surface);
    drawLine(cr, scale);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(w);
    if (const char* fd = std::getenv("MOCHUAN_FRAME_SHOWN_FD")) {
        const int n = std::atoi(fd);
        if (n > 2) {
            [[maybe_unused]] const ssize_t written = ::write(n, "1", 1);
            ::close(n);
        }
    }
    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) break;
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--window") == 0) return window(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 4) return screenshot(std::atoi(argv[1]), std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: startup_floor WIDTH HEIGHT FILE | startup_floor --window WIDTH HEIGHT\n");
    return 2;
}
