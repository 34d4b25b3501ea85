#pragma once
// One frame drawn off screen: a view tree rendered into an image in memory,
// for screenshots (`--screenshot FILE`) and for tests that look at pixels.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/kit/UIColor.h"
#include "platform/kit/UIView.h"

typedef struct _cairo_surface cairo_surface_t;

namespace render {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Pixel&) const = default;
};

// An image of device pixels (premultiplied ARGB32 underneath).
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const;
    int height() const;
    // The pixel at device coordinates, not premultiplied; transparent
    // outside the image.
    Pixel pixel(int x, int y) const;
    bool writePNG(const std::filesystem::path& file) const;
    cairo_surface_t* surface() const { return m_surface; }

private:
    cairo_surface_t* m_surface;
};

struct FrameOptions {
    // In points; zero takes the root view's size.
    CGSize size{0, 0};
    // Device pixels per point.
    double scale = 1;
    // Under everything (a window's clear background shows it).
    UIColor background = UIColor::whiteColor();
    // The kit's alerts, action sheets and toasts over the tree.
    bool overlays = true;
    // The status bar at the top (as the application's screen has it).
    bool statusBar = false;
};

// Lays out what is pending and draws the tree under `root` into a new canvas.
std::unique_ptr<Canvas> renderView(UIView* root, const FrameOptions& options = {});
// The same, written to a PNG file. False when the file cannot be written.
bool writeScreenshot(UIView* root, const std::filesystem::path& file, const FrameOptions& options = {});

// The application's screen as the window shows it: the key window at the
// main screen's size, with the status bar, alerts, sheets and toasts
// (`--screenshot FILE`). Without a key window the screen is black.
std::unique_ptr<Canvas> renderScreen(double scale = 1);
bool writeScreenshot(const std::filesystem::path& file, double scale = 1);

}  // namespace render
