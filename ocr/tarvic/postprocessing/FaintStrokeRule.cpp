/*
 * Regrows one glyph by a flood fill on the gray page. It cuts out a region round the seed, marks
 * where growth is barred, derives an ink threshold from the medians of the seed's pixels and of
 * the bare paper, and fills outwards from the seed. The marked pixels are then turned back into
 * runs and a box in page coordinates. Marks and masks use region coordinates, so offsets are added
 * whenever the page is read.
 */
#include "ocr/tarvic/postprocessing/FaintStrokeRule.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace ocr {

namespace {

/// A pixel the growth may take, one it may not, one it took.
constexpr uint8_t kFree = 0, kBlocked = 1, kGrown = 2;

/// Paints the runs of `c` lying in `region` into `marks` with `value`.
void paint(cv::Mat& marks, const cv::Rect& region, const TarvicChar& c, uint8_t value) {
    // Runs reaching outside the region are clipped, as a neighbour may lie partly or wholly beyond
    // it.
    if (!c.shape_) return;
    for (const TarvicRun& run : c.shape_->runs_) {
        const int32_t y = run.row - region.y;
        if (y < 0 || y >= region.height) continue;
        const int32_t first = std::max(run.first - region.x, 0), last = std::min(run.last - region.x, region.width - 1);
        for (int32_t x = first; x <= last; ++x) marks.at<uint8_t>(y, x) = value;
    }
}


}  // namespace

bool growFaintStrokes(const cv::Mat& page, const TarvicLine& line, const TarvicChar& seed,
                      const TarvicChar* partner, FaintGrowth& out) {
    if (page.empty() || page.type() != CV_8UC1 || !seed.shape_ || seed.shape_->runs_.empty()) return false;
    const int32_t h = std::max(line.box_.height, seed.box_.height);
    cv::Rect region(seed.box_.x - h, std::min(line.box_.y, seed.box_.y), seed.box_.width + 2 * h,
                    std::max(line.box_.br().y, seed.box_.br().y) - std::min(line.box_.y, seed.box_.y));
    if (partner) region |= partner->box_;
    region &= cv::Rect(0, 0, page.cols, page.rows);
    if (region.empty()) return false;

    // The other glyphs and a pixel round them stop the growth.
    cv::Mat blocked(region.size(), CV_8UC1, cv::Scalar(kFree));
    for (const TarvicChar& c : line.chars_) {
        // Compared by address: seed and partner must be the line's own elements. A copy of the
        // seed would find its original blocking the pixels around it.
        if (&c != &seed && &c != partner) paint(blocked, region, c, 255);
    }
    cv::dilate(blocked, blocked, cv::Mat());
    cv::Mat marks(region.size(), CV_8UC1, cv::Scalar(kFree));
    marks.setTo(cv::Scalar(kBlocked), blocked);
    // Comes after the blocking, because the widened border of a third glyph may cover some of the
    // partner's pixels. Freed pixels must still be dark enough to be taken.
    if (partner) paint(marks, region, *partner, kFree);
    // The paper: the region's pixels a pixel or more away from every glyph.
    cv::Mat glyphs(region.size(), CV_8UC1, cv::Scalar(0));
    // Here seed and partner count too, and the widening keeps their soft edges out of the paper's
    // median.
    for (const TarvicChar& c : line.chars_) paint(glyphs, region, c, 255);
    cv::dilate(glyphs, glyphs, cv::Mat());

    // The region's own ink and paper.
    std::vector<int32_t> ink, paper;
    for (const TarvicRun& run : seed.shape_->runs_) {
        if (run.row < 0 || run.row >= page.rows) continue;
        const uint8_t* p = page.ptr<uint8_t>(run.row);
        for (int32_t x = std::max(run.first, 0); x <= std::min(run.last, page.cols - 1); ++x) ink.push_back(p[x]);
    }
    for (int32_t y = 0; y < region.height; ++y) {
        const uint8_t* p = page.ptr<uint8_t>(region.y + y) + region.x;
        const uint8_t* g = glyphs.ptr<uint8_t>(y);
        for (int32_t x = 0; x < region.width; ++x) {
            if (!g[x]) paper.push_back(p[x]);
        }
    }
    if (ink.empty() || paper.empty()) return false;
    const int32_t inkLevel = upperMedian(std::move(ink)), paperLevel = upperMedian(std::move(paper));
    // Without paper lighter than the ink there is no range to place a threshold in.
    if (paperLevel <= inkLevel) return false;
    // With ink 60 and paper 205 the threshold is 60 + 101 = 161: a pixel of 160 is taken, one of
    // 161 is not.
    const int32_t threshold = inkLevel + int32_t(kFaintInkShare * float(paperLevel - inkLevel));

    // Grown from the seed's own pixels, 8-connected.
    std::vector<cv::Point> stack;
    for (const TarvicRun& run : seed.shape_->runs_) {
        const int32_t y = run.row - region.y;
        if (y < 0 || y >= region.height) continue;
        for (int32_t x = std::max(run.first - region.x, 0); x <= std::min(run.last - region.x, region.width - 1); ++x) {
            // The seed's pixels are taken whatever their level, even where a neighbour's border
            // blocked them.
            marks.at<uint8_t>(y, x) = kGrown;
            stack.emplace_back(x, y);
        }
    }
    while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const cv::Point q(p.x + dx, p.y + dy);
                if (q.x < 0 || q.y < 0 || q.x >= region.width || q.y >= region.height) continue;
                uint8_t& mark = marks.at<uint8_t>(q);
                if (mark != kFree) continue;
                if (page.at<uint8_t>(region.y + q.y, region.x + q.x) >= threshold) continue;
                // Marked when pushed, not when popped, so no pixel enters the stack twice and the
                // fill ends.
                mark = kGrown;
                stack.push_back(q);
            }
        }
    }

    // Earlier refusals leave `out` untouched, but the returns below may give false with it filled:
    // only the result tells whether to use it.
    out = FaintGrowth();
    int32_t left = region.width, right = -1, top = region.height, bottom = -1;
    for (int32_t y = 0; y < region.height; ++y) {
        const uint8_t* m = marks.ptr<uint8_t>(y);
        for (int32_t x = 0; x < region.width; ++x) {
            if (m[x] != kGrown) continue;
            const int32_t first = x;
            while (x + 1 < region.width && m[x + 1] == kGrown) ++x;
            // Both ends of a run are inclusive.
            out.runs.push_back({region.x + first, region.x + x, region.y + y});
            left = std::min(left, first);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return false;
    out.box = cv::Rect(region.x + left, region.y + top, right - left + 1, bottom - top + 1);
    if (partner && partner->shape_) {
        for (const TarvicRun& run : partner->shape_->runs_) {
            const int32_t y = run.row - region.y;
            if (y < 0 || y >= region.height) continue;
            const uint8_t* m = marks.ptr<uint8_t>(y);
            for (int32_t x = std::max(run.first - region.x, 0); x <= std::min(run.last - region.x, region.width - 1);
                 ++x) {
                // One grown pixel of the partner is enough to count as reached.
                if (m[x] == kGrown) out.partner = partner;
            }
        }
    }
    if (partner) return out.partner != nullptr;
    // Pixels gained only inside the old box do not count as growth.
    return out.box != seed.box_;
}

}  // namespace ocr
