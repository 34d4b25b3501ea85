// The floor of web_page_bench: the same chapter parsed, laid out and its
// first screen drawn with litehtml and cairo in one process, from files,
// with nothing between them. Prints nothing; its running time is the floor.
//
//   web_page_floor FOLDER PAGE WIDTH HEIGHT

#include <cairo.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "platform/web/HtmlDocument.h"

namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string folder = argv[1];
    const std::string base = "http://127.0.0.1/";
    const double width = std::atof(argv[3]);
    const double height = std::atof(argv[4]);
    auto html = readFile(folder + "/" + argv[2]);
    if (!html) return 1;
    web::HtmlDocument page(
        *html, base + argv[2],
        [&](const std::string& address) -> std::optional<std::string> {
            if (address.rfind(base, 0) != 0) return std::nullopt;
            return readFile(folder + "/" + address.substr(base.size()));
        },
        width);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    page.draw(cr, {{0, 0}, {width, height}});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return page.empty() ? 1 : 0;
}
