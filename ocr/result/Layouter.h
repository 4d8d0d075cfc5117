#pragma once
// Lays out the deep engine's character detections: regroups them into text
// lines (the aligner) and inserts spaces into wide gaps (the spacer).

#include <cstdint>
#include <variant>
#include <vector>

#include "ocr/result/OcrResult.h"

namespace layouter {

/// A detected character: a UTF-16 code unit, a float box (x, y the upper-left
/// corner) and its alternatives (which have no alternatives of their own).
struct LayoutChar {
    uint16_t code = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<LayoutChar> variants;

    bool operator==(const LayoutChar& other) const = default;
};

using LayoutLine = std::vector<LayoutChar>;

namespace aligner {
struct NoneAlignerParameter {
    bool operator==(const NoneAlignerParameter&) const = default;
};
struct MaxOverlapAlignerParameter {
    float overlapThreshold_ = 0.0f;
    uint64_t overlapLookback_ = 0;
    float positiveWeight_ = 0.0f;
    float negativeWeight_ = 0.0f;
    float maxLineStart_ = 0.0f;
    bool operator==(const MaxOverlapAlignerParameter&) const = default;
};
}  // namespace aligner

namespace spacer {
struct NoneSpacerParameter {
    bool operator==(const NoneSpacerParameter&) const = default;
};
struct AvgCharWidthSpacerParameter {
    float avgCharWidthThreshold_ = 0.0f;
    bool operator==(const AvgCharWidthSpacerParameter&) const = default;
};
struct AvgRelativeDistanceSpacerParameter {
    float horizontalThreshold_ = 0.0f;
    float relativeDistanceThreshold_ = 0.0f;
    bool operator==(const AvgRelativeDistanceSpacerParameter&) const = default;
};
struct AvgCharCenterDistanceSpacerParameter {
    float horizontalThreshold_ = 0.0f;
    float avgCenterDistanceThreshold_ = 0.0f;
    bool operator==(const AvgCharCenterDistanceSpacerParameter&) const = default;
};
}  // namespace spacer

/// The aligner to run; the alternatives keep their tag order (0 none, 1 max overlap).
using AlignerParameter = std::variant<aligner::NoneAlignerParameter, aligner::MaxOverlapAlignerParameter>;
/// The spacer to run (0 none, 1 average width, 2 relative distance, 3 centre distance).
using SpacerParameter =
    std::variant<spacer::NoneSpacerParameter, spacer::AvgCharWidthSpacerParameter,
                 spacer::AvgRelativeDistanceSpacerParameter, spacer::AvgCharCenterDistanceSpacerParameter>;

/// The chosen character of a position with its box as floats, and one record
/// per variant (its value and its own box).
LayoutChar toLayoutChar(const ocr::CharWithVariants& position);

/// Runs the aligner the parameter holds. The input is never changed.
std::vector<LayoutLine> align(const AlignerParameter& parameter, const std::vector<LayoutLine>& lines);
/// Runs the spacer the parameter holds on a copy of the lines.
std::vector<LayoutLine> space(const SpacerParameter& parameter, const std::vector<LayoutLine>& lines);

std::vector<LayoutLine> alignNone(const std::vector<LayoutLine>& lines);
/// Regroups all characters into lines by vertical overlap with the last
/// characters of the lines built so far, left to right; lines come out
/// ordered by the y of their first character. Equal keys keep input order.
std::vector<LayoutLine> alignMaxOverlap(const aligner::MaxOverlapAlignerParameter& parameter,
                                        const std::vector<LayoutLine>& lines);
/// How much more than the best line so far (ending in `bestLast`) another
/// line (ending in `last`) must overlap a character to take it instead. With
/// r the distance of the two ends over the narrower width: when the best
/// line ends right of the other, wP r / (wP r + 1) + 1 (the other must
/// overlap more); else 1 / (wN r + 1).
float lineChoiceWeight(const aligner::MaxOverlapAlignerParameter& parameter, const LayoutChar& bestLast,
                       const LayoutChar& last);

std::vector<LayoutLine> spaceNone(const std::vector<LayoutLine>& lines);
/// A space fills every gap wider than threshold x the line's mean width.
std::vector<LayoutLine> spaceByAvgCharWidth(const spacer::AvgCharWidthSpacerParameter& parameter,
                                            const std::vector<LayoutLine>& lines);
/// A space goes between neighbours whose centre distance exceeds threshold x
/// the mean distance measured for either code over all lines.
std::vector<LayoutLine> spaceByAvgRelativeDistance(const spacer::AvgRelativeDistanceSpacerParameter& parameter,
                                                   const std::vector<LayoutLine>& lines);
/// A space goes between neighbours whose centre distance exceeds threshold x
/// the line's mean distance of close neighbours.
std::vector<LayoutLine> spaceByAvgCharCenterDistance(const spacer::AvgCharCenterDistanceSpacerParameter& parameter,
                                                     const std::vector<LayoutLine>& lines);

}  // namespace layouter
