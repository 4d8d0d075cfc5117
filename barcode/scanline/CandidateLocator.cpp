/*
 * Turns scan lines into ranked candidates. Each line, resampled if the scale asks for it, becomes
 * a list of edges; the decoder looks for its patterns among them, and a hit counts once a short
 * crop of a neighbouring line shows a matching pattern. The decoder carries state through all
 * this: a pattern search appends bar and space deviations to its lists, a failed confirmation
 * takes entries off again, and the means of what remains become the candidate's width corrections.
 * The lists must therefore be cleared before each scale, and two searches must not use one decoder
 * at the same time.
 */
#include "barcode/scanline/CandidateLocator.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "barcode/oned/StripeEvidence.h"
#include "barcode/scanline/ScanLineEdgeCache.h"
#include "core/runtime/Log.h"

namespace qzx::scanline {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// An empty list gives 0 instead of a division by zero.
float mean(const std::vector<float>& v) {
    if (v.empty()) return 0.0f;
    return std::accumulate(v.begin(), v.end(), 0.0f) / static_cast<float>(v.size());
}

float lastOf(const std::vector<float>& v) { return v.empty() ? 0.0f : v.back(); }

void dropLast(std::vector<float>& v) {
    if (!v.empty()) v.pop_back();
}

}  // namespace

void doubleLineCubic(const cv::Mat& line, cv::Mat& out) {
    const int length = line.empty() ? 0 : std::max(line.rows, line.cols);
    out.create(1, 2 * length, CV_8UC1);
    if (length == 0) return;
    const bool isRow = line.rows == 1;
    // Neighbouring pixels of a column lie one image row apart, hence step[0] bytes; those of a row
    // lie one byte apart.
    const size_t step = isRow ? 1 : line.step[0];
    const uint8_t* in = line.ptr<uint8_t>(0);
    // Pixel i of the line, its ends repeated outwards.
    auto at = [&](int i) {
        return static_cast<int32_t>(in[static_cast<size_t>(std::clamp(i, 0, length - 1)) * step]);
    };
    uint8_t* o = out.ptr<uint8_t>(0);
    // Output j lies at j / 2 - 1/4 in the line: a quarter pixel before
    // pixel j / 2 for even j, a quarter after for odd j. Weights of the
    // cubic kernel with a = -0.75 at offsets 3/4 and 1/4, times 2048.
    constexpr int32_t kNear = 1800, kFar = 536, kOuterNear = -72, kOuterFar = -216;
    // The four weights add up to 2048, so a flat line keeps its level: for 100, (204800 + 1024) >>
    // 11 is 100. The negative outer weights overshoot at sharp edges, hence the clamp.
    auto finish = [](int32_t v) { return static_cast<uint8_t>(std::clamp((v + 1024) >> 11, 0, 255)); };
    for (int x = 0; x < length; ++x) {
        const int32_t a = at(x - 2), b = at(x - 1), c = at(x), d = at(x + 1), e = at(x + 2);
        // A step from 0 to 200 comes out as 0, 45, 155, 221 over the two pixels beside it: the
        // first value is clamped from below zero, the last overshoots.
        o[2 * x] = finish(kOuterNear * a + kFar * b + kNear * c + kOuterFar * d);
        o[2 * x + 1] = finish(kOuterFar * b + kNear * c + kFar * d + kOuterNear * e);
    }
}

namespace {

// The line resampled along its length by `s`; false when nothing is left.
bool resampleLine(const ScanLine& line, float s, ScanLine& out) {
    const int length = line.length();
    // Very short lines can vanish here: one pixel at scale 0.25 rounds to 0 and is refused, two
    // pixels round to 1 and pass.
    const int resampled = static_cast<int>(std::lround(static_cast<double>(length) * s));
    if (length == 0 || resampled < 1) return false;
    cv::Mat pixels;
    if (s == 2.0f) {
        doubleLineCubic(line.line, pixels);
    } else {
        // Area averaging keeps thin bars from being skipped when the line shrinks; cubic
        // interpolation serves enlarging.
        const int interpolation = s >= 1.0f ? cv::INTER_CUBIC : cv::INTER_AREA;
        // Resized as one contiguous row (a column of the image is strided,
        // and resizing it as a column is several times slower).
        const cv::Mat row = line.line.rows == 1 ? line.line : line.line.t();
        cv::resize(row, pixels, cv::Size(resampled, 1), 0, 0, interpolation);
    }
    // Given the line's shape back.
    if (line.line.rows != 1) pixels = pixels.reshape(0, resampled);
    // Copies the remaining fields first, then moves the positions into resampled pixels. Index 101
    // at scale 0.5 becomes floor(50.5 + 0.5) = 51, while exactIndex takes the plain product.
    out = line;
    out.line = pixels;
    out.index = static_cast<int32_t>(std::floor(static_cast<double>(line.index) * s + 0.5));
    out.exactIndex = line.exactIndex * s;
    out.scale = line.scale * s;
    out.offset = line.offset * s;
    return true;
}

// Patterns on line `i` of the layout; its edges come from the frame's
// shared cache when there is one, filled by the first reader that scans it.
int patternsOnLayoutLine(RowDecoder& decoder, const std::vector<ScanLine>& lines, size_t i, ScanScale scale,
                         ScanLineEdgeCache* shared, StartStop& found) {
    if (shared == nullptr) return findPatternsOnLine(decoder, lines[i], found, scale);
    found = StartStop{};
    // Scale and filter belong to the key because the edges depend on both; `i` must mean the same
    // line for every reader of the frame.
    ScanLineEdgeCache::Entry& entry = shared->entry(i, scale.scale, scale.filterKind);
    if (!entry.filled) {
        // The status is stored with the edges, so a line that failed once is not extracted again
        // by the next reader.
        entry.status = scanLineEdges(decoder.extractor, lines[i], scale, entry.line, entry.edges);
        entry.filled = true;
    }
    if (entry.status != ScanStatus::kSuccess) return entry.status;
    // Only the edges are shared. The pattern search runs for each decoder, as it depends on the
    // symbology and fills that decoder's deviation lists.
    return decoder.findStartStop(entry.line, entry.edges, found);
}

}  // namespace

// The order matters, because the first scale is the one that searches every line. A 1280x720 image
// starts at full size and may be doubled, 1920x1080 starts at one half, and 4000x3000 at one
// quarter.
std::vector<ScanScale> scanScales(cv::Size size) {
    const int m = std::min(size.width, size.height);
    if (m <= 720) return {{1.0f, 1}, {1.0f, 0}, {2.0f, 1}};
    if (m <= 2000) return {{0.5f, 0}, {1.0f, 0}, {0.25f, 0}};
    return {{0.25f, 0}, {0.5f, 0}, {1.0f, 0}};
}

// The crop offset is taken out of the coordinate that runs along the line. On rows, ax = 40 in a
// crop starting at 100 against bx = 143 leaves dx = 3; with rows 5 apart the angle is atan(5 / 3),
// about 59 degrees. Signs are dropped, so the result lies between 0 and 90, and upright bars met
// by a row (dx = 0) give 90 without a division.
float patternAngle(int orientation, float ax, float ay, float bx, float by, float offset) {
    float dx = std::fabs(bx - ax);
    if (orientation == ScanLine::kRow) dx = std::fabs(dx - offset);
    if (dx == 0.0f) return 90.0f;
    float dy = std::fabs(by - ay);
    if (orientation == ScanLine::kColumn) dy = std::fabs(dy - offset);
    return std::fabs(std::atan(dy / dx) * 180.0f * (1.0f / kPi));
}

int scanLineEdges(EdgeExtractor& extractor, const ScanLine& line, ScanScale scale, ScanLine& used,
                  std::vector<float>& edges) {
    edges.clear();
    if (scale.scale != 1.0f) {
        if (!resampleLine(line, scale.scale, used)) return ScanStatus::kInvalidInput;
    } else {
        used = line;
    }
    // The filter has to be selected before extraction, since one extractor serves all scales and
    // each may use another filter.
    extractor.selectScanFilter(scale.filterKind);
    return extractor.extractEdges(used.line, false, edges);
}

int findPatternsOnLine(RowDecoder& decoder, const ScanLine& line, StartStop& found, ScanScale scale) {
    // Code128RowDecoder skips a kind already marked as found, so a leftover flag would hide this
    // line's pattern.
    found = StartStop{};
    ScanLine used;
    std::vector<float> edges;
    const int status = scanLineEdges(decoder.extractor, line, scale, used, edges);
    if (status != ScanStatus::kSuccess) return status;
    return decoder.findStartStop(used, edges, found);
}

bool checkConfirmingLine(RowDecoder& decoder, PatternHit& hit, const ScanLine& line, ScanScale scale) {
    StartStop found;
    if (findPatternsOnLine(decoder, line, found, scale) != ScanStatus::kSuccess) return false;
    // Pattern coordinates are in resampled pixels, so the crop offset must be too: 40 source
    // pixels at scale 0.5 are 20.
    const float off = line.offset * scale.scale;
    if (hit.isStart && found.startFound && std::fabs(hit.length - found.start.length) < 1.0f) {
        // Both points must be the same end of the pattern, or its length would enter the angle:
        // the second end for a start, the first for a stop.
        hit.angle = patternAngle(line.orientation, found.start.x2, found.start.y2, hit.x2, hit.y2, off);
        return true;
    }
    if (!hit.isStart && found.stopFound && std::fabs(hit.length - found.stop.length) < 1.0f) {
        hit.angle = patternAngle(line.orientation, found.stop.x1, found.stop.y1, hit.x1, hit.y1, off);
        return true;
    }
    // The search has already appended deviations; left in place, they would enter the means that
    // become the width corrections.
    if (found.startFound) {
        dropLast(decoder.startBarDeviations);
        dropLast(decoder.startSpaceDeviations);
    } else if (found.stopFound) {
        dropLast(decoder.stopBarDeviations);
        dropLast(decoder.stopSpaceDeviations);
    }
    return false;
}

bool confirmPatternHit(RowDecoder& decoder, PatternHit& hit, const ScanGrid& grid, ScanScale scale) {
    // The parallel lines lie 5 pixels away at full scale; on a reduced scale
    // as many resampled pixels (10 or 20 source pixels), so that the angle
    // is measured over the same baseline at every scale.
    const int d = std::clamp(static_cast<int>(std::lround(grid.spacing * 0.2)), 1, 5) *
                  std::max(1, static_cast<int>(std::lround(1.0f / scale.scale)));
    // Padding of 2.5 pattern lengths leaves room for the sideways shift of slanted bars and for
    // the blank margin the decoder looks for. At scale 0.5 a hit from 100 to 122 has pad 55 and is
    // cropped from source pixel 90 to 354.
    const float pad = 2.5f * hit.length;
    const float inverse = 1.0f / scale.scale;
    const bool vertical = std::fabs(hit.y1 - hit.y2) >= 0.00001f;
    // A reversed hit has its ends swapped, so that `first` is the lower coordinate and the padding
    // widens the range on both sides.
    const float first = vertical ? (hit.reversed ? hit.y2 : hit.y1) : (hit.reversed ? hit.x2 : hit.x1);
    const float last = vertical ? (hit.reversed ? hit.y1 : hit.y2) : (hit.reversed ? hit.x1 : hit.x2);
    const double lo = std::trunc(static_cast<double>((first - pad) * inverse + 0.5f));
    const double hi = std::trunc(static_cast<double>((last + pad) * inverse + 0.5f));
    // Back in source pixels, because the neighbouring lines are cut from the full image and
    // resampled afterwards.
    const int across = static_cast<int>(std::trunc((vertical ? hit.x1 : hit.y1) * inverse));
    const int bound = vertical ? grid.image.cols : grid.image.rows;
    const int delta = (across + d < bound && across >= d) ? d : 1;
    // Converting a double outside the range of int is undefined, so it is bounded first.
    const auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)); };

    for (const int index : {across - delta, across + delta}) {
        if (index < 0 || index >= bound) continue;  // outside the image: does not confirm
        ScanLine line = vertical ? ScanLine(grid.image.col(index), ScanLine::kColumn, index)
                                 : ScanLine(grid.image.row(index), ScanLine::kRow, index);
        if (!line.crop(clampInt(lo), clampInt(hi))) continue;
        // The first line that confirms ends the search and has set the angle.
        if (checkConfirmingLine(decoder, hit, line, scale)) return true;
    }
    return false;
}

void orderCandidates(const RowDecoder& decoder, std::vector<BarcodeCandidate>& candidates) {
    const float preferred = decoder.preferredModuleWidth;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&decoder, preferred](const BarcodeCandidate& a, const BarcodeCandidate& b) {
                         const float wa = decoder.moduleWidth(a);
                         const float wb = decoder.moduleWidth(b);
                         // Two widths above the preferred one compare as equal, and the stable
                         // sort then keeps their scale order. With 2 preferred, widths 3, 1.5,
                         // 2.5, 1 become 3, 2.5, 1, 1.5; a width of exactly 2 counts as narrow.
                         if (wa > preferred) return wb <= preferred;
                         return wb <= preferred && wa < wb;
                     });
}

int locateBarcodeCandidates(RowDecoder& decoder, const cv::Mat& gray, std::vector<BarcodeCandidate>& candidates) {
    candidates.clear();
    ScanGrid grid;
    grid.image = gray;
    if (gray.rows < 3 || gray.cols < 3 || gray.depth() != CV_8U) {
        QZX_LOG(kLogError, "ScanLine must be a vector with at least three elements");
        return ScanStatus::kInvalidInput;
    }
    const std::vector<ScanLine> lines = buildScanLines(gray);
    ScanLineEdgeCache* shared = ScanLineEdgeCache::forImage(gray);
    decoder.setRegionForImage(gray.size());

    // Whether line i passes near stripes lying across it: the frame's
    // shared answer, or the image's own evidence made when first needed.
    std::optional<barcode::StripeEvidence> ownStripes;
    auto nearStripes = [&](size_t i) {
        if (gray.channels() != 1) return true;  // the evidence reads grey levels
        if (shared != nullptr) return shared->nearStripes(i, lines[i]);
        if (!ownStripes) ownStripes.emplace(gray);
        return ownStripes->nearLine(lines[i].orientation == ScanLine::kRow, lines[i].index,
                                    ScanLineEdgeCache::kLineTolerance);
    };
    const std::vector<ScanScale> scales = scanScales(gray.size());
    for (size_t s = 0; s < scales.size(); ++s) {
        const ScanScale& scale = scales[s];
        // Each scale's corrections must come from its own lines alone.
        decoder.clearDeviations();
        BarcodeCandidate candidate;
        candidate.filterKind = static_cast<uint32_t>(scale.filterKind);
        candidate.scale = scale.scale;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The scales after the first search only the lines that pass
            // near stripes lying across them: the first scale searches
            // every line.
            if (s > 0 && !nearStripes(i)) continue;
            StartStop found;
            if (patternsOnLayoutLine(decoder, lines, i, scale, shared, found) != ScanStatus::kSuccess) continue;
            bool start = found.startFound && confirmPatternHit(decoder, found.start, grid, scale);
            bool stop = found.stopFound && confirmPatternHit(decoder, found.stop, grid, scale);
            // A start and a stop running in opposite directions cannot frame one symbol, so the
            // one with the larger latest deviation goes. Start values 0.3 and 0.1 average 0.2
            // against a stop's 0.1: the start is dropped. On a tie the start stays.
            if (start && stop && found.start.reversed != found.stop.reversed) {
                const float startValue = (lastOf(decoder.startBarDeviations) + lastOf(decoder.startSpaceDeviations)) / 2;
                const float stopValue = (lastOf(decoder.stopBarDeviations) + lastOf(decoder.stopSpaceDeviations)) / 2;
                if (startValue > stopValue) {
                    start = false;
                } else {
                    stop = false;
                }
            }
            if (start) candidate.starts.push_back(found.start);
            if (stop) candidate.stops.push_back(found.stop);
            // One hit of each kind is enough, even from different lines; with a single kind the
            // search runs to the last line.
            if (!candidate.starts.empty() && !candidate.stops.empty()) break;
        }
        if (!candidate.hasHits()) continue;

        const float startBars = mean(decoder.startBarDeviations);
        const float startSpaces = mean(decoder.startSpaceDeviations);
        const float stopBars = mean(decoder.stopBarDeviations);
        const float stopSpaces = mean(decoder.stopSpaceDeviations);
        if (candidate.stops.empty()) {
            candidate.useFirstStart();
            candidate.barCorrection = startBars;
            candidate.spaceCorrection = startSpaces;
        } else if (candidate.starts.empty()) {
            candidate.useFirstStop();
            candidate.barCorrection = stopBars;
            candidate.spaceCorrection = stopSpaces;
        } else {
            // Reading begins from the kind with the smaller mean deviation, the start on a tie,
            // while the corrections average both kinds: bar means 0.2 and 0.1 give 0.15.
            if ((startBars + startSpaces) / 2 > (stopBars + stopSpaces) / 2) {
                candidate.useFirstStop();
            } else {
                candidate.useFirstStart();
            }
            candidate.barCorrection = (startBars + stopBars) / 2;
            candidate.spaceCorrection = (startSpaces + stopSpaces) / 2;
        }
        candidates.push_back(std::move(candidate));
    }
    if (candidates.empty()) return ScanStatus::kNothingFound;

    orderCandidates(decoder, candidates);
    return ScanStatus::kSuccess;
}

}  // namespace qzx::scanline
