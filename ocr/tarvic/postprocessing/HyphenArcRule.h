#pragma once
// Mends a hyphen run into the round digit after it: the blob is cut where
// the digit's left arc ends, so the hyphen and the arc read "4" and the
// right arc ")" ("20724)6-27" for 2072-06-27); and a hyphen taken in by the
// digit before it ("208405-17" for 2084-05-17).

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

/// In the token [first, end) of `chars`, a "4" after a digit whose shape
/// starts with a hyphen's bar, followed by a ")" and then a digit or hyphen,
/// is the hyphen and the left arc of a 0: the "4" becomes the hyphen (its box
/// and shape cut to the bar) and the ")" the 0 (taking the arc). After a
/// hyphen the split already cut the bar's first part off: the "4" holds the
/// bar's stub and the arc, the right arc reads ")" or "1" ("2099-413-10"),
/// the stub joins the hyphen before it and the arc the 0, and the "4" goes.
/// True when the line changed.
bool readHyphenRunIntoArc(std::list<TarvicChar>& chars, std::list<TarvicChar>::iterator first,
                          std::list<TarvicChar>::iterator end);

/// The number of trailing columns of `character`'s shape that form a
/// hyphen's bar (each as hyphenBarColumns measures the leading ones, at
/// least kHyphenBarColumns of them) whose first column shares no row with the
/// column before it: a blank column lies between, or the rest of the ink
/// meets the bar at a corner only (a 4's own bar runs on in the rows it
/// holds). 0 when the shape does not end so.
int32_t trailingHyphenColumns(const TarvicChar& character);

/// In the token [first, end) of `chars`, a digit followed by a digit whose
/// shape ends in a hyphen's bar apart from its ink (trailingHyphenColumns)
/// holds the hyphen between the two: a thin photographed hyphen one row
/// high, too flat for a glyph of its own, was taken in by the digit before it
/// ("208405-17" of 2084-05-17). The bar becomes a hyphen after the digit,
/// which keeps the rest of its box and shape. True when the line changed.
bool readTrailingHyphen(std::list<TarvicChar>& chars, std::list<TarvicChar>::iterator first,
                        std::list<TarvicChar>::iterator end);

}  // namespace ocr
