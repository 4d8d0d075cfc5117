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
constexpr double kSmoothSigma = 0.7;
constexpr float kEnlargeBelowModule = 2.6f;  // pixels
constexpr float kEnlargement = 2.0f;
// The enlarged retry (four times the pixels) only follows a candidate with
// both a start and a stop pattern, or a row that read this many characters:
// a lone pattern found in texture or noise reads none.
constexpr size_t kMinCharactersForRetry = 3;

cv::Mat resized(const cv::Mat& image, float scale) {
    if (scale == 1.0f) return image;
    cv::Mat out;
    cv::resize(image, out, cv::Size(), scale, scale, scale >= 1.0f ? cv::INTER_CUBIC : cv::INTER_AREA);
    return out;
}

int nearestEven(float v) { return static_cast<int>(std::nearbyint(v)); }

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
    scanRegion_ = cv::Rect2f(cx, cy, std::clamp(width, 0.0f, 1.0f - cx), std::clamp(height, 0.0f, 1.0f - cy));
}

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
    if (!(index >= 0.0) || index >= static_cast<double>(s.size())) return {-1, -1};
    return s[static_cast<size_t>(index)];
}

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

int LinearBarcodeDetector::readSymbolAt(float x, float y, float moduleWidth, const cv::Mat& image,
                                        EdgeTraceParams& params, const ReadingFlags& flags, SymbolRecord& record) {
    const cv::Point start(nearestEven(x), nearestEven(y));
    tracer_.traceEdge(image, start, params, flags.polarity, std::nullopt, trace_);
    const cv::Point a = trace_.a;
    const cv::Point b = trace_.b;
    if (a == b) return ScanStatus::kRetry;
    const std::vector<cv::Point>& points = trace_.points;
    if (points.size() < 2) return ScanStatus::kNothingFound;
    if (!inRegion(scanRegion_, points.front(), image.size()) && !inRegion(scanRegion_, points.back(), image.size())) {
        return ScanStatus::kNothingFound;
    }
    traceParamsFromEnds(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                        static_cast<float>(b.y), params, moduleWidth);

    const double lengthValue = 1.6 * moduleWidth * decoder_->modulesPerSymbol() + 0.5;
    const int length = static_cast<int>(std::clamp(lengthValue, 0.0, static_cast<double>(image.cols + image.rows)));
    extractor_.selectParameters(flags.alternativeFilter ? 1 : 0, moduleWidth);

    std::vector<SymbolRecord> records;
    PixelPointSampler sampler(image, {});
    std::vector<float> edges;
    const cv::Point from = flags.swap ? b : a;
    const cv::Point to = flags.swap ? a : b;
    for (const size_t position : profilePositions(points.size(), thorough_)) {
        walkAcross(points[position], from, to, image.size(), sampler, length, kProfileLead);
        if (extractor_.extractEdges(sampler.values, flags.barEndStart, edges) != ScanStatus::kSuccess) continue;
        int32_t code = 0;
        int status = ScanStatus::kSuccess;
        const float score = matchSymbol(edges, flags.reversed, code, status);
        if (status != ScanStatus::kSuccess) continue;
        auto it = std::find_if(records.begin(), records.end(), [code](const SymbolRecord& r) { return r.code == code; });
        if (it != records.end()) {
            it->score = (score + static_cast<float>(it->votes) * it->score) / static_cast<float>(it->votes + 1);
            ++it->votes;
        } else {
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
    charactersRead_ = std::max(charactersRead_, codes.size());
    if (status == ScanStatus::kSuccess) {
        status = codesToText(codes, result.stringData);
        if (status == ScanStatus::kFramingOrCheck) status = ScanStatus::kRetry;
    }
    return status;
}

bool LinearBarcodeDetector::worthRetrying(const BarcodeCandidate& candidate) const {
    return (!candidate.starts.empty() && !candidate.stops.empty()) || charactersRead_ >= kMinCharactersForRetry;
}

int LinearBarcodeDetector::readBothWays(const cv::Mat& image, BarcodeCandidate& candidate, BarcodeData& result,
                                        cv::Mat* debug) {
    secondPass_ = false;
    int status = readCandidate(image, candidate, result, debug);
    if (status == ScanStatus::kRetry && candidate.switchToOtherKind()) {
        secondPass_ = true;
        status = readCandidate(image, candidate, result, debug);
    }
    return status;
}

int LinearBarcodeDetector::run(const cv::Mat& image, BarcodeCandidate& candidate, BarcodeData& result,
                               cv::Mat* debug) {
    BarcodeCandidate original = candidate;
    charactersRead_ = 0;
    int status = readBothWays(image, candidate, result, debug);
    // Profiles sampled pixel by pixel across tilted bars of about 2 pixels
    // jitter by a fraction of a module, and a narrow element between wide
    // ones drops below the match tolerance: a candidate that did not read
    // with narrow modules is read once more on the image enlarged twice.
    if (status != ScanStatus::kRetry || !worthRetrying(original) || !original.current || !(original.scale <= 1.0f) ||
        !(decoder_->moduleWidth(original) < kEnlargeBelowModule)) {
        return status;
    }
    cv::Mat enlarged;
    cv::resize(image, enlarged, cv::Size(), kEnlargement, kEnlargement, cv::INTER_CUBIC);
    const auto scaleHit = [](PatternHit& h) {
        h.x1 *= kEnlargement;
        h.y1 *= kEnlargement;
        h.x2 *= kEnlargement;
        h.y2 *= kEnlargement;
        h.length *= kEnlargement;
    };
    for (PatternHit& h : original.starts) scaleHit(h);
    for (PatternHit& h : original.stops) scaleHit(h);
    original.current = std::make_shared<PatternHit>(*original.current);  // not the caller's
    scaleHit(*original.current);
    original.scale *= kEnlargement;
    status = readBothWays(enlarged, original, result, nullptr);
    return status;
}

void LinearBarcodeDetector::drawMark(cv::Mat* debug, float x, float y, float scale) const {
    if (debug == nullptr || debug->empty() || !(scale > 0.0f)) return;
    const cv::Scalar colour = secondPass_ ? cv::Scalar(0, 0, 255) : cv::Scalar(0, 255, 0);
    cv::circle(*debug, cv::Point(nearestEven(x / scale), nearestEven(y / scale)), 1, colour, 2);
}

int LinearBarcodeDetector::detect(const cv::Mat& gray, BarcodeData& result, BarcodeCallbackAdapter& adapter,
                                  bool /*isStillImage*/) {
    adapter.onDetectionStarted();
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
    const BarcodeCandidate& first = candidates.front();
    cv::Mat image = resized(gray, first.scale);
    std::vector<cv::Point> points;
    if (!first.starts.empty()) {
        points.emplace_back(nearestEven(first.starts.front().x1), nearestEven(first.starts.front().y1));
    }
    if (!first.stops.empty()) {
        points.emplace_back(nearestEven(first.stops.front().x2), nearestEven(first.stops.front().y2));
    }
    const bool goOn = adapter.onPointsDetected(points, cv::Size(image.cols, image.rows), !points.empty());
    adapter.onRecognitionStarted();
    if (goOn) {
        cv::Mat* debug = adapter.debugImage();
        // The first candidate, then once more on a lightly smoothed image
        // (block artefacts and noise break single edges into pairs); a
        // detector that allows it goes on with the later candidates (other
        // scales). Code 128 does not: its later candidates read wrong rows
        // that pass the check character now and then.
        const size_t tried = laterCandidates_ ? candidates.size() : 1;
        status = ScanStatus::kNothingFound;
        for (size_t i = 0; i < tried && status != ScanStatus::kSuccess; ++i) {
            BarcodeCandidate& candidate = candidates[i];
            if (i > 0) image = resized(gray, candidate.scale);
            status = run(image, candidate, result, debug);
            if (status == ScanStatus::kRetry) {
                cv::Mat smooth;
                cv::GaussianBlur(gray, smooth, cv::Size(0, 0), kSmoothSigma);
                image = resized(smooth, candidate.scale);
                status = run(image, candidate, result, debug);
            }
        }
        adapter.showDebugImage();
        if (status != ScanStatus::kSuccess) {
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
