// The finer detection of AztecDetector: the bull's eye measured along rays
// from its centre, its ring boundaries fitted as straight sides, the mode
// message read in that frame and the symbol's outer edges fitted for the
// sampling.
#include "barcode/aztec/AztecDetector.h"
#include "barcode/aztec/AztecLayout.h"
#include "barcode/common/ProjectiveTransform.h"
#include "barcode/common/OuterEdgeFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace qzx::barcode {
namespace {

using edgefit::EdgeLine;
using edgefit::PointD;

constexpr int kRays = 96;
constexpr int kMaxTransitions = 7;
constexpr double kPi = std::numbers::pi;

bool darkPixel(const BitGrid& image, int64_t x, int64_t y) { return image.get(x, y); }

// Length of the run of `dark` pixels starting at (x, y) in steps of (dx, dy),
// at most `limit`.
int runLength(const BitGrid& image, int64_t x, int64_t y, int dx, int dy, bool dark, int limit) {
    int n = 0;
    while (n < limit && darkPixel(image, x + static_cast<int64_t>(n) * dx, y + static_cast<int64_t>(n) * dy) == dark) {
        ++n;
    }
    return n;
}

// Cross check along one axis through the dark pixel (x, y): the centre run
// and three alternating runs on each side must be about one module each.
// On success `centre` is the middle of the centre run along the axis and
// `module` the mean run length.
bool crossCheck(const BitGrid& image, int64_t x, int64_t y, int dx, int dy, double& centre, double& module) {
    constexpr int kLimit = 200;
    if (!darkPixel(image, x, y)) return false;
    const int back = runLength(image, x, y, -dx, -dy, true, kLimit) - 1;
    const int forward = runLength(image, x, y, dx, dy, true, kLimit) - 1;
    const int width = back + forward + 1;
    std::array<int, 7> runs{};
    runs[0] = width;
    int total = width;
    for (int side = 0; side < 2; ++side) {
        const int sx = side == 0 ? -dx : dx;
        const int sy = side == 0 ? -dy : dy;
        int64_t px = x + static_cast<int64_t>(side == 0 ? -(back + 1) : forward + 1) * dx;
        int64_t py = y + static_cast<int64_t>(side == 0 ? -(back + 1) : forward + 1) * dy;
        bool dark = false;
        for (int k = 0; k < 3; ++k) {
            const int run = runLength(image, px, py, sx, sy, dark, kLimit);
            if (run == 0 || run >= kLimit) return false;
            runs[static_cast<size_t>(1 + side * 3 + k)] = run;
            total += run;
            px += static_cast<int64_t>(run) * sx;
            py += static_cast<int64_t>(run) * sy;
            dark = !dark;
        }
    }
    module = total / 7.0;
    for (int run : runs) {
        if (run < 0.5 * module || run > 1.6 * module) return false;
    }
    const double start = (dx != 0 ? static_cast<double>(x) : static_cast<double>(y)) - back;
    centre = start + (width - 1) / 2.0;
    return true;
}

struct Ray {
    PointD direction;  // (cos angle, sin angle)
    double angle;
    std::array<double, kMaxTransitions> transitions;
    int count = 0;
};

// Distance to a square's boundary along a direction, in units of its
// half-size: max(|cos|, |sin|) of the direction's angle to the square's
// axes (the square turned by `turn`, given as its cosine and sine).
double squareFactor(const Ray& ray, double cosTurn, double sinTurn) {
    const double c = ray.direction.x * cosTurn + ray.direction.y * sinTurn;
    const double s = ray.direction.y * cosTurn - ray.direction.x * sinTurn;
    return std::max(std::abs(c), std::abs(s));
}

}  // namespace

Result<CountedHandle<AztecDetectOutcome>> AztecDetector::detectByRings() {
    using namespace edgefit;
    const BitGrid& image = *image_;
    Result<PixelPoint> estimate = estimateCentre();
    if (!estimate) return estimate.failure();

    // 1. The centre of the bull's eye: a dark pixel near the estimate whose
    //    horizontal and vertical runs show the rings.
    PointD centre;
    double module = 0;
    bool found = false;
    for (int radius = 0; radius <= 8 && !found; ++radius) {
        for (int oy = -radius; oy <= radius && !found; ++oy) {
            for (int ox = -radius; ox <= radius && !found; ++ox) {
                if (std::max(std::abs(ox), std::abs(oy)) != radius) continue;
                const int64_t x = estimate.value().x + ox;
                const int64_t y = estimate.value().y + oy;
                double cx, cy, mh, mv;
                if (!crossCheck(image, x, y, 1, 0, cx, mh)) continue;
                const int64_t ix = static_cast<int64_t>(std::floor(cx + 0.5));
                if (!crossCheck(image, ix, y, 0, 1, cy, mv)) continue;
                const int64_t iy = static_cast<int64_t>(std::floor(cy + 0.5));
                if (!crossCheck(image, ix, iy, 1, 0, cx, mh)) continue;
                if (mh > 1.5 * mv || mv > 1.5 * mh) continue;
                centre = {cx, cy};
                module = (mh + mv) / 2.0;
                found = true;
            }
        }
    }
    if (!found || module < 1.0) return kFailure;

    // 2. Ring boundaries along rays from the centre.
    std::array<Ray, kRays> rays;
    const double reach = 11.0 * module;
    const double step = 0.25;
    for (int i = 0; i < kRays; ++i) {
        Ray& ray = rays[static_cast<size_t>(i)];
        ray.angle = 2.0 * kPi * i / kRays;
        ray.direction = {std::cos(ray.angle), std::sin(ray.angle)};
        bool previous = true;
        for (double t = step; t < reach && ray.count < kMaxTransitions; t += step) {
            const bool dark = darkAt(image, centre + t * ray.direction);
            if (dark != previous) ray.transitions[static_cast<size_t>(ray.count++)] = t - step / 2.0;
            previous = dark;
        }
    }

    // 3. The turn of the square rings: boundaries 2 to 4 (half-sizes 1.5 to
    //    3.5 modules) are clean in both kinds of symbol.
    auto turnCost = [&](double turn, double& meanModule) {
        const double cosTurn = std::cos(turn), sinTurn = std::sin(turn);
        double sum = 0, sumSquares = 0;
        int n = 0;
        for (const Ray& ray : rays) {
            const double factor = squareFactor(ray, cosTurn, sinTurn);
            for (int k = 2; k <= 4 && k <= ray.count; ++k) {
                const double value = ray.transitions[static_cast<size_t>(k - 1)] * factor / (k - 0.5);
                sum += value;
                sumSquares += value * value;
                ++n;
            }
        }
        if (n < kRays) return 1e300;
        meanModule = sum / n;
        return sumSquares / n - meanModule * meanModule;
    };
    double bestTurn = 0, bestCost = 1e300;
    for (int i = 0; i < 90; ++i) {
        double m;
        const double turn = i * kPi / 180.0;
        const double cost = turnCost(turn, m);
        if (cost < bestCost) bestCost = cost, bestTurn = turn;
    }
    for (int i = -10; i <= 10; ++i) {
        double m;
        const double turn = bestTurn + i * kPi / 1800.0;
        const double cost = turnCost(turn, m);
        if (cost < bestCost) bestCost = cost, bestTurn = turn;
    }
    double ringModule = 0;
    turnCost(bestTurn, ringModule);
    if (!(ringModule >= 1.0) || std::sqrt(bestCost) > 0.3 * ringModule) return kFailure;

    // 4. Full-size symbols have two more clean boundaries (half-sizes 4.5 and
    //    5.5 modules).
    const double cosBest = std::cos(bestTurn), sinBest = std::sin(bestTurn);
    int fullVotes = 0;
    for (const Ray& ray : rays) {
        if (ray.count < 6) continue;
        const double factor = squareFactor(ray, cosBest, sinBest);
        const double m5 = ray.transitions[4] * factor / 4.5;
        const double m6 = ray.transitions[5] * factor / 5.5;
        if (std::abs(m5 - ringModule) < 0.2 * ringModule && std::abs(m6 - ringModule) < 0.2 * ringModule) {
            ++fullVotes;
        }
    }
    const bool fullFirst = fullVotes >= kRays * 8 / 10;

    for (int attempt = 0; attempt < 2; ++attempt) {
        compact_ = attempt == 0 ? !fullFirst : fullFirst;
        ringCount_ = compact_ ? 5 : 7;
        // 5. The sides of the outermost clean boundary as fitted lines; their
        //    corners span a frame in module units centred on the centre module.
        const int boundary = compact_ ? 4 : 6;
        const double half = boundary - 0.5;
        std::array<std::vector<PointD>, 4> sidePoints;
        for (const Ray& ray : rays) {
            if (ray.count < boundary) continue;
            double relative = std::fmod(ray.angle - bestTurn + 4 * kPi, 2 * kPi);
            const int side = static_cast<int>(std::floor(relative / (kPi / 2) + 0.5)) & 3;
            const double offset = relative - side * (kPi / 2);
            const double wrapped = offset > kPi ? offset - 2 * kPi : offset;
            if (std::abs(wrapped) > kPi / 6) continue;  // near a corner
            const double t = ray.transitions[static_cast<size_t>(boundary - 1)];
            const double m = t * squareFactor(ray, cosBest, sinBest) / half;
            if (std::abs(m - ringModule) > 0.25 * ringModule) continue;
            sidePoints[static_cast<size_t>(side)].push_back(centre + t * ray.direction);
        }
        std::array<EdgeLine, 4> sides;
        bool fitted = true;
        for (int s = 0; s < 4 && fitted; ++s) {
            const double a = bestTurn + s * kPi / 2;
            const std::optional<EdgeLine> line = fitLine(sidePoints[static_cast<size_t>(s)], {std::cos(a), std::sin(a)});
            if (!line) {
                fitted = false;
            } else {
                sides[static_cast<size_t>(s)] = *line;
            }
        }
        if (!fitted) continue;
        // Side 0 is +u, side 1 +v, side 2 -u, side 3 -v.
        const std::optional<PointD> corners[4] = {intersect(sides[2], sides[3]), intersect(sides[0], sides[3]),
                                                  intersect(sides[0], sides[1]), intersect(sides[2], sides[1])};
        if (!corners[0] || !corners[1] || !corners[2] || !corners[3]) continue;
        auto f = [](double v) { return static_cast<float>(v); };
        // An affine frame (the least-squares fit to the four corners): it is
        // extrapolated far beyond the bull's eye, where a perspective part
        // estimated from so small a square would do more harm than good.
        const PointD origin = 0.25 * (*corners[0] + *corners[1] + *corners[2] + *corners[3]);
        const PointD axisU = (0.25 / half) * ((*corners[1] - *corners[0]) + (*corners[2] - *corners[3]));
        const PointD axisV = (0.25 / half) * ((*corners[3] - *corners[0]) + (*corners[2] - *corners[1]));
        const ProjectiveTransform frame(f(axisU.x), f(axisV.x), f(origin.x), f(axisU.y), f(axisV.y), f(origin.y), 0.0f,
                                        0.0f, 1.0f);
        auto toImage = [&](double u, double v) {
            float x = static_cast<float>(u), y = static_cast<float>(v);
            frame.mapPoint(x, y);
            return PointD{x, y};
        };
        // Symbol coordinates turned by `rotation` quarter turns into the frame.
        auto turned = [](int rotation, double a, double b, double& u, double& v) {
            u = a, v = b;
            for (int i = 0; i < rotation; ++i) {
                const double t = u;
                u = -v;
                v = t;
            }
        };
        auto moduleAt = [&](int rotation, double a, double b) {
            double u, v;
            turned(rotation, a, b, u, v);
            return darkAt(image, toImage(u, v));
        };

        // 6. Orientation from the marks at the corners of the mode-message
        //    ring, then the message itself.
        const int r = ringCount_;
        struct Mark {
            int a, b;
            bool dark;
        };
        const Mark marks[12] = {{-r, -r, true},     {-r + 1, -r, true}, {-r, -r + 1, true},
                                {r, -r, true},      {r, -r + 1, true},  {r - 1, -r, false},
                                {r, r, false},      {r, r - 1, true},   {r - 1, r, false},
                                {-r, r, false},     {-r + 1, r, false}, {-r, r - 1, false}};
        int rotation = -1, bestScore = -1;
        for (int candidate = 0; candidate < 4; ++candidate) {
            int score = 0;
            for (const Mark& mark : marks) score += moduleAt(candidate, mark.a, mark.b) == mark.dark ? 1 : 0;
            if (score > bestScore) bestScore = score, rotation = candidate;
        }
        if (bestScore < 10) continue;
        std::vector<int32_t> words(static_cast<size_t>(compact_ ? 7 : 10), 0);
        int bit = 0;
        auto push = [&](bool dark) {
            words[static_cast<size_t>(bit / 4)] = (words[static_cast<size_t>(bit / 4)] << 1) | (dark ? 1 : 0);
            ++bit;
        };
        for (int i = 2; i <= 2 * r - 2; ++i) {
            if (!compact_ && i == r) continue;
            push(moduleAt(rotation, -r + i, -r));
        }
        for (int i = 2; i <= 2 * r - 2; ++i) {
            if (!compact_ && i == r) continue;
            push(moduleAt(rotation, r, -r + i));
        }
        for (int i = 2; i <= 2 * r - 2; ++i) {
            if (!compact_ && i == r) continue;
            push(moduleAt(rotation, r - i, r));
        }
        for (int i = 2; i <= 2 * r - 2; ++i) {
            if (!compact_ && i == r) continue;
            push(moduleAt(rotation, -r, r - i));
        }
        if (!parseModeMessage(std::move(words))) continue;
        orientation_ = rotation;

        // 7. The symbol's outer edges, found by scans from outside along the
        //    frame's axes, refine the corners.
        const int32_t dimension = AztecLayout::dimension(compact_, layerCount_);
        if (dimension == 0) continue;
        const double edge = dimension / 2.0;  // the outer boundary, in frame units
        const double pixelsPerModule = ringModule;
        const double tolerance = std::max(0.75, 0.25 * pixelsPerModule);
        std::array<EdgeLine, 4> outer;
        bool outerFitted = true;
        for (int s = 0; s < 4 && outerFitted; ++s) {
            // Frame direction of the side's outward normal and along it.
            const double nu = s == 0 ? 1 : s == 2 ? -1 : 0;
            const double nv = s == 1 ? 1 : s == 3 ? -1 : 0;
            std::vector<PointD> points;
            const int samples = std::clamp(2 * dimension, 24, 300);
            for (int i = 0; i < samples; ++i) {
                const double along = -0.85 * edge + 1.7 * edge * (i + 0.5) / samples;
                const double u = nu != 0 ? nu * edge : along;
                const double v = nv != 0 ? nv * edge : along;
                const PointD from = toImage(u + 2.5 * nu, v + 2.5 * nv);
                const PointD to = toImage(u - 2.5 * nu, v - 2.5 * nv);
                const double distance = length(to - from);
                if (!(distance > 1.0 && distance < 1.0e5)) continue;
                const int steps = static_cast<int>(distance / 0.5);
                const PointD stepVector = (0.5 / distance) * (to - from);
                if (const std::optional<PointD> p = firstDarkOnScan(image, from, stepVector, steps)) points.push_back(*p);
            }
            const PointD outward = toImage(nu * (edge + 1), nv * (edge + 1)) - toImage(nu * edge, nv * edge);
            const std::optional<EdgeLine> line = fitOuterEdge(points, outward, tolerance, 12.0);
            if (!line) {
                outerFitted = false;
            } else {
                outer[static_cast<size_t>(s)] = *line;
            }
        }
        ProjectiveTransform symbolFrame = frame;
        if (outerFitted) {
            const std::optional<PointD> c[4] = {intersect(outer[2], outer[3]), intersect(outer[0], outer[3]),
                                                intersect(outer[0], outer[1]), intersect(outer[2], outer[1])};
            if (c[0] && c[1] && c[2] && c[3]) {
                symbolFrame = ProjectiveTransform::mapQuadToQuad(
                    {f(-edge), f(-edge), f(edge), f(-edge), f(edge), f(edge), f(-edge), f(edge)},
                    {f(c[0]->x), f(c[0]->y), f(c[1]->x), f(c[1]->y), f(c[2]->x), f(c[2]->y), f(c[3]->x),
                     f(c[3]->y)});
            }
        }

        // 8. Sample the grid, symbol top-left first.
        const double middle = (dimension - 1) / 2.0;
        auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(dimension));
        for (int32_t y = 0; y < dimension; ++y) {
            for (int32_t x = 0; x < dimension; ++x) {
                double u, v;
                turned(rotation, x - middle, y - middle, u, v);
                float px = static_cast<float>(u), py = static_cast<float>(v);
                symbolFrame.mapPoint(px, py);
                if (darkAt(image, {px, py})) grid->set(x, y);
            }
        }
        // Corners in image order: upper right, lower right, lower left, upper left.
        SymbolPointList points;
        const double c = middle;
        for (const auto& corner : {std::array<double, 2>{c, -c}, {c, c}, {-c, c}, {-c, -c}}) {
            float px = static_cast<float>(corner[0]), py = static_cast<float>(corner[1]);
            symbolFrame.mapPoint(px, py);
            points.push_back(makeCounted<SymbolPoint>(px, py));
        }
        return makeCounted<AztecDetectOutcome>(grid, points, compact_, dataBlockCount_, layerCount_);
    }
    return kFailure;
}

}  // namespace qzx::barcode
