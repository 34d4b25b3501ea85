#pragma once
// Images. A named image comes from resources/images/manifest.json, which gives
// its size in points; a PNG of the same name in resources/images/ is its
// picture when present (otherwise the renderer draws a placeholder of that
// size), and NAME@2x.png beside it has twice as many pixels each way. Frames
// and caps stay in points, so both draw alike: the one matching the
// resources' scale (setResourceScale) is taken when present, else the
// other. Images are also made from encoded PNG/JPEG bytes (decoded with
// stb_image, one pixel per point) and from a single colour.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/Geometry.h"
#include "platform/kit/UIColor.h"

class UIImage {
public:
    // The manifest image of that name, with or without ".png"; nullptr for a
    // name the manifest does not list. Images are cached by name.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // Whether the manifest lists the name (with or without ".png").
    static bool isKnownName(const std::string& name);
    // Decoded PNG or JPEG bytes, ready to draw (any thread: decoding off the
    // main loop's frames leaves nothing for a frame to do); nullptr when they
    // cannot be decoded.
    static std::shared_ptr<UIImage> imageWithData(const std::string& bytes);
    // Pixel width and height that PNG or JPEG bytes declare, read from the
    // header without decoding; false when they are neither.
    static bool pixelSizeOfData(const std::string& bytes, int& width, int& height);
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::filesystem::path& file);
    // A size-filling image of one colour.
    static std::shared_ptr<UIImage> imageWithColor(const UIColor& color, CGSize size = {1, 1});
    // Forgets the cached manifest and images (after the resource folder changed).
    static void reloadManifest();
    // The device pixels per point that named images are loaded for, from
    // their first use on (any thread): 2 (the default, the device's own
    // scale) takes the "@2x" pictures first, 1 (a window drawn at one pixel
    // per point) the plain ones, a quarter of the pixels to decode and keep.
    static void setResourceScale(int scale);
    static int resourceScale();
    // While on, each named image made is decoded at once on a thread of its
    // own, at the resources' scale of that moment, instead of when it is
    // first drawn: a start-up that knows its scale turns it on while its
    // first screen is made. Drawing an image whose decoding is under way
    // waits for it; one still waiting its turn is decoded where it is drawn.
    static void decodeNamedAhead(bool on);

    // A copy drawn stretched, keeping `left` points at the left and right
    // and `top` points at the top and bottom unstretched.
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidthtopCapHeight(int left, int top) const;
    std::shared_ptr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& caps) const;

    CGSize size() const { return m_size; }
    // The manifest name (without ".png"); empty for other images.
    const std::string& name() const { return m_name; }
    int leftCapWidth() const { return static_cast<int>(m_caps.left); }
    int topCapHeight() const { return static_cast<int>(m_caps.top); }
    const UIEdgeInsets& capInsets() const { return m_caps; }
    bool isStretchable() const { return m_stretchable; }
    // The single colour of a colour image.
    const std::optional<UIColor>& fillColor() const { return m_fill; }
    // The PNG drawn for a named image, when the resources hold one: the one
    // its pixels came from, or before they are loaded the one they would
    // come from.
    std::optional<std::filesystem::path> file() const;

    // Pixels: decoded images at once, named images from their PNG on first
    // use. They are kept once, premultiplied by their alpha as 32-bit words
    // 0xAARRGGBB in the machine's byte order, row by row: the painter's own
    // layout, which draws them without a copy. nullptr when there are none.
    int pixelWidth() const;
    int pixelHeight() const;
    const std::shared_ptr<const std::vector<uint32_t>>& premultiplied() const;

private:
    struct Pixels {
        int width = 0;
        int height = 0;
        std::shared_ptr<const std::vector<uint32_t>> words;
        // Set once the fields above and `from` hold their final values; the
        // mutex is held while they are being loaded (by the thread that
        // decodes ahead, or where the pixels are first asked for).
        std::atomic<bool> loaded{false};
        std::mutex loading;
        void load();
        // A named image's pictures, the plain and the "@2x" one.
        std::optional<std::filesystem::path> single, doubled;
        std::optional<std::filesystem::path> from;  // the one loaded
        std::optional<std::filesystem::path> pick() const;
    };
    void loadPixels() const;

    std::string m_name;
    CGSize m_size;
    UIEdgeInsets m_caps;
    bool m_stretchable = false;
    std::optional<UIColor> m_fill;
    std::shared_ptr<Pixels> m_pixels = std::make_shared<Pixels>();
};
