#pragma once
// The lines of a machine-readable zone. Every line of a zone runs its whole
// width (30, 36 or 44 characters), so a line of a few characters found
// apart from the others is no line of its own: it is the end of a line that
// the line grouping left behind (the fillers at the end of a tilted line,
// which stand higher than the letters), or a speck of noise read as a
// filler.

#include <cstdint>

namespace ocr {

class TarvicResult;

/// A line with fewer characters (white space aside) than this share of the
/// longest line's is a piece.
inline constexpr double kZonePieceShare = 0.25;
/// A piece joins the line at whose end it stands: its middle row lies within
/// half the height of the line's end character from that character's middle
/// row, and it begins (or, before the line, ends) at most this many of those
/// heights from that character.
inline constexpr double kZonePieceGap = 3.0;
/// Below this many characters in its longest line the result is left alone.
inline constexpr int32_t kZoneMinLineLength = 8;

/// Joins each piece of a zone's result to the line at whose end it stands
/// (its characters after the line's last or before its first, in their
/// order), and drops the pieces that stand at no line's end; lines and
/// blocks left without characters go, and the boxes are computed again.
void joinZonePieces(TarvicResult& result);

}  // namespace ocr
