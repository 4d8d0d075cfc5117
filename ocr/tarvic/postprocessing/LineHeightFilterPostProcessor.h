#pragma once
// Removes lines whose height lies outside the range the caller allows.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// A dropped line of at least this many characters counts as text the
/// engine may read at twice the size (TarvicResult::lowLinesDropped_).
inline constexpr int32_t kLowLineLeastChars = 3;

/// A low line of text (at least half the least height, kLowLineLeastChars
/// characters or more) stays when it is at least this share of the median
/// height of the lines that pass: a line of small letters alone ("come see
/// us") stands at the x-height of the page's lines, 0.44 to 0.58 of the
/// height of a line with ascenders and descenders in the fonts measured.
inline constexpr float kSmallLettersShare = 0.4f;

/// Only where the passing lines' median height is at least this do low
/// lines of small letters stay: lower lines are small print, which the
/// engine reads again at twice the size (kSmallTextLineHeight), and there a
/// low line kept in the first read changed which read won on a turned price
/// list of 18-pixel text.
inline constexpr int32_t kSmallLettersLeastMedian = 24;

/// The median height of the lines from `low` to `high` pixels high; 0 when
/// there are none.
int32_t keptLinesMedianHeight(const TarvicResult& result, int32_t low, int32_t high);

class LineHeightFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// Always runs: lines lower than minimalLineHeight_ or higher than
    /// maximalLineHeight_ go, then empty blocks; the boxes are recomputed.
    /// Low lines of text that twice the size would let pass are counted,
    /// and those at kSmallLettersShare of the passing lines' median height
    /// or more stay (the count still lets a page of small print be read at
    /// twice the size).
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;
};

}  // namespace ocr
