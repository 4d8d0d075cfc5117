#pragma once
// Tells a P from an R by the leg. An R's leg runs from the bowl down to the
// baseline at its right edge; a P's stem stands alone below the bowl. Under
// blur the class means take a P whose bowl has thickened for an R, but the
// rows of its foot still hold ink at the stem only.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The lowest rows looked at: this share of the glyph's height, at least one
/// row.
inline constexpr float kLegRows = 0.2f;
/// A leg's ink reaches right of this share of the glyph's width.
inline constexpr float kLegFrom = 0.55f;
/// A glyph lower than this many rows is not measured.
inline constexpr int32_t kLegMinRows = 10;

/// Some row of the lowest kLegRows holds ink right of kLegFrom of the width.
/// True for a character lower than kLegMinRows or without runs in those rows
/// (nothing is known against a leg).
bool hasLeg(const TarvicChar& character);

/// An "R" without a leg (hasLeg) becomes a P, and so do its candidates of R,
/// with their scores. True when it changed.
bool readLeglessRAsP(TarvicChar& character);

}  // namespace ocr
