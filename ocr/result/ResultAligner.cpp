/*
 * Merges a new frame into the accumulated result, or picks one of the two when they cannot be
 * lined up. ResultAligner::align prepares a copy of each, and the estimator slides windows over
 * the longer one to collect candidate mappings. The transformer applies each candidate to the
 * current frame, and the cost compares the outcome with the accumulated characters in both
 * directions. The cheapest mapping within the threshold leads to the vote; otherwise character
 * counts and weighted qualities decide.
 */
#include "ocr/result/ResultAligner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "ocr/result/LineRegrouper.h"
#include "ocr/result/WhitespaceNormalizer.h"

namespace ocr {
namespace {

// Chosen characters in reading order.
std::vector<const OcrChar*> charsOf(const OcrResult& result) {
    // The pointers refer into `result`, which must outlive them and keep its lists unchanged.
    std::vector<const OcrChar*> chars;
    for (const OcrBlock& block : result.blocks_) {
        for (const OcrLine& line : block.lines_) {
            for (const CharWithVariants& p : line.chars_) chars.push_back(&p.char_);
        }
    }
    return chars;
}

// Summed in 64 bits because each line already delivers a 32-bit total.
int64_t lineQualitySum(const OcrResult& result) {
    int64_t sum = 0;
    for (const OcrBlock& block : result.blocks_) {
        for (const OcrLine& line : block.lines_) sum += line.weightedQuality();
    }
    return sum;
}

// Points are paired by index when the mapping is fitted, so the corner order must be the same for
// both boxes of a match.
void addCorners(const Box& b, std::vector<cv::Point2f>& points) {
    const float x = b.x, y = b.y, r = int{b.x} + b.width, d = int{b.y} + b.height;
    points.emplace_back(x, y);
    points.emplace_back(r, y);
    points.emplace_back(x, d);
    points.emplace_back(r, d);
}

// How a cell of the alignment table was reached. None marks a place where no alignment continues,
// so the walk back stops there.
enum class Step : uint8_t { None, Match, Mismatch, Up, Left };

double area(const Box& b) { return static_cast<double>(b.width) * static_cast<double>(b.height); }

}  // namespace

// Fills a local alignment table in which a match adds 3 and a mismatch or a skipped character
// costs 1, never going below 0. The walk back from the best cell collects the matches. For the
// window ABCD against ABXCD the score runs 3, 6, 5 (X skipped), 8, 11 and gives four pairs.
void estimateWindowHomography(const std::vector<const OcrChar*>& window, const std::vector<const OcrChar*>& other,
                              std::vector<cv::Mat>& candidates, bool fromA) {
    const size_t k = window.size();
    const size_t m = other.size();
    if (k == 0 || m == 0) return;
    const size_t stride = m + 1;
    std::vector<int32_t> h((k + 1) * stride, 0);
    std::vector<Step> step((k + 1) * stride, Step::None);
    int32_t best = 0;
    size_t bestCell = 0;
    bool haveBest = false;
    for (size_t i = 1; i <= k; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cell = i * stride + j;
            const int32_t diagonal = h[cell - stride - 1];
            int32_t value = 0;
            Step direction = Step::None;
            if (window[i - 1]->value == other[j - 1]->value) {
                value = diagonal + 3;
                direction = Step::Match;
            } else if (diagonal >= 2) {
                value = diagonal - 1;
                direction = Step::Mismatch;
            }
            // The strict comparisons here and for Left prefer the diagonal step on equal scores.
            if (h[cell - stride] - 1 > value) {
                value = h[cell - stride] - 1;
                direction = Step::Up;
            }
            if (h[cell - 1] - 1 > value) {
                value = h[cell - 1] - 1;
                direction = Step::Left;
            }
            h[cell] = value;
            step[cell] = direction;
            if (!haveBest || value > best) {
                best = value;
                bestCell = cell;
                haveBest = true;
            }
        }
    }
    // The required score grows with the window and is rounded down. For 16 characters it is 19, so
    // seven matches in a row (21) pass and six (18) do not.
    if (best < static_cast<int32_t>(1.2 * static_cast<double>(k))) return;

    std::vector<std::pair<size_t, size_t>> pairs;
    size_t i = bestCell / stride;
    size_t j = bestCell % stride;
    while (i > 0 && j > 0) {
        const Step s = step[i * stride + j];
        if (s == Step::None) break;
        if (s == Step::Match) pairs.emplace_back(i, j);
        if (s == Step::Match || s == Step::Mismatch) {
            --i;
            --j;
        } else if (s == Step::Up) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(pairs.begin(), pairs.end());

    std::vector<cv::Point2f> source;
    std::vector<cv::Point2f> destination;
    for (const auto& [wi, sj] : pairs) {
        addCorners(window[wi - 1]->box, source);
        addCorners(other[sj - 1]->box, destination);
    }
    // Each match gives four points, so at least two matched characters are needed. One box alone
    // would be enough for a fit but tells little about the page.
    if (source.size() < 8) return;
    cv::Mat homography = cv::findHomography(source, destination, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
    if (homography.empty()) return;
    // The fit maps the window onto the other result. If the window came from a, that is a onto b,
    // and the inverse is needed for b onto a.
    if (fromA) homography = homography.inv(cv::DECOMP_LU);
    // A degenerate fit can leave non-finite entries; such a mapping is no candidate.
    if (!cv::checkRange(homography)) return;
    candidates.push_back(homography);
}

std::vector<cv::Mat> HomographyEstimator::estimate(const OcrResult& a, const OcrResult& b) {
    const std::vector<const OcrChar*> charsA = charsOf(a);
    const std::vector<const OcrChar*> charsB = charsOf(b);
    const bool fromA = charsA.size() > charsB.size();
    const std::vector<const OcrChar*>& longer = fromA ? charsA : charsB;
    const std::vector<const OcrChar*>& shorter = fromA ? charsB : charsA;

    std::vector<cv::Mat> candidates;
    const int64_t n = static_cast<int64_t>(longer.size());
    // With the default fractions, 100 characters give a step of 12 and windows of 28, starting at
    // 0, 12 and so on up to 84, where only 16 characters are left. The step is at least 1, so the
    // loop advances. A single character gives no candidates.
    const int64_t step = std::max<int64_t>(static_cast<int64_t>(stepFraction_ * static_cast<double>(n)), 1);
    const int64_t window =
        std::max<int64_t>(static_cast<int64_t>(windowFraction_ * static_cast<double>(n)), minWindowLength_);
    if (n == 0 || n - step == 0) return candidates;
    int64_t start = 0;
    do {
        const int64_t length = std::min(n - start, window);
        std::vector<const OcrChar*> part(longer.begin() + start, longer.begin() + start + length);
        estimateWindowHomography(part, shorter, candidates, fromA);
        start += step;
    } while (start < n - step);
    return candidates;
}

// Maps the four corners and rebuilds an upright box from them. Doubling a box at (10, 20) of size
// 8 x 12 gives edge sums 32 and 48 and the centre (28, 52), hence a box at (20, 40) of size 16 x
// 24. Sums cover two opposite edges, so a quarter of one is half the mean size.
OcrResult ResultTransformer::transform(const OcrResult& result, const cv::Mat& homography) {
    OcrResult out = result;
    std::vector<cv::Point2f> corners(4);
    std::vector<cv::Point2f> mapped(4);
    for (OcrBlock& block : out.blocks_) {
        for (OcrLine& line : block.lines_) {
            for (CharWithVariants& p : line.chars_) {
                Box& b = p.char_.box;
                const int r = cv::saturate_cast<int16_t>(int{b.x} + b.width);
                const int d = cv::saturate_cast<int16_t>(int{b.y} + b.height);
                corners[0] = cv::Point2f(b.x, b.y);
                corners[1] = cv::Point2f(static_cast<float>(r), b.y);
                corners[2] = cv::Point2f(b.x, static_cast<float>(d));
                corners[3] = cv::Point2f(static_cast<float>(r), static_cast<float>(d));
                cv::perspectiveTransform(corners, mapped, homography);
                cv::Point q[4];
                for (int c = 0; c < 4; ++c) {
                    q[c] = cv::Point(cv::saturate_cast<int16_t>(mapped[c].x), cv::saturate_cast<int16_t>(mapped[c].y));
                }
                auto length = [](cv::Point u, cv::Point v) { return std::hypot(double(u.x - v.x), double(u.y - v.y)); };
                const int wsum = static_cast<int>(length(q[0], q[1]) + length(q[2], q[3]));
                const int hsum = static_cast<int>(length(q[0], q[2]) + length(q[1], q[3]));
                const int cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4;
                const int cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
                b.x = static_cast<int16_t>(cx - wsum / 4);
                b.y = static_cast<int16_t>(cy - hsum / 4);
                b.width = static_cast<int16_t>(wsum / 2);
                b.height = static_cast<int16_t>(hsum / 2);
            }
        }
    }
    // Forced, because the copied line, block and page boxes still describe the positions before
    // the mapping.
    out.calculateBox(true);
    return out;
}

// Goes through x's characters only, so swapping the arguments can change the sum. Full overlap
// with different values costs 500. Full overlap with equal values, both certain and of quality 80,
// has similarity 0.64 and costs 64.8. If y is empty, each character costs 1000.
double AlignmentCost::cost(const OcrResult& x, const OcrResult& y) {
    const std::vector<const OcrChar*> charsY = charsOf(y);
    double total = 0.0;
    for (const OcrChar* c : charsOf(x)) {
        double best = 1000.0;
        for (const OcrChar* e : charsY) {
            const double common = area(Box::intersect(c->box, e->box));
            const double united = area(c->box) + area(e->box) - common;
            // Two boxes without area, such as those of line feeds, count as not overlapping, which
            // also avoids a division by zero.
            const double miss = united > 0.0 ? 1.0 - common / united : 1.0;
            double similarity = 0.0;
            if (c->value == e->value) {
                similarity = c->quality * e->quality * 0.0001;
                if (c->isUncertain) similarity *= 0.8;
                if (e->isUncertain) similarity *= 0.8;
            }
            best = std::min(best, 500.0 * (miss * miss + (1.0 - similarity) * (1.0 - similarity)));
        }
        total += best;
    }
    return total;
}

// The cost compared with this is the mean of both directions, so for equal counts it allows 590
// per character: 10 and 10 characters give 5900.
double AlignmentCost::threshold(const OcrResult& a, const OcrResult& b) {
    return 295.0 * static_cast<double>(a.charCount() + b.charCount());
}

OcrResult ResultAligner::align(const OcrResult& accumulated, const OcrResult& current) {
    OcrResult a = accumulated;
    LineRegrouper().process(a);
    WhitespaceNormalizer().process(a);
    OcrResult b = current;
    LineRegrouper().process(b);
    WhitespaceNormalizer().process(b);

    const std::vector<cv::Mat> candidates = estimator_->estimate(a, b);
    a.calculateBox(false);
    b.calculateBox(false);
    const Box& larger = area(b.boundingBox_) > area(a.boundingBox_) ? b.boundingBox_ : a.boundingBox_;
    // A mapping that blows the current page up beyond twice the larger page is dropped: with a
    // larger page of 600 x 400 the limit is 1200 x 800.
    const int maxWidth = 2 * int{larger.width};
    const int maxHeight = 2 * int{larger.height};

    double best = std::numeric_limits<double>::max();
    const cv::Mat* chosen = nullptr;
    for (const cv::Mat& m : candidates) {
        OcrResult t = transformer_->transform(b, m);
        if (t.boundingBox_.width > maxWidth || t.boundingBox_.height > maxHeight) continue;
        const double c = 0.5 * (cost_->cost(a, t) + cost_->cost(t, a));
        if (c < best) {
            best = c;
            // Points into `candidates`, which must stay unchanged until the vote.
            chosen = &m;
        }
    }
    if (chosen != nullptr && best <= cost_->threshold(a, b)) {
        return voter_->vote(a, transformer_->transform(b, *chosen));
    }

    const int64_t nA = static_cast<int64_t>(a.charCount());
    const int64_t nB = static_cast<int64_t>(b.charCount());
    const double tA = static_cast<double>(lineQualitySum(a));
    const double tB = static_cast<double>(lineQualitySum(b));
    const int32_t avgA = a.averageWeightedQuality();
    const int32_t avgB = b.averageWeightedQuality();
    // Counts come before quality: when one side has more than twice the characters of the other,
    // such as 50 against 20, the current frame is taken even if its quality is lower.
    if (nA > 2 * nB || nB > 2 * nA) return b;
    if (tA > tB && avgA > avgB) return a;
    // A clearly higher total can outweigh a lower average if the counts are close. With 32
    // characters totalling 1600 against 20 totalling 1020, the averages are 50 and 51, but 1600
    // exceeds 1530 and 34 exceeds 32, so a is kept.
    if (tA > 1.5 * tB && 1.7 * static_cast<double>(nB) > static_cast<double>(nA)) return a;
    if (tB > tA && avgB > avgA) return b;
    if (tB > 1.5 * tA && 1.7 * static_cast<double>(nA) > static_cast<double>(nB)) return b;
    // Equal averages go to the current frame, which is returned in its own coordinates, since no
    // mapping was accepted.
    return avgA > avgB ? a : b;
}

}  // namespace ocr
