#pragma once
// The segmenter: thresholds the processed page, finds the 8-connected
// components of dark pixels as horizontal runs, keeps those that can be
// characters, and groups them into blocks, words and lines of the working
// result, whose characters are still unclassified.

#include <cstdint>
#include <vector>

#include "ocr/result/OcrEngineDelegate.h"
#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/OcrStageRecord.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/WordGroupTable.h"

namespace ocr {

class TarvicSegmenter {
public:
    TarvicSegmenter() = default;
    TarvicSegmenter(const TarvicSegmenter&) = delete;
    TarvicSegmenter& operator=(const TarvicSegmenter&) = delete;
    virtual ~TarvicSegmenter() = default;

    /// Fills the empty `result` with blocks, lines and characters: characters
    /// of a line left to right, lines of a block top to bottom. More candidates
    /// than options.maxCharsExpected_ (logged), a nearly black page or a
    /// cancellation leave it empty (or partly built when cancelled while it
    /// is being built). With an analyzer on the delegate, the run's
    /// segmentation record is handed to it. One run at a time.
    virtual void run(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                     OcrEngineDelegate& delegate);

    /// One shape per component, in component order. Components of a noisy
    /// page (see `noiseStep`) are labelled on a smoothed copy of it; a
    /// component that blur ran together is replaced by its pieces (see
    /// `splitMergedComponent`).
    virtual std::vector<TarvicShapeRef> findComponents(const TarvicImageSet& images,
                                                       const TarvicEngineOptions& options);

    /// The runs of each component, in row order and left to right within a
    /// row; components ordered by their first run in raster order. Labels are
    /// 32-bit, so pages with any number of runs are labelled whole.
    virtual std::vector<std::vector<TarvicRun>> labelComponents(const TarvicImageSet& images,
                                                                const TarvicEngineOptions& options);

    /// The segmentation record of the run in progress or of the last run that
    /// completed with an analyzer; null otherwise. Owned by the analyzer.
    SegmentationStageRecord* record_ = nullptr;
};

/// The gray level below which a pixel is dark: Otsu's threshold of the
/// processed image, raised towards the peak of the light side when the dark
/// side holds no bin above a tenth of that peak (not for a colour input with
/// colour dropout); for the zone model, on a page whose noiseStep is
/// kNoisyStep or more, kZoneThresholdShare of that (ZonePage.h). -1 when the
/// page is too dark to segment.
int32_t segmentationThreshold(const TarvicImageSet& images, const TarvicEngineOptions& options);

/// The median step between horizontal neighbours of an 8-bit gray image: on
/// a page of even paper about the noise's standard deviation; 0 for an
/// image narrower than two pixels.
int32_t noiseStep(const cv::Mat& gray);
/// From this median step on, components are found on a copy smoothed by a
/// Gaussian of this sigma.
inline constexpr int32_t kNoisyStep = 10;
inline constexpr double kNoiseSmoothing = 1.0;

/// A component at least this many times as wide as it is high (and at least
/// kMergedMinHeight pixels high) may be a word whose blurred letters ran
/// together at the page's threshold...
inline constexpr int32_t kMergedWidthRatio = 3;
inline constexpr int32_t kMergedMinHeight = 8;
/// ... so it is thresholded again, darker, at these shares of the way from
/// its median gray level up to the page's threshold, lightest first...
inline constexpr float kMergedThresholdShares[] = {0.6f, 0.45f, 0.3f, 0.15f};
/// ... and the first of those thresholds at which it falls apart into at
/// least this many pieces half its height or higher gives its pieces.
inline constexpr int32_t kMergedMinPieces = 3;

/// The pieces (8-connected, of two runs or more, each in row order and left
/// to right within a row) of a component that ran together at `threshold`,
/// found as described above on the gray `image` the component was labelled
/// on; empty when the component is not that wide or does not fall apart. The
/// pixels between the darker threshold and `threshold` are left out.
std::vector<std::vector<TarvicRun>> splitMergedComponent(const cv::Mat& image, const std::vector<TarvicRun>& runs,
                                                         int32_t threshold);

/// A component whose box covers this many pixels or fewer is a speck, not a
/// character.
inline constexpr int32_t kSpeckMaxArea = 3;

/// In small print the dot of an i or j is such a speck (two pixels of a line
/// 18 pixels high), and the bare stem left behind reads as an l or I of the
/// wrong height. A speck lying over a stem (a component at least
/// kDotStemRatio times as high as it is wide, or as its stemWidth when it
/// is at most kSerifedStemWidth times that wide; the speck within its columns)
/// whose top leaves kDotMinGap to kDotMaxGap blank rows under the speck, and
/// no more than half the stem's height, becomes part of that stem. A stroke
/// of a photographed glyph broken by one light row is not a dot.
inline constexpr int32_t kDotStemRatio = 3;
inline constexpr int32_t kDotMinGap = 2;
inline constexpr int32_t kDotMaxGap = 3;
/// The serifs of a small serif i widen its box to twice its stem (4 pixels
/// round a stem of 2); the arm of an r or the bar of a T reach further.
inline constexpr int32_t kSerifedStemWidth = 2;

/// The width of a component as a stem: the upper median over its rows of
/// each row's extent, from the left of its first run to the right of its
/// last. The feet and head serifs of a serif i of small print (a box of 4 x
/// 9 pixels around a stem 2 wide) are a few rows of the many; a ring's rows
/// span it whole. 0 without runs.
int32_t stemWidth(const std::vector<TarvicRun>& runs);

/// The shapes with every such dot joined to the stem below it (its runs
/// before the stem's, the row order kept); the nearest stem takes a dot.
std::vector<TarvicShapeRef> attachDots(std::vector<TarvicShapeRef> shapes);

/// A kept component's candidate: its box and anchor, containedCount 0. False
/// when the box is a speck (kSpeckMaxArea) or taller than `maxHeight`.
bool makeCharCandidate(const TarvicShapeRef& shape, int32_t maxHeight, CharCandidate& out);

/// Increments containedCount of every candidate for each other candidate
/// whose box lies at least 80 percent inside its own. False when cancelled.
bool countContainedCandidates(std::vector<CharCandidate>& candidates, const std::atomic<bool>& cancel);

/// Connected sets of candidates closer than ten times their size; blocks are
/// ordered by their lowest candidate number and list candidates in order.
/// Empty when cancelled.
std::vector<CandidateGroup> groupBlocks(const std::vector<CharCandidate>& candidates,
                                        const std::atomic<bool>& cancel);

}  // namespace ocr
