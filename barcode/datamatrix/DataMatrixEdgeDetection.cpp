// The finer detection of DataMatrixDetector: outer edges fitted as lines and
// every symbol size scored against the sampled finder, timing and alignment
// patterns.
#include "barcode/datamatrix/DataMatrixDetector.h"
#include "barcode/datamatrix/DataMatrixVersion.h"
#include "barcode/common/OuterEdgeFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace qzx::barcode {
namespace {

// Whether the module at (x, y) of a symbol of the given size belongs to the
// scored part of the fixed patterns, and its expected colour. The outer L is
// left out: every size matches it.
bool expectedPatternModule(const DataMatrixVersion& version, int32_t x, int32_t y, bool& dark) {
    const int32_t regionColumns = version.dataRegionSizeColumns() + 2;
    const int32_t regionRows = version.dataRegionSizeRows() + 2;
    const int32_t rx = x % regionColumns;
    const int32_t ry = y % regionRows;
    if (rx == 0 || ry == regionRows - 1) {
        if (x == 0 || y == version.symbolSizeRows() - 1) return false;
        dark = true;  // solid side of an inner region
        return true;
    }
    if (ry == 0) {
        dark = (rx & 1) == 0;
        return true;
    }
    if (rx == regionColumns - 1) {
        dark = (ry & 1) == 1;
        return true;
    }
    return false;
}

struct Candidate {
    double score;
    int rotation;
    const DataMatrixVersion* version;
};

}  // namespace

Result<std::vector<CountedHandle<SymbolDetectOutcome>>> DataMatrixDetector::detectByEdges(int32_t maxCandidates) const {
    Result<Corners> located = locateCorners();
    if (!located) return located.failure();
    using namespace edgefit;
    const BitGrid& image = *image_;
    auto vec = [](const SymbolPointHandle& p) { return PointD{p->x(), p->y()}; };
    const PointD bl = vec(located.value().bottomLeft);
    const PointD u = vec(located.value().bottomRight) - bl;
    const PointD v = vec(located.value().topLeft) - bl;
    const double lengthU = length(u);
    const double lengthV = length(v);
    if (lengthU < 6 || lengthV < 6 || std::abs(cross(u, v)) < 1.0) return kFailure;
    const PointD unitU = (1.0 / lengthU) * u;
    const PointD unitV = (1.0 / lengthV) * v;

    // Module size from the colour changes along the rough timing sides.
    const PointD roughTopRight = bl + u + v;
    const SymbolPoint tl(static_cast<float>(bl.x + v.x), static_cast<float>(bl.y + v.y));
    const SymbolPoint tr(static_cast<float>(roughTopRight.x), static_cast<float>(roughTopRight.y));
    const SymbolPoint br(static_cast<float>(bl.x + u.x), static_cast<float>(bl.y + u.y));
    const double countTop = transitionsBetween(tl, tr) + 1;
    const double countRight = transitionsBetween(br, tr) + 1;
    const double largestModule = std::min(lengthU, lengthV) / 8.0;
    const double module = std::clamp(std::min(lengthU / countTop, lengthV / countRight), 1.0, largestModule);
    const double outside = 2.0 + 1.5 * module;
    const double inside = 2.0 + 2.5 * module;

    // Edge points of one side: scans along `inward` that start outside the
    // side; the edge lies between the last light and the first dark sample.
    auto scanSide = [&](PointD from, PointD along, double length, PointD inward) {
        std::vector<PointD> points;
        const int samples = std::clamp(static_cast<int>(length * 1.5), 16, 240);
        const double step = 0.5;
        const int steps = static_cast<int>((outside + inside) / step);
        for (int i = 0; i < samples; ++i) {
            const double t = 0.1 + 0.8 * (static_cast<double>(i) + 0.5) / samples;
            const PointD start = from + (t * length) * along - outside * inward;
            if (const std::optional<PointD> edge = firstDarkOnScan(image, start, step * inward, steps)) {
                points.push_back(*edge);
            }
        }
        return points;
    };
    const double tolerance = std::max(1.0, 0.35 * module);
    constexpr double kMaxTilt = 10.0;  // degrees between a fitted edge and the rough side
    const PointD minusU = -1.0 * unitU;
    const PointD minusV = -1.0 * unitV;
    const std::optional<EdgeLine> left = fitOuterEdge(scanSide(bl, unitV, lengthV, unitU), minusU, tolerance, kMaxTilt);
    const std::optional<EdgeLine> right = fitOuterEdge(scanSide(bl + u, unitV, lengthV, minusU), unitU, tolerance, kMaxTilt);
    const std::optional<EdgeLine> bottom = fitOuterEdge(scanSide(bl, unitU, lengthU, unitV), minusV, tolerance, kMaxTilt);
    const std::optional<EdgeLine> top = fitOuterEdge(scanSide(bl + v, unitU, lengthU, minusV), unitV, tolerance, kMaxTilt);
    if (!left || !right || !bottom || !top) return kFailure;

    // Outer corners, going round from the L corner: BL, BR, TR, TL.
    std::optional<PointD> quad[4] = {intersect(*bottom, *left), intersect(*bottom, *right), intersect(*top, *right),
                                  intersect(*top, *left)};
    const double width = static_cast<double>(image.width());
    const double height = static_cast<double>(image.height());
    for (const std::optional<PointD>& corner : quad) {
        if (!corner || corner->x < -2 || corner->y < -2 || corner->x > width + 2 || corner->y > height + 2) {
            return kFailure;
        }
    }

    // The transform from module coordinates (top-left origin) onto corners
    // given from the L corner round: bottom-left, bottom-right, top-right,
    // top-left.
    auto transformFrom = [](const std::array<PointD, 4>& c, const DataMatrixVersion& version) {
        const float columns = static_cast<float>(version.symbolSizeColumns());
        const float rows = static_cast<float>(version.symbolSizeRows());
        auto f = [](double value) { return static_cast<float>(value); };
        return ProjectiveTransform::mapQuadToQuad(
            {0, 0, columns, 0, columns, rows, 0, rows},
            {f(c[3].x), f(c[3].y), f(c[2].x), f(c[2].y), f(c[1].x), f(c[1].y), f(c[0].x), f(c[0].y)});
    };
    auto turnedQuad = [&](int rotation) {
        return std::array<PointD, 4>{*quad[rotation], *quad[(rotation + 1) & 3], *quad[(rotation + 2) & 3],
                                     *quad[(rotation + 3) & 3]};
    };
    // Share of the fixed-pattern modules that match the image. Only the
    // border rows and columns of the data regions hold fixed patterns; the
    // outer L, which every size matches, counts only when `withL` is set.
    auto patternScore = [&](const ProjectiveTransform& transform, const DataMatrixVersion& version, bool withL) {
        int matches = 0, total = 0;
        auto score = [&](int32_t x, int32_t y) {
            bool dark = false;
            if (!expectedPatternModule(version, x, y, dark)) {
                if (!withL || (x != 0 && y != version.symbolSizeRows() - 1)) return;
                dark = true;
            }
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            transform.mapPoint(px, py);
            ++total;
            if (darkAt(image, {px, py}) == dark) ++matches;
        };
        const int32_t regionRows = version.dataRegionSizeRows() + 2;
        const int32_t regionColumns = version.dataRegionSizeColumns() + 2;
        for (int32_t y = 0; y < version.symbolSizeRows(); ++y) {
            const int32_t ry = y % regionRows;
            if (ry == 0 || ry == regionRows - 1) {
                for (int32_t x = 0; x < version.symbolSizeColumns(); ++x) score(x, y);
            } else {
                for (int32_t x = 0; x < version.symbolSizeColumns(); x += regionColumns) {
                    score(x, y);
                    score(x + regionColumns - 1, y);
                }
            }
        }
        return total > 0 ? static_cast<double>(matches) / total : 0.0;
    };

    // Score every orientation of the L and every size.
    std::vector<Candidate> candidates;
    for (int rotation = 0; rotation < 4; ++rotation) {
        const std::array<PointD, 4> corners = turnedQuad(rotation);
        const double along = length(corners[1] - corners[0]);
        const double up = length(corners[3] - corners[0]);
        for (const DataMatrixVersion* version : DataMatrixVersion::all()) {
            const double columns = version->symbolSizeColumns();
            const double rows = version->symbolSizeRows();
            const double ratio = (along / up) / (columns / rows);
            if (ratio < 0.7 || ratio > 1.43 || along / columns < 1.0 || up / rows < 1.0) continue;
            const double score = patternScore(transformFrom(corners, *version), *version, false);
            if (score > 0) candidates.push_back({score, rotation, version});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

    std::vector<CountedHandle<SymbolDetectOutcome>> outcomes;
    for (const Candidate& candidate : candidates) {
        if (static_cast<int32_t>(outcomes.size()) >= maxCandidates || candidate.score < 0.7) break;
        const DataMatrixVersion& version = *candidate.version;
        const int32_t columns = version.symbolSizeColumns();
        const int32_t rows = version.symbolSizeRows();
        // Nudge each corner by up to half a module where that makes the
        // fixed patterns match better (a corner a pixel off is a large part
        // of a small module).
        std::array<PointD, 4> corners = turnedQuad(candidate.rotation);
        const double moduleSize = std::min(length(corners[1] - corners[0]) / columns,
                                           length(corners[3] - corners[0]) / rows);
        double best = patternScore(transformFrom(corners, version), version, true);
        for (int round = 0; round < 2; ++round) {
            for (size_t c = 0; c < 4; ++c) {
                const PointD start = corners[c];
                PointD chosen = start;
                for (int oy = -2; oy <= 2; ++oy) {
                    for (int ox = -2; ox <= 2; ++ox) {
                        if (ox == 0 && oy == 0) continue;
                        corners[c] = start + (0.25 * moduleSize) * PointD{static_cast<double>(ox), static_cast<double>(oy)};
                        const double score = patternScore(transformFrom(corners, version), version, true);
                        if (score > best) best = score, chosen = corners[c];
                    }
                }
                corners[c] = chosen;
            }
        }
        const ProjectiveTransform transform = transformFrom(corners, version);
        auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(columns), static_cast<uint64_t>(rows));
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t x = 0; x < columns; ++x) {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                transform.mapPoint(px, py);
                if (darkAt(image, {px, py})) grid->set(x, y);
            }
        }
        auto corner = [&](int32_t x, int32_t y) {
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            transform.mapPoint(px, py);
            return makeCounted<SymbolPoint>(px, py);
        };
        outcomes.push_back(makeCounted<SymbolDetectOutcome>(
            grid, SymbolPointList{corner(0, 0), corner(0, rows - 1), corner(columns - 1, 0),
                                  corner(columns - 1, rows - 1)}));
    }
    if (outcomes.empty()) return kFailure;
    return outcomes;
}

}  // namespace qzx::barcode
