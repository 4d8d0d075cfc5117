/*
 * Measures how far the text lines of a result lean, turns the image level and carries boxes found
 * on the level image back. textTurn reduces each line to the median slope between its glyph
 * centres and takes the median over the lines, weighted by glyph count. levelsTurn tells whether
 * that angle lies in the range worth levelling. levelImage rotates by the angle and returns
 * through `back` the transform from the turned image to the original, which mapBoxesBack needs for
 * boxes measured on the turned image.
 */
#include "ocr/tarvic/engine/TextTurn.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace ocr {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

/// The weighted median of (value, weight) pairs; 0 for none.
float weightedMedian(std::vector<std::pair<float, int32_t>> values) {
    if (values.empty()) return 0.0f;
    std::sort(values.begin(), values.end());
    int64_t total = 0;
    for (const auto& v : values) total += v.second;
    int64_t seen = 0;
    // Returns the first value at which the running weight reaches half the total. Slopes 0.01,
    // 0.02 and 0.5 with weights 10, 30 and 5 give 0.02, since 2 * 40 is the first to reach 45.
    for (const auto& v : values) {
        seen += v.second;
        if (2 * seen >= total) return v.first;
    }
    return values.back().first;
}

/// The median slope over the pairs of glyph centres of one line, and the
/// number of glyphs measured; 0 glyphs when the line gives no slope.
std::pair<float, int32_t> lineSlope(const TarvicLine& line) {
    std::vector<int32_t> heights;
    for (const TarvicChar& c : line.chars_) {
        if (!isOcrWhitespace(static_cast<uint32_t>(c.value_)) && c.box_.height > 0) heights.push_back(c.box_.height);
    }
    if (int32_t(heights.size()) < kTurnLeastGlyphs) return {0.0f, 0};
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    // Glyphs much lower than the median, such as points and commas, have centres off the middle of
    // the line and would tilt the slope, so they are left out and the count is checked again.
    const float least = kTurnGlyphHeightShare * float(heights[heights.size() / 2]);
    std::vector<cv::Point2f> centres;
    for (const TarvicChar& c : line.chars_) {
        if (isOcrWhitespace(static_cast<uint32_t>(c.value_)) || float(c.box_.height) < least) continue;
        centres.emplace_back(float(c.box_.x) + 0.5f * float(c.box_.width), float(c.box_.y) + 0.5f * float(c.box_.height));
    }
    if (int32_t(centres.size()) < kTurnLeastGlyphs) return {0.0f, 0};
    std::vector<float> slopes;
    // Taking the median over all pairs keeps stray glyphs from deciding: one misplaced centre
    // among ten touches 9 of the 45 pairs. Pairs with equal x have no slope and are skipped.
    for (size_t i = 0; i < centres.size(); ++i) {
        for (size_t j = i + 1; j < centres.size(); ++j) {
            const float dx = centres[j].x - centres[i].x;
            if (dx != 0.0f) slopes.push_back((centres[j].y - centres[i].y) / dx);
        }
    }
    if (slopes.empty()) return {0.0f, 0};
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    return {slopes[slopes.size() / 2], int32_t(centres.size())};
}

cv::Rect mapBox(const cv::Rect& box, const cv::Matx23d& back, cv::Size size) {
    const auto map = [&](double x, double y) {
        return cv::Point2d(back(0, 0) * x + back(0, 1) * y + back(0, 2), back(1, 0) * x + back(1, 1) * y + back(1, 2));
    };
    const cv::Rect frame(0, 0, size.width, size.height);
    // A box without area has no corners to enclose: its position alone is mapped and clamped to
    // the frame, and its width and height are kept.
    if (box.width <= 0 || box.height <= 0) {
        const cv::Point2d p = map(box.x, box.y);
        const int x = std::clamp(int(std::lround(p.x)), 0, size.width), y = std::clamp(int(std::lround(p.y)), 0, size.height);
        return cv::Rect(x, y, box.width, box.height);
    }
    // The result is the upright box around the four mapped corners, rounded outward, so it grows
    // with the turn: a 100 x 10 box turned by 2 degrees needs about 100.3 x 13.5 pixels before
    // rounding. A box wholly outside the frame comes out empty.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const cv::Point2d corner : {map(box.x, box.y), map(box.x + box.width, box.y), map(box.x, box.y + box.height),
                                     map(box.x + box.width, box.y + box.height)}) {
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    }
    const int x0 = int(std::floor(left)), y0 = int(std::floor(top));
    const cv::Rect mapped(x0, y0, int(std::ceil(right)) - x0, int(std::ceil(bottom)) - y0);
    return mapped & frame;
}

}  // namespace

float textTurn(const TarvicResult& result) {
    std::vector<std::pair<float, int32_t>> slopes;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            const auto [slope, glyphs] = lineSlope(line);
            if (glyphs > 0) slopes.emplace_back(slope, glyphs);
        }
    }
    if (slopes.empty()) return 0.0f;
    // y grows downward, so a positive angle means text sinking to the right, which is what
    // levelImage undoes when given the same sign. A slope of 0.035 is about 2 degrees.
    return float(std::atan(double(weightedMedian(std::move(slopes)))) * kDegreesPerRadian);
}

bool levelsTurn(float degrees) {
    return std::abs(degrees) >= kLeastTextTurn && std::abs(degrees) <= kMostTextTurn;
}

cv::Mat levelImage(const cv::Mat& image, float degrees, cv::Matx23d& back) {
    const cv::Point2f centre(0.5f * float(image.cols), 0.5f * float(image.rows));
    cv::Mat turn = cv::getRotationMatrix2D(centre, double(degrees), 1.0);
    const double c = std::abs(turn.at<double>(0, 0)), s = std::abs(turn.at<double>(0, 1));
    // The canvas holds the whole turned image: 1000 x 800 pixels at 2 degrees need 1028 x 835. The
    // shift added to the matrix then moves the image's centre to the middle of the canvas.
    const int width = int(std::ceil(image.rows * s + image.cols * c));
    const int height = int(std::ceil(image.rows * c + image.cols * s));
    turn.at<double>(0, 2) += 0.5 * width - centre.x;
    turn.at<double>(1, 2) += 0.5 * height - centre.y;
    // Where the turned image leaves its frame, its ground goes on: the
    // frame's pixels carried outward from a blurred copy, so that neither a
    // seam against a constant fill nor streaks of carried noise make specks.
    const cv::Size canvas(width, height);
    cv::Mat level, blurred, ground, inside;
    cv::warpAffine(image, level, turn, canvas, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    cv::blur(image, blurred, cv::Size(kGroundBlur, kGroundBlur), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::warpAffine(blurred, ground, turn, canvas, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // Marks the canvas pixels that come from inside the image. It has to use the same matrix and
    // canvas as the other two warps, or the ground would be copied over page content.
    cv::warpAffine(cv::Mat(image.size(), CV_8UC1, cv::Scalar(255)), inside, turn, canvas, cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    ground.copyTo(level, inside == 0);
    cv::Mat inverse;
    // warpAffine was given the matrix from image to canvas; boxes need the opposite way. The Matx
    // copies the six doubles and so outlives `inverse`.
    cv::invertAffineTransform(turn, inverse);
    back = cv::Matx23d(inverse.ptr<double>());
    return level;
}

// `size` is the frame the boxes are clipped to, so it belongs to the image before turning. Call it
// once per result, as a second call would turn the boxes again.
void mapBoxesBack(TarvicResult& result, const cv::Matx23d& back, cv::Size size) {
    result.box_ = mapBox(result.box_, back, size);
    for (TarvicBlock& block : result.blocks_) {
        block.box_ = mapBox(block.box_, back, size);
        for (TarvicLine& line : block.lines_) {
            line.box_ = mapBox(line.box_, back, size);
            for (TarvicChar& c : line.chars_) c.box_ = mapBox(c.box_, back, size);
        }
    }
    // Comes last, when the boxes of blocks, lines and characters are all back in the original
    // frame.
    result.calculateBox();
}

}  // namespace ocr
