/*
 * Grows a rectangle outwards from a start position until its four sides cross only light pixels,
 * then looks from each of its corners inwards for the first dark pixel. create() checks the image
 * and the start rectangle, and detect() works on local copies of the start sides, so it can be
 * repeated on the same object. The result is four points near the corners of the enclosed dark
 * shape, or a failure when the rectangle reaches the image edge or no shape is found.
 */
#include "barcode/common/WhiteBorderFinder.h"

#include <cmath>
#include <cstdint>

namespace qzx::barcode {

WhiteBorderFinder::WhiteBorderFinder(CountedHandle<BitGrid> image, int32_t left, int32_t right, int32_t up,
                                     int32_t down)
    : image_(std::move(image)),
      width_(static_cast<int32_t>(image_->width())),
      height_(static_cast<int32_t>(image_->height())),
      leftInit_(left),
      rightInit_(right),
      downInit_(down),
      upInit_(up) {}

Result<CountedHandle<WhiteBorderFinder>> WhiteBorderFinder::create(CountedHandle<BitGrid> image) {
    if (!image || image->width() > INT32_MAX || image->height() > INT32_MAX) return kFailure;
    const int32_t w = static_cast<int32_t>(image->width());
    const int32_t h = static_cast<int32_t>(image->height());
    // An image no wider or no taller than kInitialSize is refused by the other create(): the start
    // square would have a side at or beyond the edge.
    return create(std::move(image), (w - kInitialSize) >> 1, (w + kInitialSize) >> 1, (h - kInitialSize) >> 1,
                  (h + kInitialSize) >> 1);
}

Result<CountedHandle<WhiteBorderFinder>> WhiteBorderFinder::create(CountedHandle<BitGrid> image, int32_t left,
                                                                   int32_t right, int32_t up, int32_t down) {
    // This test comes first because the casts below and the constructor rely on a non-null image
    // whose sizes fit 32 bits.
    if (!image || image->width() > INT32_MAX || image->height() > INT32_MAX) return kFailure;
    const int32_t w = static_cast<int32_t>(image->width());
    const int32_t h = static_cast<int32_t>(image->height());
    if (left < 0 || up < 0 || right >= w || down >= h || left > right || up > down) return kFailure;
    return CountedHandle<WhiteBorderFinder>(new WhiteBorderFinder(std::move(image), left, right, up, down));
}

bool WhiteBorderFinder::columnHasDark(int32_t x, int32_t top, int32_t bottom) const noexcept {
    for (int32_t y = top; y <= bottom; ++y) {
        if (image_->get(x, y)) return true;
    }
    return false;
}

bool WhiteBorderFinder::rowHasDark(int32_t y, int32_t left, int32_t right) const noexcept {
    for (int32_t x = left; x <= right; ++x) {
        if (image_->get(x, y)) return true;
    }
    return false;
}

bool WhiteBorderFinder::darkPointOnSegment(float ax, float ay, float bx, float by, float& outX,
                                           float& outY) const noexcept {
    const float dx = ax - bx;
    const float dy = ay - by;
    // The length rounded to whole pixels is the number of samples, and the end point itself is not
    // sampled. From (10, 17) to (13, 20) the length 4.24 gives n = 4 and steps of 0.75, which read
    // (10, 17), (11, 18), (12, 19) and (12, 19) again. A segment that rounds to zero is left
    // before the division by n.
    const int32_t n = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) + 0.5f);
    if (n < 1) return false;
    const float stepX = (bx - ax) / static_cast<float>(n);
    const float stepY = (by - ay) / static_cast<float>(n);
    for (int32_t k = 0; k < n; ++k) {
        const int64_t x = static_cast<int64_t>(ax + 0.5f + stepX * static_cast<float>(k));
        const int64_t y = static_cast<int64_t>(ay + 0.5f + stepY * static_cast<float>(k));
        if (image_->get(x, y)) {
            outX = static_cast<float>(x);
            outY = static_cast<float>(y);
            return true;
        }
    }
    return false;
}

Result<SymbolPointList> WhiteBorderFinder::detect() const {
    int32_t left = leftInit_;
    int32_t right = rightInit_;
    int32_t up = upInit_;
    int32_t down = downInit_;

    bool anyMoved = false;
    bool moved = true;
    // Moving one side lengthens its neighbours, which may then meet new dark pixels, so passes
    // repeat until one moves nothing. Only then are all four sides known to be light at the same
    // time.
    while (moved) {
        moved = false;
        while (columnHasDark(right, up, down)) {
            moved = true;
            if (++right >= width_) return kFailure;
        }
        while (rowHasDark(down, left, right)) {
            moved = true;
            if (++down >= height_) return kFailure;
        }
        while (columnHasDark(left, up, down)) {
            moved = true;
            if (--left < 0) return kFailure;
        }
        while (rowHasDark(up, left, right)) {
            moved = true;
            if (--up < 0) return kFailure;
        }
        anyMoved = anyMoved || moved;
    }
    // If no side ever moved, the start rectangle's border was already light and no shape was
    // followed.
    if (!anyMoved || right - left <= 1) return kFailure;

    const float l = static_cast<float>(left), r = static_cast<float>(right);
    const float u = static_cast<float>(up), d = static_cast<float>(down);
    const int32_t maxSize = right - left;
    struct Corner {
        float x = 0, y = 0;
    };
    // Each corner: the first diagonal (growing from the rectangle's corner)
    // that holds a dark pixel.
    auto searchCorner = [&](auto segment, Corner& corner) {
        // Starts at 1 because the diagonal for 0 is a single point. With l = 10 and d = 20, step 3
        // of the first search below runs from (10, 17) to (13, 20), cutting off the bottom left
        // corner.
        for (int32_t i = 1; i < maxSize; ++i) {
            const float fi = static_cast<float>(i);
            float ax, ay, bx, by;
            segment(fi, ax, ay, bx, by);
            if (darkPointOnSegment(ax, ay, bx, by, corner.x, corner.y)) return true;
        }
        return false;
    };
    // With y growing downwards, z is searched from the bottom left, t from the top left, x from
    // the top right and y from the bottom right.
    Corner z, t, x, y;
    if (!searchCorner([&](float i, float& ax, float& ay, float& bx, float& by) {
            ax = l; ay = d - i; bx = l + i; by = d;
        }, z)) return kFailure;
    if (!searchCorner([&](float i, float& ax, float& ay, float& bx, float& by) {
            ax = l; ay = u + i; bx = l + i; by = u;
        }, t)) return kFailure;
    if (!searchCorner([&](float i, float& ax, float& ay, float& bx, float& by) {
            ax = r; ay = u + i; bx = r - i; by = u;
        }, x)) return kFailure;
    if (!searchCorner([&](float i, float& ax, float& ay, float& bx, float& by) {
            ax = r; ay = d - i; bx = r - i; by = d;
        }, y)) return kFailure;

    SymbolPointList points;
    points.reserve(4);
    auto add = [&](float px, float py) { points.push_back(makeCounted<SymbolPoint>(px, py)); };
    // Both branches keep the order t, z, x, y, so the first and last points are diagonally
    // opposite. The second moves each point one pixel towards the inside of the rectangle; the
    // first turns those shifts by a quarter. The middle is that of the whole image, not of the
    // rectangle: at width 100, y.x = 49 takes the first branch and 50 the second.
    if (y.x < static_cast<float>(width_) / 2.0f) {
        add(t.x - 1, t.y + 1);
        add(z.x + 1, z.y + 1);
        add(x.x - 1, x.y - 1);
        add(y.x + 1, y.y - 1);
    } else {
        add(t.x + 1, t.y + 1);
        add(z.x + 1, z.y - 1);
        add(x.x - 1, x.y + 1);
        add(y.x - 1, y.y - 1);
    }
    return points;
}

}  // namespace qzx::barcode
