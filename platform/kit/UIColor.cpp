/*
 * Compares colours with a tolerance and formats them for logs, scaling colour components to
 * 0..255.
 */
#include "platform/kit/UIColor.h"

#include <cmath>
#include <cstdio>

bool UIColor::operator==(const UIColor& o) const {
    // Half a 1/255 step: 0.5 and 0.501 compare equal.
    const double eps = 0.5 / 255;
    return std::fabs(m_r - o.m_r) < eps && std::fabs(m_g - o.m_g) < eps && std::fabs(m_b - o.m_b) < eps &&
           std::fabs(m_a - o.m_a) < eps;
}

std::string UIColor::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "rgba(%.1f, %.1f, %.1f, %.3f)", m_r * 255, m_g * 255, m_b * 255, m_a);
    return buf;
}
