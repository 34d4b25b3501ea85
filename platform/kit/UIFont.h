#pragma once
// Fonts: the system font, its bold form, or a font by name, each at a size in
// points. A plain value.

#include <string>

class UIFont {
public:
    UIFont() = default;

    static UIFont systemFontOfSize(double size) { return UIFont("", false, size); }
    static UIFont boldSystemFontOfSize(double size) { return UIFont("", true, size); }
    // A named font; names ending in "-Bold" are bold.
    static UIFont fontWithNamesize(const std::string& name, double size);

    // "" for the system font.
    const std::string& fontName() const { return m_name; }
    bool isSystemFont() const { return m_name.empty(); }
    bool isBold() const { return m_bold; }
    double pointSize() const { return m_size; }
    // Height of one line of text in this font (see TextMeasure.h).
    double lineHeight() const;

    bool operator==(const UIFont&) const = default;
    std::string description() const;

private:
    UIFont(std::string name, bool bold, double size) : m_name(std::move(name)), m_bold(bold), m_size(size) {}
    std::string m_name;
    bool m_bold = false;
    double m_size = 17;
};
