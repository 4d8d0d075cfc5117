#pragma once
// Mends a hyphen run into the round digit after it: the blob is cut where
// the digit's left arc ends, so the hyphen and the arc read "4" and the
// right arc ")" ("20724)6-27" for 2072-06-27).

#include <list>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

/// The bar's columns: at most this percent of the character's height tall...
inline constexpr int32_t kHyphenBarHeightPercent = 30;
/// ... and their middle row between these percents of the height from its
/// top (a hyphen sits at mid-height or a little below)...
inline constexpr int32_t kHyphenBarTopPercent = 35;
inline constexpr int32_t kHyphenBarBottomPercent = 80;
/// ... and a column at most kArcRisePercent of the height after them holds
/// ink over at least kArcHeightPercent of the height: a 0's arc is that tall
/// within a column or two, where a 4's diagonal rises from its bar's end a
/// row or two each column.
inline constexpr int32_t kArcRisePercent = 15;
inline constexpr int32_t kArcHeightPercent = 60;
/// The fewest columns of the bar.
inline constexpr int32_t kHyphenBarColumns = 3;

/// The number of leading columns of `character`'s shape that form a short bar
/// at mid-height ending where a tall stroke begins (see the constants above);
/// 0 when its shape does not start so.
int32_t hyphenBarColumns(const TarvicChar& character);

/// In the token [first, end), a "4" after a digit whose shape starts with a
/// hyphen's bar, followed by a ")" and then a digit or hyphen, is the hyphen
/// and the left arc of a 0: the "4" becomes the hyphen (its box and shape cut
/// to the bar) and the ")" the 0 (taking the arc). True when the line
/// changed.
bool readHyphenRunIntoArc(std::list<TarvicChar>::iterator first, std::list<TarvicChar>::iterator end);

}  // namespace ocr
