#pragma once
// Text measurement. Headless runs use a deterministic metric so that layouts
// computed from text sizes are exact in tests:
//   - each ASCII character is 0.5 x the font size wide,
//   - every other code point (CJK, full-width punctuation...) 1.0 x the size,
//   - one line is 1.2 x the size high,
//   - bold and named fonts measure like the system font of the same size,
//   - the empty (or absent) text measures 0 x 0.
// Wrapping breaks at blanks between ASCII words and between any two non-ASCII
// code points; a word wider than the limit is broken by characters; "\n"
// always starts a new line. The desktop window installs a pango measurer in
// place of this one with TextMeasure::setMeasurer.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/Geometry.h"
#include "platform/kit/UIFont.h"

enum NSLineBreakMode {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping,
    NSLineBreakByClipping,
    NSLineBreakByTruncatingHead,
    NSLineBreakByTruncatingTail,
    NSLineBreakByTruncatingMiddle,
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of `text` in `font`. `maxWidth` <= 0 means no width limit (one
    // line per "\n"-separated paragraph); `maxLines` 0 means any number.
    virtual CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const = 0;
    virtual double lineHeight(const UIFont& font) const = 0;
};

class DeterministicTextMeasurer : public TextMeasurer {
public:
    CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const override;
    double lineHeight(const UIFont& font) const override { return font.pointSize() * 12 / 10; }
};

namespace TextMeasure {
const TextMeasurer& measurer();
// nullptr restores the deterministic measurer.
void setMeasurer(std::shared_ptr<TextMeasurer> measurer);
}  // namespace TextMeasure

// NSString's measuring operations as free functions. An absent text measures 0 x 0.
// One line (no wrapping), as sizeWithFont:.
CGSize sizeWithFont(const std::optional<std::string>& text, const UIFont& font);
// Wrapped under size.width (no limit when it is <= 0); when size.height > 0
// only the whole lines that fit under it count.
CGSize sizeWithFontconstrainedToSizelineBreakMode(const std::optional<std::string>& text, const UIFont& font,
                                                  CGSize size, NSLineBreakMode mode = NSLineBreakByWordWrapping);
