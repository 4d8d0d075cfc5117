/*
 * Reads lines that hold a fixed count of characters on a regular grid, one to a cell.
 * readZoneCells takes lines whose count is off: it fits a grid to the characters standing alone in
 * a cell, keeps those, and cuts the other cells out of the page's ink to classify them.
 * readZoneCellsAgain takes lines whose count is right, reads their cells again on the darkest ink
 * and averages both readings. Both rely on fitGrid and cellBounds, and build the ink mask once,
 * when a line first needs it.
 */
#include "ocr/tarvic/engine/ZoneCells.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "ocr/result/OcrResult.h"
#include "ocr/tarvic/engine/Components.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "ocr/tarvic/engine/ZoneLines.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

double centreX(const cv::Rect& box) { return box.x + box.width / 2.0; }
double centreY(const cv::Rect& box) { return box.y + box.height / 2.0; }

std::vector<TarvicChar*> glyphChars(TarvicLine& line) {
    std::vector<TarvicChar*> out;
    for (TarvicChar& c : line.chars_) {
        if (!isOcrWhitespace(uint32_t(c.value_))) out.push_back(&c);
    }
    return out;
}

}  // namespace

// Gives each character the cell with the nearest middle, or -1 when it lies outside the zone, is
// off the middle, is too wide or shares the cell. The pitch must not be 0. With left 10 and pitch
// 20, a middle at 51 gives 41 / 20 = 2.05, so cell 2.
std::vector<int32_t> lonelyCells(const std::vector<TarvicChar*>& chars, const ZoneCellGrid& grid, int32_t width) {
    std::vector<int32_t> cells(chars.size(), -1);
    std::vector<int32_t> count(size_t(width), 0);
    for (size_t i = 0; i < chars.size(); ++i) {
        const double x = centreX(chars[i]->box_);
        const long k = std::lround((x - grid.left) / grid.pitch);
        if (k < 0 || k >= width) continue;
        // Counted before the tests of place and width: a character that fails them still occupies
        // the cell, so another one in it does not pass for alone.
        ++count[size_t(k)];
        if (std::abs(x - grid.column(int32_t(k))) <= kZoneCellTolerance * grid.pitch &&
            chars[i]->box_.width < kZoneWidePitch * grid.pitch) {
            cells[i] = int32_t(k);
        }
    }
    for (int32_t& k : cells) {
        if (k >= 0 && count[size_t(k)] != 1) k = -1;
    }
    return cells;
}

// The second pass assigns cells by the first pass's fit, which corrects a rough guess. When it
// finds too few lone characters or no positive pitch, the first fit is returned; when the first
// pass fails, nothing is.
std::optional<ZoneCellGrid> fitGrid(const std::vector<TarvicChar*>& chars, ZoneCellGrid guess, int32_t width) {
    std::optional<ZoneCellGrid> fitted;
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<int32_t> cells = lonelyCells(chars, guess, width);
        std::vector<std::pair<double, double>> columns, rows;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (cells[i] < 0) continue;
            columns.emplace_back(double(cells[i]), centreX(chars[i]->box_));
            rows.emplace_back(double(cells[i]), centreY(chars[i]->box_));
        }
        if (double(columns.size()) < kZoneCellMinFit * double(width)) return fitted;
        const auto [left, pitch] = fitLine(columns);
        const auto [top, slope] = fitLine(rows);
        if (pitch <= 0) return fitted;
        guess = ZoneCellGrid{left, pitch, top, slope};
        fitted = guess;
    }
    return fitted;
}

namespace {

/// zoneWidth, else for two lines the width of 36 and 44 nearer to the
/// longer one's count of characters (0 when both are as near).
int32_t cellZoneWidth(const TarvicResult& result, const std::vector<TarvicLine*>& lines) {
    const int32_t width = zoneWidth(result);
    if (width != 0 || lines.size() != 2) return width;
    // A longest count of 41 is 5 from 36 and 3 from 44 and gives 44; 40 is 4 from both and gives
    // 0.
    const int32_t longest = int32_t(std::max(glyphChars(*lines[0]).size(), glyphChars(*lines[1]).size()));
    const int32_t near = std::abs(longest - kZoneTwoLineWidths[0]), far = std::abs(longest - kZoneTwoLineWidths[1]);
    return near < far ? kZoneTwoLineWidths[0] : far < near ? kZoneTwoLineWidths[1] : 0;
}

/// A first guess of a line's grid from its own characters: the median step
/// between neighbouring middles for the pitch, the first cell's middle
/// where most of them put it.
ZoneCellGrid ownGrid(const std::vector<TarvicChar*>& chars) {
    // Expects the characters left to right with the first in cell 0. Each middle is moved back by
    // whole pitches: with the first at 10 and pitch 20, a middle at 91 is 4.05 steps on, goes back
    // 80 and votes for 11. The median keeps a few strays from shifting the grid.
    std::vector<double> steps, lefts;
    for (size_t i = 1; i < chars.size(); ++i) steps.push_back(centreX(chars[i]->box_) - centreX(chars[i - 1]->box_));
    if (steps.empty()) return {};
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    const double pitch = steps[steps.size() / 2];
    if (pitch <= 0) return {};
    const double first = centreX(chars.front()->box_);
    for (const TarvicChar* c : chars) {
        const double x = centreX(c->box_);
        lefts.push_back(x - pitch * std::round((x - first) / pitch));
    }
    std::nth_element(lefts.begin(), lefts.begin() + long(lefts.size() / 2), lefts.end());
    return ZoneCellGrid{lefts[lefts.size() / 2], pitch, 0, 0};
}

/// The grid of a line whose characters stand one to a cell: their middle
/// columns against their places by least squares.
ZoneCellGrid placeGrid(const std::vector<TarvicChar*>& chars) {
    // Place k is taken for cell k, which holds when the line has as many characters as the zone is
    // wide; both callers check that first.
    std::vector<std::pair<double, double>> columns;
    for (size_t k = 0; k < chars.size(); ++k) columns.emplace_back(double(k), centreX(chars[k]->box_));
    const auto [left, pitch] = fitLine(columns);
    return ZoneCellGrid{left, pitch, 0, 0};
}

/// The upper median height of `chars` other than '<' (null ones left out);
/// 0 without any.
double glyphHeight(const std::vector<TarvicChar*>& chars) {
    std::vector<int32_t> heights;
    for (const TarvicChar* c : chars) {
        if (c && c->value_ != '<') heights.push_back(c->box_.height);
    }
    return heights.empty() ? 0.0 : double(upperMedian(heights));
}

/// The runs of the mask's ink in `box`.
TarvicShapeRef inkShape(const cv::Mat& ink, const cv::Rect& box) {
    // Runs are in mask coordinates with both ends included. The box is not clipped here, so it
    // must lie within the mask.
    std::vector<TarvicRun> runs;
    for (int32_t y = box.y; y < box.y + box.height; ++y) {
        const uint8_t* p = ink.ptr<uint8_t>(y);
        for (int32_t x = box.x; x < box.x + box.width;) {
            if (!p[x]) {
                ++x;
                continue;
            }
            const int32_t first = x;
            while (x < box.x + box.width && p[x]) ++x;
            runs.push_back({first, x - 1, y});
        }
    }
    return TarvicShapeRef(new TarvicShape(std::move(runs)));
}

/// The segmenter's ink: the page (smoothed as the segmenter smooths a noisy
/// one) darker than its threshold; empty when the page has none.
cv::Mat inkMask(const TarvicImageSet& images, const TarvicEngineOptions& options) {
    TarvicImageSet masked = images;
    if (noiseStep(images.processedImage_) >= kNoisyStep) {
        // Copies of a Mat share their pixels, so the blur gets an empty one to allocate anew;
        // writing into the shared one would change the caller's page.
        masked.processedImage_ = cv::Mat();
        cv::GaussianBlur(images.processedImage_, masked.processedImage_, cv::Size(0, 0), kNoiseSmoothing);
    }
    const int32_t threshold = segmentationThreshold(masked, options);
    if (threshold < 0) return cv::Mat();
    cv::Mat ink;
    cv::compare(masked.processedImage_, cv::Scalar(threshold), ink, cv::CMP_LT);
    return ink;
}

}  // namespace

// Moves a nominal border to the column with the least ink within reach. The search goes outward
// and a later column must have strictly less ink to win, so a tie goes to the nearer column and,
// at equal distance, to the left one. With no column on the page the nominal one is returned.
int32_t cellBorder(const cv::Mat& ink, double column, double pitch, int32_t top, int32_t bottom) {
    const int32_t middle = int32_t(std::lround(column));
    const int32_t reach = int32_t(std::lround(kZoneCellBorderReach * pitch));
    top = std::max(top, 0), bottom = std::min(bottom, ink.rows);
    int32_t best = middle, bestInk = -1;
    for (int32_t d = 0; d <= reach; ++d) {
        for (int32_t x : {middle - d, middle + d}) {
            if (x < 0 || x >= ink.cols) continue;
            int32_t count = 0;
            for (int32_t y = top; y < bottom; ++y) count += ink.at<uint8_t>(y, x) != 0;
            if (bestInk < 0 || count < bestInk) best = x, bestInk = count;
        }
    }
    return best;
}

// The right border's column and the bottom row are left out of the rectangle. It may run off the
// page, so cellInkBox and cellCoreBox clip it.
cv::Rect cellBounds(const cv::Mat& ink, const ZoneCellGrid& grid, int32_t k, double height) {
    const double x = grid.column(k), y = grid.row(k);
    const int32_t y0 = int32_t(std::lround(y - kZoneCellReach * height));
    const int32_t y1 = int32_t(std::lround(y + kZoneCellReach * height));
    const int32_t x0 = cellBorder(ink, x - grid.pitch / 2, grid.pitch, y0, y1);
    const int32_t x1 = cellBorder(ink, x + grid.pitch / 2, grid.pitch, y0, y1);
    return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

// Least squares line, returned as its value at k = 0 and its slope. Points (0, 10) and (2, 50)
// have means 1 and 30, kk = 2 and kv = 40, giving slope 20 and value 10. Without spread in k the
// slope is 0, which avoids dividing by 0.
std::pair<double, double> fitLine(const std::vector<std::pair<double, double>>& points) {
    if (points.empty()) return {0.0, 0.0};
    double sk = 0, sv = 0;
    for (const auto& [k, v] : points) sk += k, sv += v;
    const double n = double(points.size()), mk = sk / n, mv = sv / n;
    double kk = 0, kv = 0;
    for (const auto& [k, v] : points) kk += (k - mk) * (k - mk), kv += (k - mk) * (v - mv);
    if (kk <= 0) return {mv, 0.0};
    const double slope = kv / kk;
    return {mv - slope * mk, slope};
}

// Pieces much smaller than the largest are left out as specks, while separate parts of fair size
// still count. Adding the clipped cell's corner turns cell coordinates into mask coordinates.
// Empty when the cell holds no ink or lies off the mask.
cv::Rect cellInkBox(const cv::Mat& ink, const cv::Rect& cell) {
    const cv::Rect c = cell & cv::Rect(0, 0, ink.cols, ink.rows);
    if (c.empty()) return {};
    // Labelled on the calling thread: a cell is small, and zones are read
    // cell by cell.
    const std::vector<Component> pieces = findComponents(ink(c), false);
    int64_t largest = 0;
    for (const Component& piece : pieces) largest = std::max(largest, piece.pixelCount);
    cv::Rect box;
    for (const Component& piece : pieces) {
        if (double(piece.pixelCount) < kZoneCellPieceShare * double(largest)) continue;
        const cv::Rect b = runsBox(piece.runs) + c.tl();
        box = box.empty() ? b : (box | b);
    }
    return box;
}

// Lines of full width are left alone and serve as references for the first guess. A line that
// fails a check stays untouched, since its characters are moved out after the last of them. In a
// line that is rebuilt, whitespace and characters not alone in a cell give way to what the cells
// yield.
void readZoneCells(TarvicResult& result, TarvicModelStorage* storage, const TarvicImageSet& images,
                   const TarvicEngineOptions& options) {
    cv::Mat ink;
    std::vector<TarvicLine*> lines;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            if (!glyphChars(line).empty()) lines.push_back(&line);
        }
    }
    const int32_t width = cellZoneWidth(result, lines);
    if (width < 2 || !storage) return;
    // The first guess of a grid: the mean first middle and pitch of the
    // lines of the zone's width.
    double left = 0, pitch = 0;
    int32_t references = 0;
    for (TarvicLine* line : lines) {
        const std::vector<TarvicChar*> chars = glyphChars(*line);
        if (int32_t(chars.size()) != width) continue;
        const ZoneCellGrid own = placeGrid(chars);
        left += own.left, pitch += own.pitch, ++references;
    }
    if (references > 0) left /= references, pitch /= references;

    bool changed = false;
    for (TarvicLine* line : lines) {
        const std::vector<TarvicChar*> chars = glyphChars(*line);
        if (chars.empty() || int32_t(chars.size()) == width) continue;
        const ZoneCellGrid guess = references > 0 && pitch > 0 ? ZoneCellGrid{left, pitch, 0, 0} : ownGrid(chars);
        if (guess.pitch <= 0) continue;
        const std::optional<ZoneCellGrid> grid = fitGrid(chars, guess, width);
        if (!grid) continue;
        const std::vector<int32_t> cells = lonelyCells(chars, *grid, width);
        std::vector<TarvicChar*> kept(size_t(width), nullptr);
        for (size_t i = 0; i < chars.size(); ++i) {
            if (cells[i] >= 0) kept[size_t(cells[i])] = chars[i];
        }
        const double height = glyphHeight(kept);
        if (height <= 0) continue;
        if (ink.empty()) ink = inkMask(images, options);
        // No line has been changed at this point, since a change needs the mask, so the result's
        // box is still right.
        if (ink.empty()) return;

        std::list<TarvicChar> read;
        std::vector<TarvicChar*> fresh;
        for (int32_t k = 0; k < width; ++k) {
            if (TarvicChar* c = kept[size_t(k)]) {
                read.push_back(std::move(*c));
                continue;
            }
            const cv::Rect box = cellInkBox(ink, cellBounds(ink, *grid, k, height));
            if (box.empty()) continue;
            // A list keeps its elements in place as it grows, so the pointers in `fresh` stay
            // valid through the classification.
            TarvicChar& c = read.emplace_back();
            c.line_ = line;
            c.box_ = box;
            c.shape_ = inkShape(ink, box);
            fresh.push_back(&c);
        }
        classifyInParallel(storage, fresh, images, options);
        // A negative value means that no character was read. Such cells, like those without ink,
        // leave the line shorter than the width.
        read.remove_if([](const TarvicChar& c) { return c.value_ < 0; });
        for (TarvicChar& c : read) c.line_ = line;
        line->chars_ = std::move(read);
        line->calculateBox();
        changed = true;
    }
    if (changed) result.calculateBox();
}

// Otsu's method finds the level that splits this cell alone into dark and light, and pixels up to
// kZoneCoreShare of that level form the core. `ink`, when given, must already be an 8-bit,
// one-channel mask of the page's size, because the core is copied into a view of it. The returned
// box is in page coordinates.
cv::Rect cellCoreBox(const cv::Mat& page, const cv::Rect& cell, cv::Mat* ink) {
    const cv::Rect c = cell & cv::Rect(0, 0, page.cols, page.rows);
    if (c.empty()) return {};
    cv::Mat scratch, core;
    const double otsu = cv::threshold(page(c), scratch, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::threshold(page(c), core, kZoneCoreShare * otsu, 255, cv::THRESH_BINARY_INV);
    if (ink) core.copyTo((*ink)(c));
    const cv::Rect box = cellInkBox(core, cv::Rect(0, 0, c.width, c.height));
    return box.empty() ? box : box + c.tl();
}

namespace {

/// `own`'s candidates with `second`'s, each scoring the mean of the two
/// (a missing one counts 0), own ones first.
std::vector<TarvicCandidate> meanCandidates(const std::vector<TarvicCandidate>& own,
                                            const std::vector<TarvicCandidate>& second) {
    // A candidate scored 0.8 and 0.6 gets 0.4 + 0.3 = 0.7; one found in the second reading alone
    // with 0.2 gets 0.1. It is certain when either reading was.
    std::vector<TarvicCandidate> mean = own;
    for (TarvicCandidate& k : mean) k.score /= 2.0f;
    for (const TarvicCandidate& k : second) {
        auto same = std::find_if(mean.begin(), mean.end(), [&](const TarvicCandidate& m) { return m.value == k.value; });
        if (same == mean.end()) {
            mean.push_back(k);
            mean.back().score /= 2.0f;
        } else {
            same->score += k.score / 2.0f;
            same->certain = same->certain || k.certain;
        }
    }
    return mean;
}

}  // namespace

void readZoneCellsAgain(TarvicResult& result, TarvicModelStorage* storage, const TarvicImageSet& images,
                        const TarvicEngineOptions& options) {
    const int32_t width = zoneWidth(result);
    if (width < 2 || !storage) return;
    cv::Mat ink, core;
    // Each line's characters and their second readings; the cells of all
    // lines are classified together, in one parallel loop.
    std::vector<std::pair<std::vector<TarvicChar*>, std::list<TarvicChar>>> lines;
    std::vector<TarvicChar*> fresh;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            std::vector<TarvicChar*> chars = glyphChars(line);
            if (int32_t(chars.size()) != width) continue;
            const ZoneCellGrid guess = placeGrid(chars);
            if (guess.pitch <= 0) continue;
            const std::optional<ZoneCellGrid> grid = fitGrid(chars, guess, width);
            const double height = glyphHeight(chars);
            if (!grid || height <= 0) continue;
            if (ink.empty()) ink = inkMask(images, options);
            if (ink.empty()) return;
            if (core.empty()) core = cv::Mat::zeros(ink.size(), CV_8UC1);
            std::list<TarvicChar>& second = lines.emplace_back(std::move(chars), std::list<TarvicChar>()).second;
            for (int32_t k = 0; k < width; ++k) {
                // The cells share the core mask, so the shape is cut from it right after this cell
                // is written, before a neighbour's region can overwrite it.
                const cv::Rect box = cellCoreBox(images.processedImage_, cellBounds(ink, *grid, k, height), &core);
                // Each cell gets an entry, even without ink, so that the k-th entry answers the
                // k-th character when the readings are joined.
                TarvicChar& c = second.emplace_back();
                c.line_ = &line;
                if (box.empty()) continue;
                c.box_ = box;
                c.shape_ = inkShape(core, box);
                fresh.push_back(&c);
            }
        }
    }
    classifyInParallel(storage, fresh, images, options);
    for (auto& [chars, second] : lines) {
        auto again = second.begin();
        for (TarvicChar* c : chars) {
            const TarvicChar& s = *again++;
            // Without a second reading the character keeps its candidates at their full scores.
            if (s.value_ < 0) continue;
            c->candidates_ = meanCandidates(c->candidates_, s.candidates_);
            // max_element returns the first of equal scores, and own candidates stand first, so
            // they win a tie against added ones.
            const auto best =
                std::max_element(c->candidates_.begin(), c->candidates_.end(),
                                 [](const TarvicCandidate& a, const TarvicCandidate& b) { return a.score < b.score; });
            takeCandidate(*c, *best);
        }
    }
}

}  // namespace ocr
