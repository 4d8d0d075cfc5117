#pragma once
// Reads a one-storey a that the class means took for an o as an a. The
// means know the two-storey a of most faces; a one-storey a is a round bowl
// like an o, but with a stem down its right side whose foot stands apart
// from the bowl at the baseline, where an o's ring closes in one run.


#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The lowest rows looked at: this share of the glyph's height, at least one
/// row.
inline constexpr float kStoreyFootRows = 0.1f;
/// The foot starts right of this share of the glyph's width...
inline constexpr float kStoreyFootFrom = 0.6f;
/// ... and ends at most this many columns from its right edge.
inline constexpr int32_t kStoreyFootEdge = 1;
/// A glyph lower than this many rows is not measured.
inline constexpr int32_t kStoreyMinRows = 10;

/// One of the lowest rows (kStoreyFootRows) holds a run that starts right of
/// kStoreyFootFrom of the width and ends within kStoreyFootEdge of the right
/// edge, with other ink left of it in that row. False for a character
/// without runs or lower than kStoreyMinRows.
bool hasStemFoot(const TarvicChar& character);

/// An "o" with a stem foot (hasStemFoot) becomes an a, and so do its
/// candidates of o, with their scores. True when it changed.
bool readFootedOAsA(TarvicChar& character);

}  // namespace ocr
