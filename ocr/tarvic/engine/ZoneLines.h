#pragma once
// The lines of a machine-readable zone. Every line of a zone runs its whole
// width (30, 36 or 44 characters), so a line of a few characters found
// apart from the others is no line of its own: it is the end of a line that
// the line grouping left behind (the fillers at the end of a tilted line,
// which stand higher than the letters), or a speck of noise read as a
// filler.

#include <cstdint>

#include "ocr/result/ZonePlaces.h"

namespace ocr {

class TarvicResult;
class TarvicModelStorage;
struct TarvicEngineOptions;
class TarvicImageSet;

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

/// A line at most this many characters longer than its zone's width holds
/// specks or pieces of glyphs read as characters; one longer still is left
/// as it is.
inline constexpr int32_t kZoneMaxExtraChars = 2;
/// Two characters whose middles lie less than this share of the line's
/// pitch (the median distance between neighbouring middles) apart are one
/// glyph's place: OCR-B sets every character on one pitch.
inline constexpr double kZoneCrowdedPitch = 0.6;
/// An end character whose middle lies more than this share of the pitch
/// beyond the middles of the same end of every line of the zone's width
/// stands outside the zone.
inline constexpr double kZoneOutsidePitch = 0.5;

/// The width of the zone that `result` holds (zoneWidthOfLines of its lines
/// with visible characters).
int32_t zoneWidth(const TarvicResult& result);

/// Takes the characters too many out of each line that is at most
/// kZoneMaxExtraChars longer than zoneWidth: one at a time, the end
/// character that stands outside the zone (kZoneOutsidePitch against the
/// lines of the zone's width), else, of the two nearest neighbours closer
/// than kZoneCrowdedPitch, the one of less ink; a line with neither is left
/// with what it has.
void trimZoneLines(TarvicResult& result);

/// A character at least this many of its line's pitches wide holds two
/// glyphs run together: an OCR-B glyph is narrower than the pitch.
inline constexpr double kZoneWidePitch = 1.4;

/// In each line with fewer characters than zoneWidth (at most
/// kZoneMaxExtraChars fewer), cuts the widest characters of at least
/// kZoneWidePitch pitches, one for each character missing, at their middle
/// column into two, and classifies both pieces with the options' model.
void splitZoneWideChars(TarvicResult& result, TarvicModelStorage* storage, const TarvicImageSet& images,
                        const TarvicEngineOptions& options);

}  // namespace ocr
