#include "barcode/common/SymbolRegionLocator.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>

namespace qzx::barcode {

namespace {

// Images larger than a camera frame (4 MP) are left alone: the label matrix
// costs four bytes per pixel, four times the image itself.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

}  // namespace

bool SymbolRegionLocator::roundEnough(int32_t alongSum, int32_t alongDifference) {
    return std::max(alongSum, alongDifference) <= kMaxElongation * std::min(alongSum, alongDifference);
}

int64_t SymbolRegionLocator::octagonArea(int32_t left, int32_t top, int32_t width, int32_t height,
                                         const std::array<int32_t, 4>& diagonals) {
    const int32_t right = left + width - 1;
    const int32_t bottom = top + height - 1;
    // The pixels of each box corner beyond the diagonal bound there: a
    // triangle of d (d + 1) / 2 pixels for a bound d pixels in.
    const int32_t cuts[4] = {diagonals[0] - (left + top), (right - top) - diagonals[3],
                             diagonals[2] - (left - bottom), (right + bottom) - diagonals[1]};
    int64_t area = static_cast<int64_t>(width) * height;
    for (const int32_t d : cuts) {
        if (d > 0) area -= static_cast<int64_t>(d) * (d + 1) / 2;
    }
    return area;
}

RegionLabels SymbolRegionLocator::label(const BitGrid& image) {
    RegionLabels out;
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    if (width <= 0 || height <= 0 || width * height > kMaxPixels) return out;
    const uint64_t w = static_cast<uint64_t>(width);
    if (image.words().size() < (w * static_cast<uint64_t>(height) + 31) / 32) return out;

    // The dark runs of every row, each joined to the runs of the row above
    // that it touches (8 neighbours: a run reaches one pixel past each end
    // diagonally), through a union-find of the runs. A run's parent is never
    // a later run, so a region's root is its first run.
    std::vector<RegionLabels::Run>& runs = out.runs;
    std::vector<int32_t> parent;
    auto root = [&parent](int32_t r) {
        while (parent[static_cast<size_t>(r)] != r) {
            const int32_t up = parent[static_cast<size_t>(parent[static_cast<size_t>(r)])];
            parent[static_cast<size_t>(r)] = up;
            r = up;
        }
        return r;
    };
    out.rowRuns.resize(static_cast<size_t>(height) + 1);
    size_t above = 0;  // first run of the row above
    for (int64_t y = 0; y < height; ++y) {
        const size_t first = runs.size();
        out.rowRuns[static_cast<size_t>(y)] = first;
        const uint64_t rowStart = static_cast<uint64_t>(y) * w;
        const uint64_t rowEnd = rowStart + w;
        for (uint64_t p = image.runEnd(rowStart, rowEnd, false); p < rowEnd;) {
            const uint64_t end = image.runEnd(p, rowEnd, true);
            const auto x0 = static_cast<int32_t>(p - rowStart);
            const auto x1 = static_cast<int32_t>(end - rowStart);
            auto mine = static_cast<int32_t>(runs.size());  // this run's root
            runs.push_back({x0, x1, static_cast<int32_t>(y), 0});
            parent.push_back(mine);
            // Runs above that end before x0 - 1 touch neither this run nor a
            // later one.
            while (above < first && runs[above].x1 < x0) ++above;
            for (size_t k = above; k < first && runs[k].x0 <= x1; ++k) {
                const int32_t a = root(static_cast<int32_t>(k));
                if (a < mine) {
                    parent[static_cast<size_t>(mine)] = a;
                    mine = a;
                } else if (mine < a) {
                    parent[static_cast<size_t>(a)] = mine;
                }
            }
            p = image.runEnd(end, rowEnd, false);
        }
        above = first;
    }
    out.rowRuns.back() = runs.size();

    // Labels in the order of each region's first run (its top row,
    // leftmost): runs in order, each one's parent made its root (the
    // parent's parent, already a root).
    int32_t count = 1;
    std::vector<int32_t> left, top, right, bottom, area;
    int64_t darkPixels = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        RegionLabels::Run& run = runs[r];
        const int32_t top0 = parent[static_cast<size_t>(parent[r])];
        parent[r] = top0;
        if (static_cast<size_t>(top0) == r) {
            run.label = count++;
            left.push_back(run.x0);
            top.push_back(run.y);
            right.push_back(run.x1);
            bottom.push_back(run.y + 1);
            area.push_back(run.x1 - run.x0);
        } else {
            run.label = runs[static_cast<size_t>(top0)].label;
            const size_t at = static_cast<size_t>(run.label - 1);
            left[at] = std::min(left[at], run.x0);
            right[at] = std::max(right[at], run.x1);
            bottom[at] = run.y + 1;
            area[at] += run.x1 - run.x0;
        }
        darkPixels += run.x1 - run.x0;
    }
    out.count = count;
    out.stats = cv::Mat::zeros(count, cv::CC_STAT_MAX, CV_32S);
    for (int l = 1; l < count; ++l) {
        int* stat = out.stats.ptr<int>(l);
        const size_t at = static_cast<size_t>(l - 1);
        stat[cv::CC_STAT_LEFT] = left[at];
        stat[cv::CC_STAT_TOP] = top[at];
        stat[cv::CC_STAT_WIDTH] = right[at] - left[at];
        stat[cv::CC_STAT_HEIGHT] = bottom[at] - top[at];
        stat[cv::CC_STAT_AREA] = area[at];
    }
    // The light background as one label over the whole image.
    int* background = out.stats.ptr<int>(0);
    background[cv::CC_STAT_WIDTH] = static_cast<int>(width);
    background[cv::CC_STAT_HEIGHT] = static_cast<int>(height);
    background[cv::CC_STAT_AREA] = static_cast<int>(width * height - darkPixels);
    return out;
}

cv::Mat RegionLabels::labelImage() const {
    const int rows = rowRuns.empty() ? 0 : static_cast<int>(rowRuns.size() - 1);
    const int cols = stats.rows > 0 ? stats.at<int>(0, cv::CC_STAT_WIDTH) : 0;
    cv::Mat image = cv::Mat::zeros(rows, cols, CV_32S);
    for (const Run& run : runs) std::fill_n(image.ptr<int>(run.y) + run.x0, run.x1 - run.x0, run.label);
    return image;
}

std::vector<SymbolRegion> SymbolRegionLocator::locate(const BitGrid& image, int32_t minSide, size_t maxRegions) {
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    if (width < minSide || height < minSide || maxRegions == 0) return {};
    return locate(label(image), image, minSide, maxRegions);
}

std::vector<SymbolRegion> SymbolRegionLocator::locate(BinaryImage& image, const BitGrid& grid, int32_t minSide,
                                                      size_t maxRegions) {
    const int64_t width = static_cast<int64_t>(grid.width());
    const int64_t height = static_cast<int64_t>(grid.height());
    if (width < minSide || height < minSide || maxRegions == 0) return {};
    return locate(image.derived<RegionLabels>(grid, label), grid, minSide, maxRegions);
}

std::vector<SymbolRegion> SymbolRegionLocator::locate(const RegionLabels& labelled, const BitGrid& image,
                                                      int32_t minSide, size_t maxRegions) {
    std::vector<SymbolRegion> regions;
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    if (width < minSide || height < minSide || maxRegions == 0 || labelled.count == 0) return regions;
    if (labelled.rowRuns.size() != static_cast<size_t>(height) + 1 || labelled.stats.rows != labelled.count) {
        return regions;
    }
    const cv::Mat& stats = labelled.stats;
    const int count = labelled.count;

    struct Candidate {
        int label;
        int area;
    };
    // Each region's extent along the diagonals: the least and greatest x + y
    // and x - y of its pixels.
    std::vector<std::array<int32_t, 4>> diagonals(static_cast<size_t>(count),
                                              {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN});
    for (const RegionLabels::Run& run : labelled.runs) {
        std::array<int32_t, 4>& d = diagonals[static_cast<size_t>(run.label)];
        d[0] = std::min(d[0], run.x0 + run.y);
        d[1] = std::max(d[1], run.x1 - 1 + run.y);
        d[2] = std::min(d[2], run.x0 - run.y);
        d[3] = std::max(d[3], run.x1 - 1 - run.y);
    }
    std::vector<Candidate> candidates;
    for (int label = 1; label < count; ++label) {
        const int w = stats.at<int>(label, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        const int left = stats.at<int>(label, cv::CC_STAT_LEFT);
        const int top = stats.at<int>(label, cv::CC_STAT_TOP);
        // A symbol's size, not too long and thin (rectangular Data Matrix
        // sizes reach 1 : 4), about half dark, and clear of the image edge
        // (a symbol has its quiet zone; what fills the image round a light
        // patch, as in an inverted scene, does not).
        if (std::min(w, h) < minSide || std::max(w, h) > kMaxElongation * std::min(w, h)) continue;
        if (left == 0 || top == 0 || left + w == static_cast<int>(width) || top + h == static_cast<int>(height)) continue;
        const std::array<int32_t, 4>& d = diagonals[static_cast<size_t>(label)];
        if (!roundEnough(d[1] - d[0] + 1, d[3] - d[2] + 1)) continue;
        const int64_t outline = octagonArea(left, top, w, h, d);
        const double fill = static_cast<double>(area) / static_cast<double>(std::max<int64_t>(outline, area));
        if (fill < kMinFill || fill > kMaxFill) continue;
        candidates.push_back({label, area});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
    if (candidates.size() > maxRegions) candidates.resize(maxRegions);

    for (const Candidate& candidate : candidates) {
        const int left = stats.at<int>(candidate.label, cv::CC_STAT_LEFT);
        const int top = stats.at<int>(candidate.label, cv::CC_STAT_TOP);
        const int w = stats.at<int>(candidate.label, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(candidate.label, cv::CC_STAT_HEIGHT);
        // Whether a region lies wholly inside the candidate's box widened by
        // `by` pixels on every side.
        auto within = [&](int label, int by) {
            const int l = stats.at<int>(label, cv::CC_STAT_LEFT);
            const int t = stats.at<int>(label, cv::CC_STAT_TOP);
            return l >= left - by && t >= top - by && l + stats.at<int>(label, cv::CC_STAT_WIDTH) <= left + w + by &&
                   t + stats.at<int>(label, cv::CC_STAT_HEIGHT) <= top + h + by;
        };
        // A white margin round the box; a small region is enlarged so that
        // it is larger than the detectors' 30-pixel start square.
        const int margin = std::max(4, std::max(w, h) / 8);
        const int scale = std::clamp(48 / std::max(w, h) + 1, 1, 4);
        const int gridWidth = std::max(w + 2 * margin, 40 / scale + 1);
        const int gridHeight = std::max(h + 2 * margin, 40 / scale + 1);
        const int offsetX = left - (gridWidth - w) / 2;
        const int offsetY = top - (gridHeight - h) / 2;
        // Draws onto `target` (made on the first run drawn) the runs of the
        // rows of the box widened by `by` whose regions `take`; the regions
        // taken lie wholly inside that box, and so inside the grid.
        auto draw = [&](CountedHandle<BitGrid>& target, int by, auto take) {
            const int reachLeft = left - by;
            for (int y = std::max(0, top - by); y < std::min(static_cast<int>(height), top + h + by); ++y) {
                const auto rowEnd =
                    labelled.runs.begin() + static_cast<std::ptrdiff_t>(labelled.rowRuns[static_cast<size_t>(y) + 1]);
                auto run = std::partition_point(
                    labelled.runs.begin() + static_cast<std::ptrdiff_t>(labelled.rowRuns[static_cast<size_t>(y)]),
                    rowEnd, [reachLeft](const RegionLabels::Run& r) { return r.x1 <= reachLeft; });
                for (; run != rowEnd && run->x0 < left + w + by; ++run) {
                    if (!take(run->label)) continue;
                    if (!target) {
                        target = makeCounted<BitGrid>(static_cast<uint64_t>(gridWidth * scale),
                                                      static_cast<uint64_t>(gridHeight * scale));
                    }
                    (void)target->fillRegion(static_cast<int64_t>(run->x0 - offsetX) * scale,
                                             static_cast<int64_t>(y - offsetY) * scale,
                                             static_cast<int64_t>(run->x1 - run->x0) * scale, scale);
                }
            }
        };
        // Regions that lie wholly inside the candidate's box belong to it
        // (modules that touch no other dark module); the rest is left out.
        auto inside = [&](int label) { return label == candidate.label || within(label, 0); };
        CountedHandle<BitGrid> grid;
        draw(grid, 0, inside);
        // The second grid: the regions of the margin as well.
        CountedHandle<BitGrid> withMargin;
        draw(withMargin, margin, [&](int label) { return !inside(label) && within(label, margin); });
        if (withMargin) {
            // Those of the box over them.
            draw(withMargin, 0, inside);
        }
        regions.push_back({grid, withMargin, offsetX, offsetY, scale});
    }
    return regions;
}

}  // namespace qzx::barcode
