#pragma once
// The quadrangle search of the document detector: line segments split into a
// horizontal and a vertical family, pruned by their mutual extent, and every
// pair of horizontal lines combined with every pair of vertical lines inside
// each search window; the best-scoring candidate over all windows wins.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "recognition/detectors/QuadCandidateScorer.h"
#include "recognition/detectors/SearchWindow.h"

namespace qzx {

struct QuadSearchResult {
    Quadrangle quadrangle;
    /// The document specification of the window the quadrangle was found in; null
    /// when nothing was found.
    const scanner::DocumentSpecification* specification = nullptr;
};

class QuadSearcher {
public:
    /// Most lines of one family a window combines: the longest are kept, so
    /// that a cluttered frame costs bounded time.
    static constexpr std::size_t kMaxLinesPerFamily = 40;
    /// Segments shorter than this fraction of the frame's shorter side are
    /// dropped.
    static constexpr float kMinLengthFraction = 0.06482f;

    QuadSearcher();

    /// `segments` are (x1, y1, x2, y2) in frame pixels. Nothing is found when
    /// the cancel flag is set before or during the window loop. With a draw
    /// buffer the lines that survive pruning are drawn into it.
    QuadSearchResult search(const std::vector<cv::Vec4f>& segments, const SearchWindows& windows,
                            const std::atomic<bool>& cancel, cv::Mat* drawBuffer) const;

    /// The lines of both families after the length and angle split, sorting
    /// and pruning; `maxAngleDegrees` is the largest tilt accepted.
    struct Families {
        std::vector<LineCandidate> horizontal;
        std::vector<LineCandidate> vertical;
    };
    static Families splitSegments(const std::vector<cv::Vec4f>& segments, double maxAngleDegrees, float minLength);
    /// Invalidates lines outside the other family's extent (grown by a tenth
    /// of the frame) until nothing changes.
    static void prune(Families& families, cv::Size frameSize);

    /// The best candidate of one window; score -1 when none qualified.
    QuadCandidate searchWindow(const Families& families, const SearchWindow& window, const SearchWindows& frame,
                               const std::atomic<bool>& cancel) const;

private:
    std::vector<std::unique_ptr<QuadCandidateScorer>> scorers_;
};

}  // namespace qzx
