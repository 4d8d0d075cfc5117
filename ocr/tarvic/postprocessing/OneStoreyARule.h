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
/// Higher rows looked at, up to this share of the glyph's height, where the
/// row below holds no ink under the foot, the stem's end: photographed, the
/// bowl of a one-storey a sags a row or two below its stem's foot (Andika
/// at 22 to 40 pixels), where an o's ring goes on down under its split.
inline constexpr float kStoreyOpenFootRows = 0.2f;
/// Ink of the row below that reaches within this many columns of such a
/// foot's ends is under it: a small serif o's ring splits into its two
/// sides a row above its bottom, and the bottom run meets the right side
/// only at a corner (Nimbus Roman at 24 pixels: side 7 to 8, bottom 3 to 6).
inline constexpr int32_t kStoreyUnderReach = 1;
/// Ink of the row below such a foot that starts under it and ends at most
/// this many columns left of the foot's right end is its stem going on
/// straight down (Andika,
/// whose stem reaches a row or two below the bowl); a ring's side curving
/// in under it ends further left.
inline constexpr int32_t kStoreyStemNarrowing = 1;
/// The background between the bowl and such a foot reaches no higher than
/// this share of the glyph's height below its top: the bowl closes above
/// the foot. A serif o photographed with its thin bottom lost opens its
/// counter there instead.
inline constexpr float kStoreyGapRise = 0.5f;
/// The foot starts right of this share of the glyph's width...
inline constexpr float kStoreyFootFrom = 0.6f;
/// ... and ends at most this many columns from its right edge.
inline constexpr int32_t kStoreyFootEdge = 1;
/// A glyph lower than this many rows is not measured.
inline constexpr int32_t kStoreyMinRows = 10;

/// One of the lowest rows (kStoreyFootRows) holds a run that starts right of
/// kStoreyFootFrom of the width and ends within kStoreyFootEdge of the right
/// edge, with other ink left of it in that row; or one of the rows above up
/// to kStoreyOpenFootRows does, and no run of the row below it overlaps that
/// run, or only the stem going on down does (kStoreyStemNarrowing) and the
/// background just left of the foot rises no higher than kStoreyGapRise.
/// False for a character without runs or lower than kStoreyMinRows.
bool hasStemFoot(const TarvicChar& character);

/// An "o" with a stem foot (hasStemFoot) becomes an a, and so do its
/// candidates of o, with their scores. True when it changed.
bool readFootedOAsA(TarvicChar& character);

/// The stem of a one-storey a stands as high as its bowl: its top at most
/// this share of the bowl's height above or below the bowl's top, and so its
/// bottom against the bowl's bottom. A stem read I, l or 1 rises to the
/// ascenders, about 1.4 times the x-height.
inline constexpr float kBowlStemShare = 0.15f;

/// A one-storey a that the split cut into its bowl and stem ("cI", "c1" of
/// a face the means lack): a "c" whose box touches or overlaps the box of
/// the next glyph of its line, a stem read I, l, 1 or '|' whose top and
/// bottom stand within kBowlStemShare of the c's height of the c's, becomes
/// one glyph read a (the c's place, the union of both boxes and their ink;
/// the lower score of the two, uncertain). True when a pair joined.
bool joinBowlAndStemAsA(TarvicLine& line);

}  // namespace ocr
