/*
 * Turns the grey page image into blocks and lines of characters that have no class yet. Pixels
 * darker than a threshold become runs, touching runs become components, and components may be
 * split, given a dot or dropped before the rest become candidates. Block, word and line groups
 * hold candidate numbers, so the candidate vector must keep its order once grouping starts. The
 * later steps poll the delegate's cancel flag, and a cancelled run returns early. When the
 * delegate has an analyzer, a record collects timings and intermediate results and is handed over
 * only by a run that reaches its end.
 */
#include "ocr/tarvic/engine/TarvicSegmenter.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"
#include "core/runtime/Timer.h"
#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/LineCluster.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/RectTerms.h"
#include "ocr/tarvic/engine/ZonePage.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

// Relaxed order is enough, because the flag only asks the run to stop and is polled again and
// again.
bool cancelled(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_relaxed); }

// Timers pushed by one run; whatever is still pushed when the run ends early
// is popped so that the process-wide stack stays balanced.
class RunTimers {
public:
    RunTimers() = default;
    // A copy would pop the same timers a second time.
    RunTimers(const RunTimers&) = delete;
    RunTimers& operator=(const RunTimers&) = delete;
    ~RunTimers() {
        while (pushed_ > 0) pop();
    }
    void push() {
        qzx::TimerStack::push();
        ++pushed_;
    }
    // Takes the latest push first, so the timer of a stage must be popped before that of the whole
    // run. Each call needs a push of its own before it.
    float pop() {
        --pushed_;
        return qzx::TimerStack::pop();
    }

private:
    int pushed_ = 0;
};

// The character shares the candidate's shape object instead of copying the runs, and value -1
// marks it as not yet classified.
TarvicChar unclassifiedChar(const CharCandidate& candidate, TarvicLine* line, bool joinBlocked) {
    TarvicChar c;
    c.line_ = line;
    c.box_ = candidate.box_;
    c.shape_ = candidate.shape;
    c.joinBlocked_ = joinBlocked;
    c.value_ = -1;
    c.font_ = 0;
    c.score_ = 0.0f;
    c.certain_ = false;
    return c;
}

// The group must not be empty, since the union starts from its first member.
cv::Rect unionOf(const std::vector<CharCandidate>& candidates, const CandidateGroup& group) {
    cv::Rect box = candidates[size_t(group.front())].box_;
    for (int32_t number : group) box = rect::unite(box, candidates[size_t(number)].box_);
    return box;
}

// Every candidate as one character of one line of one block, before grouping.
OcrResult floodfillResult(const std::vector<CharCandidate>& candidates, uint8_t maxAlternatives) {
    TarvicResult scratch;
    TarvicLine& line = scratch.blocks_.emplace_back().lines_.emplace_back();
    line.block_ = &scratch.blocks_.front();
    // Join blocking is false throughout, as contained candidates are not counted until later in
    // the run. Without candidates the line stays empty and the conversion drops it.
    for (const CharCandidate& candidate : candidates) line.chars_.push_back(unclassifiedChar(candidate, &line, false));
    scratch.calculateBox();
    return toOcrResult(scratch, false, {0, 0}, maxAlternatives);
}

cv::Mat floodfillImage(const cv::Size& size, const std::vector<TarvicShapeRef>& shapes) {
    cv::Mat image(size, CV_8UC1, cv::Scalar(0));
    for (const TarvicShapeRef& shape : shapes) {
        for (const TarvicRun& run : shape->runs_) {
            uint8_t* row = image.ptr<uint8_t>(run.row);
            // last is inclusive, hence the + 1 for the end pointer. The runs must lie inside the
            // given size, as nothing is clipped here.
            std::fill(row + run.first, row + run.last + 1, uint8_t{255});
        }
    }
    return image;
}

}  // namespace

// ---- threshold and components ----------------------------------------------

int32_t segmentationThreshold(const TarvicImageSet& images, const TarvicEngineOptions& options) {
    std::vector<int32_t> histogram;
    computeHistogram(histogram, images.processedImage_, 256, 1);
    // A negative threshold tells labelComponents that there is nothing to separate, and it then
    // returns no components.
    if (histogram.size() != 256) return -1;
    int32_t t = static_cast<int32_t>(otsuThreshold(histogram));
    const bool colour = images.image_.channels() > 1;
    if (t < 218 && !(colour && options.colorDropoutEnabled_)) {
        int32_t peak = t;
        // Looks only from the threshold upwards, so the peak is the commonest of the bright
        // levels; on a tie the darker one stays.
        for (int32_t b = t; b < 256; ++b) {
            if (histogram[size_t(b)] > histogram[size_t(peak)]) peak = b;
        }
        const float peakCount = static_cast<float>(histogram[size_t(peak)]);
        bool darkSide = false;
        // One level up to 216 holding more than a tenth of the peak's count is enough. A peak at
        // 216 or below counts itself, so the threshold can only rise when the peak is brighter
        // than that.
        for (int32_t b = 0; b <= 216 && !darkSide; ++b) darkSide = static_cast<float>(histogram[size_t(b)]) / peakCount > 0.1f;
        // Moves the threshold three tenths of the way to the peak: with 150 and a peak at 250 it
        // becomes 180.
        if (!darkSide) t += static_cast<int32_t>(static_cast<float>(peak - t) * 0.3f);
        // Applies within this branch only; a threshold of 218 or more, or a colour image with
        // dropout enabled, never gets here.
        if (t < 50) return -1;
    }
    if (options.documentType_ == kZoneDocumentType && noiseStep(images.processedImage_) >= kNoisyStep) {
        t = static_cast<int32_t>(double(t) * kZoneThresholdShare);
    }
    return t;
}

// Gives the median brightness step between horizontal neighbours. Even paper keeps it near 0,
// because edges of print are few beside flat pairs, while noise changes nearly every pair and
// raises it. An empty image, another pixel type or a single column gives 0.
int32_t noiseStep(const cv::Mat& gray) {
    if (gray.empty() || gray.type() != CV_8UC1 || gray.cols < 2) return 0;
    std::vector<int64_t> steps(256, 0);
    for (int y = 0; y < gray.rows; ++y) {
        const uint8_t* p = gray.ptr<uint8_t>(y);
        for (int x = 0; x + 1 < gray.cols; ++x) ++steps[size_t(std::abs(p[x + 1] - p[x]))];
    }
    const int64_t half = int64_t(gray.rows) * (gray.cols - 1) / 2;
    int64_t seen = 0;
    for (int32_t step = 0; step < 256; ++step) {
        seen += steps[size_t(step)];
        // Strictly above half picks the upper of two middle values: steps 0, 2, 3 and 9 give a
        // half of 2, which the count first passes at step 3.
        if (seen > half) return step;
    }
    return 255;
}

// Labels components by runs instead of pixels: dark runs are found per row, runs of neighbouring
// rows that touch share a label, and labels that meet are joined. Components come out in the order
// of their first run, and the runs inside each one by row, then from left to right.
std::vector<std::vector<TarvicRun>> TarvicSegmenter::labelComponents(const TarvicImageSet& images,
                                                                     const TarvicEngineOptions& options) {
    const int32_t threshold = segmentationThreshold(images, options);
    if (threshold < 0) return {};
    const cv::Mat& image = images.processedImage_;
    const auto rows = static_cast<size_t>(image.rows);

    // Dark runs of every row, rows split over the workers.
    std::vector<std::vector<TarvicRun>> rowRuns(rows);
    // Each worker writes only the entries of its own rows, and the vector already has its full
    // size, so no lock is needed.
    qzx::parallelForBlocks(rows, [&](unsigned, size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            const uint8_t* p = image.ptr<uint8_t>(static_cast<int>(r));
            std::vector<TarvicRun>& out = rowRuns[r];
            for (int32_t x = 0; x < image.cols;) {
                if (p[x] >= threshold) {
                    ++x;
                    continue;
                }
                const int32_t first = x;
                while (x < image.cols && p[x] < threshold) ++x;
                out.push_back({first, x - 1, static_cast<int32_t>(r)});
            }
        }
    });

    // Provisional labels, joined through a table of parents (parent <= label).
    std::vector<std::vector<int32_t>> labels(rows);
    for (size_t r = 0; r < rows; ++r) labels[r].assign(rowRuns[r].size(), -1);
    std::vector<int32_t> parent;
    std::vector<int32_t> chain;
    // Follows both labels to their roots and points everything on the way at the smaller root.
    // With parents 0, 1, 1 for labels 0 to 2, joining 2 and 0 visits 2, 1 and 0 and leaves all
    // three at 0. Labels off the two paths keep their parent and still lead to the new root.
    const auto join = [&](int32_t a, int32_t b) {
        chain.clear();
        for (int32_t l = a;; l = parent[size_t(l)]) {
            chain.push_back(l);
            if (parent[size_t(l)] == l) break;
        }
        for (int32_t l = b;; l = parent[size_t(l)]) {
            chain.push_back(l);
            if (parent[size_t(l)] == l) break;
        }
        int32_t smallest = parent[size_t(chain.front())];
        for (int32_t l : chain) smallest = std::min(smallest, parent[size_t(l)]);
        for (int32_t l : chain) parent[size_t(l)] = smallest;
        return smallest;
    };
    for (size_t r = 0; r < rows; ++r) {
        const std::vector<TarvicRun>& here = rowRuns[r];
        size_t stop = 0;
        for (size_t i = 0; i < here.size(); ++i) {
            int32_t& label = labels[r][i];
            // No run of the row above touched this one, so it starts a new label. This comes
            // before the last-row test because runs of the last row need a label too.
            if (label < 0) {
                label = static_cast<int32_t>(parent.size());
                parent.push_back(label);
            }
            if (r + 1 == rows) continue;
            const std::vector<TarvicRun>& next = rowRuns[r + 1];
            // Steps back by one because the last lower run looked at may be wide enough to touch
            // this run as well. Both rows are sorted, so earlier ones need no second look.
            size_t k = stop > 0 ? stop - 1 : 0;
            for (; k < next.size(); ++k) {
                // The margin of one column lets runs touch diagonally: below a run ending at
                // column 5, one starting at 6 is joined and one starting at 7 is not.
                if (next[k].first > here[i].last + 1) break;
                if (next[k].last < here[i].first - 1) continue;
                int32_t& other = labels[r + 1][k];
                if (other < 0) {
                    other = label;
                } else if (other != label) {
                    const int32_t smallest = join(label, other);
                    label = smallest;
                    other = smallest;
                }
            }
            stop = k;
        }
    }

    // Final numbers in label order; a parent is always numbered before.
    std::vector<int32_t> number(parent.size());
    int32_t count = 0;
    for (size_t l = 0; l < parent.size(); ++l) {
        // A root takes the next free number, and any other label copies its parent's, which this
        // ascending loop has already set.
        number[l] = parent[l] == static_cast<int32_t>(l) ? count++ : number[size_t(parent[l])];
    }
    std::vector<std::vector<TarvicRun>> components(static_cast<size_t>(count));
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < rowRuns[r].size(); ++i) {
            // Filling row by row keeps each component's runs in row order; boxOf, stemWidth and
            // makeCharCandidate rely on that to read top and bottom from the first and last run.
            components[size_t(number[size_t(labels[r][i])])].push_back(rowRuns[r][i]);
        }
    }
    return components;
}

// Tries to cut a wide component, such as letters run together, into pieces by keeping only its
// darker pixels. An empty result means the component stays whole. The runs must be in row order,
// and the pieces come back in image coordinates.
std::vector<std::vector<TarvicRun>> splitMergedComponent(const cv::Mat& image, const std::vector<TarvicRun>& runs,
                                                         int32_t threshold) {
    if (runs.empty() || image.type() != CV_8UC1) return {};
    int32_t left = runs.front().first, right = runs.front().last;
    for (const TarvicRun& run : runs) {
        left = std::min(left, run.first);
        right = std::max(right, run.last);
    }
    const int32_t top = runs.front().row;
    const int32_t width = right - left + 1, height = runs.back().row - top + 1;
    if (height < kMergedMinHeight || width < kMergedWidthRatio * height) return {};
    if (left < 0 || top < 0 || right >= image.cols || top + height > image.rows) return {};

    std::vector<int32_t> levels;
    for (const TarvicRun& run : runs) {
        const uint8_t* p = image.ptr<uint8_t>(run.row);
        levels.insert(levels.end(), p + run.first, p + run.last + 1);
    }
    const int32_t ink = upperMedian(std::move(levels));

    cv::Mat mask(height, width, CV_8UC1), labels, stats, centroids;
    for (float share : kMergedThresholdShares) {
        // Lies between the component's median level and the page threshold: with ink 60, threshold
        // 160 and a share of 0.5 it is 110. Paler bridges between letters then fall out of the
        // mask.
        const int32_t darker = ink + static_cast<int32_t>(share * static_cast<float>(threshold - ink));
        // Once the cut is no brighter than the median ink, the search ends and the component stays
        // whole.
        if (darker <= ink) break;
        mask.setTo(0);
        for (const TarvicRun& run : runs) {
            const uint8_t* p = image.ptr<uint8_t>(run.row);
            uint8_t* m = mask.ptr<uint8_t>(run.row - top);
            for (int32_t x = run.first; x <= run.last; ++x) m[x - left] = p[x] < darker ? 255 : 0;
        }
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        int32_t tall = 0;
        // Label 0 is the background. A piece counts when it has at least half the component's
        // height: of 21 rows it needs 11, since twice 10 is only 20.
        for (int k = 1; k < count; ++k) tall += 2 * stats.at<int>(k, cv::CC_STAT_HEIGHT) >= height;
        if (tall < kMergedMinPieces) continue;

        std::vector<std::vector<TarvicRun>> pieces(static_cast<size_t>(count - 1));
        for (int32_t y = 0; y < height; ++y) {
            const int32_t* l = labels.ptr<int32_t>(y);
            for (int32_t x = 0; x < width;) {
                if (l[x] == 0) {
                    ++x;
                    continue;
                }
                // The end test compares labels, not just darkness, so a run never spans two
                // pieces.
                const int32_t first = x, label = l[x];
                while (x < width && l[x] == label) ++x;
                pieces[size_t(label - 1)].push_back({first + left, x - 1 + left, y + top});
            }
        }
        // Pieces of a single run are dropped, and their pixels then belong to no shape.
        std::erase_if(pieces, [](const std::vector<TarvicRun>& piece) { return piece.size() < 2; });
        return pieces;
    }
    return {};
}

// Yields the shapes for the whole page: smoothing if noisy, then labelling, then an attempt to
// split each component.
std::vector<TarvicShapeRef> TarvicSegmenter::findComponents(const TarvicImageSet& images,
                                                           const TarvicEngineOptions& options) {
    // On a noisy page the dark pixels are taken from a smoothed copy: single
    // noisy pixels would otherwise break strokes apart and stick specks to
    // them. The features still read the page as it is.
    TarvicImageSet masked = images;
    if (noiseStep(images.processedImage_) >= kNoisyStep) {
        // A new buffer: the copy's header still shares the caller's pixels.
        masked.processedImage_ = cv::Mat();
        cv::GaussianBlur(images.processedImage_, masked.processedImage_, cv::Size(0, 0), kNoiseSmoothing);
    }
    std::vector<std::vector<TarvicRun>> components = labelComponents(masked, options);
    const int32_t threshold = components.empty() ? -1 : segmentationThreshold(masked, options);
    std::vector<TarvicShapeRef> shapes;
    shapes.reserve(components.size());
    for (std::vector<TarvicRun>& runs : components) {
        // Has to use the image and threshold the runs were cut with; only then are all their
        // levels below the threshold, which the split builds on.
        std::vector<std::vector<TarvicRun>> pieces = splitMergedComponent(masked.processedImage_, runs, threshold);
        if (pieces.empty()) {
            shapes.emplace_back(new TarvicShape(std::move(runs)));
        } else {
            for (std::vector<TarvicRun>& piece : pieces) shapes.emplace_back(new TarvicShape(std::move(piece)));
        }
    }
    return shapes;
}

// ---- candidates and blocks -------------------------------------------------

namespace {

// Needs at least one run, in row order. Top and bottom come from the first and last run, while the
// sides have to be searched, as any row may reach furthest.
cv::Rect boxOf(const std::vector<TarvicRun>& runs) {
    int32_t left = runs.front().first, right = runs.front().last;
    for (const TarvicRun& run : runs) {
        left = std::min(left, run.first);
        right = std::max(right, run.last);
    }
    return {left, runs.front().row, right - left + 1, runs.back().row - runs.front().row + 1};
}

}  // namespace

// Takes the median row extent, with gaps inside a row counted in, so a few wide serif rows do not
// matter: extents 9, 3, 3, 3, 9 give 3.
int32_t stemWidth(const std::vector<TarvicRun>& runs) {
    if (runs.empty()) return 0;
    // Runs come in row order: each row's extent from its first run's left
    // to its last run's right.
    std::vector<int32_t> extents;
    int32_t left = runs.front().first, right = runs.front().last, row = runs.front().row;
    for (const TarvicRun& run : runs) {
        if (run.row != row) {
            extents.push_back(right - left + 1);
            left = run.first, right = run.last, row = run.row;
        }
        left = std::min(left, run.first);
        right = std::max(right, run.last);
    }
    // The loop stores a row only when the next one begins, so the last row is added here.
    extents.push_back(right - left + 1);
    std::nth_element(extents.begin(), extents.begin() + long(extents.size() / 2), extents.end());
    return extents[extents.size() / 2];
}

// Joins a speck to the upright stem just below it, as in an i. This has to happen before
// makeCharCandidate, which rejects specks by the same area limit and would lose the dot. Shapes
// keep their order, and empty ones pass through.
std::vector<TarvicShapeRef> attachDots(std::vector<TarvicShapeRef> shapes) {
    std::vector<cv::Rect> boxes(shapes.size());
    int32_t rows = 0;
    for (size_t k = 0; k < shapes.size(); ++k) {
        if (shapes[k]->runs_.empty()) continue;
        boxes[k] = boxOf(shapes[k]->runs_);
        rows = std::max(rows, boxes[k].y + boxes[k].height);
    }
    // Stems by their top row.
    std::vector<std::vector<size_t>> stemsAt(static_cast<size_t>(rows));
    for (size_t k = 0; k < shapes.size(); ++k) {
        const cv::Rect& b = boxes[k];
        if (shapes[k]->runs_.empty() || rect::area(b) <= kSpeckMaxArea) continue;
        const int32_t stem = stemWidth(shapes[k]->runs_);
        // A plain stem passes by the proportions of its box. One with serifs has too wide a box
        // for that, so it is measured by its median width, as long as the box is not too many
        // times wider.
        if (b.height >= kDotStemRatio * b.width ||
            (b.height >= kDotStemRatio * stem && b.width <= kSerifedStemWidth * stem)) {
            stemsAt[size_t(b.y)].push_back(k);
        }
    }
    std::vector<bool> attached(shapes.size(), false);
    for (size_t k = 0; k < shapes.size(); ++k) {
        const cv::Rect& dot = boxes[k];
        if (shapes[k]->runs_.empty() || rect::area(dot) > kSpeckMaxArea) continue;
        const int32_t below = dot.y + dot.height;
        bool found = false;
        // below is the first row under the dot, so top - below counts the empty rows between. The
        // search goes from the smallest gap up and stops at the first stem that fits.
        for (int32_t top = below + kDotMinGap; top <= below + kDotMaxGap && top < rows && !found; ++top) {
            for (size_t s : stemsAt[size_t(top)]) {
                const cv::Rect& stem = boxes[s];
                // The dot must lie wholly within the stem's columns.
                if (dot.x < stem.x || dot.x + dot.width > stem.x + stem.width) continue;
                // The gap may be at most half the stem's height: a gap of 4 rows needs a stem at
                // least 8 high.
                if (2 * (top - below) > stem.height) continue;
                std::vector<TarvicRun> runs = shapes[k]->runs_;
                // The dot's runs go first because they lie above the stem's top row, and boxOf
                // reads the top from the first run.
                runs.insert(runs.end(), shapes[s]->runs_.begin(), shapes[s]->runs_.end());
                shapes[s] = TarvicShapeRef(new TarvicShape(std::move(runs)));
                boxes[s] = boxOf(shapes[s]->runs_);
                attached[k] = true;
                found = true;
                break;
            }
        }
    }
    std::vector<TarvicShapeRef> out;
    out.reserve(shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k) {
        if (!attached[k]) out.push_back(std::move(shapes[k]));
    }
    return out;
}

// Rejects empty shapes, specks and anything taller than maxHeight, and leaves out untouched in
// those cases; a height equal to the limit passes.
bool makeCharCandidate(const TarvicShapeRef& shape, int32_t maxHeight, CharCandidate& out) {
    const std::vector<TarvicRun>& runs = shape->runs_;
    if (runs.empty()) return false;
    int32_t left = runs.front().first, right = runs.front().last;
    int64_t sumCentre = 0, sumRow = 0;
    for (const TarvicRun& run : runs) {
        left = std::min(left, run.first);
        right = std::max(right, run.last);
        sumCentre += (run.first + run.last) / 2;
        sumRow += run.row;
    }
    const int32_t top = runs.front().row;
    const int32_t bottom = runs.back().row;
    const cv::Rect box(left, top, right - left + 1, bottom - top + 1);
    if (rect::area(box) <= kSpeckMaxArea || box.height > maxHeight) return false;

    const auto n = static_cast<int64_t>(runs.size());
    const int64_t mx = sumCentre / n;
    const int64_t my = sumRow / n;
    // The mean centre of a ring falls into its hole, so the anchor is the middle of the run
    // nearest to it and lies on ink. Every run weighs the same whatever its length, and the first
    // of equally near runs wins.
    const TarvicRun* nearest = nullptr;
    int64_t nearestDistance = 0;
    for (const TarvicRun& run : runs) {
        const int64_t dx = mx - (run.first + run.last) / 2;
        const int64_t dy = my - run.row;
        const int64_t d = dy * dy + dx * dx;
        if (nearest == nullptr || d < nearestDistance) {
            nearest = &run;
            nearestDistance = d;
        }
    }
    out.shape = shape;
    out.box_ = box;
    out.anchor = cv::Point((nearest->first + nearest->last) / 2, nearest->row);
    out.containedCount = 0;
    return true;
}

// Compares each pair once but tests both directions, so two nearly equal boxes each count the
// other. Counts must start at 0, as makeCharCandidate leaves them. False means the run was
// cancelled and the counts are incomplete.
bool countContainedCandidates(std::vector<CharCandidate>& candidates, const std::atomic<bool>& cancel) {
    for (size_t i = 0; i < candidates.size(); ++i) {
        const float areaI = static_cast<float>(rect::area(candidates[i].box_));
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (cancelled(cancel)) return false;
            const float common = static_cast<float>(rect::intersection(candidates[i].box_, candidates[j].box_));
            if (common >= 0.8f * areaI) ++candidates[j].containedCount;
            if (common >= 0.8f * static_cast<float>(rect::area(candidates[j].box_))) ++candidates[i].containedCount;
        }
    }
    return true;
}

// Links every pair of near candidates, so a block can stretch through a chain of neighbours whose
// ends lie far apart. Cancelling gives an empty result, as does an empty input, so the caller has
// to check the flag.
std::vector<CandidateGroup> groupBlocks(const std::vector<CharCandidate>& candidates,
                                        const std::atomic<bool>& cancel) {
    const size_t n = candidates.size();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), size_t{0});
    const auto root = [&](size_t k) {
        while (parent[k] != k) k = parent[k] = parent[parent[k]];
        return k;
    };
    // Writing i + 1 < n avoids the wrap that n - 1 would cause without candidates.
    for (size_t i = 0; i + 1 < n; ++i) {
        const CharCandidate& a = candidates[i];
        for (size_t j = i + 1; j < n; ++j) {
            if (cancelled(cancel)) return {};
            const CharCandidate& b = candidates[j];
            int64_t d = 0, s = 0;
            // Boxes that lie apart are measured by the gaps between them against the larger short
            // side. Overlapping boxes have no gap, so their anchors are compared against the
            // smaller one, which keeps a small mark inside a big frame from joining it too easily.
            if (rect::intersection(a.box_, b.box_) == 0) {
                d = int64_t{rect::horizontalGap(a.box_, b.box_)} + rect::verticalGap(a.box_, b.box_);
                s = std::max(rect::shortSide(a.box_), rect::shortSide(b.box_));
            } else {
                d = int64_t{std::abs(a.anchor.x - b.anchor.x)} + std::abs(a.anchor.y - b.anchor.y);
                s = std::min(rect::shortSide(a.box_), rect::shortSide(b.box_));
            }
            // With short sides of 20 and 8, separate boxes join when their gaps add up to less
            // than 200, and overlapping ones when their anchors are less than 80 apart.
            if (d >= 10 * s) continue;
            const size_t ra = root(i), rb = root(j);
            if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    // The lowest candidate of each set is its root, so numbering roots in
    // candidate order numbers blocks by their lowest candidate.
    std::vector<int32_t> blockOf(n, -1);
    std::vector<CandidateGroup> blocks;
    for (size_t k = 0; k < n; ++k) {
        const size_t r = root(k);
        if (blockOf[r] < 0) {
            blockOf[r] = static_cast<int32_t>(blocks.size());
            blocks.emplace_back();
        }
        blocks[size_t(blockOf[r])].push_back(static_cast<int32_t>(k));
    }
    return blocks;
}

// ---- the run ---------------------------------------------------------------

void TarvicSegmenter::run(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                          OcrEngineDelegate& delegate) {
    // Clears the pointer an earlier run may have left, since this run may have no analyzer.
    record_ = nullptr;
    const std::atomic<bool>& cancel = delegate.cancel_;
    std::unique_ptr<SegmentationStageRecord> record;
    RunTimers timers;
    if (delegate.pAnalyzer_ != nullptr) {
        record = std::make_unique<SegmentationStageRecord>();
        record_ = record.get();
        timers.push();  // the whole run
        timers.push();  // the component search
    }
    // A run that ends early releases its record without handing it over.
    const auto abandon = [&] {
        // Cleared before the record is destroyed, so the member does not point at freed memory.
        record_ = nullptr;
        record.reset();
    };

    const std::vector<TarvicShapeRef> shapes = attachDots(findComponents(images, options));
    if (record) {
        record->floodfillDuration_ = timers.pop();
        record->floodfillImage_ = floodfillImage(images.processedImage_.size(), shapes);
    }

    std::vector<CharCandidate> candidates;
    for (const TarvicShapeRef& shape : shapes) {
        if (cancelled(cancel)) return abandon();
        CharCandidate candidate;
        if (makeCharCandidate(shape, options.maximalCharHeight_, candidate)) candidates.push_back(std::move(candidate));
    }
    if (record) record->floodfillResult_ = floodfillResult(candidates, options.maxCharAlternatives_);

    // Checked before the stages that compare all pairs, whose cost grows with the square of the
    // count. Exactly the limit still passes.
    if (candidates.size() > options.maxCharsExpected_) {
        qzx::log(qzx::kLogWarning, "func", "line", 604, "char number exceeds limits %d/%d",
                 static_cast<int32_t>(candidates.size()), static_cast<int32_t>(options.maxCharsExpected_));
        return abandon();
    }
    if (!countContainedCandidates(candidates, cancel) || cancelled(cancel)) return abandon();

    if (record) timers.push();
    const std::vector<CandidateGroup> blocks = groupBlocks(candidates, cancel);
    // An empty list could also mean no candidates, so the flag decides, not the result.
    if (cancelled(cancel)) return abandon();
    if (record) record->blockGroupingDuration_ = timers.pop();

    if (record) timers.push();
    std::vector<std::vector<CandidateGroup>> words;
    words.reserve(blocks.size());
    for (const CandidateGroup& block : blocks) {
        // Entry b of words and of lines belongs to block b; the loop that fills the result depends
        // on this.
        words.push_back(groupWords(candidates, block, cancel));
        if (cancelled(cancel)) return abandon();
    }
    if (record) record->wordGroupingDuration_ = timers.pop();

    if (record) timers.push();
    std::vector<std::vector<CandidateGroup>> lines;
    lines.reserve(blocks.size());
    for (const std::vector<CandidateGroup>& blockWords : words) {
        lines.push_back(groupLines(candidates, blockWords, images, options, cancel));
        if (cancelled(cancel)) return abandon();
    }
    if (record) record->lineGroupingDuration_ = timers.pop();

    for (size_t b = 0; b < blocks.size(); ++b) {
        // Built in place in the list, so the address stored in block_ below stays valid as more
        // blocks follow.
        TarvicBlock& block = result.blocks_.emplace_back();
        block.box_ = unionOf(candidates, blocks[b]);
        for (const CandidateGroup& group : lines[b]) {
            // Stopping here leaves the blocks added so far in the result.
            if (cancelled(cancel)) return abandon();
            if (group.empty()) continue;
            TarvicLine& line = block.lines_.emplace_back();
            line.block_ = &block;
            line.box_ = unionOf(candidates, group);
            for (int32_t number : group) {
                const CharCandidate& candidate = candidates[size_t(number)];
                // containedCount is final by now, and a candidate with another one inside it is
                // marked so that the char joiner leaves it alone.
                line.chars_.push_back(unclassifiedChar(candidate, &line, candidate.containedCount > 0));
            }
            // Sorting a list relinks its nodes without moving the elements, so parent pointers
            // stay right.
            line.chars_.sort([](const TarvicChar& a, const TarvicChar& c) { return a.box_.x < c.box_.x; });
        }
        block.lines_.sort([](const TarvicLine& a, const TarvicLine& c) { return a.box_.y < c.box_.y; });
    }
    // Runs after the lists are complete and also sets the box of the whole result. A block left
    // without lines keeps the union of its candidates from above.
    result.calculateBox();

    if (record) {
        // Pops the outermost timer, so the stage timers must all be popped by now.
        record->segmentationDuration_ = timers.pop();
        record->groupingResult_ = toOcrResult(result, false, {0, 0}, options.maxCharAlternatives_);
        delegate.pAnalyzer_->addRecord(std::move(record));
    }
}

}  // namespace ocr
