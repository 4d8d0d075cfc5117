#pragma once
// Tells a P from an R by the leg. An R's leg runs from the bowl down to the
// baseline at its right edge; a P's stem stands alone below the bowl. Under
// blur the class means take a P whose bowl has thickened for an R, but the
// rows of its foot still hold ink at the stem only. A P cut apart from the
// glyph after it keeps a piece of that glyph in its box, apart from its own
// ink, where an R's leg would stand.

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

/// The R touches or overlaps the next glyph of its line (spaces aside), its
/// ink falls apart into pieces (8-connected), and the largest of them has no
/// leg (as hasLeg measures it in the R's box): the ink at its lower right is
/// a piece of the neighbour's stroke left in its box when the two were cut
/// apart (the left leg of the A of a photographed "PAID"), no leg of its own,
/// which leaves the bowl. False for a character lower than kLegMinRows.
bool hasCutNeighbourLeg(const TarvicChar& character);

/// An "R" whose leg is a cut neighbour's piece (hasCutNeighbourLeg) becomes
/// a P, and so do its candidates of R, with their scores. True when it
/// changed.
bool readCutLegRAsP(TarvicChar& character);

}  // namespace ocr
