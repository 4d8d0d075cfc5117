#pragma once
// How a piece of text is set: the font, its colour, and the paragraph's
// alignment, wrapping width and line limit.

#include <string>

#include <opencv2/core/types.hpp>

#include "platform/graphics/Color.h"

namespace plat {

enum class TextAlignment { Left, Center, Right, Justified };

struct TextStyle {
    std::string fontFamily = "DejaVu Sans";
    /// Font size in user-space units (points at scale 1).
    double fontSize = 17;
    /// CSS-style weight: 400 regular, 500 medium, 600 semibold, 700 bold.
    int weight = 400;
    bool italic = false;
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    /// Lines break at this width; 0 or less sets the text on one line per
    /// paragraph (explicit newlines still break).
    double wrapWidth = 0;
    /// At most this many lines are laid out; 0 for no limit.
    int maxLines = 0;
    /// When lines are cut by `maxLines` (or one line does not fit in the
    /// wrap width), the last one ends with an ellipsis. Without it, the
    /// lines beyond the limit are simply left out.
    bool truncateTail = true;
    /// Extra space between lines, in user units.
    double lineSpacing = 0;
};

/// What a laid-out text takes: its logical size (advance widths and line
/// heights, the box that alignment works in), its ink box (the pixels glyphs
/// may touch, relative to the layout's top-left), the distance from the top
/// to the first baseline, and the number of lines kept.
struct TextMetrics {
    cv::Size2d size;
    cv::Rect2d inkRect;
    double baseline = 0;
    int lineCount = 0;
};

}  // namespace plat
