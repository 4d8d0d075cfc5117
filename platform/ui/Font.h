#pragma once
// A font of the view tree: the system font is DejaVu Sans at a size in points
// and a weight.

#include <string>

#include "platform/graphics/TextStyle.h"

namespace plat {

struct Font {
    std::string family = "DejaVu Sans";
    double size = 17;
    int weight = 400;  ///< 100 thin ... 400 regular, 500 medium, 700 bold
    bool italic = false;

    static Font systemFont(double size, int weight = 400) { return Font{"DejaVu Sans", size, weight, false}; }
    static Font boldSystemFont(double size) { return systemFont(size, 700); }

    /// A text style with this font and the given colour, alignment and line limit.
    TextStyle style(const Color& color, TextAlignment alignment = TextAlignment::Left, int maxLines = 1,
                    double wrapWidth = 0) const {
        TextStyle s;
        s.fontFamily = family;
        s.fontSize = size;
        s.weight = weight;
        s.italic = italic;
        s.color = color;
        s.alignment = alignment;
        s.maxLines = maxLines;
        s.wrapWidth = wrapWidth;
        return s;
    }

    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace plat
