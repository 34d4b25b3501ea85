// Draws an HTML page from a folder as the web view draws it, to a PNG: the
// pictures of docs/web beside Chromium's of the same pages.
//
//   mochuan-render-page ROOT PAGE WIDTH HEIGHT OUT.png
//   mochuan-render-page --pair LEFT.png RIGHT.png OUT.png [RIGHT_TOP]
//
// The page is ROOT/PAGE, read as if served at http://localhost/PAGE; its
// style sheets and pictures come from ROOT by the same addresses. Text is
// measured and drawn with pango as in the window. The top HEIGHT points of
// the page are drawn at WIDTH (HEIGHT 0: the whole page), on white; with a
// fragment (PAGE#name) the page is scrolled to its target first, as a
// browser opens such an address. With
// --pair, two pictures are put side by side, 8 points of grey between them,
// the right one from RIGHT_TOP down (as tall as the left one). The page's
// size and the top drawn are printed.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/render/Text.h"
#include "platform/web/HtmlDocument.h"

namespace {

const std::string kHost = "http://localhost/";

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The file under `root` that an address on the local host names; nothing for
// other hosts and for paths that leave the folder.
std::optional<std::filesystem::path> fileOf(const std::filesystem::path& root, const std::string& address) {
    if (address.compare(0, kHost.size(), kHost) != 0) return std::nullopt;
    std::string path = address.substr(kHost.size());
    path.erase(std::min(path.find_first_of("?#"), path.size()));
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 && hexValue(path[i + 2]) >= 0) {
            decoded += char(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    // Links inside the folder are followed (documentation packages link
    // their shared style sheets).
    const std::filesystem::path file = (root / decoded).lexically_normal();
    const std::string inside = (root / "").string();
    if (file.string().compare(0, inside.size(), inside) != 0) return std::nullopt;
    return file;
}


// LEFT and RIGHT side by side in OUT.
int pair(const char* left, const char* right, const char* out, int rightTop) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(left);
    cairo_surface_t* b = cairo_image_surface_create_from_png(right);
    int status = 1;
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS) {
        const int wa = cairo_image_surface_get_width(a), wb = cairo_image_surface_get_width(b);
        const int h = cairo_image_surface_get_height(a);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wa + 8 + wb, h);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_paint(cr);
        cairo_set_source_surface(cr, a, 0, 0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, b, wa + 8, -rightTop);
        cairo_paint(cr);
        cairo_destroy(cr);
        if (cairo_surface_write_to_png(surface, out) == CAIRO_STATUS_SUCCESS) status = 0;
        cairo_surface_destroy(surface);
    }
    if (status) std::cerr << "mochuan-render-page: cannot pair " << left << " and " << right << "\n";
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--pair")
        return pair(argv[2], argv[3], argv[4], argc == 6 ? std::atoi(argv[5]) : 0);
    if (argc != 6) {
        std::cerr << "usage: mochuan-render-page ROOT PAGE[#FRAGMENT] WIDTH HEIGHT OUT.png | --pair LEFT.png RIGHT.png OUT.png [RIGHT_TOP]\n";
        return 2;
    }
    const std::filesystem::path root = std::filesystem::weakly_canonical(argv[1]);
    std::string page = argv[2];
    std::string fragment;
    if (const size_t hash = page.find('#'); hash != std::string::npos) {
        fragment = page.substr(hash + 1);
        page.resize(hash);
    }
    const double width = std::atof(argv[3]);
    const double height = std::atof(argv[4]);
    auto html = readFile(root / page);
    if (!html || width <= 0 || height < 0) {
        std::cerr << "mochuan-render-page: cannot read " << (root / page) << " or bad size\n";
        return 1;
    }
    render::usePangoTextMeasurement(true);
    int status = 0;
    {
        web::HtmlDocument doc(
            *html, kHost + page,
            [&root](const std::string& address) -> std::optional<std::string> {
                auto file = fileOf(root, address);
                return file ? readFile(*file) : std::nullopt;
            },
            width);
        const CGSize size = doc.contentSize();
        const double h = height > 0 ? height : std::max(1.0, size.height);
        double top = 0;
        if (auto target = doc.anchorTop(fragment)) top = std::clamp(*target, 0.0, std::max(0.0, size.height - h));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::ceil(width)), int(std::ceil(h)));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, 0, -top);
        doc.draw(cr, CGRectMake(0, top, width, h));
        cairo_destroy(cr);
        if (cairo_surface_write_to_png(surface, argv[5]) != CAIRO_STATUS_SUCCESS) {
            std::cerr << "mochuan-render-page: cannot write " << argv[5] << "\n";
            status = 1;
        }
        cairo_surface_destroy(surface);
        std::cout << page << ": " << size.width << " x " << size.height << " points, top " << top << "\n";
    }
    render::usePangoTextMeasurement(false);
    return status;
}
