#pragma once
// Candidate localisation: scans a fixed grid of rows and columns at up to
// three scales for a symbology's start and stop patterns, confirms each on a
// parallel line a few pixels away (which measures the bars' angle) and
// returns at most one candidate per scale, the most promising first. The
// first scale searches every line; the others only the lines that pass near
// stripes lying across them (StripeEvidence), so that a frame without any
// costs one scale's search.

#include <opencv2/core.hpp>

#include <vector>

#include "barcode/scanline/BarcodeCandidate.h"
#include "barcode/scanline/RowDecoder.h"
#include "barcode/scanline/ScanLine.h"

namespace qzx::scanline {

/// One resampling factor with the scan filter used at it (1: the
/// four-coefficient filter, 0: the six-coefficient filter).
struct ScanScale {
    float scale = 1.0f;
    int filterKind = 0;
    bool operator==(const ScanScale&) const = default;
};

/// The scales tried for an image, by its smaller side.
std::vector<ScanScale> scanScales(cv::Size size);

/// Status 0 with at least one candidate, 1 with none, 7 for an image with
/// fewer than 3 rows or columns (or not 8-bit).
int locateBarcodeCandidates(RowDecoder& decoder, const cv::Mat& gray, std::vector<BarcodeCandidate>& candidates);

/// Orders candidates by the decoder's module width: those wider than its
/// preferred width first (in scale order), then the narrower ones, narrowest
/// first.
void orderCandidates(const RowDecoder& decoder, std::vector<BarcodeCandidate>& candidates);

/// A line of 8-bit pixels (a row or a column of an image) resampled to
/// twice its length with the cubic kernel of cv::resize (a = -0.75, the
/// ends repeated outwards), into one row of `out`. Rounds halves up in
/// fixed point, so a sample can differ from cv::resize by one gray level.
void doubleLineCubic(const cv::Mat& line, cv::Mat& out);

/// The edges of `line` at `scale` (the line resampled along its length when
/// the scale is not 1, kept in `used`), with the scale's scan filter.
int scanLineEdges(EdgeExtractor& extractor, const ScanLine& line, ScanScale scale, ScanLine& used,
                  std::vector<float>& edges);

/// Edges and patterns of one line at one scale (the line resampled along its
/// length when the scale is not 1).
int findPatternsOnLine(RowDecoder& decoder, const ScanLine& line, StartStop& found, ScanScale scale);

/// Confirms a hit on the parallel lines 5 pixels (1 near the border) to either
/// side; sets the hit's angle. A line outside the image does not confirm.
bool confirmPatternHit(RowDecoder& decoder, PatternHit& hit, const ScanGrid& grid, ScanScale scale);

/// Whether `line` holds a pattern of the hit's kind and length (within a
/// pixel); takes the line's statistics back when it does not.
bool checkConfirmingLine(RowDecoder& decoder, PatternHit& hit, const ScanLine& line, ScanScale scale);

/// Angle of the bars in degrees from two corresponding pattern ends on
/// parallel lines of orientation `orientation`; `offset` is the crop offset
/// of the line of (ax, ay).
float patternAngle(int orientation, float ax, float ay, float bx, float by, float offset);

}  // namespace qzx::scanline
