/*
 * Finds the best document outline among detected line segments. search splits the segments once
 * into a roughly horizontal and a roughly vertical family, prunes lines that stick out, and lets
 * searchWindow combine pairs from both families and score the quadrangles they enclose. The
 * families stay sorted by mid, which lets the pair loops stop early and gives the rank tables
 * their meaning. Each window's context points into the families, so these must not change once the
 * window search begins. The cancel flag is polled between steps, and a cancellation seen there
 * yields an empty result.
 */
#include "recognition/detectors/QuadSearcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/imaging/Line.h"

namespace qzx {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Corners are crossings of extended lines, so they may lie up to 10 pixels outside a window that
// the lines themselves have to fit.
constexpr float kWindowMargin = 10.0f;

inline float cross(const cv::Point2f& a, const cv::Point2f& b) { return a.x * b.y - a.y * b.x; }

inline cv::Point2f start(const LineCandidate& l) { return {l.x1, l.y1}; }
inline cv::Point2f end(const LineCandidate& l) { return {l.x2, l.y2}; }

// Intersection of the infinite lines through h and v; false when parallel.
bool intersect(const LineCandidate& h, const LineCandidate& v, cv::Point2f& out) {
    // The directions are unit vectors, so t is the distance in pixels from the start of h. A level
    // line from (0, 10) and an upright one from (50, 0) give -50 / -1 = 50 and the point (50, 10).
    const float denominator = h.dy * v.dx - h.dx * v.dy;
    if (denominator == 0.0f) return false;
    const float t = ((v.y1 - h.y1) * v.dx + v.dy * (h.x1 - v.x1)) / denominator;
    out = {h.x1 + t * h.dx, h.y1 + t * h.dy};
    // Nearly parallel lines can push the crossing out of float range.
    return std::isfinite(out.x) && std::isfinite(out.y);
}

inline double distance(const cv::Point2f& a, const cv::Point2f& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

inline short roundToShort(float v) {
    const double r = std::round(double(v));
    return short(std::clamp(r, -32768.0, 32767.0));
}

// The lines of a family inside the window with an acceptable tilt, at most
// kMaxLinesPerFamily of them (the longest), in the family's sorted order.
std::vector<const LineCandidate*> windowLines(const std::vector<LineCandidate>& family, const SearchWindow& w,
                                              bool horizontal, float cosLimit, float sinLimit) {
    std::vector<const LineCandidate*> out;
    for (const LineCandidate& l : family) {
        if (!l.valid) continue;
        if (!(l.x1 >= w.left && l.x2 <= w.left + w.width && l.y1 >= w.top && l.y2 <= w.top + w.height)) continue;
        // The families were split with the widest angle of all windows; this applies the window's
        // own, possibly smaller one.
        if (horizontal ? !(l.absCos >= cosLimit) : !(l.absCos <= sinLimit)) continue;
        out.push_back(&l);
    }
    // The pair loops grow with the square of each family's size, hence the cap. Positions are
    // sorted instead of pointers, because sorting them a second time restores the mid order.
    if (out.size() > QuadSearcher::kMaxLinesPerFamily) {
        // The longest lines (earlier first among equals), back in sorted order.
        std::vector<std::size_t> order(out.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return out[x]->length > out[y]->length; });
        order.resize(QuadSearcher::kMaxLinesPerFamily);
        std::sort(order.begin(), order.end());
        std::vector<const LineCandidate*> capped;
        capped.reserve(order.size());
        for (std::size_t i : order) capped.push_back(out[i]);
        out = std::move(capped);
    }
    return out;
}

}  // namespace

QuadSearcher::QuadSearcher() : scorers_(makeQuadScorerChain()) {}

QuadSearcher::Families QuadSearcher::splitSegments(const std::vector<cv::Vec4f>& segments, double maxAngleDegrees,
                                                   float minLength) {
    Families f;
    const double a = maxAngleDegrees * kDegreesToRadians;
    // With 15 degrees, cosA is 0.966 and sinA 0.259: a segment is horizontal from 0.966 up,
    // vertical up to 0.259, and dropped in between.
    const float cosA = float(std::cos(a)), sinA = float(std::sin(a));
    for (const cv::Vec4f& s : segments) {
        const float dx = s[2] - s[0], dy = s[3] - s[1];
        const auto length = float(std::sqrt(double(s[0] - s[2]) * (s[0] - s[2]) + double(s[1] - s[3]) * (s[1] - s[3])));
        if (!(length >= minLength)) continue;
        const float inv = mv::fastInverseSqrt(dx * dx + dy * dy);
        const float absCos = std::fabs(dx) * inv;
        LineCandidate l;
        l.absCos = absCos;
        l.length = length;
        l.x1 = s[0], l.y1 = s[1], l.x2 = s[2], l.y2 = s[3];
        std::vector<LineCandidate>* family;
        if (absCos >= cosA) {
            // Ends are put left to right here and top to bottom below; the edge support and the
            // signs of the cross products in searchWindow count on it.
            if (l.x2 < l.x1) std::swap(l.x1, l.x2), std::swap(l.y1, l.y2);
            l.mid = (l.y1 + l.y2) / 2.0f;
            family = &f.horizontal;
        } else if (absCos <= sinA) {
            if (l.y2 < l.y1) std::swap(l.x1, l.x2), std::swap(l.y1, l.y2);
            l.mid = (l.x1 + l.x2) / 2.0f;
            family = &f.vertical;
        } else {
            continue;
        }
        l.dx = (l.x2 - l.x1) * inv;
        l.dy = (l.y2 - l.y1) * inv;
        // Taken before sorting, so it identifies the line but is not its place in the sorted
        // family; the rank tables are looked up by it.
        l.index = std::uint32_t(family->size());
        family->push_back(l);
    }
    const auto byMid = [](const LineCandidate& a, const LineCandidate& b) { return a.mid < b.mid; };
    std::stable_sort(f.horizontal.begin(), f.horizontal.end(), byMid);
    std::stable_sort(f.vertical.begin(), f.vertical.end(), byMid);
    return f;
}

// Lines are only marked invalid, never erased, so order, indices and family sizes stay right for
// buildRanks. The loop ends because each further round needs at least one newly dropped line.
void QuadSearcher::prune(Families& f, cv::Size frameSize) {
    const float tx = 0.1f * float(frameSize.width), ty = 0.1f * float(frameSize.height);
    for (bool changed = true; changed;) {
        changed = false;
        float minY = FLT_MAX, maxY = 0.0f;
        for (const LineCandidate& l : f.horizontal) {
            if (!l.valid) continue;
            minY = std::min(minY, std::min(l.y1, l.y2));
            maxY = std::max(maxY, std::max(l.y1, l.y2));
        }
        for (LineCandidate& l : f.vertical) {
            // In a frame 1000 high, horizontals between y = 200 and 800 allow verticals from 100
            // to 900; one starting at 90 goes. With no valid horizontal, minY stays FLT_MAX and
            // every vertical goes.
            if (l.valid && (l.y1 < std::max(minY - ty, 0.0f) || l.y2 > maxY + ty)) {
                l.valid = 0;
                changed = true;
            }
        }
        // Measured after the verticals were thinned: a dropped vertical can narrow this range and
        // cost horizontals in turn, which is why the passes repeat.
        float minX = FLT_MAX, maxX = 0.0f;
        for (const LineCandidate& l : f.vertical) {
            if (!l.valid) continue;
            minX = std::min(minX, std::min(l.x1, l.x2));
            maxX = std::max(maxX, std::max(l.x1, l.x2));
        }
        for (LineCandidate& l : f.horizontal) {
            if (l.valid && (l.x1 < std::max(minX - tx, 0.0f) || l.x2 > maxX + tx)) {
                l.valid = 0;
                changed = true;
            }
        }
    }
}

QuadCandidate QuadSearcher::searchWindow(const Families& f, const SearchWindow& win, const SearchWindows& frame,
                                         const std::atomic<bool>& cancel) const {
    QuadCandidate best;
    // Stands for nothing found; search lets only scores above 0 through.
    best.score = -1.0;
    const double a = win.specification->maxAngle_ * kDegreesToRadians;
    QuadSearchContext ctx;
    ctx.horizontal = windowLines(f.horizontal, win, true, float(std::cos(a)), float(std::sin(a)));
    ctx.vertical = windowLines(f.vertical, win, false, float(std::cos(a)), float(std::sin(a)));
    ctx.minWidth = win.minWidth, ctx.minHeight = win.minHeight;
    ctx.maxWidth = win.maxWidth, ctx.maxHeight = win.maxHeight;
    ctx.nominalWidth = win.nominalWidth, ctx.nominalHeight = win.nominalHeight;
    ctx.expectedAspectRatio = expectedAspectRatio(*win.specification, frame.isLandscape());
    ctx.targetAreaFraction = 1.0;
    ctx.maxArea = double(win.maxWidth) * double(win.maxHeight);
    ctx.buildRanks(f.horizontal.size(), f.vertical.size());

    const float tx = 0.1f * float(frame.size.width), ty = 0.1f * float(frame.size.height);
    const cv::Point2f shift(tx, ty);
    const float left = win.left - kWindowMargin, right = win.left + win.width + kWindowMargin;
    const float top = win.top - kWindowMargin, bottom = win.top + win.height + kWindowMargin;
    const auto inWindow = [&](const cv::Point2f& p) { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; };

    const std::vector<const LineCandidate*>& hs = ctx.horizontal;
    const std::vector<const LineCandidate*>& vs = ctx.vertical;
    if (hs.size() < 2) return best;
    std::vector<const LineCandidate*> band;
    for (std::size_t i = 0; i < hs.size(); ++i) {
        // Hands back the best so far; search checks the flag again and discards it.
        if (cancel.load(std::memory_order_relaxed)) return best;
        const LineCandidate& T = *hs[i];
        for (std::size_t j = i + 1; j < hs.size(); ++j) {
            const LineCandidate& B = *hs[j];
            const float dy = B.mid - T.mid;
            if (dy < float(win.minHeight)) continue;
            // hs ascends by mid, so T is the upper line and the distance only grows with j; no
            // later line can fit.
            if (dy > float(win.maxHeight)) break;

            band.clear();
            const cv::Point2f tDir = start(T) - end(T), bDir = start(B) - end(B);
            for (const LineCandidate* v : vs) {
                bool inside = true;
                for (const cv::Point2f& p : {start(*v), end(*v)}) {
                    // tDir and bDir point left, so with y downwards a negative cross product puts
                    // a point below the line and a positive one above it. The shift grants a tenth
                    // of the frame: with level lines at y = 100 and 700 in a frame 1000 high, both
                    // ends must lie between 0 and 800.
                    if (!(cross(tDir, p + shift - end(T)) < 0.0f) || !(cross(bDir, p - shift - end(B)) > 0.0f)) {
                        inside = false;
                        break;
                    }
                }
                if (inside) band.push_back(v);
            }
            if (band.size() < 2) continue;

            for (std::size_t k = 0; k < band.size(); ++k) {
                const LineCandidate& L = *band[k];
                for (std::size_t m = k + 1; m < band.size(); ++m) {
                    const LineCandidate& R = *band[m];
                    const float dx = R.mid - L.mid;
                    if (dx < float(win.minWidth)) continue;
                    // band keeps the order of vs, so the same early stop holds for the width.
                    if (dx > float(win.maxWidth)) break;

                    QuadCandidate c;
                    if (!intersect(T, L, c.upperLeft) || !intersect(T, R, c.upperRight) ||
                        !intersect(B, L, c.lowerLeft) || !intersect(B, R, c.lowerRight))
                        continue;
                    // Discards twisted shapes whose lines cross between the corners; the extent
                    // test in edgeSupport also needs this order.
                    if (!(c.upperRight.y <= c.lowerRight.y && c.upperLeft.y <= c.lowerLeft.y &&
                          c.upperLeft.x <= c.upperRight.x && c.lowerLeft.x <= c.lowerRight.x))
                        continue;
                    if (!inWindow(c.upperLeft) || !inWindow(c.upperRight) || !inWindow(c.lowerLeft) ||
                        !inWindow(c.lowerRight))
                        continue;
                    if (!(T.x1 >= c.upperLeft.x - tx && T.x2 <= c.upperRight.x + tx &&
                          B.x1 >= c.lowerLeft.x - tx && B.x2 <= c.lowerRight.x + tx))
                        continue;
                    // The top and bottom lines must both end within a tenth of the frame past
                    // their corners; of the two side lines one is enough.
                    if (!((L.y1 >= c.upperLeft.y - ty && L.y2 <= c.lowerLeft.y + ty) ||
                          (R.y1 >= c.upperRight.y - ty && R.y2 <= c.lowerRight.y + ty)))
                        continue;

                    c.top = distance(c.upperRight, c.upperLeft);
                    c.bottom = distance(c.lowerRight, c.lowerLeft);
                    c.left = distance(c.lowerLeft, c.upperLeft);
                    c.right = distance(c.lowerRight, c.upperRight);
                    c.leftLine = std::int32_t(L.index), c.rightLine = std::int32_t(R.index);
                    c.topLine = std::int32_t(T.index), c.bottomLine = std::int32_t(B.index);
                    c.score = scoreQuadCandidate(scorers_, c, ctx);
                    // A veto is negative and falls out here; on a tie the candidate found first
                    // stays.
                    if (c.score > best.score && c.score > 0.0) best = c;
                }
            }
        }
    }
    return best;
}

QuadSearchResult QuadSearcher::search(const std::vector<cv::Vec4f>& segments, const SearchWindows& windows,
                                      const std::atomic<bool>& cancel, cv::Mat* drawBuffer) const {
    // The widest angle among the windows, so that one split serves them all.
    double maxAngle = 0.0;
    for (const SearchWindow& w : windows.windows)
        if (w.specification != nullptr) maxAngle = std::max(maxAngle, w.specification->maxAngle_);
    const float minLength = kMinLengthFraction * float(std::min(windows.fullSize.width, windows.fullSize.height));
    Families f = splitSegments(segments, maxAngle, minLength);
    if (cancel.load(std::memory_order_relaxed)) return {};
    prune(f, windows.size);

    // Shows the lines that survived pruning, before the windows narrow them further.
    if (drawBuffer != nullptr && !drawBuffer->empty()) {
        const auto draw = [&](const std::vector<LineCandidate>& family, const cv::Scalar& colour) {
            for (const LineCandidate& l : family)
                if (l.valid)
                    cv::line(*drawBuffer, cv::Point(int(std::nearbyint(l.x1)), int(std::nearbyint(l.y1))),
                             cv::Point(int(std::nearbyint(l.x2)), int(std::nearbyint(l.y2))), colour, 3);
        };
        draw(f.vertical, cv::Scalar(0, 255, 0));
        draw(f.horizontal, cv::Scalar(255, 0, 0));
    }

    const SearchWindow* bestWindow = nullptr;
    QuadCandidate best;
    best.score = -1.0;
    for (const SearchWindow& w : windows.windows) {
        if (cancel.load(std::memory_order_relaxed)) return {};
        if (w.specification == nullptr) continue;
        const QuadCandidate c = searchWindow(f, w, windows, cancel);
        if (cancel.load(std::memory_order_relaxed)) return {};
        // The first searched window is taken even at -1, so the check after the loop must look at
        // the score as well as the pointer. On a tie the earlier window stays.
        if (bestWindow == nullptr || c.score > best.score) {
            best = c;
            bestWindow = &w;
        }
    }
    if (bestWindow == nullptr || !(best.score > 0.0)) return {};
    const auto corner = [](const cv::Point2f& p) { return cv::Point_<short>(roundToShort(p.x), roundToShort(p.y)); };
    return QuadSearchResult{
        Quadrangle(corner(best.upperLeft), corner(best.upperRight), corner(best.lowerLeft), corner(best.lowerRight)),
        bestWindow->specification};
}

}  // namespace qzx
