/*
 * Rereads uncertain characters that are too tall for their line and, with the option on, cuts
 * uncertain components reaching over several lines into one piece per line. Both steps judge
 * height by the certain characters that are not separator marks, hand the new pieces to classify
 * and accept those that come back certain. The rereading runs first, line by line, then the
 * cutting, block by block, and the result's box is recalculated after either step. lineMidlineAt
 * gives the cutting the direction by which it decides which lines a component crosses.
 */
#include "ocr/tarvic/postprocessing/VerticalSplitPostProcessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Log.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/WordPostProcessor.h"

namespace ocr {

namespace {

bool isWhite(const TarvicChar& c) { return isOcrWhitespace(uint32_t(c.value_) & 0xFFFFu); }

bool isMark(const TarvicChar& c) { return WordPostProcessor::isSeparatorMark(c.value_); }

int32_t roundHalfAway(float v) { return int32_t(std::lround(v)); }

}  // namespace

mv::Line lineMidlineAt(const TarvicLine& line, int32_t x) {
    if (line.chars_.empty()) return mv::Line();
    auto nearest = line.chars_.begin();
    int64_t best = std::llabs(int64_t(nearest->box_.x) - x);
    for (auto it = std::next(line.chars_.begin()); it != line.chars_.end(); ++it) {
        const int64_t d = std::llabs(int64_t(it->box_.x) - x);
        if (!isMark(*it) && d < best) {
            best = d;
            nearest = it;
        }
    }
    // The window grows to both sides up to five characters, stopping at
    // white space.
    auto left = nearest, right = nearest;
    int32_t count = 1;
    bool leftStopped = false;
    while (true) {
        if (!leftStopped) {
            if (isWhite(*left)) {
                // The step left is taken before its character is tested, so white space met there
                // is stepped off again. A nearest character that is itself white space stays, as
                // left and right still coincide.
                if (left != right) ++left;
                leftStopped = true;
            } else if (left == line.chars_.begin()) {
                leftStopped = true;
            } else {
                --left;
                ++count;
            }
        }
        const auto after = std::next(right);
        if (after != line.chars_.end() && !isWhite(*after)) {
            right = after;
            ++count;
        } else if (leftStopped) {
            break;
        }
        if (count >= 5) break;
    }
    std::vector<cv::Point2f> points;
    for (auto it = left;; ++it) {
        const cv::Rect& b = it->box_;
        points.emplace_back(float(b.x), float(b.y));
        points.emplace_back(float(b.x + b.width), float(b.y + b.height));
        points.emplace_back(float(b.x + b.width), float(b.y));
        points.emplace_back(float(b.x), float(b.y + b.height));
        if (it == right) break;
    }
    cv::Point2f corners[4];
    cv::minAreaRect(points).points(corners);
    // Sorted by x, the first two corners bound the left end of the rotated rectangle and the last
    // two its right end. The midpoints of the two ends give the direction even when the line is
    // tilted.
    std::sort(std::begin(corners), std::end(corners),
              [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    // Halves round to even.
    const cv::Point a(int(std::nearbyint((corners[0].x + corners[1].x) / 2)),
                      int(std::nearbyint((corners[0].y + corners[1].y) / 2)));
    const cv::Point b(int(std::nearbyint((corners[2].x + corners[3].x) / 2)),
                      int(std::nearbyint((corners[2].y + corners[3].y) / 2)));
    return mv::Line::fitToPoints({a, b});
}

void VerticalSplitPostProcessor::classify(const std::vector<TarvicChar*>& chars, const TarvicImageSet& images,
                                          const TarvicEngineOptions& options) {
    classifyInParallel(storage_, chars, images, options);
}

void VerticalSplitPostProcessor::process(TarvicResult& result, const TarvicImageSet& images,
                                         const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kVerticalSplitPostProcessor);
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) rereadTallChars(line, images, options);
    }
    result.calculateBox();
    if (!options.verticalSplitPostprocessorEnabled_) return;
    for (TarvicBlock& block : result.blocks_) cutIntoBands(block, images, options);
    result.calculateBox();
}

void VerticalSplitPostProcessor::rereadTallChars(TarvicLine& line, const TarvicImageSet& images,
                                                 const TarvicEngineOptions& options) {
    int64_t sum = 0;
    int32_t number = 0, maxH = 0;
    for (const TarvicChar& c : line.chars_) {
        if (isMark(c) || !c.certain_) continue;
        sum += c.box_.height;
        ++number;
        maxH = std::max(maxH, c.box_.height);
    }
    // Too few certain characters give no reliable height: a line of 8 needs 6 of them, a line of 5
    // all 5. The bound also keeps number - 1 above zero in the deviation below.
    if (number < 5 || float(number) < 0.75f * float(line.chars_.size()) || maxH <= 0) return;
    const int32_t mean = roundHalfAway(float(sum) / float(number));
    float squares = 0.0f;
    for (const TarvicChar& c : line.chars_) {
        if (isMark(c) || !c.certain_) continue;
        const float d = float(c.box_.height - mean);
        squares += d * d;
    }
    // The deviation is cut to whole pixels before the test. With a mean of 30 the limit is 1.5, so
    // a deviation of 1.9 counts as 1 and passes, while 2.0 ends the rereading.
    const int32_t sd = int32_t(std::sqrt(squares / float(number - 1)));
    if (float(mean) * 0.05f < float(sd)) return;

    const cv::Mat& image = images.image_;
    for (TarvicChar& c : line.chars_) {
        if (isMark(c) || c.certain_ || float(c.box_.height) / float(maxH) < 1.1f) continue;
        const int32_t x = std::max(c.box_.x, 0);
        // The crop keeps the bottom of the box, one mean height high: a box at y 100 with height
        // 45 and a mean of 30 is read from y 115 to its lower edge.
        const int32_t y = std::max(c.box_.y + c.box_.height - mean, 0);
        cv::Rect crop(x, y, std::min(image.cols, c.box_.x + c.box_.width) - x,
                      std::min(image.rows, c.box_.y + c.box_.height) - y);
        if (crop.width < 1 || crop.height < 1) crop = cv::Rect();
        TarvicChar reread = makePiece(c, crop);
        reread.joinBlocked_ = c.joinBlocked_;
        classify({&reread}, images, options);
        // The new reading must be certain and score no lower than the old one; otherwise the
        // character stays whole. Its line pointer is set again because the assignment replaces the
        // entire character.
        if (reread.certain_ && reread.score_ >= c.score_) {
            TarvicLine* owner = c.line_;
            c = std::move(reread);
            c.line_ = owner;
        }
    }
}

void VerticalSplitPostProcessor::cutIntoBands(TarvicBlock& block, const TarvicImageSet& images,
                                              const TarvicEngineOptions& options) {
    double sum = 0.0;
    int32_t number = 0;
    for (const TarvicLine& line : block.lines_) {
        for (const TarvicChar& c : line.chars_) {
            if (isMark(c) || !c.certain_) continue;
            sum += c.box_.height;
            ++number;
        }
    }
    if (number == 0) return;
    const float m = float(sum / number);

    // Tall components leave their lines before a midline is measured, so they cannot distort it.
    // Emptied lines are erased here too; the loop over taken erases none, which keeps the line
    // pointers it collects valid.
    std::vector<TarvicChar> taken;
    for (auto line = block.lines_.begin(); line != block.lines_.end();) {
        for (auto c = line->chars_.begin(); c != line->chars_.end();) {
            // With a mean height of 30 this takes uncertain components of more than 60 rows that
            // are narrower than they are high.
            if (float(c->box_.height) * 0.5f > m && !c->certain_ && c->box_.width < c->box_.height) {
                taken.push_back(*c);
                c = line->chars_.erase(c);
            } else {
                ++c;
            }
        }
        if (line->chars_.empty()) {
            line = block.lines_.erase(line);
        } else {
            line->calculateBox();
            ++line;
        }
    }

    for (const TarvicChar& T : taken) {
        auto first = block.lines_.begin();
        auto crosses = [&](const TarvicLine& line) { return lineMidlineAt(line, T.box_.x).crossesRect(T.box_); };
        while (first != block.lines_.end() && !crosses(*first)) ++first;
        std::vector<TarvicLine*> crossing;
        if (first != block.lines_.end() && std::next(first) != block.lines_.end()) {
            // Collects the unbroken run of crossed lines and ends at the first one that is not
            // crossed.
            for (auto line = first; line != block.lines_.end() && crosses(*line); ++line) crossing.push_back(&*line);
        }
        const int32_t n = int32_t(crossing.size());
        const int32_t bandH = n > 0 ? roundHalfAway(float(T.box_.height) / float(n)) : 0;
        // Bands over twice the mean height are refused. A component of height 90 with a mean of 30
        // fails with one line (45 > 30) and passes with three (band height 30, 15 <= 30). A
        // component crossing just one line therefore fails here, being over twice the mean
        // already.
        if (n == 0 || float(bandH) * 0.5f > m || bandH <= 0) {
            qzx::log(qzx::kLogDebug, __func__, __FILE__, __LINE__,
                     "tall character at (%d, %d) of height %d dropped: no band of it fits a line", T.box_.x,
                     T.box_.y, T.box_.height);
            continue;
        }
        std::vector<TarvicChar> bands;
        for (int32_t k = 0; k < n; ++k) {
            // Band k goes to the k-th crossed line, which relies on the block's lines running from
            // top to bottom. Rounding can leave a remainder: a height of 91 over three lines gives
            // bands of 30 and leaves the last row out.
            bands.push_back(makePiece(T, {T.box_.x, T.box_.y + k * bandH, T.box_.width, bandH}));
            bands.back().line_ = crossing[size_t(k)];
        }
        std::vector<TarvicChar*> refs;
        // Pointers are taken once bands has its final size, since a growing vector would move its
        // elements.
        for (TarvicChar& band : bands) refs.push_back(&band);
        classify(refs, images, options);
        int32_t kept = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (!bands[size_t(k)].certain_) continue;
            TarvicLine& line = *crossing[size_t(k)];
            line.chars_.push_back(bands[size_t(k)]);
            line.chars_.back().line_ = &line;
            // The band was appended at the end, so the line is put back into left-to-right order.
            line.chars_.sort([](const TarvicChar& a, const TarvicChar& b) { return a.box_.x < b.box_.x; });
            line.calculateBox();
            ++kept;
        }
        if (kept == 0) {
            qzx::log(qzx::kLogDebug, __func__, __FILE__, __LINE__,
                     "tall character at (%d, %d) of height %d dropped: none of its %d bands reads", T.box_.x,
                     T.box_.y, T.box_.height, n);
        }
    }
}

}  // namespace ocr
