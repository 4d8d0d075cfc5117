/*
 * Reads one linear symbol from a gray image: a candidate is located, the image is resized to the
 * candidate's scale, and the subclass's scanRow and codesToText turn it into text. readSymbolAt
 * supplies single characters by tracing an edge, sampling profiles across it and voting on the
 * decoded codes. A retry status from the first attempt leads to a second one from the candidate's
 * other kind. The trace buffer, extractor settings and pass flag are members overwritten during
 * reading, so one detector cannot serve two reads at once.
 */
#include "barcode/scanline/LinearBarcodeDetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "barcode/SymbolDecoderDriver.h"
#include "barcode/scanline/CandidateLocator.h"
#include "barcode/scanline/LineWalk.h"
#include "core/runtime/Log.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace qzx::scanline {

namespace {

constexpr int kMinSide = 30;
constexpr int kProfileLead = 4;  // pixels sampled before the traced edge
constexpr int kProfiles = 11;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int nearestEven(float v) { return static_cast<int>(std::nearbyint(v)); }

// The region is in fractions of the image and half-open: with x = 0 and width 0.5 on 100 columns,
// column 49 is inside and column 50 is not.
bool inRegion(const cv::Rect2f& region, cv::Point p, cv::Size size) {
    const float fx = static_cast<float>(p.x) / static_cast<float>(size.width);
    const float fy = static_cast<float>(p.y) / static_cast<float>(size.height);
    return region.x <= fx && fx < region.x + region.width && region.y <= fy && fy < region.y + region.height;
}

}  // namespace

LinearBarcodeDetector::LinearBarcodeDetector(Ref<RowDecoder> decoder, Ref<mv::PixelConverter> converter)
    : decoder_(std::move(decoder)), tracer_(1, std::move(converter)) {
    trace_.points.reserve(300);
}

void LinearBarcodeDetector::setScanRegion(float x, float y, float width, float height) {
    decoder_->scanRegion = cv::Rect2f(x, y, width, height);
    const float cx = std::clamp(x, 0.0f, 1.0f);
    const float cy = std::clamp(y, 0.0f, 1.0f);
    // The size is limited by what remains after the clamped origin: x = 0.75 with width 0.5 keeps
    // a width of 0.25.
    scanRegion_ = cv::Rect2f(cx, cy, std::clamp(width, 0.0f, 1.0f - cx), std::clamp(height, 0.0f, 1.0f - cy));
}

// Starts at the middle and alternates outwards, lower side first. For n = 100 the step is 8 and
// the order is 50, 42, 58, 34, 66 and so on to 10 and 90. A thorough scan uses step 1 and reaches
// each position once. The walk ends at the first position outside the list.
std::vector<size_t> LinearBarcodeDetector::profilePositions(size_t n, bool thorough) {
    std::vector<size_t> positions;
    if (n == 0) return positions;
    const int64_t step = thorough ? 1 : std::lround(0.08 * static_cast<double>(n));
    const int64_t count = thorough ? static_cast<int64_t>(n) : kProfiles;
    const int64_t middle = static_cast<int64_t>(n / 2);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t offset = (k + 1) / 2 * (k % 2 == 1 ? -1 : 1);
        const int64_t p = middle + offset * step;
        if (p < 0 || p >= static_cast<int64_t>(n)) break;
        positions.push_back(static_cast<size_t>(p));
    }
    return positions;
}

cv::Point LinearBarcodeDetector::profilePoint(const std::vector<cv::Point>& s, float position) {
    const double index = std::trunc(static_cast<double>(position) + 0.5);
    // Written as a negated comparison so that NaN is rejected too, before the cast to an index.
    if (!(index >= 0.0) || index >= static_cast<double>(s.size())) return {-1, -1};
    return s[static_cast<size_t>(index)];
}

// The result points into `records`, so it must be copied before that vector changes or goes away.
// An empty list gives null.
const SymbolRecord* LinearBarcodeDetector::winner(const std::vector<SymbolRecord>& records) {
    const SymbolRecord* best = nullptr;
    for (const SymbolRecord& r : records) {
        if (!best || r.votes > best->votes || (r.votes == best->votes && r.score < best->score) ||
            (r.votes == best->votes && r.score == best->score && r.code < best->code)) {
            best = &r;
        }
    }
    return best;
}

// `params` is both input and output: the trace uses it as given, then the ends of the traced edge
// update it for the caller's next character. `record` is written only on success.
int LinearBarcodeDetector::readSymbolAt(float x, float y, float moduleWidth, const cv::Mat& image,
                                        EdgeTraceParams& params, const ReadingFlags& flags, SymbolRecord& record) {
    const cv::Point start(nearestEven(x), nearestEven(y));
    tracer_.traceEdge(image, start, params, flags.polarity, std::nullopt, trace_);
    const cv::Point a = trace_.a;
    const cv::Point b = trace_.b;
    if (a == b) return ScanStatus::kRetry;
    const std::vector<cv::Point>& points = trace_.points;
    if (points.size() < 2) return ScanStatus::kNothingFound;
    // One end inside the region is enough; the edge is dropped only when both ends lie outside.
    if (!inRegion(scanRegion_, points.front(), image.size()) && !inRegion(scanRegion_, points.back(), image.size())) {
        return ScanStatus::kNothingFound;
    }
    traceParamsFromEnds(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                        static_cast<float>(b.y), params, moduleWidth);

    // Reaches 1.6 symbol widths past the edge: 2 pixels per module and 11 modules give 35 pixels.
    // Clamping before the cast keeps a huge module width from overflowing int.
    const double lengthValue = 1.6 * moduleWidth * decoder_->modulesPerSymbol() + 0.5;
    const int length = static_cast<int>(std::clamp(lengthValue, 0.0, static_cast<double>(image.cols + image.rows)));
    extractor_.selectParameters(flags.alternativeFilter ? 1 : 0, moduleWidth);

    std::vector<SymbolRecord> records;
    PixelPointSampler sampler(image, {});
    std::vector<float> edges;
    // Swapping the ends reverses the direction handed to walkAcross, so the profiles run to the
    // other side of the edge.
    const cv::Point from = flags.swap ? b : a;
    const cv::Point to = flags.swap ? a : b;
    for (const size_t position : profilePositions(points.size(), thorough_)) {
        walkAcross(points[position], from, to, image.size(), sampler, length, kProfileLead);
        if (extractor_.extractEdges(sampler.values, flags.barEndStart, edges) != ScanStatus::kSuccess) continue;
        int32_t code = 0;
        int status = ScanStatus::kSuccess;
        const float score = matchSymbol(edges, flags.reversed, code, status);
        // A profile that fails simply casts no vote; the others can still decide the character.
        if (status != ScanStatus::kSuccess) continue;
        auto it = std::find_if(records.begin(), records.end(), [code](const SymbolRecord& r) { return r.code == code; });
        if (it != records.end()) {
            // Running mean, which needs the vote count from before the increment: 2 votes at 0.3
            // joined by 0.6 give (0.6 + 0.6) / 3 = 0.4.
            it->score = (score + static_cast<float>(it->votes) * it->score) / static_cast<float>(it->votes + 1);
            ++it->votes;
        } else {
            // The positions and module width come from the first profile that gave this code,
            // which is the one nearest the middle of the edge; later votes change only the score
            // and count.
            SymbolRecord made = makeSymbolRecord(sampler.points, edges, code);
            made.votes = 1;
            made.score = score;
            records.push_back(made);
        }
    }
    const SymbolRecord* best = winner(records);
    if (!best) return ScanStatus::kRetry;
    record = *best;
    return ScanStatus::kSuccess;
}

int LinearBarcodeDetector::readCandidate(const cv::Mat& image, BarcodeCandidate& candidate, BarcodeData& result,
                                         cv::Mat* debug) {
    std::vector<int32_t> codes;
    int status = scanRow(image, candidate, codes, debug);
    if (status == ScanStatus::kSuccess) {
        status = codesToText(codes, result.stringData);
        // Text that fails framing or its check becomes a retry, so run() also gives the other kind
        // a chance after characters were read but did not fit together.
        if (status == ScanStatus::kFramingOrCheck) status = ScanStatus::kRetry;
    }
    return status;
}

int LinearBarcodeDetector::run(const cv::Mat& image, BarcodeCandidate& candidate, BarcodeData& result,
                               cv::Mat* debug) {
    secondPass_ = false;
    int status = readCandidate(image, candidate, result, debug);
    if (status == ScanStatus::kRetry && candidate.switchToOtherKind()) {
        secondPass_ = true;
        status = readCandidate(image, candidate, result, debug);
    }
    return status;
}

void LinearBarcodeDetector::drawMark(cv::Mat* debug, float x, float y, float scale) const {
    // The negated test also turns away a NaN scale before the division that maps the mark back to
    // unscaled coordinates.
    if (debug == nullptr || debug->empty() || !(scale > 0.0f)) return;
    const cv::Scalar colour = secondPass_ ? cv::Scalar(0, 0, 255) : cv::Scalar(0, 255, 0);
    cv::circle(*debug, cv::Point(nearestEven(x / scale), nearestEven(y / scale)), 1, colour, 2);
}

int LinearBarcodeDetector::detect(const cv::Mat& gray, BarcodeData& result, BarcodeCallbackAdapter& adapter,
                                  bool /*isStillImage*/) {
    adapter.onDetectionStarted();
    // Refused only when both sides are below 30, so a strip of 200 by 20 still goes on. This
    // return comes before any of the later adapter calls.
    if (gray.rows < kMinSide && gray.cols < kMinSide) {
        QZX_LOG(kLogWarning, "Image is too small for detecting Code 128. Size is (%d, %d).", gray.rows, gray.cols);
        return ScanStatus::kNothingFound;
    }
    std::vector<BarcodeCandidate> candidates;
    int status = locateBarcodeCandidates(*decoder_, gray, candidates);
    if (status != ScanStatus::kSuccess) {
        adapter.onPointsDetected({}, cv::Size(gray.cols, gray.rows), false);
        adapter.onRecognitionStarted();
        adapter.onRecognitionFinished(result);
        return status;
    }
    // Only the first candidate is read, and success above is relied on to mean that there is one.
    BarcodeCandidate& candidate = candidates.front();
    cv::Mat image = gray;
    if (candidate.scale != 1.0f) {
        cv::resize(gray, image, cv::Size(), candidate.scale, candidate.scale,
                   candidate.scale >= 1.0f ? cv::INTER_CUBIC : cv::INTER_AREA);
    }
    std::vector<cv::Point> points;
    // The outer ends of the symbol: where the start pattern begins and where the stop pattern
    // ends.
    if (!candidate.starts.empty()) {
        points.emplace_back(nearestEven(candidate.starts.front().x1), nearestEven(candidate.starts.front().y1));
    }
    if (!candidate.stops.empty()) {
        points.emplace_back(nearestEven(candidate.stops.front().x2), nearestEven(candidate.stops.front().y2));
    }
    // The points are in coordinates of the resized image, hence its size and not that of `gray`.
    const bool goOn = adapter.onPointsDetected(points, cv::Size(image.cols, image.rows), !points.empty());
    adapter.onRecognitionStarted();
    if (goOn) {
        cv::Mat* debug = adapter.debugImage();
        status = run(image, candidate, result, debug);
        adapter.showDebugImage();
        if (status != ScanStatus::kSuccess) {
            // A failed attempt may have left partial text in the result.
            result.stringData.clear();
        } else {
            barcode::assignRawBytesFromText(result, result.stringData);
        }
    } else {
        // Located but not read: the multi-reader must not take it for a read.
        status = ScanStatus::kNothingFound;
    }
    adapter.onRecognitionFinished(result);
    return status;
}

}  // namespace qzx::scanline
