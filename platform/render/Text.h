#pragma once
// Text with pango: the laid-out text the painter draws and the measurer the
// window installs in place of the kit's deterministic one, both from one
// pango context so that what is measured is what is drawn.
//
// Every font maps to the CJK sans face (Noto Sans CJK SC), bold where the
// font is bold, at its size in points (user-space units), except the fonts
// named by the generic families below (web pages' text): those are drawn in
// fontconfig's face of the family, CJK text in the Noto CJK face of its kind. A line is 1.2 x the
// size high, as in the kit's deterministic metric, so that screens keep their
// proportions when the window measures with pango. Layouts are all made at
// one size and scaled to each font's when measured and drawn (see Text.cpp).

#include <memory>
#include <string>

#include "platform/kit/TextMeasure.h"
#include "platform/kit/UILabel.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _cairo cairo_t;

namespace render {

// Font names (UIFont::fontWithNamesize; "-Bold" at the end for bold) drawn in
// the generic families' faces.
inline constexpr const char* kSansSerifFontName = "sans-serif";
inline constexpr const char* kSerifFontName = "serif";
inline constexpr const char* kMonospaceFontName = "monospace";

// How a text is laid out.
struct TextStyle {
    UIFont font;
    NSTextAlignment alignment = NSTextAlignmentLeft;
    // <= 0: no width, so no wrapping and no truncation (the alignment then
    // has nothing to align in).
    double width = 0;
    // Wrap under the width (else one line per paragraph).
    bool wrap = false;
    // 0: any number of lines; else at most that many (with truncation).
    int maxLines = 0;
    // > 0: only lines that fit under this height (with truncation).
    double height = 0;
    NSLineBreakMode lineBreak = NSLineBreakByWordWrapping;
};

// The pango side of text, for the painter and the measurer. One per thread
// (pango's cairo font map is per thread); layouts are cached by text and style.
class TextEngine {
public:
    static TextEngine& shared();
    // Starts opening the regular and the bold font files on a thread of
    // their own. Cairo shares an opened file with every font map that later
    // asks for it, so the first texts measured find their faces open instead
    // of reading them while the first screen waits. Once per process.
    static void openFontsAhead();
    ~TextEngine();

    // A cached layout (owned by the engine; valid until the next call that
    // may evict, i.e. use it at once).
    PangoLayout* layout(const std::string& text, const TextStyle& style);
    // The logical size of a layout in points, at its style's size.
    static CGSize layoutSize(PangoLayout* layout);
    // Layouts are made at one size: the factor from it to the style's (1 for
    // layouts the engine did not make). Positions read from a layout are
    // multiplied by it.
    static double layoutScale(PangoLayout* layout);
    // Draws the layout at its style's size with its top left corner at the
    // current point (pango_cairo_show_layout, scaled).
    static void show(cairo_t* cr, PangoLayout* layout);
    double lineHeight(const UIFont& font) const { return font.pointSize() * 1.2; }

    // Marks the start of a frame: layouts not used for many frames are dropped.
    void beginFrame();
    size_t cachedLayouts() const;
    // Layouts made (text shaped) by this engine so far.
    size_t layoutsMade() const;

private:
    TextEngine();
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The kit's TextMeasurer answered by pango.
class PangoTextMeasurer : public TextMeasurer {
public:
    CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const override;
    double lineHeight(const UIFont& font) const override;
};

// Switches the kit's text measurement to pango (true) or back to the
// deterministic metric (false). The window switches it on while it runs.
void usePangoTextMeasurement(bool on);

}  // namespace render
