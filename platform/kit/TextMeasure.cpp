/*
 * Measures text by splitting it into tokens sized from the font's point size: newlines, blanks,
 * ASCII words and single non-ASCII code points. The tokens are then laid greedily into lines under
 * an optional width limit. Blanks are held as pending space and are added only when a word follows
 * on the same line, so trailing blanks never widen a line. The measurer in use sits in a
 * function-local shared pointer that setMeasurer() swaps, and the free sizeWith functions go
 * through it.
 */
#include "platform/kit/TextMeasure.h"

#include <algorithm>
#include <vector>

namespace {

std::shared_ptr<TextMeasurer>& current() {
    static std::shared_ptr<TextMeasurer> m = std::make_shared<DeterministicTextMeasurer>();
    return m;
}

// Decodes one UTF-8 code point starting at i (invalid bytes count as one
// code point each). Returns the code point and advances i.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte 110xxxxx starts 2 bytes, 1110xxxx 3, 11110xxx 4. Any other byte, continuation
    // bytes included, counts as 1.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short by the end of the string counts its lead byte alone.
    if (i + len > s.size()) len = 1;
    // The mask keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

struct Token {
    double width = 0;
    bool space = false;
    bool newline = false;
    std::vector<double> chars;  // widths of its characters (for breaking long words)
};

std::vector<Token> tokenize(const std::string& text, double size) {
    std::vector<Token> out;
    size_t i = 0;
    bool inWord = false;
    while (i < text.size()) {
        uint32_t cp = nextCodePoint(text, i);
        if (cp == '\n') {
            out.push_back(Token{0, false, true, {}});
            inWord = false;
        } else if (cp == ' ' || cp == '\t') {
            out.push_back(Token{size * 0.5, true, false, {size * 0.5}});
            inWord = false;
        } else if (cp < 0x80) {
            // Consecutive ASCII non-blanks extend one word token, so lines break only at blanks
            // between them.
            if (!inWord) out.push_back(Token{});
            out.back().width += size * 0.5;
            out.back().chars.push_back(size * 0.5);
            inWord = true;
        } else {
            // Each non-ASCII code point is its own token, so a line may break between any two.
            out.push_back(Token{size, false, false, {size}});
            inWord = false;
        }
    }
    return out;
}

}  // namespace

CGSize DeterministicTextMeasurer::measure(const std::string& text, const UIFont& font, CGFloat maxWidth,
                                          int maxLines) const {
    if (text.empty()) return {0, 0};
    const double size = font.pointSize();
    std::vector<double> lines;  // widths
    double line = 0;            // width so far, trailing blanks excluded
    double pendingSpace = 0;    // blanks after the last word of the line
    bool lineHasContent = false;
    auto endLine = [&] {
        lines.push_back(line);
        line = 0;
        pendingSpace = 0;
        lineHasContent = false;
    };
    for (const Token& t : tokenize(text, size)) {
        if (t.newline) {
            endLine();
            continue;
        }
        if (t.space) {
            // Blanks at the start of a line are dropped.
            if (lineHasContent) pendingSpace += t.width;
            continue;
        }
        // Example with size 10 and maxWidth 40. "abcd efgh" is 20, then 5 of blank, then 20: 45 >
        // 40, so "efgh" starts a new line. The result is 20 wide and 2 x 12 = 24 high.
        if (maxWidth > 0 && lineHasContent && line + pendingSpace + t.width > maxWidth) endLine();
        if (maxWidth > 0 && t.width > maxWidth) {
            // A word wider than the limit is broken by characters.
            for (double w : t.chars) {
                if (lineHasContent && line + pendingSpace + w > maxWidth) endLine();
                line += pendingSpace + w;
                pendingSpace = 0;
                lineHasContent = true;
            }
            continue;
        }
        line += pendingSpace + t.width;
        pendingSpace = 0;
        lineHasContent = true;
    }
    // The last line is always pushed, so a text ending in "\n" counts one more, empty line.
    lines.push_back(line);
    // Lines beyond maxLines are dropped before the widest line is taken.
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) lines.resize(maxLines);
    double w = 0;
    for (double l : lines) w = std::max(w, l);
    // Clamping matters when a single character is wider than the limit.
    if (maxWidth > 0) w = std::min(w, maxWidth);
    return {w, lines.size() * lineHeight(font)};
}

namespace TextMeasure {

const TextMeasurer& measurer() {
    return *current();
}

void setMeasurer(std::shared_ptr<TextMeasurer> m) {
    current() = m ? std::move(m) : std::make_shared<DeterministicTextMeasurer>();
}

}  // namespace TextMeasure

CGSize sizeWithFont(const std::optional<std::string>& text, const UIFont& font) {
    if (!text) return {0, 0};
    return TextMeasure::measurer().measure(*text, font, 0, 0);
}

CGSize sizeWithFontconstrainedToSizelineBreakMode(const std::optional<std::string>& text, const UIFont& font,
                                                  CGSize size, NSLineBreakMode) {
    if (!text) return {0, 0};
    const TextMeasurer& m = TextMeasure::measurer();
    CGSize s = m.measure(*text, font, size.width, 0);
    if (size.height > 0 && s.height > size.height) {
        // Only whole lines that fit under the height limit count.
        const double lh = m.lineHeight(font);
        // Example: line height 12 under height 30 gives 2 lines. Under a height below 12, no whole
        // line fits and the size is 0 x 0.
        const int lines = lh > 0 ? static_cast<int>(size.height / lh) : 0;
        s = lines > 0 ? m.measure(*text, font, size.width, lines) : CGSize{0, 0};
    }
    return s;
}
