#pragma once
// Colours: red, green, blue and alpha from 0 to 1. A plain value; the clear
// colour (alpha 0) stands for "no colour".

#include <string>

class UIColor {
public:
    constexpr UIColor() = default;
    constexpr UIColor(double r, double g, double b, double a = 1) : m_r(r), m_g(g), m_b(b), m_a(a) {}

    static UIColor colorWithRedgreenbluealpha(double r, double g, double b, double a) { return {r, g, b, a}; }
    static UIColor colorWithWhitealpha(double white, double a) { return {white, white, white, a}; }
    // Components out of 255 (alpha out of 1), as the screens give them.
    static UIColor fromRGB255(double r, double g, double b, double a = 1) { return {r / 255, g / 255, b / 255, a}; }

    static UIColor clearColor() { return {0, 0, 0, 0}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor blackColor() { return {0, 0, 0, 1}; }
    static UIColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static UIColor lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static UIColor darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static UIColor redColor() { return {1, 0, 0, 1}; }
    static UIColor greenColor() { return {0, 1, 0, 1}; }
    static UIColor blueColor() { return {0, 0, 1, 1}; }

    double red() const { return m_r; }
    double green() const { return m_g; }
    double blue() const { return m_b; }
    double alpha() const { return m_a; }
    bool isClear() const { return m_a <= 0; }

    UIColor colorWithAlphaComponent(double a) const { return {m_r, m_g, m_b, a}; }

    // Equal when every component agrees to within half a 1/255 step.
    bool operator==(const UIColor& o) const;
    std::string description() const;

private:
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0;
};
