#pragma once
// Reads an r that the class means took for a glyph with a bar. A
// photographed r that touched the glyph after it is cut out of the pair with
// its arm running to the cut, the box's right edge, as the bar of an f or a
// T does; the means then offer those, a quote mark or a comma, and no r at
// all. But the r ends at the x-height, where an f or a T stands higher (1.3
// to 1.6 times the x-height in the bench's faces) and a quote mark or a
// comma does not reach from the baseline.

#include <string_view>

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The readings a cut r was taken for. A t is left out: a serif t stands
/// barely higher than the x-height once photographed, and the t read
/// uncertain there are t's.
inline constexpr std::u16string_view kBarReadings = u"fT',";
/// The tallest such a glyph stands and is an r, against the median height of
/// the small x-height letters nearest it.
inline constexpr float kShortBarHeight = 1.1f;
/// The lowest, likewise: a quote mark stands above the x-height letters'
/// baseline.
inline constexpr float kShortBarLeast = 0.85f;
/// The farthest its bottom stands from the median bottom of those letters,
/// in their median height.
inline constexpr float kShortBarBaseline = 0.15f;

/// Outside zones, after the splits: an uncertain glyph read as one of
/// kBarReadings in a line holding kSmallCaseReferences small x-height
/// letters (nearestXHeightLetters), from kShortBarLeast to kShortBarHeight
/// times their median height and its bottom within kShortBarBaseline of that
/// height of their median bottom, is an r: it and its candidates of its
/// reading are recoded. True when a glyph changed.
bool readShortBarAsR(TarvicLine& line);

}  // namespace ocr
