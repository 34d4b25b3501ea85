// The floor of the start-up benchmark: the least a program that shows our
// first frame must do. It links the same display libraries as mochuan (SDL2,
// cairo, pango), opens the same fonts (the first frame's titles are bold,
// its other texts regular: two font files), draws one line of Chinese text
// in them on a surface of the device's size and writes it as a PNG, then
// exits.
//
//   startup_floor WIDTH HEIGHT FILE

#include <SDL.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_floor WIDTH HEIGHT FILE\n");
        return 2;
    }
    // SDL is linked and its version asked, as the window program links it.
    SDL_version version;
    SDL_GetVersion(&version);

    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC 17px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_markup(layout, "<b>增值服务</b> i听 知岸测试 墨川书城", -1);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, 10, 10);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, argv[3]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok && version.major == 2 ? 0 : 1;
}
