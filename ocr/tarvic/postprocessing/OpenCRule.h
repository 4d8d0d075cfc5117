#pragma once
// Reads a c that the class means took for an o as a c. A photographed c
// blurs into a round blob the means score as an o, but its right side stays
// open: across its middle rows the ink ends at the left stroke, where an o's
// ring holds ink at its right edge on every row.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The middle rows looked at: from this share of the glyph's height...
inline constexpr float kOpenSideFrom = 0.45f;
/// ... to this share (at least one row).
inline constexpr float kOpenSideTo = 0.55f;
/// The right side of the glyph lies right of this share of its width.
inline constexpr float kOpenSideShare = 0.6f;
/// In each middle row the ink of the right side is less than this share of
/// the ink left of it.
inline constexpr float kOpenSideInkShare = 0.5f;
/// A glyph lower than this many rows is not measured.
inline constexpr int32_t kOpenSideMinRows = 8;

/// Every middle row (kOpenSideFrom to kOpenSideTo of the height) holds ink
/// left of kOpenSideShare of the width, and right of it less than
/// kOpenSideInkShare as much (a photographed c of Nimbus Sans 32 px: 4
/// columns of its stroke, a hairline of one column across the opening). An
/// o's ring is as thick on either side. False for a character without runs
/// or lower than kOpenSideMinRows.
bool hasOpenRightSide(const TarvicChar& character);

/// An "o" with an open right side (hasOpenRightSide) becomes a c, and so do
/// its candidates of o, with their scores. True when it changed.
bool readOpenOAsC(TarvicChar& character);

}  // namespace ocr
