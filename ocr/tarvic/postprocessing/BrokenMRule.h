#pragma once
// Puts together an m that the reading broke into its three stems. A
// photographed serif m loses the thin joins of its arches, read at twice
// the size ("pruox.coI11", "coII1", "coI1)"): three pieces read as stems,
// each as high as the small letters beside them, where a capital I, a one
// or an l would rise to the capitals or the ascenders.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// A piece's top and bottom stand within this share of the small letter's
/// height of the small letter's: the pieces of an m measured 0 to 0.1 of
/// it; a capital I, a one or an l rises 0.3 to 0.45 above it.
inline constexpr float kBrokenMHeightShare = 0.15f;
/// The white between two pieces is at most this share of the small
/// letter's height: the broken m's stems stand 0.1 to 0.25 apart, the
/// letters of a word a third of it and more.
inline constexpr float kBrokenMGapShare = 0.3f;

/// The character is read as a piece of a broken m: I, l, 1, '|', ')', '('
/// or r.
bool isBrokenMPiece(const TarvicChar& character);

/// Three uncertain characters in a row read as pieces (isBrokenMPiece), at
/// least two of them stems (not r), standing as high as a small letter
/// without ascender or descender just before or after them
/// (kBrokenMHeightShare) and at most kBrokenMGapShare of its height apart,
/// become one glyph read m (the first piece's place, the union of the boxes
/// and their ink; the least score of the three, uncertain). True when a run
/// joined.
bool joinStemsAsM(TarvicLine& line);

}  // namespace ocr
