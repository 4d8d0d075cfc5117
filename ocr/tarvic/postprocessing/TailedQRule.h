#pragma once
// Reads a Q that the class means took for an O as a Q. The tail of a sans
// Q hardly leaves the bowl in some faces (Nimbus Sans, FreeSans): it
// crosses the bowl's lower right and ends a pixel or two below it, and the
// means score the photographed glyph an O by a hair. The tail still shows
// in the outline: an O's lowest rows mirror its highest ones, while the Q's
// lowest rows lie further right, their right ends most.

#include <optional>

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// How the lowest rows of a glyph's largest piece lie against its highest
/// rows, row for row from either end: the mean shift of the rows' middles
/// and the mean reach of their right ends, rightwards, in shares of the
/// piece's width.
struct BowlTail {
    float shift = 0.0f;
    float rightReach = 0.0f;
    /// The mean reach of the right ends in pixels.
    float reachPixels = 0.0f;
};

/// The rows compared at either end: this share of the piece's height,
/// rounded, and at least two.
inline constexpr float kTailRowsShare = 0.15f;
/// A piece lower than this many rows is not measured.
inline constexpr int32_t kTailMinRows = 10;

/// Nothing for a character without runs or whose largest piece (8-connected:
/// a speck or a neighbour's sliver in the box is no part of the bowl) is
/// lower than kTailMinRows. Rows empty at either end are left out.
std::optional<BowlTail> measureBowlTail(const TarvicChar& character);

/// The lowest rows lie right of the highest by at least this share of the
/// width: photographed Q's read O measured 0.052 to 0.097, O's whose Q
/// candidate scored within kTailQScore at most 0.035 ...
inline constexpr float kTailShift = 0.05f;
/// ... and their right ends reach further right by at least this share:
/// those Q's 0.075 to 0.207, those O's at most 0.023.
inline constexpr float kTailReach = 0.07f;
/// ... and by at least this many pixels: the bottom of a small photographed
/// O comes out a pixel off its top when rounded (an O of 12 rows in "TOTAL"
/// reached 1.0 pixel, 0.09 of its width), while the Q's tails reached 2.0 to
/// 7.7 pixels.
inline constexpr float kTailReachPixels = 1.5f;
/// The Q candidate scores at most this much below the O (those Q's: 0.013 to
/// 0.025; no O read right had one within 0.05, the O of a "TOTAL" with a
/// speck joined at its lower right one 0.123 below).
inline constexpr float kTailQScore = 0.1f;

/// An "O" whose best Q candidate scores within kTailQScore of it, and whose
/// lowest rows lie right of its highest (kTailShift, kTailReach and
/// kTailReachPixels), becomes a Q, and so do its candidates of O, with their
/// scores: the word post-processor takes the best-scoring capital. True when
/// it changed.
bool readTailedOAsQ(TarvicChar& character);

}  // namespace ocr
