/*
 * Turns one image into at most one decoded symbol by trying further readings until one succeeds.
 * detect() makes a gray image and has locate() choose a scale and trace the boundaries, then hands
 * the detection to assembler_. If that fails, the boundaries may be cut back to where the patterns
 * are found, and after that come the smoothed or turned copies from otherViews(). Tracing has to
 * come first, because locate() and retryWithoutQuietZone() take the row and column counts from
 * assembler_.layout. Traced points are in pixels of the scaled view, and corners() takes them back
 * to the input image.
 */
#include "barcode/pdf417/Pdf417Engine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "barcode/pdf417/Pdf417ProfileSampling.h"
#include "barcode/scanline/CandidateLocator.h"
#include "core/imaging/Line.h"
#include "core/imaging/Quadrangle.h"
#include "core/runtime/Log.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace qzx::barcode {

namespace Status = scanline::ScanStatus;

namespace {

// A symbol is accepted at a scale where its rows are taller than this (pixels).
constexpr double kMinRowHeight = 3.0;
// Pixels between the samples of the noise estimate.
constexpr int kNoiseGridStep = 8;

// Takes a point of the resized image back to full size: at scale 0.5 the inverse is 2, so (101,
// 40) becomes (202, 80).
cv::Point scaled(const cv::Point& p, float inverseScale) {
    return {static_cast<int>(std::nearbyint(static_cast<float>(p.x) * inverseScale)),
            static_cast<int>(std::nearbyint(static_cast<float>(p.y) * inverseScale))};
}

// NaN is tested first because std::clamp would hand it through unchanged.
float clampUnit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// The argument may be moved from in the first initializer, so the other members are built from
// converter_, which has to stay declared before them.
Pdf417Engine::Pdf417Engine(Ref<mv::PixelConverter> converter)
    : converter_(converter ? std::move(converter) : mv::makeGrayConverter()),
      extractor_(converter_),
      tracer_(0, converter_),
      rowDecoder_(new Pdf417RowDecoder(converter_)),
      assembler_(converter_),
      patternReader_(converter_) {
    trace_.points.reserve(300);
}

std::unique_ptr<FrameSymbolReader> Pdf417Engine::create(const MultiReaderSettings& settings) {
    auto engine = std::make_unique<Pdf417Engine>();
    engine->setNullQuietZoneAllowed(settings.nullQuietZoneAllowed);
    engine->setUncertainDecoding(settings.uncertainDecoding);
    return engine;
}

void Pdf417Engine::reset() { assembler_.reset(); }

void Pdf417Engine::setScanRegion(float x, float y, float width, float height) {
    const float cx = clampUnit(x);
    const float cy = clampUnit(y);
    // The width is limited to what is left beside x, so x 0.75 with width 0.5 gives 0.25. The
    // upper bound cannot be negative because cx is at most 1.
    const float cw = std::isnan(width) ? 0.0f : std::clamp(width, 0.0f, 1.0f - cx);
    const float ch = std::isnan(height) ? 0.0f : std::clamp(height, 0.0f, 1.0f - cy);
    scanRegion_ = cv::Rect2f(cx, cy, cw, ch);
    // The candidate search in locate() is given the row decoder, so the region has to be kept in
    // step there.
    rowDecoder_->scanRegion = scanRegion_;
}

size_t Pdf417Engine::nearestPointIndex(const std::vector<cv::Point>& line, cv::Point p) {
    if (line.size() < 2) return 0;
    size_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < line.size(); ++i) {
        // Squares are summed in 64 bits: a difference of 50000 pixels squared is 2.5e9, more than
        // a 32-bit int holds.
        const int64_t dx = int64_t{line[i].x} - p.x;
        const int64_t dy = int64_t{line[i].y} - p.y;
        const int64_t d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Marks the first point of a line in cyan and the last in yellow on a BGR image, after undoing the
// scale at which the line was traced.
void Pdf417Engine::drawLineEnds(cv::Mat* debug, const Pdf417BoundaryLines& lines, float inverseScale) const {
    if (debug == nullptr || debug->empty()) return;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        cv::circle(*debug, scaled(line.front(), inverseScale), 2, cv::Scalar(255, 255, 0), 3);
        cv::circle(*debug, scaled(line.back(), inverseScale), 2, cv::Scalar(0, 255, 255), 3);
    }
}

// Tries the candidates in the order given, resizing the gray image to the scale of each. A success
// whose rows are tall enough ends the search; one with low rows is kept in `detection` while
// candidates of at least the same scale are tried.
bool Pdf417Engine::locate(const cv::Mat& gray, Pdf417Detection& detection, float& barAngle) {
    barAngle = 90.0f;
    std::vector<scanline::BarcodeCandidate> candidates;
    if (scanline::locateBarcodeCandidates(*rowDecoder_, gray, candidates) != Status::kSuccess || candidates.empty()) {
        return false;
    }
    // The bars' angle of a candidate that saw both patterns on one line: a
    // symbol's, not the clutter's.
    for (const scanline::BarcodeCandidate& candidate : candidates) {
        if (candidate.current && !candidate.starts.empty() && !candidate.stops.empty()) {
            barAngle = candidate.current->angle;
            break;
        }
    }
    int status = Status::kNothingFound;
    float currentScale = 0.0f;
    for (scanline::BarcodeCandidate& candidate : candidates) {
        // Written as !(scale > 0) so that a NaN scale is skipped along with zero and negative
        // ones.
        if (candidate.scale < currentScale || !(candidate.scale > 0.0f)) continue;
        cv::Mat working = gray;
        if (candidate.scale != 1.0f) {
            cv::resize(gray, working, cv::Size(), candidate.scale, candidate.scale,
                       candidate.scale > 1.0f ? cv::INTER_CUBIC : cv::INTER_AREA);
        }
        status = traceColumnBoundaries(working, candidate, detection.lines);
        // The other pattern kind gets one attempt, on the same resized image.
        if (status == Status::kRetry && candidate.switchToOtherKind()) {
            status = traceColumnBoundaries(working, candidate, detection.lines);
        }
        // A candidate whose tracing failed does not keep the
        // smaller-scale candidates from being tried.
        if (status == Status::kSuccess) currentScale = candidate.scale;
        // The side records which pattern the trace started from, 1 for start and 2 otherwise.
        // corners() and retryWithoutQuietZone() use it to tell which end of `lines` is the
        // symbol's left.
        detection.side = candidate.current && candidate.current->isStart ? 1 : 2;
        detection.image = working;
        detection.scale = candidate.scale;
        std::vector<size_t> counts;
        for (const auto& line : detection.lines) counts.push_back(line.size());
        std::sort(counts.begin(), counts.end());
        // The median keeps a few boundaries that were cut short or ran on from deciding. With 12
        // rows, a median of 48 points gives 4 per row and is accepted, while 36 gives exactly 3
        // and the search goes on.
        const size_t median = counts.empty() ? 0 : counts[counts.size() / 2];
        const int32_t rows = assembler_.layout.rows;
        if (status == Status::kSuccess && rows > 0 &&
            static_cast<double>(median) / static_cast<double>(rows) > kMinRowHeight) {
            break;
        }
    }
    return status == Status::kSuccess;
}

double Pdf417Engine::noiseLevel(const cv::Mat& gray) {
    // The second difference of a flat area is its noise alone: the median of
    // its magnitude over a sparse grid (flat areas are most of an image), for
    // Gaussian noise 0.6745 * 6 sigma. Magnitudes above 255 count as 255.
    std::array<int32_t, 256> histogram{};
    int32_t samples = 0;
    for (int y = 1; y + 1 < gray.rows; y += kNoiseGridStep) {
        const uint8_t* above = gray.ptr<uint8_t>(y - 1);
        const uint8_t* row = gray.ptr<uint8_t>(y);
        const uint8_t* below = gray.ptr<uint8_t>(y + 1);
        for (int x = 1; x + 1 < gray.cols; x += kNoiseGridStep) {
            // The weights 1 -2 1, -2 4 -2, 1 -2 1 cancel even ramps and straight horizontal or
            // vertical edges. Their squares add up to 36, which is where the factor 6 on sigma
            // comes from.
            const int v = above[x - 1] - 2 * above[x] + above[x + 1] - 2 * row[x - 1] + 4 * row[x] - 2 * row[x + 1] +
                          below[x - 1] - 2 * below[x] + below[x + 1];
            ++histogram[static_cast<size_t>(std::min(std::abs(v), 255))];
            ++samples;
        }
    }
    // An image under three pixels in either direction has no inner pixel to sample and counts as
    // free of noise.
    if (samples == 0) return 0.0;
    // Stops at the first bin where more than half the samples have been seen; with 5 samples that
    // is the third smallest. The counts add up to `samples`, so the loop ends inside the table.
    int32_t seen = 0;
    size_t median = 0;
    while (median < histogram.size() && (seen += histogram[median]) <= samples / 2) ++median;
    // A median of 20 gives about 4.94 and stays below kNoisyImage, while 21 gives about 5.19 and
    // reaches it.
    return static_cast<double>(median) / (0.6745 * 6.0);
}

// Returns up to three views, in the order detect() tries them. The list is empty for an image that
// is neither noisy nor steep, and then nothing is read again.
std::vector<Pdf417Engine::View> Pdf417Engine::otherViews(const cv::Mat& gray, float barAngle) {
    std::vector<View> views;
    cv::Mat base = gray;
    if (noiseLevel(gray) >= kNoisyImage) {
        // Into pixels of its own: `base` shares the caller's image.
        base = cv::Mat();
        cv::GaussianBlur(gray, base, cv::Size(), kSmoothingSigma);
        views.push_back({base, {}});
    }
    // Bars steeper than the tracing follows: the image turned upright, both
    // ways (the angle found has no sign).
    const float tilt = 90.0f - barAngle;
    // Both limits are strict, so 20 and 70 degrees add no turned view. At 60 degrees the tilt is
    // 30 and the image is turned by +30 and by -30.
    if (barAngle > kSteepBars && barAngle < 90.0f - kSteepBars) {
        for (const float degrees : {tilt, -tilt}) {
            const cv::Point2f centre(static_cast<float>(base.cols) / 2.0f, static_cast<float>(base.rows) / 2.0f);
            cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
            const cv::Rect2f box = cv::RotatedRect(centre, base.size(), degrees).boundingRect2f();
            // Moves the centre of the turned image to the centre of its larger canvas, so no
            // corner is cut off. A 100 by 100 image turned by 45 degrees needs about 141.4 pixels,
            // a shift of about 20.7 each way.
            m.at<double>(0, 2) += box.width / 2.0 - centre.x;
            m.at<double>(1, 2) += box.height / 2.0 - centre.y;
            View view;
            // Replicated borders fill the empty corners with the nearest image pixels; a constant
            // fill could draw a strong false edge along the image border.
            cv::warpAffine(base, view.image, m,
                           cv::Size(static_cast<int>(std::ceil(box.width)), static_cast<int>(std::ceil(box.height))),
                           cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            // The inverse keeps the double type of the rotation matrix, which corners() depends on
            // when it reads it with at<double>.
            cv::invertAffineTransform(m, view.back);
            views.push_back(std::move(view));
        }
    }
    return views;
}

// A trace that began at the stop pattern lists its lines from right to left, so first and last
// change places. Needs a scale above zero and points in both outer lines, since front() and back()
// are taken unchecked.
std::array<cv::Point, 4> Pdf417Engine::corners(const Pdf417Detection& detection, const cv::Mat& back) {
    const float inverseScale = 1.0f / detection.scale;
    const auto& first = detection.lines.front();
    const auto& last = detection.lines.back();
    const bool fromStart = detection.side == 1;
    std::array<cv::Point, 4> out = {fromStart ? first.front() : last.front(), fromStart ? last.front() : first.front(),
                                    fromStart ? first.back() : last.back(), fromStart ? last.back() : first.back()};
    for (cv::Point& p : out) {
        // The scale is undone before the turn, because `back` is defined on the unscaled pixels of
        // the view.
        p = scaled(p, inverseScale);
        if (!back.empty()) {
            const double x = back.at<double>(0, 0) * p.x + back.at<double>(0, 1) * p.y + back.at<double>(0, 2);
            const double y = back.at<double>(1, 0) * p.x + back.at<double>(1, 1) * p.y + back.at<double>(1, 2);
            p = {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
        }
    }
    return out;
}

int Pdf417Engine::detect(const cv::Mat& image, BarcodeData& data, BarcodeCallbackAdapter& adapter, bool isStillImage) {
    adapter.onDetectionStarted();
    cv::Mat* debug = adapter.debugImage();
    const cv::Size size(image.cols, image.rows);
    Pdf417Detection detection;
    bool found = false;
    cv::Mat gray;
    float barAngle = 90.0f;
    std::vector<View> views;
    // Index of the next untried view. 0 means the image itself was used; otherwise the view in use
    // is nextView - 1.
    size_t nextView = 0;

    // Both sides must be short to be refused, so a 20 by 400 image is still searched.
    if (image.rows < kMinSide && image.cols < kMinSide) {
        QZX_LOG(kLogWarning, "Image is too small for detecting PDF 417. Size is (%d, %d).", image.rows, image.cols);
    } else if (image.depth() == CV_8U) {
        gray = image;
        if (image.channels() == 3 || image.channels() == 4) {
            cv::cvtColor(image, gray, image.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        }
        if (gray.channels() == 1) {
            found = locate(gray, detection, barAngle);
            // Nothing found: the image smoothed when it is noisy, turned when
            // its bars are steep.
            if (!found) {
                views = otherViews(gray, barAngle);
                float unused = 0.0f;
                while (!found && nextView < views.size()) found = locate(views[nextView++].image, detection, unused);
            }
        }
        if (found) drawLineEnds(debug, detection.lines, 1.0f / detection.scale);
    }
    adapter.showDebugImage();

    if (!found) {
        // The callbacks run in the same order as for a found symbol, with an empty quadrangle, so
        // the adapter also sees a finished recognition here.
        assembler_.noteFrameWithoutDecode();
        adapter.onQuadDetected(Quadrangle(), size, false);
        adapter.onRecognitionStarted();
        adapter.onRecognitionFinished(data);
        return Status::kNothingFound;
    }

    const cv::Mat noTurn;
    auto c = corners(detection, nextView == 0 ? noTurn : views[nextView - 1].back);
    data.location = {c[0], c[1], c[2], c[3]};
    // The adapter can decline the quadrangle. Decoding is then skipped, and the failure branch
    // below clears the result.
    const bool goOn = adapter.onQuadDetected(Quadrangle::fromPoints(c[0], c[1], c[2], c[3]), size,
                                             !detection.lines.empty());
    adapter.onRecognitionStarted();
    int status = Status::kNothingFound;
    if (goOn) {
        status = assembler_.assemble(detection, data, false, isStillImage);
        if (status != Status::kSuccess && nullQuietZoneAllowed_) {
            status = retryWithoutQuietZone(detection, data, isStillImage, adapter);
        }
        // Found but not read: the other views of the image may read.
        if (status != Status::kSuccess && nextView == 0) views = otherViews(gray, barAngle);
        while (status != Status::kSuccess && nextView < views.size()) {
            const View& view = views[nextView++];
            float unused = 0.0f;
            if (!locate(view.image, detection, unused)) continue;
            status = assembler_.assemble(detection, data, false, isStillImage);
            if (status == Status::kSuccess) {
                // The location is replaced only after a successful decode, so a failed view leaves
                // the corners already reported through onQuadDetected().
                c = corners(detection, view.back);
                data.location = {c[0], c[1], c[2], c[3]};
            }
        }
    }
    if (status != Status::kSuccess) {
        status = Status::kNothingFound;
        assembler_.noteFrameWithoutDecode();
        // Text, bytes and the uncertain flag of a failed attempt must not reach the caller as a
        // result. The location is kept, as a symbol was found but not read.
        data.stringData.clear();
        data.rawBytes.clear();
        data.dataIsUncertain = false;
    }
    adapter.onRecognitionFinished(data);
    return status;
}

// ---------------------------------------------------------------------------
// Retry without quiet zone

bool Pdf417Engine::hasPatternBetween(const cv::Mat& image, cv::Point a, cv::Point b, bool stop) {
    // Samples the gray profile from `a` to `b`; a profile that cannot be sampled or lacks the
    // edges counts as no pattern.
    scanline::PixelSampler sampler(image, {});
    if (sampleProfile(image.size(), a, b, sampler, true) != Status::kSuccess) return false;
    patternReader_.selectFilterKind(0);
    std::vector<float> edges;
    // A start pattern has eight bars and spaces and so nine edges, a stop pattern nine and so ten;
    // `stop` selects between them.
    if (patternReader_.findEdges(sampler.values, edges, stop) != Status::kSuccess) return false;
    // The search runs on a copy, so the settings of rowDecoder_ apply while the fields of the
    // shared decoder are left as they were.
    Pdf417RowDecoder decoder(*rowDecoder_);
    scanline::ScanLine line;
    line.regionCheck = 0;
    scanline::StartStop found;
    decoder.findStartStop(line, edges, found);
    return found.startFound || found.stopFound;
}

// Trims the top first and then the bottom. At each end it looks for the first pair of points with
// the pattern between them, re-pairs the two edges around that spot, widens the range again while
// the pattern holds, and cuts what lies outside. On failure the top may already have been cut.
int Pdf417Engine::trimToPattern(const cv::Mat& image, std::vector<cv::Point>& a, std::vector<cv::Point>& b,
                                bool stop) {
    if (a.empty() || b.empty()) return Status::kNothingFound;
    const auto has = [&](size_t ia, size_t ib) { return hasPatternBetween(image, a[ia], b[ib], stop); };
    const auto midpoint = [](cv::Point p, cv::Point q) {
        return cv::Point(static_cast<int>(std::nearbyint((p.x + q.x) / 2.0)),
                         static_cast<int>(std::nearbyint((p.y + q.y) / 2.0)));
    };
    // Pairs share an index in this first pass, so it can go no further than the shorter edge.
    const size_t common = std::min(a.size(), b.size());

    // Top end.
    size_t i = 0;
    while (i < common && !has(i, i)) ++i;
    if (i == common) return Status::kNothingFound;
    // A hit at index 0 or 1 leaves this end uncut.
    if (i >= 2) {
        const cv::Point m = midpoint(a[i], b[i]);
        // Equal indices need not lie opposite each other when the edges start at different
        // heights. The points nearest the midpoint of the hit give a better matched pair to
        // continue from.
        size_t ia = nearestPointIndex(a, m);
        size_t ib = nearestPointIndex(b, m);
        if (!has(ia, ib)) {
            while (ia < a.size() && ib < b.size() && !has(ia, ib)) {
                ++ia;
                ++ib;
            }
        } else {
            // The pair still shows the pattern, so it moves up together for as long as that holds.
            // The two loops further down then extend each edge alone, which allows the edges to
            // lose different numbers of points.
            while (ia > 0 && ib > 0 && has(ia - 1, ib - 1)) {
                --ia;
                --ib;
            }
        }
        if (ia >= a.size() || ib >= b.size()) return Status::kNothingFound;
        while (ia > 0 && has(ia - 1, ib)) --ia;
        while (ib > 0 && has(ia, ib - 1)) --ib;
        a.erase(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(ia));
        b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(ib));
    }

    // Bottom end.
    size_t j = 0;
    while (j < a.size() && j < b.size() && !has(a.size() - 1 - j, b.size() - 1 - j)) ++j;
    // Here j counts from the ends of the lists as the top cut left them: with 50 and 47 points, j
    // = 3 pairs a[46] with b[43].
    if (j >= a.size() || j >= b.size()) return Status::kNothingFound;
    if (j >= 2) {
        const cv::Point m = midpoint(a[a.size() - 1 - j], b[b.size() - 1 - j]);
        // Signed indices, because the upward walk may step to -1 to report that no pair was left;
        // an unsigned index would wrap round.
        long ia = static_cast<long>(nearestPointIndex(a, m));
        long ib = static_cast<long>(nearestPointIndex(b, m));
        const long na = static_cast<long>(a.size());
        const long nb = static_cast<long>(b.size());
        if (!has(static_cast<size_t>(ia), static_cast<size_t>(ib))) {
            while (ia >= 0 && ib >= 0 && !has(static_cast<size_t>(ia), static_cast<size_t>(ib))) {
                --ia;
                --ib;
            }
        } else {
            while (ia + 1 < na && ib + 1 < nb && has(static_cast<size_t>(ia + 1), static_cast<size_t>(ib + 1))) {
                ++ia;
                ++ib;
            }
        }
        if (ia < 0 || ib < 0) return Status::kNothingFound;
        while (ia + 1 < na && has(static_cast<size_t>(ia + 1), static_cast<size_t>(ib))) ++ia;
        while (ib + 1 < nb && has(static_cast<size_t>(ia), static_cast<size_t>(ib + 1))) ++ib;
        // The point at `ia` stays as the last one, so an index of 40 leaves 41 points.
        a.resize(static_cast<size_t>(ia) + 1);
        b.resize(static_cast<size_t>(ib) + 1);
    }
    return Status::kSuccess;
}

// Trims both patterns, lays a line through their top ends and one through their bottom ends, and
// shortens the boundaries in between that overrun them. Relies on assembler_.layout still
// describing the symbol in `detection`.
int Pdf417Engine::retryWithoutQuietZone(Pdf417Detection& detection, BarcodeData& data, bool stillImage,
                                        BarcodeCallbackAdapter& adapter) {
    auto& lines = detection.lines;
    const int32_t columns = assembler_.layout.columns;
    // Two edges for each pattern, one boundary between indicator and data on each side and columns
    // - 1 between the data columns make columns + 3 + 2 lines once the indicators' outer edges are
    // shared; 3 columns need 8 lines.
    if (columns < 1 || static_cast<size_t>(columns) + 5 > lines.size()) return Status::kNothingFound;
    const size_t n = lines.size();
    const size_t c = static_cast<size_t>(columns);
    if (detection.side == 1) {
        if (trimToPattern(detection.image, lines[0], lines[1], false) != Status::kSuccess ||
            trimToPattern(detection.image, lines[n - 2], lines[n - 1], true) != Status::kSuccess) {
            return Status::kNothingFound;
        }
    } else {
        // Traced from the stop pattern, the lines run backwards: the start pattern begins at the
        // last line and the stop pattern at lines[1].
        if (trimToPattern(detection.image, lines[n - 1], lines[n - 2], false) != Status::kSuccess ||
            trimToPattern(detection.image, lines[1], lines[0], true) != Status::kSuccess) {
            return Status::kNothingFound;
        }
    }
    const auto& inner = lines[1];
    const auto& far = lines[c + 3];
    if (inner.empty() || far.empty()) return Status::kNothingFound;
    const mv::Line top(inner.front(), mv::normalizeDirection(far.front() - inner.front()));
    const mv::Line bottom(inner.back(), mv::normalizeDirection(far.back() - inner.back()));
    const auto distance = [](const mv::Line& l, cv::Point p) {
        return l.squaredDistance(static_cast<float>(p.x), static_cast<float>(p.y));
    };

    bool changed = false;
    for (size_t k = 2; k <= c + 2; ++k) {
        auto& line = lines[k];
        if (line.size() < 2 || lines[k - 1].empty()) continue;
        // A codeword is 17 modules wide, so the tolerance is 1.3 modules of this column: 170
        // pixels between the boundaries give 13. It is squared below because the distances are
        // squared.
        const double d = 1.3 / 17.0 * cv::norm(line.front() - lines[k - 1].front());
        if (distance(top, line.front()) > d * d) {
            // Moves down while the next point is no farther from the top edge and stops at the
            // first increase, so the line then begins at the nearest point reached. An index of 0
            // means there is nothing to cut.
            size_t i = 0;
            while (i + 1 < line.size() && distance(top, line[i + 1]) <= distance(top, line[i])) ++i;
            if (i > 0) {
                line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
        // The size is tested again because the cut at the top may have left a single point.
        if (line.size() >= 2 && distance(bottom, line.back()) > d * d) {
            size_t i = line.size() - 1;
            double previous = distance(bottom, line[i]);
            while (i > 0) {
                const double next = static_cast<double>(bottom.squaredDistanceFixed(line[i - 1]));
                if (next > previous) break;
                previous = next;
                --i;
            }
            if (i + 1 < line.size()) {
                line.resize(i + 1);
                changed = true;
            }
        }
    }
    drawLineEnds(adapter.debugImage(), lines, 1.0f / detection.scale);
    // With the column boundaries unchanged there is no second decode; trimmed pattern edges alone
    // do not count as a change.
    if (!changed) return Status::kNothingFound;
    adapter.showDebugImage();
    return assembler_.assemble(detection, data, true, stillImage);
}

}  // namespace qzx::barcode
