#pragma once
// Paints the rules of a grey page over with the page's own background before
// text is looked for: a box drawn around a field, the lines of a table, an
// underline. Letters set a few pixels from such a rule have their edges run
// into the rule's, and the text detector then takes them for part of the
// frame and drops them with it (a boxed amount read as "_").

#include <cstdint>

#include <opencv2/core.hpp>

#include "ocr/tarvic/engine/TextDetector.h"

namespace ocr {

class RuleEraser {
public:
    /// Rules are found by the text detector's line finder and pairing, with
    /// segments at least this long: the bars and stems of letters pair up
    /// as short rules too (a T's bar, an l).
    static constexpr int32_t kRuleMinLength = 40;
    /// A rule's pixels take the median of this window around them, the
    /// paper (or the ground) beside the rule whatever its shading.
    static constexpr int kBackgroundWindow = 15;
    /// The side of the square that closes a rule's core in between the
    /// bands of its two edges.
    static constexpr int kRuleCoreClose = kBackgroundWindow / 2;
    /// A rule is long for the thickness of its ink: its band is at least
    /// this many times as long as its ink's area over that length. The stems
    /// of letters set large make edges as long as a short rule's, but stand
    /// about ten of their thicknesses tall or less.
    static constexpr int kRuleLeastAspect = 24;

    /// Whether the page holds a straight run of ink (at or below its Otsu
    /// threshold, or above it where most of the page lies below) at least
    /// kRuleMinLength long along a row or a column: a page without one has
    /// no rule to find, and the search is spared.
    static bool mayHoldRules(const cv::Mat& page);

    /// Finds the rules of the page where the contrast mask is non-zero and
    /// paints them over in place. Returns whether any pixel was painted.
    /// Both 8-bit single-channel of one size; anything else is left alone.
    /// `edges` ends as the text detector's edges of the page as it is left
    /// (TextDetector::computeEdges), empty when the page has none.
    static bool erase(cv::Mat& page, const cv::Mat& contrastMask, TextDetector::Edges& edges);
};

}  // namespace ocr
