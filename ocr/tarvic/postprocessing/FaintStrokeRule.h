#pragma once
// Grows a glyph back over the thin strokes the page's threshold cut off.
// A serif face photographed at low contrast keeps its thick stems dark, but
// its hairlines (the arms of a T, the bar of an H, the thin diagonal of an
// M, the ends of a C) come out of the tone map light grey or white and fall
// on the paper's side of the page-wide threshold: the T reads J, 7 or 1,
// the H "11", the C "(!". On the gray image, before the tone map, the
// glyph's own region tells its ink from its paper better than the whole
// page does.

#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// A pixel of the region round a glyph is ink when it is darker than this
/// share of the way from the glyph's ink (the median of its pixels) up to
/// the region's paper (the median of the pixels of no glyph).
inline constexpr float kFaintInkShare = 0.7f;
/// A glyph is grown again only when it is unsure or scores below this.
inline constexpr float kFaintSeedScore = 0.8f;
/// The grown glyph must not hold more than this share of another glyph's
/// box: the growth ran through a glyph of its own.
inline constexpr float kFaintTakenShare = 0.5f;

/// What growing a glyph gave: its pixels as runs (row order, left to right)
/// and their box; the neighbour the growth took in, or none.
struct FaintGrowth {
    std::vector<TarvicRun> runs;
    cv::Rect box;
    const TarvicChar* partner = nullptr;
};

/// Grows `seed` over the pixels of `page` 8-connected to its ink that are
/// darker than the region's own threshold (kFaintInkShare), within the rows
/// of the line's box and up to a line height either side of the seed. The
/// pixels of the line's other glyphs, and those next to them, stop the
/// growth, but for `partner`'s (when not null), which the growth may run
/// through. False when the page is not 8-bit gray; with a partner, when the
/// growth does not reach it; alone, when the seed's box did not grow.
bool growFaintStrokes(const cv::Mat& page, const TarvicLine& line, const TarvicChar& seed,
                      const TarvicChar* partner, FaintGrowth& out);

}  // namespace ocr
