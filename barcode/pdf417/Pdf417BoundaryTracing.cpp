// The geometry of a PDF417 symbol from one localisation candidate: the two
// edges of the pattern it was entered from, then every codeword column
// boundary, one column width at a time.
#include "barcode/pdf417/Pdf417Engine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "barcode/scanline/CandidateLocator.h"
#include "barcode/scanline/LineWalk.h"
#include "core/imaging/Line.h"

namespace qzx::barcode {

using scanline::EdgeTraceParams;
using scanline::PatternHit;
namespace Status = scanline::ScanStatus;

namespace {

// Capacity reserved up front; the number of lines is bounded by `limit` in traceColumnBoundaries,
// not by this.
constexpr size_t kMaxLines = 30;
// The stop pattern is the widest column: 18.05 modules for 17.
constexpr float kStopColumnFactor = 1.0617647f;
constexpr int kMaxExtensionRounds = 16;

// In the default rounding mode a half goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
cv::Point roundEven(float x, float y) {
    return {static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))};
}

bool inside(cv::Size size, cv::Point p) { return p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height; }

// The segment a-b moved outwards by `amount` pixels at both ends.
std::pair<cv::Point, cv::Point> extended(cv::Point a, cv::Point b, int amount) {
    mv::LineSegment s(a, b);
    // Negative amounts count as 0 and larger ones wrap at 256, so 300 extends each end by 44.
    const auto n = static_cast<uint32_t>(std::max(amount, 0) % 256);
    s.extend(n, n);
    return {s.start(), s.end()};
}

}  // namespace

// Checks the two end points alone, as fractions of the image size. The region is half open: its
// left and top borders belong to it, its right and bottom ones do not. A line of fewer than two
// points fails.
bool Pdf417Engine::lineEndsInRegion(const std::vector<cv::Point>& line, cv::Size size) const {
    if (line.size() < 2 || size.width <= 0 || size.height <= 0) return false;
    for (const cv::Point& p : {line.front(), line.back()}) {
        const float fx = static_cast<float>(p.x) / static_cast<float>(size.width);
        const float fy = static_cast<float>(p.y) / static_cast<float>(size.height);
        if (!(fx >= scanRegion_.x && fx < scanRegion_.x + scanRegion_.width && fy >= scanRegion_.y &&
              fy < scanRegion_.y + scanRegion_.height)) {
            return false;
        }
    }
    return true;
}

// Lengthens a traced line in place at both ends, round by round. Each round restarts the tracer a
// little beyond the ends on the line's own direction and bridges the gap to what is found. Every
// trace overwrites trace_, so callers must have copied what they need from it.
void Pdf417Engine::extendBoundaryLine(const cv::Mat& image, std::vector<cv::Point>& line,
                                      const EdgeTraceParams& params, bool polarity, float w) {
    if (line.empty()) return;
    const int step = static_cast<int>(std::lround(0.1 * static_cast<double>(w)));
    // The outermost `skip` points are left out when taking the direction and are replaced on a
    // join. With w = 100, step is 10 and skip is 5, so a straight line is retried about 10 pixels
    // beyond its end, then about 20.
    const int skip = static_cast<int>(line.size()) > step + 1 ? step / 2 : 0;
    cv::Point lastFirst = line.front();
    cv::Point lastBack = line.back();
    for (int round = 0; round < kMaxExtensionRounds; ++round) {
        bool joined = false;
        // A join drops `skip` points and may add fewer, so the line can shrink between rounds;
        // without this check a and b could swap order or the index below could wrap.
        if (line.size() <= static_cast<size_t>(2 * skip)) break;
        const cv::Point a = line[static_cast<size_t>(skip)];
        const cv::Point b = line[line.size() - 1 - static_cast<size_t>(skip)];
        // Coinciding points give no direction to extend along.
        if (a == b) break;
        const auto [f1, f2] = extended(a, b, skip + step);
        const auto [g1, g2] = extended(a, b, skip + 2 * step);

        // Front.
        for (const auto& [from, tolerance] : {std::pair{f1, skip + step}, std::pair{g1, skip + 2 * step}}) {
            if (!inside(image.size(), from)) continue;
            tracer_.traceEdge(image, from, params, polarity, line.front(), trace_);
            // The trace is in line order, so its last point has to meet the kept part. A trace
            // ending further from a than the start was moved out is taken for another edge.
            if (trace_.points.size() < 3 || cv::norm(trace_.points.back() - a) > tolerance) continue;
            scanline::PointCollector walk;
            scanline::walkLine(trace_.points.back(), a, walk);
            std::vector<cv::Point> joinedLine(trace_.points);
            // The first and last bridge points are dropped because the trace and the kept part of
            // the line already hold them.
            if (walk.points.size() > 2) joinedLine.insert(joinedLine.end(), walk.points.begin() + 1, walk.points.end() - 1);
            joinedLine.insert(joinedLine.end(), line.begin() + skip, line.end());
            line.swap(joinedLine);
            joined = true;
            break;
        }
        // Back.
        const cv::Point bNow = line[line.size() - 1 - static_cast<size_t>(skip)];
        // A join at the front changes the head of the line, so the start points f2 and g2 computed
        // before it still fit the tail.
        for (const auto& [from, tolerance] : {std::pair{f2, skip + step}, std::pair{g2, skip + 2 * step}}) {
            if (!inside(image.size(), from)) continue;
            tracer_.traceEdge(image, from, params, polarity, line.back(), trace_);
            if (trace_.points.size() < 3 || cv::norm(trace_.points.front() - bNow) > tolerance) continue;
            scanline::PointCollector walk;
            // The walk has to be taken before the resize, since its index counts from the
            // untrimmed end.
            scanline::walkLine(line[line.size() - 1 - static_cast<size_t>(skip)], trace_.points.front(), walk);
            line.resize(line.size() - static_cast<size_t>(skip));
            if (walk.points.size() > 2) line.insert(line.end(), walk.points.begin() + 1, walk.points.end() - 1);
            line.insert(line.end(), trace_.points.begin(), trace_.points.end());
            joined = true;
            break;
        }
        // Unchanged ends mean another round would start from much the same places, so the loop
        // ends before its round limit.
        if (!joined || (line.front() == lastFirst && line.back() == lastBack)) break;
        lastFirst = line.front();
        lastBack = line.back();
    }
}

// Fills `lines` in the direction of travel: outer edge of the entry pattern, its inner edge, then
// one line per column. A boundary that could not be traced is held by a single point so that later
// lines keep their index. `lines` may be partly filled when the status is not kSuccess.
int Pdf417Engine::traceColumnBoundaries(const cv::Mat& image, scanline::BarcodeCandidate& candidate,
                                        Pdf417BoundaryLines& lines) {
    lines.clear();
    lines.reserve(kMaxLines);
    if (!candidate.current) return Status::kRetry;
    const PatternHit hit = *candidate.current;
    const bool start = hit.isStart != 0;
    // Brings either pattern to the width of a 17-module column; the stop pattern has 18 modules.
    // Without a correction, a stop pattern 180 pixels long gives 170.
    const auto columnWidth = [&candidate, start](float length) {
        return start ? length : (length - 0.5f * candidate.barCorrection) * 17.0f / 18.0f;
    };
    float w = columnWidth(hit.length);
    // Written as a negation so that NaN is refused as well.
    if (!(w > 0.0f)) return Status::kNothingFound;
    EdgeTraceParams params;
    scanline::traceParamsFromHit(hit, params, w / 17.0f);

    // The entry pattern's outer edge.
    const cv::Point outerStart = start ? roundEven(hit.x1, hit.y1) : roundEven(hit.x2, hit.y2);
    // Read left to right, boundaries go from space to bar, except the stop pattern's outer edge,
    // which goes from its last bar to the quiet zone. Hence the opposite polarity when entering
    // from the stop pattern.
    tracer_.traceEdge(image, outerStart, params, !start, std::nullopt, trace_);
    if (trace_.points.size() < 2) return Status::kRetry;
    std::vector<cv::Point> outer = trace_.points;

    // The pattern's width measured across its traced edge.
    {
        scanline::PixelSampler sampler(image, {});
        const double length = static_cast<double>(hit.length);
        const int back = static_cast<int>(0.1 * length);
        const int ahead = static_cast<int>(1.6 * length);
        // Towards the symbol: from the start pattern's outer edge forwards,
        // from the stop pattern's backwards.
        const cv::Point p1 = start ? outer.front() : outer.back();
        const cv::Point p2 = start ? outer.back() : outer.front();
        // The middle of the edge is tried first, then a point to either side, until a scan finds a
        // pattern.
        for (const double fraction : {0.5, 0.4, 0.6}) {
            const size_t at = static_cast<size_t>(fraction * static_cast<double>(outer.size()));
            scanline::walkAcross(outer[std::min(at, outer.size() - 1)], p1, p2, image.size(), sampler, ahead, back);
            if (sampler.values.size() < 8) continue;
            // This Mat merely borrows the sampler's buffer; the clone gives the scan line pixels
            // of its own.
            cv::Mat values(1, static_cast<int>(sampler.values.size()), CV_8UC1, sampler.values.data());
            scanline::ScanLine line(values.clone(), scanline::ScanLine::kRow, 0);
            line.regionCheck = 0;
            scanline::StartStop found;
            if (scanline::findPatternsOnLine(*rowDecoder_, line, found,
                                             {1.0f, static_cast<int>(candidate.filterKind)}) != Status::kSuccess) {
                continue;
            }
            const PatternHit& measured = found.startFound ? found.start : found.stop;
            // A pattern of the other kind leaves the width from the hit in place, and the search
            // ends either way.
            if ((measured.isStart != 0) == start) w = columnWidth(measured.length);
            break;
        }
    }
    if (!(w > 0.0f)) return Status::kNothingFound;
    extendBoundaryLine(image, outer, params, !start, w);
    lines.push_back(outer);
    if (lines[0].size() <= 1) return Status::kRetry;

    // The pattern's inner edge (the row-indicator column begins there).
    const cv::Point innerStart = start ? roundEven(hit.x2, hit.y2) : roundEven(hit.x1, hit.y1);
    tracer_.traceEdge(image, innerStart, params, false, std::nullopt, trace_);
    if (trace_.points.size() < 2) return Status::kRetry;
    // Taken now because extendBoundaryLine reuses trace_. These ends carry the scans for the first
    // column.
    cv::Point e1 = trace_.a;
    cv::Point e2 = trace_.b;
    std::vector<cv::Point> inner = trace_.points;
    extendBoundaryLine(image, inner, params, false, w);
    if (inner.size() <= 1) return Status::kRetry;
    // A shared end point means both traces ran into the same edge.
    if (inner.front() == lines[0].front() || inner.back() == lines[0].back()) return Status::kNothingFound;
    lines.push_back(std::move(inner));
    if (!lineEndsInRegion(lines[0], image.size()) || !lineEndsInRegion(lines[1], image.size())) {
        return Status::kNothingFound;
    }

    // Column boundaries.
    const bool bothPatterns = !candidate.starts.empty() && !candidate.stops.empty();
    // One percent of the longer image side, plus one. For 1000 pixels the radius is 11, and the
    // search below covers offsets 0, +1, -1 up to +10, -10.
    const int radius = static_cast<int>(std::ceil(std::max(image.rows, image.cols) * 0.01)) + 1;
    // Holds just until the first column boundary is found, when the layout read there sets the
    // real limit.
    size_t limit = 34;
    size_t attempt = 0;
    double fraction = kScanFractions[0];
    bool scanPending = true;
    float p = 0.0f;
    int found = 0;
    scanline::PixelPointSampler sampler(image, {});
    std::vector<int32_t> response;
    std::vector<uint8_t> marked;
    extractor_.selectParameters(0);
    for (size_t k = 1; k < limit;) {
        // k is the index of the last line stored, so this pass looks for line k + 1. The stop
        // pattern's outer edge can be that line only when travelling from the start pattern.
        const bool farEdge = bothPatterns && start && k + 1 == limit;
        const bool polarity = farEdge;
        if (farEdge) w *= kStopColumnFactor;
        if (scanPending) {
            const cv::Point s = e1 + roundEven(static_cast<float>(fraction * (e2.x - e1.x)),
                                               static_cast<float>(fraction * (e2.y - e1.y)));
            // The cap keeps the conversion to int in range.
            const int ahead = static_cast<int>(std::min(2.9 * static_cast<double>(w), 1.0e6));
            scanline::walkAcross(s, start ? e1 : e2, start ? e2 : e1, image.size(), sampler, ahead, 0);
            // Walking in from the stop pattern meets each boundary as bar to space, as the walk
            // from the start pattern meets the far edge, so both ask for the opposite edge
            // direction.
            const int status = extractor_.response(sampler.values, !start || farEdge, response);
            if (status != Status::kSuccess) return status;
            marked.assign(sampler.values.size(), 0);
            // A response value belongs to the middle of its filter window. With 8 coefficients the
            // shift is 3, so a peak at 5 marks sample 8.
            const size_t shift = (extractor_.coefficients().size() - 2) / 2;
            for (size_t j = 1; j + 1 < response.size(); ++j) {
                if (response[j] > response[j - 1] && response[j] > response[j + 1] && j + shift < marked.size()) {
                    marked[j + shift] = 1;
                }
            }
            p = w;
            scanPending = false;
        }
        // The profile ended, at the image border or its length limit, before the expected
        // boundary; the lines found so far are kept.
        if (!(p < static_cast<float>(sampler.points.size()))) break;

        const long centre = std::lround(p);
        std::vector<cv::Point> best;
        int offset = 0;
        for (int o = 0; o < 2 * radius - 1; ++o) {
            const int d = (o + 1) / 2 * (o % 2 == 1 ? 1 : -1);
            const long at = centre + d;
            if (at < 0 || at >= static_cast<long>(marked.size()) || !marked[static_cast<size_t>(at)]) continue;
            tracer_.traceEdge(image, sampler.points[static_cast<size_t>(at)], params, polarity, std::nullopt, trace_);
            // Candidates come nearest first, so one further off must be clearly longer to win:
            // against 100 points it needs 111.
            if (best.empty() || static_cast<double>(trace_.points.size()) > 1.1 * static_cast<double>(best.size())) {
                best = trace_.points;
                offset = d;
            }
        }
        // A trace must be longer than 5/11 of the column width; at w = 110, 50 points are still
        // too few.
        if (static_cast<double>(best.size()) <= std::fabs(static_cast<double>(w) * 5.0 / 11.0)) {
            if (++attempt < std::size(kScanFractions)) {
                fraction = kScanFractions[attempt];
                scanPending = true;
            } else {
                // Without the first boundary there is no indicator column to read the layout from.
                if (k == 1) return Status::kRetry;
                const size_t at = std::min(static_cast<size_t>(p), sampler.points.size() - 1);
                lines.push_back({sampler.points[at]});
                p += w;
                attempt = 0;
                fraction = kScanFractions[0];
                ++k;
            }
            continue;
        }

        const int d = std::clamp(offset, -128, 127);
        // The width follows the miss one and a half times, rounded down: an offset of 4 adds 6,
        // one of -3 takes off 5.
        w = w + static_cast<float>(d + (d >> 1));
        if (!(w > 0.0f)) return Status::kNothingFound;
        extendBoundaryLine(image, best, params, polarity, w);
        const std::vector<cv::Point>& reference = lines.back();
        if (best.front() == reference.front() || best.back() == reference.back()) return Status::kNothingFound;
        if (k == 1) {
            const auto rules = start ? Pdf417LayoutReader::Indicator::Left : Pdf417LayoutReader::Indicator::Right;
            // The reader takes the indicator's edges in left-to-right order, which is the reverse
            // of the travel order from the stop pattern.
            const std::vector<cv::Point>& left = start ? reference : best;
            const std::vector<cv::Point>& right = start ? best : reference;
            if (assembler_.readLayout(rules, image, candidate.barCorrection, candidate.spaceCorrection, left, right) !=
                Status::kSuccess) {
                return Status::kRetry;
            }
            limit = static_cast<size_t>(assembler_.layout.columns) + (bothPatterns ? 4 : 2);
        }
        ++found;
        if (!lineEndsInRegion(best, image.size())) return Status::kNothingFound;
        e1 = best.front();
        e2 = best.back();
        // `reference` points into `lines` and must not be used after this, as the vector may
        // reallocate.
        lines.push_back(std::move(best));
        // The next traces take their direction from this line, so they follow a symbol whose
        // boundaries gradually tilt.
        scanline::traceParamsFromEnds(static_cast<float>(e1.x), static_cast<float>(e1.y), static_cast<float>(e2.x),
                                      static_cast<float>(e2.y), params, w / 17.0f);
        scanPending = true;
        attempt = 0;
        fraction = kScanFractions[0];
        ++k;
    }
    while (!lines.empty() && lines.back().size() <= 1) lines.pop_back();
    // `found` leaves out the two edges of the entry pattern and the one-point lines.
    return found < 2 ? Status::kRetry : Status::kSuccess;
}

}  // namespace qzx::barcode
