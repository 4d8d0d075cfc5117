/*
 * Finds dark blobs in an 8-bit image and groups the character-like ones that lie close together.
 * findDarkComponents scans rows into runs and joins touching runs with a union-find over run
 * indices. The MrzCharGroups constructor keeps the components that pass isCharCandidate, and
 * group() then grows groups from seed candidates, linking pairs by affinity(). group() leaves the
 * candidates unchanged, so one object can be grouped again with another factor.
 */
#include "recognition/detectors/MrzCharComponents.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qzx {

namespace {

// Follows parents until a label that is its own parent. On the way each visited label is pointed
// at its grandparent, which shortens the path for later lookups without recursion.
int find(std::vector<std::int32_t>& parent, int a) {
    while (parent[std::size_t(a)] != a) {
        parent[std::size_t(a)] = parent[std::size_t(parent[std::size_t(a)])];
        a = parent[std::size_t(a)];
    }
    return a;
}

void unite(std::vector<std::int32_t>& parent, int a, int b) {
    a = find(parent, a);
    b = find(parent, b);
    if (a == b) return;
    // The smaller label stays the root, so roots keep raster order.
    if (a < b) parent[std::size_t(b)] = a; else parent[std::size_t(a)] = b;
}

}  // namespace

// Appends to `runs` without clearing it, left to right, so calling it row by row yields raster
// order. With threshold 100, the pixels 200 50 60 200 give one run from 1 to 2. The label stays -1
// until findDarkComponents numbers the components.
void appendDarkRuns(const cv::Mat& image, int row, int threshold, std::vector<DarkRun>& runs) {
    const std::uint8_t* p = image.ptr<std::uint8_t>(row);
    const int width = image.cols;
    int x = 0;
    while (x < width) {
        while (x < width && p[x] >= threshold) ++x;
        // Light pixels up to the right edge end the row here; going on would push a run with no
        // pixels.
        if (x >= width) break;
        const int start = x;
        while (x < width && p[x] < threshold) ++x;
        runs.push_back(DarkRun{start, x - 1, row, -1});
    }
}

std::vector<CharComponent> findDarkComponents(const cv::Mat& image, int threshold) {
    std::vector<CharComponent> components;
    if (image.empty() || image.type() != CV_8UC1) return components;
    std::vector<DarkRun> runs;
    // The runs of row r occupy [rowStart[r], rowStart[r + 1]). The extra last entry makes this
    // hold for the bottom row too, and a row without dark pixels gets an empty range.
    std::vector<std::size_t> rowStart(std::size_t(image.rows) + 1, 0);
    for (int r = 0; r < image.rows; ++r) {
        rowStart[std::size_t(r)] = runs.size();
        appendDarkRuns(image, r, threshold, runs);
    }
    rowStart[std::size_t(image.rows)] = runs.size();

    // Each run starts as its own label; runs of consecutive rows that touch
    // (8-connectivity) are united.
    std::vector<std::int32_t> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int r = 1; r < image.rows; ++r) {
        // Runs in a row are sorted by start, so j only moves forward: a previous run ending too
        // far left for this run is also too far left for the next.
        std::size_t j = rowStart[std::size_t(r) - 1];
        const std::size_t prevEnd = rowStart[std::size_t(r)];
        for (std::size_t i = rowStart[std::size_t(r)]; i < rowStart[std::size_t(r) + 1]; ++i) {
            const DarkRun& run = runs[i];
            while (j < prevEnd && runs[j].end < run.start - 1) ++j;
            // Scans with a separate k because one run above can touch several runs below. The
            // margin of one pixel admits diagonal contact: a run 5..7 touches one above that ends
            // at 4 or starts at 8, but not one that ends at 3 or starts at 9.
            for (std::size_t k = j; k < prevEnd && runs[k].start <= run.end + 1; ++k)
                unite(parent, int(i), int(k));
        }
    }

    // Maps a root label to its component index, with -1 for a root not met yet. Because roots are
    // the smallest label of their set, components are created in the raster order of their first
    // run.
    std::vector<std::int32_t> number(runs.size(), -1);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int root = find(parent, int(i));
        if (number[std::size_t(root)] < 0) {
            number[std::size_t(root)] = std::int32_t(components.size());
            components.emplace_back();
        }
        runs[i].label = number[std::size_t(root)];
        components[std::size_t(runs[i].label)].runs.push_back(runs[i]);
    }

    // A component is created together with its first run, so front() and back() exist. Runs arrive
    // in raster order, so these two give the top and bottom rows, while the horizontal extent
    // needs a pass over the runs.
    for (CharComponent& c : components) {
        int x0 = c.runs.front().start, x1 = c.runs.front().end;
        const int y0 = c.runs.front().row, y1 = c.runs.back().row;
        std::uint32_t count = 0;
        for (const DarkRun& run : c.runs) {
            x0 = std::min(x0, run.start);
            x1 = std::max(x1, run.end);
            count += std::uint32_t(run.end - run.start + 1);
        }
        c.x = x0;
        c.y = y0;
        c.width = x1 - x0 + 1;
        c.height = y1 - y0 + 1;
        // The centre is the midpoint of the inclusive pixel bounds: x0 = 10 gives 12.0 for width 5
        // and 11.5 for width 4.
        c.centre = {float(x0) + float(c.width - 1) * 0.5f, float(y0) + float(c.height - 1) * 0.5f};
        c.pixelCount = count;
    }
    return components;
}

namespace {

// The usual smallest pixel count is the area times this share, a 38400th to
// eight digits, rather than the area over the divisor: the two can round to
// counts one apart.
constexpr double kMinCharAreaShare = 2.6041667e-5;
static_assert(kMinCharAreaDivisor * kMinCharAreaShare > 1.0 - 1e-7 && kMinCharAreaDivisor * kMinCharAreaShare < 1.0 + 1e-7,
              "the share is one over the divisor");

}  // namespace

bool isCharCandidate(const CharComponent& c, std::int64_t imageArea, double minDivisor) {
    // Guards the division below against an empty component.
    if (c.width <= 0) return false;
    const float ratio = float(c.height) / float(c.width);
    if (ratio < 0.25f || ratio > 4.0f) return false;
    const double area = double(imageArea);
    // The exact comparison works because callers pass the constant itself. For an area of 1000000
    // the limits are 26 and 781, so counts 27 to 780 pass; with the small-print divisor the lower
    // limit falls to 13.
    const double low =
        minDivisor == kMinCharAreaDivisor ? std::round(area * kMinCharAreaShare) : std::round(area / minDivisor);
    const double high = std::round(area * 0.00078125);
    return double(c.pixelCount) > low && double(c.pixelCount) < high;
}

MrzCharGroups::MrzCharGroups(const std::vector<CharComponent>& components, cv::Size imageSize, double minDivisor)
    : imageSize_(imageSize) {
    // Widened before multiplying so that the product is formed in 64 bits.
    const std::int64_t area = std::int64_t(imageSize.width) * imageSize.height;
    for (const CharComponent& c : components)
        if (isCharCandidate(c, area, minDivisor)) candidates_.push_back(c);
}

// Doubling the squared distance shortens the reach by a factor of about 1.41. Centres 10 apart
// score 100, or 400 when shape and size both differ, as if they were 20 apart. The divisions are
// sound because candidates have positive width and pixel count.
float MrzCharGroups::affinity(std::size_t i, std::size_t j) const {
    if (i == j) return 0.0f;
    const CharComponent& a = candidates_[i];
    const CharComponent& b = candidates_[j];
    const float dx = a.centre.x - b.centre.x, dy = a.centre.y - b.centre.y;
    float d = dx * dx + dy * dy;
    const float ra = float(a.height) / float(a.width), rb = float(b.height) / float(b.width);
    if (std::fabs(ra - rb) > 1.0f) d *= 2.0f;
    const float big = float(std::max(a.pixelCount, b.pixelCount));
    const float small = float(std::min(a.pixelCount, b.pixelCount));
    if (big / small > 2.0f) d *= 2.0f;
    return d;
}

MrzCharGroups::Grouping MrzCharGroups::group(float factor) const {
    Grouping out;
    const std::size_t n = candidates_.size();
    if (n == 0) return out;
    // For an image whose width and height add up to 1280, t equals the factor in pixels: 19 gives
    // 19.
    const float t = factor * 0.00078125f * float(imageSize_.height + imageSize_.width);
    const float t2 = t * t;

    // Grid of cells at least t wide: any pair within distance t lies in the
    // same or a neighbouring cell.
    const float cell = std::max(t, 1.0f);
    const int gw = std::max(1, int(std::ceil(float(imageSize_.width) / cell)) + 1);
    const int gh = std::max(1, int(std::ceil(float(imageSize_.height) / cell)) + 1);
    const auto cellOf = [&](const cv::Point2f& p) {
        const int cx = std::clamp(int(std::floor(p.x / cell)), 0, gw - 1);
        const int cy = std::clamp(int(std::floor(p.y / cell)), 0, gh - 1);
        return cv::Point(cx, cy);
    };
    // Counting sort of candidates by cell. Counts go one slot late, so the running sum turns them
    // into start offsets: counts 2, 0, 3 become 0, 2, 2, 5, and cell k owns [cellStart[k],
    // cellStart[k + 1]).
    std::vector<std::uint32_t> cellStart(std::size_t(gw) * std::size_t(gh) + 1, 0);
    std::vector<std::uint32_t> cellItems(n);
    for (const CharComponent& c : candidates_) {
        const cv::Point g = cellOf(c.centre);
        ++cellStart[std::size_t(g.y) * std::size_t(gw) + std::size_t(g.x) + 1];
    }
    for (std::size_t k = 1; k < cellStart.size(); ++k) cellStart[k] += cellStart[k - 1];
    {
        // A separate copy serves as the write positions, since cellStart must keep the starts for
        // the lookups below.
        std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const cv::Point g = cellOf(candidates_[i].centre);
            cellItems[fill[std::size_t(g.y) * std::size_t(gw) + std::size_t(g.x)]++] = std::uint32_t(i);
        }
    }

    std::vector<bool> used(n, false);
    std::vector<std::uint32_t> queue, near;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (used[seed]) continue;
        used[seed] = true;
        queue.assign(1, std::uint32_t(seed));
        MrzTextLine line;
        // Breadth-first growth: the queue lengthens during the loop, so it is walked by index, and
        // q is a copy because push_back may move the storage.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint32_t q = queue[head];
            const CharComponent& c = candidates_[q];
            line.add(q, cv::Point(int(std::lround(c.centre.x)), int(std::lround(c.centre.y))), float(c.height),
                     float(c.width));
            near.clear();
            const cv::Point g = cellOf(c.centre);
            // Affinity is never below the squared distance, so a pair that passes t2 lies within t
            // and the 3 by 3 block of cells is enough.
            for (int cy = std::max(0, g.y - 1); cy <= std::min(gh - 1, g.y + 1); ++cy) {
                for (int cx = std::max(0, g.x - 1); cx <= std::min(gw - 1, g.x + 1); ++cx) {
                    const std::size_t k = std::size_t(cy) * std::size_t(gw) + std::size_t(cx);
                    for (std::uint32_t e = cellStart[k]; e < cellStart[k + 1]; ++e) {
                        const std::uint32_t j = cellItems[e];
                        if (!used[j] && affinity(q, j) <= t2) near.push_back(j);
                    }
                }
            }
            // Sorting makes the order of members follow candidate order rather than the grid
            // layout, which changes with the factor.
            std::sort(near.begin(), near.end());
            for (std::uint32_t j : near) {
                used[j] = true;
                queue.push_back(j);
            }
        }
        ++out.groupCount;
        // Groups of one or two members report a straightness of 1 and so pass. The absolute value
        // accepts lines rising or falling across the image.
        if (std::fabs(line.straightness()) > 0.8f) out.straight.push_back(std::move(line));
    }
    return out;
}

}  // namespace qzx
