#pragma once
// Turns the document detector's probability map into quadrangles: the map is
// thresholded into a mask, narrow runs of mask pixels on every scanStep-th
// row are edge crossings, crossings joined through the mask from one
// scanline to the next form chains, and each long chain is fitted with a
// straight line. The same on the transposed mask gives the horizontal lines.
// Opposite lines are paired, every horizontal pair meets every vertical pair
// in a candidate quadrangle, candidates are scored by how much of their
// sides the lines cover, and the best are taken, each line used once.

#include <cstdint>
#include <vector>

#include "ocr/deep/ModelRecords.h"

namespace ocr {

/// across = slope x along + offset for along in [start, end]; middle is the
/// across value at the middle of that range. From the map's own mask, along
/// is y and across x; from the transposed mask the other way round.
struct EdgeLine {
    float slope = 0.0f;
    float offset = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    float middle = 0.0f;
};

/// Indexes into the sorted lines; the second line's middle lies at least
/// minLineLength beyond the first one's.
struct EdgeLinePair {
    uint32_t first = 0;
    uint32_t second = 0;
};

/// Lines sorted by middle, and their pairs.
struct EdgeLineSet {
    std::vector<EdgeLine> lines;
    std::vector<EdgeLinePair> pairs;
};

/// One byte per pixel, 0 or 1, `rows` rows of `cols` bytes.
struct EdgeMask {
    const uint8_t* data = nullptr;
    uint16_t rows = 0;
    uint16_t cols = 0;
};

/// Most lines kept per orientation (the longest), so that a noisy map costs
/// bounded time: candidates grow with the square of the pairs.
inline constexpr uint32_t kMaxEdgeLines = 24;

/// Traces the mask and fits its edge lines. A scan step of 0 gives nothing.
EdgeLineSet extractEdgeLines(const EdgeMask& mask, uint16_t scanStep, uint16_t maxRunWidth, uint16_t minLineLength);

/// Four corners, each x then y, in map pixels: top-left, top-right,
/// bottom-right, bottom-left.
struct MapQuad {
    float corners[8] = {};
    float score = 0.0f;
};

struct QuadCandidate {
    float score = 0.0f;
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    float corners[8] = {};  // top-left, top-right, bottom-left, bottom-right
};

/// Score of a candidate whose lines are `top`, `bottom` (horizontal) and
/// `left`, `right` (vertical): the mean of the four sides' coverage by their
/// lines; 0 when a side is shorter than minLineLength.
float scoreQuadCandidate(const QuadCandidate& candidate, const EdgeLine& top, const EdgeLine& bottom,
                         const EdgeLine& left, const EdgeLine& right, uint16_t minLineLength);

/// The candidate of the lines top, bottom (horizontal) and left, right
/// (vertical): its corners where the lines meet, with score 0 and the line
/// indexes left as they are. False when a corner does not lie before 75 %
/// of its line's extent and the opposite corner beyond 25 % (or a NaN).
bool makeQuadCandidate(const EdgeLine& top, const EdgeLine& bottom, const EdgeLine& left, const EdgeLine& right,
                       QuadCandidate& candidate);

/// Candidates by score, highest first, each taken unless one of its lines
/// went to a better one; corners in the order top-left, top-right,
/// bottom-right, bottom-left. Sorts `candidates`.
std::vector<MapQuad> selectQuadCandidates(std::vector<QuadCandidate>& candidates);

/// Decodes a rows x cols map of probabilities into quadrangles, best first.
std::vector<MapQuad> decodeDocumentMap(const float* map, uint16_t rows, uint16_t cols,
                                       const DocumentDetectorOutputParams& params);

/// Inserts `value` into the ascending list unless it is there.
void insertUniqueSorted(std::vector<uint64_t>& set, uint64_t value);

}  // namespace ocr
