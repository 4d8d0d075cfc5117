/*
 * Groups the pixels of a mask into connected components without labelling single pixels. Rows are
 * first cut into horizontal runs, possibly in parallel; then one thread sweeps each pair of
 * neighbouring rows and joins touching runs through union-find. A last pass replaces the joined
 * labels by consecutive numbers and hands the runs to their components.
 */
#include "ocr/tarvic/engine/Components.h"

#include <limits>

#include "core/runtime/ParallelLoop.h"
#include "ocr/tarvic/engine/UnionFind.h"

namespace ocr {

namespace {

// Runs of the pixels whose "is set" equals `wanted`, one list per row; the
// rows split over the workers, or all on the calling thread.
std::vector<std::vector<TarvicRun>> rowRuns(const cv::Mat& image, bool wanted, bool inParallel) {
    // The outer list has its full size before the scan, and a block writes only to the lists of
    // its own rows, so the workers need no lock.
    std::vector<std::vector<TarvicRun>> rows(static_cast<size_t>(image.rows));
    const auto scan = [&](unsigned, size_t begin, size_t end) {
        for (size_t y = begin; y < end; ++y) {
            const uint8_t* p = image.ptr<uint8_t>(static_cast<int>(y));
            std::vector<TarvicRun>& out = rows[y];
            for (int x = 0; x < image.cols;) {
                if ((p[x] != 0) != wanted) {
                    ++x;
                    continue;
                }
                const int first = x;
                while (x < image.cols && (p[x] != 0) == wanted) ++x;
                // Both ends are inclusive: set pixels 3, 4 and 5 give first 3 and last 5.
                out.push_back({first, x - 1, static_cast<int32_t>(y)});
            }
        }
    };
    if (inParallel) {
        qzx::parallelForBlocks(rows.size(), scan);
    } else {
        scan(0, 0, rows.size());
    }
    return rows;
}

std::vector<Component> labelRuns(const std::vector<std::vector<TarvicRun>>& rows, bool eightConnected) {
    // With a reach of 1 runs may touch diagonally: a run over columns 5 to 8 joins one starting at
    // 9 in the next row, which with 0 it does not.
    const int reach = eightConnected ? 1 : 0;
    std::vector<std::vector<int32_t>> labels(rows.size());
    for (size_t y = 0; y < rows.size(); ++y) labels[y].assign(rows[y].size(), -1);
    LabelForest forest;  // provisional label 0 is the first one handed out
    bool firstLabel = true;
    auto newLabel = [&]() -> int32_t {
        if (firstLabel) {
            firstLabel = false;
            return 0;
        }
        return forest.add();
    };
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::vector<TarvicRun>& row = rows[y];
        // Runs touched from the row above already carry a label; the rest start a new one.
        for (size_t i = 0; i < row.size(); ++i)
            if (labels[y][i] < 0) labels[y][i] = newLabel();
        if (y + 1 >= rows.size()) continue;
        const std::vector<TarvicRun>& next = rows[y + 1];
        size_t k = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            const TarvicRun& r = row[i];
            // Runs wholly to the left of this one are to the left of every later one.
            while (k < next.size() && next[k].last < r.first - reach) ++k;
            // n starts from k but does not move it, because a long run in the next row may also
            // touch later runs of this row.
            for (size_t n = k; n < next.size() && next[n].first <= r.last + reach; ++n) {
                int32_t& nl = labels[y + 1][n];
                if (nl < 0) {
                    // The first contact passes the label down. A later contact under another root
                    // means that two branches meet, as at the bottom of a U, and their labels are
                    // united.
                    nl = labels[y][i];
                } else if (forest.find(nl) != forest.find(labels[y][i])) {
                    const int32_t root = forest.unite(nl, labels[y][i]);
                    nl = root;
                    labels[y][i] = root;
                }
            }
        }
    }
    // The forest holds label 0 from the start, so without this exit an image with no runs would
    // yield an empty component.
    if (firstLabel) return {};
    // Only roots get a number, which closes the gaps left by united labels.
    std::vector<int32_t> number(forest.size(), -1);
    int32_t count = 0;
    for (size_t l = 0; l < forest.size(); ++l)
        if (forest.parent(static_cast<int32_t>(l)) == static_cast<int32_t>(l)) number[l] = count++;
    std::vector<Component> components(static_cast<size_t>(count));
    // Walking the rows in order gives each component its runs sorted by row and column, as
    // Component promises.
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t i = 0; i < rows[y].size(); ++i) {
            Component& c = components[number[forest.find(labels[y][i])]];
            c.runs.push_back(rows[y][i]);
            c.pixelCount += rows[y][i].last - rows[y][i].first + 1;
        }
    }
    return components;
}

}  // namespace

// The set pixels join diagonally while the background does not, so a ring closed only by diagonal
// steps still separates its hole from the outside. An empty image or one of another type gives no
// components.
std::vector<Component> findComponents(const cv::Mat& image, bool inParallel) {
    if (image.empty() || image.type() != CV_8UC1) return {};
    return labelRuns(rowRuns(image, true, inParallel), true);
}

std::vector<Component> findBackgroundComponents(const cv::Mat& image) {
    if (image.empty() || image.type() != CV_8UC1) return {};
    return labelRuns(rowRuns(image, false, true), false);
}

cv::Rect runsBox(const std::vector<TarvicRun>& runs) {
    int minX = std::numeric_limits<int>::max(), maxX = std::numeric_limits<int>::min();
    int minY = minX, maxY = maxX;
    for (const TarvicRun& r : runs) {
        minX = std::min(minX, r.first);
        maxX = std::max(maxX, r.last);
        minY = std::min(minY, r.row);
        maxY = std::max(maxY, r.row);
    }
    // Without runs the limits keep their starting values and cross. Otherwise the ends are
    // inclusive, hence the + 1: columns 3 to 9 give a width of 7.
    if (maxX < minX) return {};
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

}  // namespace ocr
