#pragma once
// A colour as the drawing code takes it: red, green, blue and alpha as
// straight (not premultiplied) fractions from 0 to 1.

namespace plat {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color rgba(double r, double g, double b, double a = 1.0) { return Color{r, g, b, a}; }
    /// From 8-bit components, 0 to 255.
    static constexpr Color rgba8(int r, int g, int b, int a = 255) {
        return Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
    }
    static constexpr Color white(double gray = 1.0, double a = 1.0) { return Color{gray, gray, gray, a}; }
    static constexpr Color black(double a = 1.0) { return Color{0, 0, 0, a}; }
    static constexpr Color clear() { return Color{0, 0, 0, 0}; }

    /// The same colour with its alpha multiplied by `factor`.
    constexpr Color withAlphaScaled(double factor) const { return Color{red, green, blue, alpha * factor}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace plat
