// The segmenter on printed text rendered with real fonts and binarised.

#include <gtest/gtest.h>

#include <cmath>

#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "tests/ocr/tarvic/engine/RenderedPage.h"

namespace ocr {
namespace {

using testing::FontRenderer;

// Renders short texts in two fonts, binarises the page and checks how the segmenter divides it
// into blocks, lines and characters. Each test passes its page through one helper, which keeps the
// finished result and also reruns the candidate stages, because the word groups are checked on
// those. Most expectations compare character counts per line and block, so a merged or split glyph
// fails as surely as a wrong line break.
struct Segmented {
    TarvicResult result;
    std::vector<CharCandidate> candidates;
    std::vector<CandidateGroup> words;  // of the first block
};

// The word groups come from a second pass over the same page: components, then candidates, then
// blocks, then the words of the first block. The groups index into `candidates`, so both travel
// together in the returned struct.
Segmented segment(const cv::Mat& page) {
    Segmented s;
    const TarvicImageSet images(page, page, page);
    const TarvicEngineOptions options;
    OcrEngineDelegate delegate;
    TarvicSegmenter segmenter;
    segmenter.run(s.result, images, options, delegate);
    for (const TarvicShapeRef& shape : segmenter.findComponents(images, options)) {
        CharCandidate c;
        if (makeCharCandidate(shape, options.maximalCharHeight_, c)) s.candidates.push_back(c);
    }
    const std::atomic<bool> cancel{false};
    countContainedCandidates(s.candidates, cancel);
    const std::vector<CandidateGroup> blocks = groupBlocks(s.candidates, cancel);
    // A page without blocks leaves `words` empty; front() on an empty vector would be undefined.
    if (!blocks.empty()) s.words = groupWords(s.candidates, blocks.front(), cancel);
    return s;
}

// Characters per line of each block.
std::vector<std::vector<size_t>> shape(const TarvicResult& result) {
    std::vector<std::vector<size_t>> out;
    for (const TarvicBlock& block : result.blocks_) {
        std::vector<size_t> lines;
        for (const TarvicLine& line : block.lines_) lines.push_back(line.chars_.size());
        out.push_back(lines);
    }
    return out;
}

// Only left edges are compared, and equal ones pass. A line without characters counts as ordered.
bool leftToRight(const TarvicLine& line) {
    int previous = INT32_MIN;
    for (const TarvicChar& c : line.chars_) {
        if (c.box_.x < previous) return false;
        previous = c.box_.x;
    }
    return true;
}

class TarvicSegmenterTextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TarvicSegmenterTextTest, OneLineOfText) {
    FontRenderer font(GetParam(), 32);
    ASSERT_TRUE(font.ok());
    cv::Mat page = testing::whitePage(640, 200);
    font.draw(page, "HELLO WORLD 2024", 40, 100);
    const Segmented s = segment(testing::binarised(page));
    // 5 + 5 + 4 letters and digits; the spaces add no characters. The assertion is fatal because
    // the next check takes the front block and line.
    ASSERT_EQ(shape(s.result), (std::vector<std::vector<size_t>>{{14}}));
    EXPECT_TRUE(leftToRight(s.result.blocks_.front().lines_.front()));
    // Ordinary word spaces are far narrower than twice a letter's short side,
    // so the words run into one group.
    EXPECT_EQ(s.words.size(), 1u);

    // Spaced apart by more than that, the words are two, in x order.
    cv::Mat spaced = testing::whitePage(640, 200);
    const int end = font.draw(spaced, "HELLO", 40, 100);
    font.draw(spaced, "WORLD", end + 60, 100);
    const Segmented t = segment(testing::binarised(spaced));
    // The wide gap splits the word groups but not the line, which still holds all ten characters.
    ASSERT_EQ(shape(t.result), (std::vector<std::vector<size_t>>{{10}}));
    ASSERT_EQ(t.words.size(), 2u);
    EXPECT_EQ(t.words[0].size(), 5u);
    EXPECT_EQ(t.words[1].size(), 5u);
    for (int32_t k : t.words[0]) EXPECT_LT(t.candidates[size_t(k)].box_.x, end);
    for (int32_t k : t.words[1]) EXPECT_GT(t.candidates[size_t(k)].box_.x, end);
}

TEST_P(TarvicSegmenterTextTest, ThreeLinesTopToBottom) {
    FontRenderer font(GetParam(), 32);
    cv::Mat page = testing::whitePage(640, 260);
    font.draw(page, "ALPHA 17", 40, 60);
    font.draw(page, "BETA GAMMA", 40, 120);
    font.draw(page, "DELTA", 40, 180);
    const Segmented s = segment(testing::binarised(page));
    // Without spaces: 5 + 2, 4 + 5 and 5.
    ASSERT_EQ(shape(s.result), (std::vector<std::vector<size_t>>{{7, 9, 5}}));
    int previous = -1;
    for (const TarvicLine& line : s.result.blocks_.front().lines_) {
        EXPECT_GT(line.box_.y, previous);
        EXPECT_TRUE(leftToRight(line));
        previous = line.box_.y;
    }
}

TEST_P(TarvicSegmenterTextTest, TwoColumnsAreTwoBlocks) {
    FontRenderer font(GetParam(), 32);
    cv::Mat page = testing::whitePage(800, 200);
    const int end = font.draw(page, "LEFT", 40, 80);
    font.draw(page, "TEXT", 40, 130);
    font.draw(page, "RIGHT", end + 300, 80);
    font.draw(page, "SIDE", end + 300, 130);
    const Segmented s = segment(testing::binarised(page));
    ASSERT_EQ(shape(s.result), (std::vector<std::vector<size_t>>{{4, 4}, {5, 4}}));
    EXPECT_LT(s.result.blocks_.front().box_.x, s.result.blocks_.back().box_.x);
}

TEST_P(TarvicSegmenterTextTest, SlantedLines) {
    FontRenderer font(GetParam(), 32);
    // The whole line turned by 3 degrees stays one line.
    cv::Mat page = testing::whitePage(640, 200);
    const int end = font.draw(page, "HELLO", 40, 100);
    font.draw(page, "WORLD", end + 60, 100);
    // Turning the finished page tilts the glyphs along with the baseline, unlike the stepped words
    // below.
    const Segmented turned = segment(testing::binarised(testing::rotated(page, 3.0)));
    EXPECT_EQ(shape(turned.result), (std::vector<std::vector<size_t>>{{10}}));

    // Upright words whose centres rise along a line: 3 degrees join, 8 split.
    for (const double degrees : {3.0, 8.0}) {
        SCOPED_TRACE(degrees);
        cv::Mat stairs = testing::whitePage(640, 200);
        const int right = font.draw(stairs, "HELLO", 40, 120);
        // The rise spans the distance between the two words' starts. With `right` at 160 that is
        // 180 pixels, giving 9 at 3 degrees and 25 at 8. It is subtracted below because y grows
        // downwards.
        const int rise = static_cast<int>(std::lround(std::tan(degrees * CV_PI / 180.0) * (right + 60 - 40)));
        font.draw(stairs, "WORLD", right + 60, 120 - rise);
        const Segmented s = segment(testing::binarised(stairs));
        // 6.5 merely separates the two angles tried here.
        if (degrees < 6.5) {
            EXPECT_EQ(shape(s.result), (std::vector<std::vector<size_t>>{{10}}));
        } else {
            // The split makes two lines within one block, not two blocks.
            EXPECT_EQ(shape(s.result), (std::vector<std::vector<size_t>>{{5, 5}}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TarvicSegmenterTextTest, ::testing::Values(testing::kDejaVuSans, testing::kLiberationSans),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Names follow the order of the values above. A third font would
                             // repeat the second name, and GoogleTest requires unique ones.
                             return std::string(info.index == 0 ? "DejaVuSans" : "LiberationSans");
                         });

}  // namespace
}  // namespace ocr
