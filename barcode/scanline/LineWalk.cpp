/*
 * Bresenham walks built on a small stepper that moves one pixel along the longer axis per call and
 * carries the shorter axis in an integer error term. One walk covers a segment end to end; the
 * other crosses it at a right angle, first backing up and then visiting forwards. Both call
 * reserve() on the visitor before the first visit, which empties a reused collector.
 */
#include "barcode/scanline/LineWalk.h"

#include <algorithm>
#include <cstdlib>

namespace qzx::scanline {

namespace {

// One Bresenham step at a time along the integer direction (dx, dy).
class Stepper {
public:
    Stepper(int dx, int dy)
        : xMajor_(std::abs(dx) >= std::abs(dy)),
          major_(std::max(std::abs(dx), std::abs(dy))),
          minor_(std::min(std::abs(dx), std::abs(dy))),
          sx_(dx > 0 ? 1 : (dx < 0 ? -1 : 0)),
          sy_(dy > 0 ? 1 : (dy < 0 ? -1 : 0)),
          error_(major_ / 2) {}

    void step(cv::Point& p) {
        // The error starts at half the major length. Direction (4, 2) starts at 2, so y moves on
        // steps 1 and 3, and four steps land exactly on the end point.
        error_ += minor_;
        const bool minorStep = error_ >= major_ && major_ > 0;
        if (minorStep) error_ -= major_;
        if (xMajor_) {
            p.x += sx_;
            if (minorStep) p.y += sy_;
        } else {
            p.y += sy_;
            if (minorStep) p.x += sx_;
        }
    }

private:
    bool xMajor_;
    int major_;
    int minor_;
    int sx_;
    int sy_;
    int error_;
};

}  // namespace

void walkLine(cv::Point a, cv::Point b, PixelVisitor& visitor) {
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    const int major = std::max(std::abs(dx), std::abs(dy));
    visitor.reserve(static_cast<size_t>(major) + 1);
    Stepper stepper(dx, dy);
    cv::Point p = a;
    for (int i = 0; i <= major; ++i) {
        visitor.visit(p.x, p.y);
        stepper.step(p);
    }
}

void walkAcross(cv::Point start, cv::Point p1, cv::Point p2, cv::Size size, PixelVisitor& visitor, int after,
                int before) {
    // Done before the zero-direction return, so that a reused sampler is left empty instead of
    // keeping its previous profile.
    visitor.reserve(static_cast<size_t>(std::max(0.0, std::min(size.width, size.height) * 0.25)));
    const cv::Point d = p2 - p1;
    if (d.x == 0 && d.y == 0) return;
    after = std::max(after, 0);
    before = std::max(before, 0);

    cv::Point p = start;
    Stepper back(-d.y, d.x);
    // Backing up ends early at the image border.
    for (int n = 0; n < before && p.x >= 1; ++n) {
        if (p.x >= size.width - 1 || p.y < 1 || p.y >= size.height - 1) break;
        back.step(p);
        if (p.x < 1) break;
    }

    // The total does not shrink when backing up was cut short; the unused steps extend the far end
    // instead. Both steppers use the same lengths, so the forward walk meets `start` again after
    // as many steps as were taken back.
    const int total = after + before;
    if (p.x < 0 || total == 0) return;
    Stepper forward(d.y, -d.x);
    for (int n = 0; n < total; ++n) {
        if (p.x < 0 || p.x >= size.width || p.y < 0 || p.y >= size.height) break;
        visitor.visit(p.x, p.y);
        forward.step(p);
    }
}

}  // namespace qzx::scanline
