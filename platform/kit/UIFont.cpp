/*
 * Builds named fonts, gets line height from the shared text measurer, and formats a font as its
 * name and size.
 */
#include "platform/kit/UIFont.h"

#include <cstdio>

#include "platform/kit/TextMeasure.h"

UIFont UIFont::fontWithNamesize(const std::string& name, double size) {
    // A name ending in "-Bold" is bold; a name shorter than five characters is never bold.
    bool bold = name.size() >= 5 && name.compare(name.size() - 5, 5, "-Bold") == 0;
    return UIFont(name, bold, size);
}

double UIFont::lineHeight() const {
    return TextMeasure::measurer().lineHeight(*this);
}

std::string UIFont::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %g", m_size);
    return (m_name.empty() ? std::string(m_bold ? "bold system" : "system") : m_name) + buf;
}
