// The case post-processor: the height and baseline estimate around a
// character and the correction of its candidates by position; and the
// spacer's use of the height estimate.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <tuple>

#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/SpacerPostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// A case post-processor reading the metrics it is given.
class CaseWithMetrics : public CasePostProcessor {
public:
    explicit CaseWithMetrics(std::initializer_list<std::pair<char, float>> sizes) : CasePostProcessor(nullptr) {
        for (const auto& [code, size] : sizes) data_.insert(OcrCharKey{uint16_t(code), 255}, CharMetrics{0.5f, size});
    }

protected:
    const CharData* charDataFor(const TarvicEngineOptions&) const override { return &data_; }

private:
    CharData data_;
};

// Full height 1.0 (h, A, J, L, O), x-height 0.6 (n, o), j 0.9 from its dot
// to the end of its tail, Q 1.2 with its tail.
std::unique_ptr<CaseWithMetrics> latinMetrics() {
    return std::make_unique<CaseWithMetrics>(std::initializer_list<std::pair<char, float>>{
        {'A', 1.0f}, {'J', 1.0f}, {'L', 1.0f}, {'O', 1.0f}, {'h', 1.0f}, {'n', 0.6f}, {'o', 0.6f}, {'j', 0.9f},
        {'Q', 1.2f}});
}

/// "hn?nh" on a baseline at y = H, the full height H (20 unless given; the
/// n 0.6 x H high); the middle character (uncertain, so it does not take
/// part in the estimate) is the one under test.
TarvicResult lineAround(cv::Rect box, std::vector<TarvicCandidate> candidates, int32_t H = 20) {
    TarvicChar target = makeChar(box, candidates.front().value, candidates.front().score, candidates, false);
    const int32_t x = H * 3 / 5;
    return resultOf({{makeChar({0, 0, 10, H}, 'h', 0.9f, {cand('h', 0.9f)}),
                      makeChar({15, H - x, 10, x}, 'n', 0.9f, {cand('n', 0.9f)}), std::move(target),
                      makeChar({45, H - x, 10, x}, 'n', 0.9f, {cand('n', 0.9f)}),
                      makeChar({60, 0, 10, H}, 'h', 0.9f, {cand('h', 0.9f)})}});
}

TarvicChar& middleOf(TarvicResult& result) {
    return *std::next(result.blocks_.front().lines_.front().chars_.begin(), 2);
}

TEST(CasePostProcessorTest, RelativeHeightAndFarApart) {
    const CaseWithMetrics metrics({{'A', 1.0f}, {'k', 1.2f}, {'n', 0.6f}, {'5', 0.9f}, {'2', 1.0f}, {'x', 0.0f}});
    const TarvicEngineOptions options;
    EXPECT_FLOAT_EQ(metrics.relativeHeight({'n', 0}, options), 0.5f);  // against the tallest letter reference
    EXPECT_FLOAT_EQ(metrics.relativeHeight({'5', 0}, options), 0.9f);  // digits against 0 1 2 3
    EXPECT_EQ(metrics.relativeHeight({'x', 0}, options), -1.0f);       // size 0
    EXPECT_EQ(metrics.relativeHeight({'q', 0}, options), -1.0f);       // no metrics
    EXPECT_EQ(CaseWithMetrics({{'n', 0.6f}}).relativeHeight({'n', 0}, options), -1.0f);  // no reference

    // Gap against twice the largest side (10 x 20 boxes: 40).
    EXPECT_FALSE(CasePostProcessor::isFarApart({0, 0, 10, 20}, {50, 0, 10, 20}));
    EXPECT_TRUE(CasePostProcessor::isFarApart({0, 0, 10, 20}, {51, 0, 10, 20}));
    EXPECT_TRUE(CasePostProcessor::isFarApart({51, 0, 10, 20}, {0, 0, 10, 20}));
    EXPECT_FALSE(CasePostProcessor::isFarApart({0, 0, 10, 20}, {5, 0, 10, 20}));
}

TEST(CasePostProcessorTest, TallMeansATenthAndTwoPixelsOverTheMeanHeight) {
    const struct {
        int64_t height;
        double H;
        float meanH;
        bool tall;
    } cases[] = {
        {19, 17, 0.0f, true},     // no mean: max(1.1 x 17, 17 + 2) = 19
        {19, 17, 17.75f, false},  // 17.75 + 2 = 19.75
        {20, 17, 17.75f, true},
        {34, 30, 30.9f, true},  // 1.1 x 30.9 = 33.99
        {34, 30, 31.0f, false},  // 1.1 x 31 = 34.1
        {11, 10, 10.0f, false},  // 10 + 2 = 12 over 1.1 x 10 = 11
        {12, 10, 10.0f, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CasePostProcessor::isExtraTall(c.height, c.H, c.meanH), c.tall)
            << c.height << " over " << c.H << " / " << c.meanH;
    }
}

TEST(CasePostProcessorTest, EstimatesHeightAndBaseline) {
    const auto metrics = latinMetrics();
    const TarvicEngineOptions options;
    TarvicResult result = lineAround({30, 8, 10, 12}, {cand('o', 0.9f)});
    const auto estimate = metrics->estimateBaseline(middleOf(result), options, true);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->charHeight, 20);  // h: 20 / 1.0, n: 12 / 0.6
    EXPECT_FLOAT_EQ(estimate->meanCharHeight, 20.0f);
    EXPECT_EQ(estimate->baselineStart, cv::Point(0, 20));
    EXPECT_EQ(estimate->baselineEnd, cv::Point(70, 20));
    const auto heightOnly = metrics->estimateBaseline(middleOf(result), options, false);
    ASSERT_TRUE(heightOnly);
    EXPECT_EQ(heightOnly->charHeight, 20);
    EXPECT_EQ(heightOnly->baselineEnd, cv::Point(0, 0));

    // A tilted baseline: every glyph one pixel lower than the one before.
    TarvicResult tilted = resultOf({{makeChar({0, 0, 10, 20}, 'h', 0.9f), makeChar({15, 9, 10, 12}, 'n', 0.9f),
                                     makeChar({30, 10, 10, 12}, 'n', 0.9f), makeChar({45, 3, 10, 20}, 'h', 0.9f)}});
    const auto slope = metrics->estimateBaseline(tilted.blocks_.front().lines_.front().chars_.front(), options, true);
    ASSERT_TRUE(slope);
    EXPECT_EQ(slope->charHeight, 20);  // (20 + 20 + 20 + 20) / 4

    // Truncated to a whole pixel; the mean is kept beside it.
    TarvicResult mixed = resultOf({{makeChar({0, 1, 10, 19}, 'h', 0.9f), makeChar({15, 8, 10, 12}, 'n', 0.9f),
                                    makeChar({30, 8, 10, 12}, 'n', 0.9f), makeChar({45, 0, 10, 20}, 'h', 0.9f)}});
    const auto truncated =
        metrics->estimateBaseline(mixed.blocks_.front().lines_.front().chars_.front(), options, true);
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->charHeight, 19);  // (19 + 20 + 20 + 20) / 4 = 19.75
    EXPECT_FLOAT_EQ(truncated->meanCharHeight, 19.75f);
    EXPECT_EQ(slope->baselineStart.x, 0);
    EXPECT_EQ(slope->baselineEnd.x, 55);
    EXPECT_NEAR(slope->baselineEnd.y - slope->baselineStart.y, 3, 1);

    // A certain J or Q reaching 5 below the baseline counts for neither:
    // with it the height would be (20 + 25 + 20) / 3 and the baseline pulled
    // down.
    for (const char sunk : {'J', 'Q'}) {
        TarvicResult line = resultOf({{makeChar({0, 0, 10, 20}, 'h', 0.9f), makeChar({15, 0, 10, 25}, sunk, 0.9f),
                                       makeChar({30, 8, 10, 12}, 'n', 0.9f), makeChar({45, 0, 10, 20}, 'h', 0.9f)}});
        const auto beside = metrics->estimateBaseline(line.blocks_.front().lines_.front().chars_.back(), options, true);
        ASSERT_TRUE(beside) << sunk;
        EXPECT_EQ(beside->charHeight, 20) << sunk;
        EXPECT_EQ(beside->baselineStart, cv::Point(0, 20)) << sunk;
        EXPECT_EQ(beside->baselineEnd, cv::Point(55, 20)) << sunk;
    }

    // Nothing without metrics, in a line of two, or from uncertain glyphs.
    EXPECT_FALSE(CaseWithMetrics({}).estimateBaseline(middleOf(result), options, true));
    TarvicResult pair = resultOf({lettersLine("hn")});
    EXPECT_FALSE(metrics->estimateBaseline(pair.blocks_.front().lines_.front().chars_.front(), options, true));
    TarvicResult unsure = resultOf({{makeChar({0, 0, 10, 20}, 'h', 0.9f, {}, false),
                                     makeChar({15, 8, 10, 12}, 'n', 0.9f, {}, false),
                                     makeChar({30, 8, 10, 12}, 'n', 0.9f, {}, false)}});
    EXPECT_FALSE(metrics->estimateBaseline(unsure.blocks_.front().lines_.front().chars_.front(), options, true));
    // Overlapping reference glyphs are not measured.
    TarvicResult overlapping = resultOf({{makeChar({0, 0, 10, 20}, 'h', 0.9f), makeChar({5, 8, 10, 12}, 'n', 0.9f),
                                          makeChar({20, 0, 10, 6}, '\'', 0.9f)}});
    EXPECT_FALSE(metrics->estimateBaseline(overlapping.blocks_.front().lines_.front().chars_.back(), options, true));
}

TEST(CasePostProcessorTest, CandidatesFollowThePosition) {
    const struct {
        const char* name;
        cv::Rect box;
        std::vector<TarvicCandidate> candidates;
        char expected;
        std::vector<float> scores;
        std::vector<bool> certain;
        int32_t height = 20;
    } cases[] = {
        // short on the baseline: x-height glyphs; O also fails its height (20 vs 12)
        {"x-height o", {30, 8, 10, 12}, {cand('O', 0.9f), cand('o', 0.8f)}, 'o', {0.9f - 0.1f - 0.1f, 0.8f},
         {false, true}},
        {"full-height O", {30, 0, 10, 20}, {cand('o', 0.9f), cand('O', 0.8f)}, 'O', {0.9f - 0.1f - 0.1f, 0.8f},
         {false, true}},
        // Short below 0.86 x 20 = 17.2: a blurred z (no metrics to hold its
        // height to) 17 high is small, one 18 high a capital.
        {"x-height z 17 high", {30, 3, 10, 17}, {cand('Z', 0.9f), cand('z', 0.8f)}, 'z', {0.9f - 0.1f - 0.1f, 0.8f},
         {false, true}},
        {"full-height Z 18 high", {30, 2, 10, 18}, {cand('z', 0.9f), cand('Z', 0.8f)}, 'Z', {0.9f - 0.1f - 0.1f, 0.8f},
         {false, true}},
        // small and low keeps the comma and lowers the apostrophe by 0.1
        {"comma", {30, 17, 4, 6}, {cand(',', 0.8f), cand('\'', 0.7f)}, ',', {0.8f, 0.7f - 0.1f}, {true, false}},
        {"apostrophe", {30, 0, 4, 6}, {cand(',', 0.8f), cand('\'', 0.7f)}, '\'', {0.8f - 0.1f - 0.1f, 0.7f},
         {false, true}},
        {"hyphen at mid height", {30, 8, 8, 3}, {cand('_', 0.9f), cand('-', 0.5f)}, '-',
         {0.9f - 0.4f - 0.1f, 0.5f}, {false, true}},
        {"full stop on the baseline", {30, 17, 4, 4}, {cand('.', 0.9f)}, '.', {0.9f}, {true}},
        // At a full height of 15 a blob 3 high counts as small and low
        // while it rests on the baseline (lifted less than 0.15 x 15): 2
        // above it, an underscore; 3 above it, at mid height, a hyphen.
        {"tiny blob 2 above the baseline", {30, 10, 6, 3}, {cand('_', 0.9f), cand('-', 0.8f)}, '_',
         {0.9f, 0.8f - 0.1f}, {true, false}, 15},
        {"tiny blob 3 above the baseline", {30, 9, 6, 3}, {cand('_', 0.9f), cand('-', 0.8f)}, '-',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}, 15},
        // Small and low below 0.41 x H: at a full height of 50 (20.5) a blob
        // 20 high on the baseline is a full stop, one 21 high an x-height o.
        {"blob 20 high on a baseline of 50", {30, 30, 8, 20}, {cand('.', 0.8f), cand('o', 0.7f)}, '.',
         {0.8f, 0.7f - 0.1f}, {true, false}, 50},
        {"blob 21 high on a baseline of 50", {30, 29, 8, 21}, {cand('.', 0.8f), cand('o', 0.7f)}, 'o',
         {0.8f + (0.7f - 0.8f) - 0.1f, 0.7f}, {false, true}, 50},
        // bottom 3 below the baseline: more than 0.1 x 20
        {"sunk full stop", {30, 19, 4, 4}, {cand('.', 0.9f)}, '.', {0.9f - 0.1f}, {false}},
        // A comma no lower than 0.1 x 20 below the baseline and no taller
        // than 0.3 x 20 is a full stop; 7 high or 3 below it stays a comma.
        {"comma 6 high, 1 below", {30, 15, 4, 6}, {cand(',', 0.9f), cand('.', 0.85f)}, '.',
         {0.9f + (0.85f - 0.9f) - 0.1f, 0.85f}, {false, true}},
        {"comma 6 high, 2 below", {30, 16, 4, 6}, {cand(',', 0.9f), cand('.', 0.85f)}, '.',
         {0.9f + (0.85f - 0.9f) - 0.1f, 0.85f}, {false, true}},
        {"comma 7 high, 1 below", {30, 14, 4, 7}, {cand(',', 0.9f), cand('.', 0.85f)}, ',', {0.9f, 0.85f},
         {true, true}},
        {"descender", {30, 8, 10, 18}, {cand('q', 0.6f), cand('a', 0.7f)}, 'q', {0.6f, 0.7f - 0.1f - 0.1f},
         {true, false}},
        // a lowered consistent candidate gets 0.1 back, capped at 1
        {"restored", {30, 0, 10, 20}, {cand('O', 0.95f, false, 1), cand('0', 0.3f, false, 1)}, 'O', {1.0f, 0.4f},
         {true, true}},
        {"white space untouched", {30, 0, 10, 20}, {cand(' ', 0.5f, true, 2)}, ' ', {0.5f}, {true}},
        // x-height top, tail 4 below the baseline (more than 0.15 x 20): a
        // semicolon reaches below like a descender, a comma does not
        {"semicolon with a sunk tail", {30, 8, 4, 16}, {cand(';', 0.8f), cand(',', 0.9f)}, ';',
         {0.8f, 0.9f - 0.1f - 0.1f}, {true, false}},
        {"semicolon on the baseline", {30, 8, 4, 14}, {cand(';', 0.8f), cand('.', 0.9f)}, ';',
         {0.8f, 0.9f - 0.1f - 0.1f}, {true, false}},
        // bottom 2 above the baseline (not more than 0.15 x 20), short: like x
        {"division sign on the baseline", {30, 7, 10, 11}, {cand(0xF7, 0.9f), cand('-', 0.95f)}, '\xF7',
         {0.9f, 0.95f - 0.05f - 0.1f}, {true, false}},
        // bottom 5 above the baseline: at mid height like =
        {"division sign lifted", {30, 4, 10, 11}, {cand(0xF7, 0.9f), cand('o', 0.95f)}, '\xF7',
         {0.9f, 0.95f - 0.05f - 0.1f}, {true, false}},
        // Tall from max(1.1 x 20, 20 + 2) = 22 on: a capital with its accent
        // 22 high keeps the accented letter; 21 high is a plain capital.
        {"accented capital two over full height", {30, -2, 10, 22}, {cand('A', 0.9f), cand(0xC4, 0.8f)}, '\xC4',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
        // A capital J 25 high reaching 5 below the baseline (more than
        // 0.15 x 20) is measured above the baseline: 20, its full height;
        // the j's 18 is 7 off its 25 (more than 0.2 x 20). Standing 15 above
        // the baseline, the J is 5 short and the j 2 off its 20.
        {"capital J reaching below", {30, 0, 10, 25}, {cand('j', 0.9f), cand('J', 0.8f)}, 'J',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
        {"capital J short above the baseline", {30, 5, 10, 20}, {cand('J', 0.8f), cand('j', 0.6f)}, 'j',
         {0.8f + (0.6f - 0.8f) - 0.1f, 0.6f}, {false, true}},
        // Above the baseline within 0.15 x 20 of its height: 17 high fits, 16
        // does not (the capital A never reaches below the baseline).
        {"capital J 17 above the baseline", {30, 3, 10, 21}, {cand('A', 0.9f), cand('J', 0.8f)}, 'J',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
        {"capital J 16 above the baseline", {30, 4, 10, 20}, {cand('A', 0.9f), cand('J', 0.8f)}, 'A',
         {0.9f - 0.1f, 0.8f - 0.1f}, {false, false}},
        // At a full height of 50, 0.15 x 50 = 7.5: 43 above the baseline
        // fits, 42 does not.
        {"capital J 43 above a baseline of 50", {30, 7, 10, 51}, {cand('A', 0.9f), cand('J', 0.8f)}, 'J',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}, 50},
        {"capital J 42 above a baseline of 50", {30, 8, 10, 50}, {cand('A', 0.9f), cand('J', 0.8f)}, 'A',
         {0.9f - 0.1f, 0.8f - 0.1f}, {false, false}, 50},
        // An at sign reaching 5 below the baseline stands its full height,
        // 20, above it, within 0.2 x 20 (it has no metrics of its own): 16
        // above fits, 15 does not; an O does not reach below.
        {"at sign reaching below", {30, 0, 10, 25}, {cand('O', 0.9f), cand('@', 0.8f)}, '@',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
        {"at sign 16 above the baseline", {30, 4, 10, 21}, {cand('O', 0.9f), cand('@', 0.8f)}, '@',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
        {"at sign 15 above the baseline", {30, 5, 10, 20}, {cand('@', 0.8f), cand('j', 0.6f)}, 'j',
         {0.8f + (0.6f - 0.8f) - 0.1f, 0.6f}, {false, true}},
        // A Q 24 high reaching 4 below the baseline: its metrics measure it
        // with its tail (1.2 x 20 = 24), and so is the glyph (measured above
        // the baseline, its 20 would be 4 off, more than 0.15 x 20); an O
        // does not reach below. 19 high, the Q is 5 off (more than 0.2 x 20).
        {"capital Q with its tail", {30, 0, 10, 24}, {cand('O', 0.9f), cand('Q', 0.8f)}, 'Q',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
        {"capital Q short with its tail", {30, 5, 10, 19}, {cand('Q', 0.8f), cand('j', 0.6f)}, 'j',
         {0.8f + (0.6f - 0.8f) - 0.1f, 0.6f}, {false, true}},
        {"capital one over full height", {30, -1, 10, 21}, {cand(0xC4, 0.9f), cand('A', 0.8f)}, 'A',
         {0.9f + (0.8f - 0.9f) - 0.1f, 0.8f}, {false, true}},
    };
    const auto metrics = latinMetrics();
    const TarvicEngineOptions options;
    for (const auto& c : cases) {
        TarvicResult result = lineAround(c.box, c.candidates, c.height);
        TarvicChar& target = middleOf(result);
        // The position alone: processChar adds a missing other case first.
        metrics->correctChar(target, metrics->estimateBaseline(target, options, true), options);
        EXPECT_EQ(char(target.value_), c.expected) << c.name;
        ASSERT_EQ(target.candidates_.size(), c.scores.size()) << c.name;
        for (size_t i = 0; i < c.scores.size(); ++i) {
            EXPECT_FLOAT_EQ(target.candidates_[i].score, c.scores[i]) << c.name << " " << i;
            EXPECT_EQ(target.candidates_[i].certain, c.certain[i]) << c.name << " " << i;
        }
    }
}

/// A glyph 6 wide whose rows, from its box's top, are `widths` pixels wide.
TarvicShapeRef shapeOf(cv::Rect box, const std::vector<int32_t>& widths) {
    std::vector<TarvicRun> runs;
    for (size_t row = 0; row < widths.size(); ++row) {
        if (widths[row] > 0) runs.push_back({box.x, box.x + widths[row] - 1, box.y + int32_t(row)});
    }
    return TarvicShapeRef(new TarvicShape(std::move(runs)));
}

TEST(CasePostProcessorTest, ADotBlurRanIntoItsStemLeavesALighterRowOnTheGreyPage) {
    // The stem is 0, the paper 255: the notch must stand 0.15 x 255 = 38.25
    // lighter than the stem, lighter than the dot by 0.15 of the dot's own
    // contrast with the paper, and the dot 38.25 darker than the paper.
    // Every neck here is darker than the shape's threshold, so the ink runs
    // through without a gap.
    const struct {
        const char* name;
        int32_t dot, neck, hook;
        bool notched;
    } cases[] = {
        // 0.15 x (255 - 60) = 29.25.
        {"neck 30 over the dot", 60, 90, 0, true},
        {"neck 29 over the dot", 60, 89, 0, false},
        // A faint dot, as blur leaves a serif i's small dot: 0.15 x 115 =
        // 17.25, where the stem's contrast would ask for 38.25.
        {"neck 18 over a faint dot", 140, 158, 0, true},
        {"neck 17 over a faint dot", 140, 157, 0, false},
        {"no neck", 0, 0, 0, false},
        {"neck darker than the dot", 120, 90, 0, false},
        {"a faint dot 38.75 under the paper", 216, 255, 0, true},
        {"a fainter dot 38 under the paper", 217, 255, 0, false},
        {"the dot a column past the stem", 60, 110, 1, true},
        {"an f's hook two columns past it", 60, 110, 2, false},
    };
    for (const auto& s : cases) {
        cv::Mat page(40, 30, CV_8UC1, cv::Scalar(255));
        TarvicChar c = makeChar({8, 2, 9, 28}, 'l', 0.9f);
        drawDottedStem(page, c, 10, 2, s.dot, s.neck, s.hook);
        EXPECT_EQ(hasNotchedTop(c, page), s.notched) << s.name;
        if (s.neck < 200 && s.dot < 200) {
            EXPECT_FALSE(hasDetachedTop(c)) << s.name;
        }
    }
    cv::Mat page(40, 30, CV_8UC1, cv::Scalar(255));
    TarvicChar c = makeChar({8, 2, 9, 28}, 'l', 0.9f);
    drawDottedStem(page, c, 10, 2, 60, 110);
    c.shape_ = TarvicShapeRef();
    EXPECT_FALSE(hasNotchedTop(c, page));  // no shape
    c = makeChar({8, 2, 9, 7}, 'l', 0.9f);
    drawDottedStem(page, c, 10, 2, 60, 110);
    EXPECT_FALSE(hasNotchedTop(c, page));  // under 8 rows
}

TEST(CasePostProcessorTest, DotTellsSmallJFromCapitalJ) {
    const std::vector<int32_t> stem(12, 3);
    const auto with = [](std::vector<int32_t> widths, size_t row, int32_t width) {
        widths[row] = width;
        return widths;
    };
    const std::vector<int32_t> wide(12, 4), thin(12, 2);
    const struct {
        const char* name;
        std::vector<int32_t> widths;
        bool detached;
    } shapes[] = {
        {"plain stem", stem, false},
        {"empty row below the dot", with(stem, 2, 0), true},
        {"empty row last of the upper half", with(stem, 5, 0), true},
        {"empty row in the lower half", with(stem, 6, 0), false},
        {"narrow first row (no ink above it)", with(stem, 0, 1), false},
        {"neck half the stroke", with(wide, 4, 2), true},
        {"neck over half the stroke", with(wide, 4, 3), false},
        {"neck half of a 2 pixel stroke", with(thin, 4, 1), false},
        {"neck of a stroke of 3", with(stem, 3, 1), true},
        {"neck of a small dot", with(with(wide, 0, 2), 1, 1), true},
        {"tapering top (no wider row above)", with(with(wide, 0, 1), 1, 1), false},
        {"serif wider than the stem", with(with(stem, 0, 8), 1, 8), false},
    };
    for (const auto& s : shapes) {
        TarvicChar c = makeChar({0, 10, 6, int(s.widths.size())}, 'j', 0.9f);
        c.shape_ = shapeOf(c.box_, s.widths);
        EXPECT_EQ(hasDetachedTop(c), s.detached) << s.name;
    }
    EXPECT_FALSE(hasDetachedTop(makeChar({0, 10, 6, 12}, 'j', 0.9f)));  // no shape

    // A small j without a dot is its stem and ends below 0.88 of the height.
    EXPECT_FALSE(fitsDottedTop(u'j', false, 0.88f));
    EXPECT_TRUE(fitsDottedTop(u'j', false, 0.87f));
    EXPECT_TRUE(fitsDottedTop(u'j', true, 1.05f));
    EXPECT_FALSE(fitsDottedTop(u'J', true, 1.0f));
    EXPECT_TRUE(fitsDottedTop(u'J', false, 1.0f));
    EXPECT_TRUE(fitsDottedTop(u'i', true, 1.0f));
    EXPECT_FALSE(fitsDottedTop(u'i', false, 1.0f));  // a stem without a dot is no i
    EXPECT_TRUE(fitsDottedTop(u'l', false, 1.0f));

    // A J 25 high, its top at the cap line and 5 below the baseline, where a
    // j measured from its dot (1.25 of the height) fits just as well: without
    // a dot it is the J, with one the j. A dotless stem 20 high, its top 15
    // above the baseline, is a j though 5 short of the j's 25 (more than
    // 0.2 x 20), while the J stands 5 short above the baseline.
    const CaseWithMetrics metrics(
        {{'A', 1.0f}, {'J', 1.0f}, {'h', 1.0f}, {'n', 0.6f}, {'j', 1.25f}, {'i', 1.0f}, {'l', 1.0f}});
    const TarvicEngineOptions options;
    const std::vector<int32_t> body(25, 3);
    const std::tuple<cv::Rect, std::vector<int32_t>, char, char> glyphs[] = {
        {{30, 0, 6, 25}, body, 'J', 'j'},
        {{30, 0, 6, 25}, with(body, 3, 0), 'j', 'J'},
        {{30, 5, 6, 20}, std::vector<int32_t>(20, 3), 'j', 'J'},
        // A full-height stem without a dot, which the classifier likes best
        // as an i (the l of a large heading face), is the l.
        {{30, 0, 6, 20}, std::vector<int32_t>(20, 3), 'l', 'i'},
    };
    for (const auto& [box, rows, expected, other] : glyphs) {
        TarvicResult result = lineAround(box, {cand(other, 0.9f), cand(expected, 0.8f)});
        TarvicChar& target = middleOf(result);
        target.shape_ = shapeOf(target.box_, rows);
        metrics.processChar(target, options);
        EXPECT_EQ(char(target.value_), expected);
        EXPECT_FLOAT_EQ(target.candidates_[0].score, 0.9f + (0.8f - 0.9f) - 0.1f) << expected;
        EXPECT_FLOAT_EQ(target.candidates_[1].score, 0.8f) << expected;
    }
}

TEST(CasePostProcessorTest, ProcessReadsHelloAndCool) {
    const auto metrics = latinMetrics();
    OcrEngineDelegate delegate;
    TarvicEngineOptions options;
    const auto run = [&](const std::string& text, const std::string& tall) {
        std::vector<TarvicChar> chars;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool isTall = tall.find(text[i]) != std::string::npos;
            const char upper = char(std::toupper(text[i])), lower = char(std::tolower(text[i]));
            // The classifier cannot tell the cases apart and prefers the wrong one for o.
            const char first = text[i] == 'o' ? upper : text[i] == 'O' ? lower : text[i];
            const char second = first == upper ? lower : upper;
            chars.push_back(makeChar({int(i) * 15, isTall ? 0 : 8, 10, isTall ? 20 : 12}, first, 0.9f,
                                     {cand(first, 0.9f), cand(second, 0.85f)}));
        }
        TarvicResult result = resultOf({std::move(chars)});
        metrics->process(result, TarvicImageSet(), options, delegate);
        return textOf(result);
    };
    EXPECT_EQ(run("hello", "hl"), "hello");
    EXPECT_EQ(run("COOL", "COL"), "COOL");
    options.casePostprocessorEnabled_ = false;
    EXPECT_EQ(run("hello", "hl"), "hellO");
}

TEST(CasePostProcessorTest, ALetterOfOneShapeInBothCasesGetsItsOtherCase) {
    // The missing case comes 0.05 below the reading, lowered and uncertain.
    const struct {
        const char* name;
        char value;
        std::vector<TarvicCandidate> candidates;
        char added;  // 0 for none
    } cases[] = {
        {"O beside a Q", 'O', {cand('O', 0.47f), cand('Q', 0.37f)}, 'o'},
        {"x alone", 'x', {cand('x', 0.9f)}, 'X'},
        {"o beside its capital", 'o', {cand('o', 0.8f), cand('O', 0.6f)}, 0},
        {"a, whose cases differ", 'a', {cand('a', 0.8f)}, 0},
        {"no candidates", 'c', {}, 0},
    };
    for (const auto& c : cases) {
        TarvicChar ch = makeChar({0, 0, 10, 12}, c.value, c.candidates.empty() ? 0.5f : c.candidates[0].score,
                                 c.candidates);
        EXPECT_EQ(addOtherCase(ch), c.added != 0) << c.name;
        ASSERT_EQ(ch.candidates_.size(), c.candidates.size() + (c.added != 0)) << c.name;
        if (!c.added) continue;
        const TarvicCandidate& added = ch.candidates_.back();
        EXPECT_EQ(added.value, c.added) << c.name;
        EXPECT_FLOAT_EQ(added.score, ch.score_ - 0.05f) << c.name;
        EXPECT_EQ(added.status, 1) << c.name;
        EXPECT_FALSE(added.certain) << c.name;
    }
    // At x-height between n and h, an O offered only beside a Q reads o;
    // the zone model, and a chain without the case step, keep the O.
    const auto metrics = latinMetrics();
    for (const uint8_t type : {uint8_t(15), kZoneDocumentType, uint8_t(0)}) {
        TarvicEngineOptions options;
        options.documentType_ = type;
        options.casePostprocessorEnabled_ = type != 0;
        TarvicResult result = lineAround({30, 8, 10, 12}, {cand('O', 0.47f), cand('Q', 0.37f)});
        metrics->processChar(middleOf(result), options);
        EXPECT_EQ(middleOf(result).value_, type == 15 ? 'o' : 'O') << int(type);
    }
    // At cap height the O stays, and the o offered beside it is taken away
    // again: later steps (a parser of capitals) see the candidates as read.
    TarvicEngineOptions printed;
    printed.documentType_ = 15;
    TarvicResult capital = lineAround({30, 0, 10, 20}, {cand('O', 0.47f), cand('Q', 0.37f)});
    metrics->processChar(middleOf(capital), printed);
    EXPECT_EQ(middleOf(capital).value_, 'O');
    ASSERT_EQ(middleOf(capital).candidates_.size(), 2u);
    EXPECT_EQ(middleOf(capital).candidates_[1].value, 'Q');
}

TEST(CasePostProcessorTest, ASameShapeCapitalAsLowAsTheSmallLettersNearItIsSmall) {
    // Each line: its letters 10 wide, the small ones 20 high unless a height
    // is given after the text, the capital (the only one) `capital` high.
    const struct {
        const char* name;
        const char* text;
        int capital;
        const char* expected;
        std::vector<int> heights;  // per letter when given
    } cases[] = {
        {"1.2 times the small letters", "amXen", 24, "amxen", {}},
        {"higher", "amXen", 25, "amXen", {}},
        {"three small letters", "amZe", 24, "amze", {}},
        {"two", "amZ", 24, "amZ", {}},
        {"every same-shape capital", "COmae", 24, "comae", {}},
        {"a capital of another shape", "amKen", 20, "amKen", {}},
        // The three nearest small letters are 20 high, the four far ones 16:
        // 24 is 1.2 times the near ones.
        {"near letters tell", "nnnnaaXe", 24, "nnnnaaxe", {16, 16, 16, 16, 20, 20, 0, 20}},
        {"far letters do not", "nnnnaaXe", 25, "nnnnaaXe", {16, 16, 16, 16, 20, 20, 0, 20}},
        // Small letters with an ascender or descender are no reference.
        {"no small x-height letters", "dpqXy", 20, "dpqXy", {}},
        // A run of letters, digits and number marks holding a digit is a
        // number: its O are zeros; a full stop alone makes no number.
        {"a number's zeros", "ame 3,4O0.OO", 24, "ame 3,4O0.OO", {}},
        {"a run without digits", "amen.COm", 24, "amen.com", {}},
        {"a digit beyond a space", "amen.COm 7", 24, "amen.com 7", {}},
        // A capital that begins a word of small letters stays where it
        // stands at least 0.9 times as high as the ascenders and digits
        // nearest it (24 of 26; 23 is less), as blur brings a photographed
        // word's capital and ascenders down towards its small letters.
        {"a word's capital as high as the ascenders", "Oamen dhd", 24, "Oamen dhd", {0, 20, 20, 20, 20, 0, 26, 26, 26}},
        {"lower than the ascenders", "Oamen dhd", 23, "oamen dhd", {0, 20, 20, 20, 20, 0, 26, 26, 26}},
        {"digits as high", "Camen 123", 24, "Camen 123", {0, 20, 20, 20, 20, 0, 26, 26, 26}},
        {"two ascenders only", "Oamen dh", 24, "oamen dh", {0, 20, 20, 20, 20, 0, 26, 26}},
        {"the nearest ascenders tell", "Oamen dhd lll", 24, "Oamen dhd lll",
         {0, 20, 20, 20, 20, 0, 26, 26, 26, 0, 30, 30, 30}},
        {"inside a word", "amOen dhd", 24, "amoen dhd", {20, 20, 0, 20, 20, 0, 26, 26, 26}},
        {"before no small letter", "amen S dhd", 24, "amen s dhd", {20, 20, 20, 20, 0, 0, 0, 26, 26, 26}},
        // A photographed "Order date 12/..." in a sans face read at twice the
        // size: the O 14 high beside small letters of 11 and 12 and ascenders
        // and digits of 14 and 15; 12 would be a small o.
        {"a photographed capital", "Order date 12", 14, "Order date 12", {0, 11, 14, 12, 12, 0, 15, 12, 12, 11, 0, 14, 15}},
        {"a photographed small o", "Order date 12", 12, "order date 12", {0, 11, 14, 12, 12, 0, 15, 12, 12, 11, 0, 14, 15}},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (size_t i = 0; i < chars.size(); ++i) {
            TarvicChar& ch = chars[i];
            if (!c.heights.empty()) ch.box_.height = c.heights[i];
            if (ch.value_ >= 'A' && ch.value_ <= 'Z') ch.box_.height = c.capital;
        }
        TarvicResult result = resultOf({chars});
        const bool expectChange = std::string(c.text) != c.expected;
        EXPECT_EQ(readSameShapeCapitalsAsSmall(result.blocks_.front().lines_.front()), expectChange) << c.name;
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
    EXPECT_EQ(kXHeightLetters, u"acemnorsuvwxz");
    // The capital's candidates of itself become small, the others stay.
    TarvicResult result = resultOf({lettersLine("amXen")});
    TarvicChar& x = *std::next(result.blocks_.front().lines_.front().chars_.begin(), 2);
    x.candidates_ = {cand('X', 0.9f), cand('K', 0.6f)};
    readSameShapeCapitalsAsSmall(result.blocks_.front().lines_.front());
    EXPECT_EQ(x.value_, 'x');
    EXPECT_EQ(x.candidates_[0].value, 'x');
    EXPECT_FLOAT_EQ(x.candidates_[0].score, 0.9f);
    EXPECT_EQ(x.candidates_[1].value, 'K');
}

TEST(CasePostProcessorTest, NoBaselineDirectionLeavesTheCharacter) {
    const auto metrics = latinMetrics();
    TarvicChar c = makeChar({0, 8, 10, 12}, 'O', 0.9f, {cand('O', 0.9f), cand('o', 0.8f)});
    metrics->correctChar(c, BaselineEstimate{20, {5, 20}, {5, 20}}, TarvicEngineOptions());
    EXPECT_EQ(c.value_, 'O');
    EXPECT_FLOAT_EQ(c.candidates_[0].score, 0.9f);
}

TEST(CasePostProcessorTest, FewCertainBaselineGlyphsTakeTheLinesBaseline) {
    // A certain h, then glyphs 12 high that may be v or V (uncertain) each a
    // pixel lower than the one before: one certain glyph gives a level, the
    // line's glyphs that rest on the baseline whatever their case the tilt.
    const auto metrics = latinMetrics();
    const auto line = [](int32_t certain, char other) {
        std::vector<TarvicChar> chars;
        for (int32_t i = 0; i < 6; ++i) {
            if (i < certain) {
                chars.push_back(makeChar({15 * i, 0, 10, 20}, 'h', 0.9f, {cand('h', 0.9f)}));
            } else {
                chars.push_back(makeChar({15 * i, 9 + i, 10, 12}, 'V', 0.8f, {cand('V', 0.8f), cand(other, 0.7f)},
                                         false));
            }
        }
        return resultOf({chars});
    };
    const struct {
        const char* name;
        int32_t certain;
        char other;
        uint8_t documentType;
        int32_t rise;
    } cases[] = {
        {"one certain glyph, the rest v or V", 1, 'v', 0, 5},
        {"one certain glyph, the rest maybe y", 1, 'y', 0, 0},
        {"two certain glyphs", 2, 'v', 0, 0},
        {"zone model", 1, 'v', kZoneDocumentType, 0},
    };
    for (const auto& c : cases) {
        TarvicEngineOptions options;
        options.documentType_ = c.documentType;
        TarvicResult result = line(c.certain, c.other);
        const auto estimate =
            metrics->estimateBaseline(result.blocks_.front().lines_.front().chars_.back(), options, true);
        ASSERT_TRUE(estimate) << c.name;
        EXPECT_EQ(estimate->charHeight, 20) << c.name;
        EXPECT_EQ(estimate->baselineStart.x, 0) << c.name;
        EXPECT_EQ(estimate->baselineEnd.x, 85) << c.name;
        EXPECT_NEAR(estimate->baselineEnd.y - estimate->baselineStart.y, c.rise, 1) << c.name;
    }
}

TEST(CasePostProcessorTest, ACapitalSunkBelowItsNeighboursDoesNotSetItsOwnBaseline) {
    // "hwYsne" of a photographed address: the h and w uncertain, then a
    // certain glyph read Y (a small y drawn with a straight tail) 18 high
    // from the x-height down by `sink` pixels, and three certain small
    // letters on the baseline at y = 20. Sunk past 0.15 of its height below
    // its neighbour it does not push the neighbour off the baseline it is
    // judged against, which stays at their feet, and it reads y; two pixels
    // low it is on the baseline. A capital never stands so low: a tailed J
    // or Q is measured from the baseline its neighbours give.
    const auto metrics = latinMetrics();
    const TarvicEngineOptions options;
    const struct {
        int32_t sink;
        char expected;
    } cases[] = {{6, 'y'}, {4, 'y'}, {2, 'Y'}};
    for (const auto& c : cases) {
        TarvicResult result =
            resultOf({{makeChar({0, 0, 10, 20}, 'h', 0.6f, {cand('h', 0.6f)}, false),
                       makeChar({12, 8, 12, 12}, 'w', 0.6f, {cand('w', 0.6f)}, false),
                       makeChar({26, 2 + c.sink, 10, 18}, 'Y', 0.8f, {cand('Y', 0.8f), cand('y', 0.7f)}),
                       makeChar({38, 8, 10, 12}, 'n', 0.9f, {cand('n', 0.9f)}),
                       makeChar({50, 8, 10, 12}, 'n', 0.9f, {cand('n', 0.9f)}),
                       makeChar({62, 8, 10, 12}, 'o', 0.9f, {cand('o', 0.9f)})}});
        TarvicChar& y = middleOf(result);
        const auto estimate = metrics->estimateBaseline(y, options, true);
        ASSERT_TRUE(estimate) << c.sink;
        if (c.expected == 'y') {
            EXPECT_EQ(estimate->baselineStart, cv::Point(0, 20)) << c.sink;
            EXPECT_EQ(estimate->baselineEnd, cv::Point(72, 20)) << c.sink;
        }
        metrics->processChar(y, options);
        EXPECT_EQ(y.value_, c.expected) << c.sink;
    }
    // A small letter's foot may stand below a neighbour misread high: one read
    // so, sunk as deep, still takes part in its own baseline.
    TarvicResult small = resultOf({{makeChar({0, 0, 10, 20}, 'h', 0.6f, {cand('h', 0.6f)}, false),
                                    makeChar({12, 8, 12, 12}, 'w', 0.6f, {cand('w', 0.6f)}, false),
                                    makeChar({26, 8, 10, 18}, 'd', 0.8f, {cand('d', 0.8f)}),
                                    makeChar({38, 8, 10, 12}, 'n', 0.9f, {cand('n', 0.9f)}),
                                    makeChar({50, 8, 10, 12}, 'n', 0.9f, {cand('n', 0.9f)}),
                                    makeChar({62, 8, 10, 12}, 'o', 0.9f, {cand('o', 0.9f)})}});
    const auto own = metrics->estimateBaseline(middleOf(small), options, true);
    ASSERT_TRUE(own);
    EXPECT_GT(own->baselineStart.y, 20);
}

TEST(CasePostProcessorTest, AStemIsACapitalIAtTheCapHeightAndASmallLAtTheAscenders) {
    const struct {
        int32_t top, capHeight, ascenderHeight;
        char16_t expected;
    } cases[] = {
        {20, 20, 22, u'I'},  // nearer the capitals
        {22, 20, 22, u'l'},  // nearer the ascenders
        {21, 20, 22, 0},     // halfway
        {20, 20, 23, u'I'},  // 20.5 below the middle
        {22, 20, 23, u'l'},
        {20, 20, 20, 0},     // ascenders at the cap height
        {22, 20, 19, 0},
        {20, 20, 0, u'I'},   // no ascenders: the cap height or below
        {19, 20, 0, u'I'},
        {21, 20, 0, u'l'},
        {20, 0, 22, 0},      // no capital or digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stemByHeight(c.top, {c.capHeight, c.ascenderHeight}), c.expected)
            << c.top << " against " << c.capHeight << " and " << c.ascenderHeight;
    }
}

TEST(CasePostProcessorTest, AStemAtTheCapHeightIsACapitalWhereTheAscendersStandClearAbove) {
    const struct {
        int32_t top, capHeight, ascenderHeight;
        bool expected;
    } cases[] = {
        {20, 20, 22, true},   // two pixels apart (kStemHeightsApart)
        {20, 20, 21, false},  // one: the blur of a top
        {19, 20, 23, true},
        {21, 20, 22, false},  // halfway
        {22, 20, 22, false},  // at the ascenders
        {20, 20, 0, false},   // no ascenders
        {20, 0, 22, false},   // no capital or digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standsAtCapHeight(c.top, {c.capHeight, c.ascenderHeight}), c.expected)
            << c.top << " against " << c.capHeight << " and " << c.ascenderHeight;
    }
}

TEST(CasePostProcessorTest, AStemRisingAboveTheHeightOfItsReadingIsAnL) {
    const struct {
        const char* name;
        char16_t stem;
        int32_t top, capHeight, ascenderHeight, digitHeight;
        bool expected;
    } cases[] = {
        {"a one at the ascenders", u'1', 31, 29, 31, 29, true},
        {"a one halfway", u'1', 30, 29, 31, 29, false},
        {"a one at the digits", u'1', 29, 29, 31, 29, false},
        {"a one at capitals above the digits", u'1', 32, 32, 32, 28, true},
        {"a one halfway to them", u'1', 30, 32, 32, 28, false},
        {"no digits: the capitals", u'1', 22, 20, 22, 0, true},
        {"no ascenders, 0.14 above the digits", u'1', 32, 28, 0, 28, true},
        {"no ascenders, 0.107 above them", u'1', 31, 28, 0, 28, true},
        {"no ascenders, 0.071 above them", u'1', 30, 28, 0, 28, false},
        {"ascenders a pixel above the digits", u'1', 30, 28, 29, 28, false},
        {"an I at the ascenders", u'I', 22, 20, 22, 20, true},
        {"an I at the capitals", u'I', 20, 20, 22, 20, false},
        {"an I where the ascenders stand as high", u'I', 29, 29, 29, 0, false},
        {"an I above digits, at the capitals", u'I', 32, 32, 32, 28, false},
        {"no capital or digit", u'1', 22, 0, 22, 0, false},
        {"an l", u'l', 22, 20, 22, 20, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(risesAboveReading(c.stem, c.top, {c.capHeight, c.ascenderHeight, c.digitHeight}), c.expected)
            << c.name;
    }
}

/// A line on a baseline at y = 24: its glyph '?' a stem read `reading`
/// (0.9) `stemHeight` high, whose other reading of I and l scores `other`;
/// capitals and digits 20 high, small ascender letters 22, other small
/// letters 14, each 10 wide and 5 apart.
TarvicResult stemLine(const std::string& text, char reading, int32_t stemHeight, float other,
                      bool otherCertain = true) {
    std::vector<TarvicChar> chars = lettersLine(text);
    for (TarvicChar& c : chars) {
        const char code = char(c.value_);
        const int32_t h = std::isupper(code) || std::isdigit(code) ? 20 : std::string("bdhk").find(code) != std::string::npos ? 22 : 14;
        c.box_.y = 24 - h;
        c.box_.height = h;
    }
    TarvicChar& stem = chars[text.find('?')];
    stem.box_ = {stem.box_.x, 24 - stemHeight, 4, stemHeight};
    stem.candidates_ = {cand(reading, 0.9f), cand(reading == 'I' ? 'l' : 'I', other, otherCertain)};
    takeCandidate(stem, stem.candidates_.front());
    return resultOf({chars});
}

TEST(CasePostProcessorTest, AStemOfTwoReadingsTakesTheOneOfItsHeight) {
    const auto metrics = latinMetrics();
    const BaselineEstimate estimate{20, {0, 24}, {200, 24}};
    const struct {
        const char* name;
        std::string text;
        char reading;
        int32_t height;
        float other;
        bool otherCertain;
        char expected;
        int32_t gapBefore = 0;  // moves the stem when given
    } cases[] = {
        {"an l at the cap height", "?nvo 2026", 'l', 20, 0.851f, true, 'I'},
        {"its I too far below", "?nvo 2026", 'l', 20, 0.849f, true, 'l'},
        {"its I uncertain", "?nvo 2026", 'l', 20, 0.9f, false, 'l'},
        {"an l above the cap height", "?nvo 2026", 'l', 21, 0.9f, true, 'l'},
        {"an I at the ascenders", "?tem bed HE", 'I', 22, 0.9f, true, 'l'},
        {"an I nearer the capitals", "?tem bed HE", 'I', 20, 0.9f, true, 'I'},
        {"an l nearer the capitals", "?tem bed HE", 'l', 20, 0.9f, true, 'I'},
        {"no capital or digit", "?nvo", 'l', 20, 0.9f, true, 'l'},
        {"a digit after it", "?2 nvo 2026", 'l', 20, 0.9f, true, 'l'},
        {"a digit before it", "2?. nvo", 'l', 20, 0.9f, true, 'l'},
        {"a digit before it, a small letter after", "2?nvo", 'l', 20, 0.9f, true, 'I'},
        // A small letter before the stem, 5 pixels (a quarter of its height)
        // away or nearer; an l after one may become an I only past a word
        // gap, an I after one becomes an l.
        {"after a small letter of another word", "a?nvo 2026", 'l', 20, 0.9f, true, 'I', 5},
        {"after a small letter of its word", "a?nvo 2026", 'l', 20, 0.9f, true, 'l', 4},
        {"an I after a small letter", "a?e bed HE", 'I', 22, 0.9f, true, 'l', 4},
        // Capitals 20 high and ascenders 22 tell the stem's case wherever
        // it stands: the I of a name.
        {"an l at the cap height after a small letter", "c?ntosh HE", 'l', 20, 0.9f, true, 'I', 4},
        // A small letter read in capitals (every O here is 14 high) stands
        // short: the cap height is the digits'.
        {"a short capital", "?nvO 2026", 'l', 20, 0.9f, true, 'I'},
    };
    for (const auto& c : cases) {
        TarvicResult result = stemLine(c.text, c.reading, c.height, c.other, c.otherCertain);
        for (TarvicChar& k : result.blocks_.front().lines_.front().chars_) {
            if (k.value_ == 'O') k.box_ = {k.box_.x, 10, 10, 14};
        }
        TarvicChar& stem = *std::next(result.blocks_.front().lines_.front().chars_.begin(), c.text.find('?'));
        if (c.gapBefore > 0) stem.box_.x = 10 + c.gapBefore;
        EXPECT_EQ(metrics->readStemByHeight(stem, estimate), c.expected != c.reading) << c.name;
        EXPECT_EQ(stem.value_, c.expected) << c.name;
    }
    // The reading that takes over gets the best score, the one left falls
    // beneath it.
    TarvicResult result = stemLine("?nvo 2026", 'l', 20, 0.88f);
    TarvicChar& stem = result.blocks_.front().lines_.front().chars_.front();
    metrics->readStemByHeight(stem, estimate);
    EXPECT_FLOAT_EQ(stem.score_, 0.9f);
    EXPECT_FLOAT_EQ(stem.candidates_[1].score, 0.9f);
    EXPECT_LT(stem.candidates_[0].score, 0.9f);
    EXPECT_TRUE(stem.certain_);
}

TEST(SpacerPostProcessorTest, HeightEstimateSetsTheThreshold) {
    // Three x-height glyphs 12 high, 26 apart: without an estimate T = 24 and
    // every gap takes a space; with H = 20, T = 30 and the even gaps do not.
    OcrEngineDelegate delegate;
    const auto run = [&](SpacerPostProcessor& spacer) {
        TarvicResult result = resultOf({{makeChar({0, 8, 10, 12}, 'n', 0.9f), makeChar({36, 8, 10, 12}, 'n', 0.9f),
                                         makeChar({72, 8, 10, 12}, 'n', 0.9f)}});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        return textOf(result);
    };
    SpacerPostProcessor plain(nullptr);
    EXPECT_EQ(run(plain), "n n n");
    SpacerPostProcessor measured(nullptr);
    measured.casePostProcessor_ = latinMetrics();
    EXPECT_EQ(run(measured), "nnn");
    // T = 1.5 x 20: a gap of 30 takes a space, one of 29 does not.
    for (const int32_t gap : {29, 30}) {
        TarvicResult spaced = resultOf({{makeChar({0, 8, 10, 12}, 'n', 0.9f), makeChar({10 + gap, 8, 10, 12}, 'n', 0.9f),
                                         makeChar({20 + 2 * gap, 8, 10, 12}, 'n', 0.9f)}});
        measured.process(spaced, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(spaced), gap == 30 ? "n n n" : "nnn") << gap;
    }
    TarvicResult result = resultOf({{makeChar({0, 8, 10, 12}, 'n', 0.9f), makeChar({36, 8, 10, 12}, 'n', 0.9f)}});
    EXPECT_FALSE(measured.estimateCharHeight(result.blocks_.front().lines_.front().chars_.front(),
                                             TarvicEngineOptions()));
}

TEST(SpacerPostProcessorTest, AOneRisingAboveTheDigitsAfterASmallLetterHasNoDigitCell) {
    // "Anha1 42" on a baseline at y = 24: capitals and digits 20 high and 10
    // wide, the h 22, the stem 3 wide and `stem` high, `gap` columns before
    // the 4. A one in a digit-wide cell lacks 7 columns of it, which its
    // measured margin takes from the gap.
    const struct {
        int32_t stem, gap;
        const char* expected;
    } cases[] = {
        {22, 9, "Anha1 42"},
        {21, 9, "Anha142"},
    };
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        const auto glyph = [](int32_t x, char code, int32_t w, int32_t h) {
            return makeChar({x, 24 - h, w, h}, code, 0.9f, {cand(code, 0.9f)});
        };
        std::vector<TarvicChar> chars = {glyph(0, 'A', 10, 20), glyph(13, 'n', 10, 12), glyph(26, 'h', 10, 22),
                                         glyph(39, 'a', 10, 12), glyph(52, '1', 3, c.stem),
                                         glyph(55 + c.gap, '4', 10, 20), glyph(68 + c.gap, '2', 10, 20)};
        TarvicResult result = resultOf({std::move(chars)});
        SpacerPostProcessor spacer(nullptr);
        spacer.casePostProcessor_ = latinMetrics();
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.stem << " " << c.gap;
    }
}

TEST(SpacerPostProcessorTest, TightLettersTakeANarrowerWordGap) {
    // Capitals 12 wide and H = 20 high: the usual floor needs a gap over 5;
    // between letters whose typical gap is at most 0.05 x 20 = 1, a gap over
    // 0.2 x 20 = 4 and at least twice each neighbouring gap is a word gap,
    // outside the zone model and between letters or digits only.
    const struct {
        const char* text;
        int32_t letterGap, wordGap, gapBefore;
        uint8_t documentType;
        const char* expected;
    } cases[] = {
        {"ALOALOAL", 1, 5, 1, 0, "ALOA LOAL"},
        {"ALOALOAL", 0, 5, 0, 0, "ALOA LOAL"},
        {"ALOALOAL", 1, 4, 1, 0, "ALOALOAL"},
        {"ALOALOAL", 2, 5, 2, 0, "ALOALOAL"},
        {"ALOALOAL", 1, 5, 3, 0, "ALOALOAL"},
        {"ALOALOAL", 1, 5, 1, kZoneDocumentType, "ALOALOAL"},
        {"ALO-LOAL", 1, 5, 1, 0, "ALO-LOAL"},
        {"ALOALOAL", 1, 6, 1, 0, "ALOA LOAL"},  // over the usual floor
        // A zone line takes a space only where a character fits: centres
        // 12 + 8 = 20 apart, at least 1.5 pitches of 13 (19.5); 19 is not.
        {"ALOALOAL", 1, 6, 1, kZoneDocumentType, "ALOALOAL"},
        {"ALOALOAL", 1, 7, 1, kZoneDocumentType, "ALOALOAL"},
        {"ALOALOAL", 1, 8, 1, kZoneDocumentType, "ALOA LOAL"},
    };
    SpacerPostProcessor spacer(nullptr);
    spacer.casePostProcessor_ = latinMetrics();
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        int32_t x = 0;
        for (int32_t i = 0; i < 8; ++i) {
            chars.push_back(makeChar({x, 0, 12, 20}, c.text[i], 0.9f));
            x += 12 + (i == 3 ? c.wordGap : i == 2 ? c.gapBefore : c.letterGap);
        }
        TarvicResult result = resultOf({chars});
        TarvicEngineOptions options;
        options.documentType_ = c.documentType;
        spacer.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.text << " " << c.letterGap << " " << c.wordGap << " "
                                              << c.gapBefore << " " << int(c.documentType);
    }
}

TEST(SpacerPostProcessorTest, TightnessAndSmallWindowsAreMeasuredToTheirLimits) {
    SpacerPostProcessor spacer(nullptr);
    spacer.casePostProcessor_ = latinMetrics();
    OcrEngineDelegate delegate;
    const auto spaced = [&](const std::string& text, int32_t width, int32_t height, const std::vector<int32_t>& gaps) {
        std::vector<TarvicChar> chars;
        int32_t x = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            chars.push_back(makeChar({x, 0, width, height}, text[i], 0.9f));
            if (i < gaps.size()) x += width + gaps[i];
        }
        TarvicResult result = resultOf({chars});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        return textOf(result);
    };
    // Capitals 60 high: letters 3 apart (0.05 x 60) are tight and take a word
    // gap of 13 (over 0.2 x 60, under the usual floor of 15); 4 apart are not.
    EXPECT_EQ(spaced("ALOALOAL", 36, 60, {3, 3, 3, 13, 3, 3, 3}), "ALOA LOAL");
    EXPECT_EQ(spaced("ALOALOAL", 36, 60, {4, 4, 4, 13, 4, 4, 4}), "ALOALOAL");
    // 80 high: 4 apart (0.05 x 80) are tight and take a word gap of 18
    // (over 16, under 20); 5 apart (0.0625) are not.
    EXPECT_EQ(spaced("ALOALOAL", 48, 80, {4, 4, 4, 18, 4, 4, 4}), "ALOA LOAL");
    EXPECT_EQ(spaced("ALOALOAL", 48, 80, {5, 5, 5, 18, 5, 5, 5}), "ALOALOAL");
    // After a word gap of 35, a gap of 11 beside letter gaps of 2 is a word
    // gap when three pairs stand around it; beside two it must also be wider
    // than halfway to the word gap, (2 + 35) / 2.
    EXPECT_EQ(spaced("ABCDEFG", 12, 20, {2, 35, 2, 11, 2, 2}), "AB CD EFG");
    EXPECT_EQ(spaced("ABCDEF", 12, 20, {2, 35, 2, 11, 2}), "AB CDEF");
    // Three pairs or more measure the gap against the word gaps under one
    // and a half heights only (30): a word gap of 29 asks for more than
    // (2 + 29) / 2, one of 30 is a column's gap.
    EXPECT_EQ(spaced("ABCDEFG", 12, 20, {2, 29, 2, 11, 2, 2}), "AB CDEFG");
    EXPECT_EQ(spaced("ABCDEFG", 12, 20, {2, 30, 2, 11, 2, 2}), "AB CD EFG");
    // A tight word's first pair is measured against its right neighbour
    // only: its gap of 5 (over 0.2 x 20, beside letter gaps of 0 and 1) must
    // also be wider than halfway to the word gap before it, (0 + 8) / 2 but
    // not (0 + 10) / 2 (a book face's "Claudia Black": B-l 3 at a height of
    // 14 beside a word gap of 6).
    EXPECT_EQ(spaced("ABCDEFGHIJ", 12, 20, {1, 1, 1, 1, 8, 5, 1, 0, 0}), "ABCDE F GHIJ");
    EXPECT_EQ(spaced("ABCDEFGHIJ", 12, 20, {1, 1, 1, 1, 10, 5, 1, 0, 0}), "ABCDE FGHIJ");
}

/// A glyph of the given box whose ink fills the columns [first, last] (box
/// offsets) on the rows [top, bottom) (box offsets) of each stroke.
TarvicChar inkedChar(cv::Rect box, int32_t value, std::initializer_list<std::array<int32_t, 4>> strokes) {
    TarvicChar c = makeChar(box, value, 0.9f);
    for (const auto& [top, bottom, first, last] : strokes) {
        for (int32_t row = top; row < bottom; ++row) c.shape_->runs_.push_back({box.x + first, box.x + last, box.y + row});
    }
    return c;
}

/// The text of `chars`, one line, after the spacer with the Latin metrics
/// in a document of `documentType`.
std::string spacedLine(std::vector<TarvicChar> chars, uint8_t documentType) {
    SpacerPostProcessor spacer(nullptr);
    spacer.casePostProcessor_ = latinMetrics();
    OcrEngineDelegate delegate;
    TarvicResult result = resultOf({std::move(chars)});
    TarvicEngineOptions options;
    options.documentType_ = documentType;
    spacer.process(result, TarvicImageSet(), options, delegate);
    return textOf(result);
}

TEST(SpacerPostProcessorTest, TheHalfwayBoundMeasuresTheInkOfTheRowsThePairShares) {
    // "fox jumps": a j's hook reaches left under the x, so the box gap of a
    // word gap falls under halfway from the letter gaps (2) to the word gap
    // before (29), (2 + 29) / 2 = 15; the ink of the rows both glyphs share
    // stands 11 + 5 apart and passes it, 11 + 4 does not.
    const struct {
        int32_t stemColumn;
        const char* expected;
    } cases[] = {{5, "AB CD JFG"}, {4, "AB CDJFG"}};
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        const int32_t xs[] = {0, 14, 55, 69, 92, 106, 120};
        for (int32_t i = 0; i < 7; ++i) {
            if (i == 3) {
                chars.push_back(inkedChar({xs[i], 0, 12, 20}, 'D', {{0, 20, 0, 11}}));
            } else if (i == 4) {
                chars.push_back(inkedChar({xs[i], 0, 12, 24}, 'J', {{0, 20, c.stemColumn, 11}, {20, 24, 0, 11}}));
            } else {
                chars.push_back(makeChar({xs[i], 0, 12, 20}, "ABCDJFG"[i], 0.9f));
            }
        }
        EXPECT_EQ(spacedLine(std::move(chars), 0), c.expected) << c.stemColumn;
    }
}

TEST(SpacerPostProcessorTest, FacingInkGapTakesTheRowsBothGlyphsShare) {
    const TarvicChar ell = inkedChar({0, 0, 12, 20}, 'L', {{0, 20, 0, 2}, {17, 20, 0, 11}});
    // A J 12 wide: its stem on columns 8-11 down to row 20, its hook below
    // the L's rows reaching column 0.
    const TarvicChar jay = inkedChar({16, 0, 12, 22}, 'J', {{0, 20, 8, 11}, {20, 22, 0, 11}});
    EXPECT_EQ(SpacerPostProcessor::boxGap(ell, jay), 4);
    EXPECT_EQ(SpacerPostProcessor::facingInkGap(ell, jay), 12);
    // The shared rows hold the hook: the boxes' gap.
    const TarvicChar low = inkedChar({16, 2, 12, 20}, 'J', {{0, 16, 8, 11}, {16, 20, 0, 11}});
    EXPECT_EQ(SpacerPostProcessor::facingInkGap(ell, low), 4);
    // Ink outside a box does not count; no ink falls back to the boxes.
    const TarvicChar spill = inkedChar({16, 0, 12, 20}, 'I', {{0, 20, -3, 11}});
    EXPECT_EQ(SpacerPostProcessor::facingInkGap(ell, spill), 4);
    EXPECT_EQ(SpacerPostProcessor::facingInkGap(ell, makeChar({16, 0, 12, 22}, 'J', 0.9f)), 4);
    EXPECT_EQ(SpacerPostProcessor::facingInkGap(ell, makeChar({10, 0, 12, 22}, 'J', 0.9f)), 0);
}

TEST(SpacerPostProcessorTest, OpticalGapIsTheWhiteOfTheSharedRowsToADepth) {
    const TarvicChar stem = inkedChar({0, 0, 12, 20}, 'H', {{0, 20, 0, 11}});
    // Two full boxes 4 apart: the box gap.
    EXPECT_FLOAT_EQ(SpacerPostProcessor::opticalGap(stem, inkedChar({16, 0, 12, 20}, 'H', {{0, 20, 0, 11}}), 5), 4.0f);
    // A k's leg 6 columns short of the box on the lowest 10 rows: 4 + 6 on
    // those rows, no deeper than the depth beyond the box gap.
    const TarvicChar leg = inkedChar({0, 0, 12, 20}, 'k', {{0, 10, 0, 11}, {10, 20, 0, 5}});
    const TarvicChar right = inkedChar({16, 0, 12, 20}, 'y', {{0, 20, 0, 11}});
    EXPECT_FLOAT_EQ(SpacerPostProcessor::opticalGap(leg, right, 6), 7.0f);
    EXPECT_FLOAT_EQ(SpacerPostProcessor::opticalGap(leg, right, 3), 5.5f);
    // Rows without ink on a side count at the depth; only the shared rows
    // count; a glyph without ink there leaves the box gap.
    const TarvicChar top = inkedChar({16, 10, 12, 20}, 'y', {{0, 5, 0, 11}});
    EXPECT_FLOAT_EQ(SpacerPostProcessor::opticalGap(stem, top, 3), 5.5f);
    EXPECT_FLOAT_EQ(SpacerPostProcessor::opticalGap(stem, makeChar({16, 0, 12, 20}, 'y', 0.9f), 3), 4.0f);
    EXPECT_FLOAT_EQ(SpacerPostProcessor::opticalGap(stem, inkedChar({16, 0, 12, 30}, 'y', {{20, 30, 0, 11}}), 3), 4.0f);
}

TEST(SpacerPostProcessorTest, AGapOfTwiceTheTypicalGapIsAWordGapByItsWhite) {
    // "ABCDEFGH" of glyphs 12 x 20 (H = 20), 3 apart and 6 apart after the
    // D: a tie at twice the typical gap, over the floor of 0.25 x 20. Every
    // glyph's ink ends 3 columns short of its box on its lowest 10 rows (a
    // white of 3 + 1.5 beside each); the D ends 10 columns short on its
    // lowest `open` rows: its white, 6 + open / 20 x min(10, depth), is over
    // twice 4.5 from open / 20 x depth > 3 on, at a depth of 0.25 x 20 = 5
    // columns: 14 rows (3.5), not 12 (3.0).
    const struct {
        int32_t open, wordGap;
        uint8_t documentType;
        const char* expected;
    } cases[] = {
        {14, 6, 0, "ABCD EFGH"},
        {12, 6, 0, "ABCDEFGH"},
        {0, 6, 0, "ABCDEFGH"},                    // straight sides (an N before an E)
        {14, 5, 0, "ABCDEFGH"},                   // no tie
        {14, 6, kZoneDocumentType, "ABCDEFGH"},  // zones go by their pitch
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        int32_t x = 0;
        for (const char ch : std::string("ABCDEFGH")) {
            const int32_t shut = ch == 'D' ? 20 - c.open : 10;
            const int32_t reach = ch == 'D' ? 1 : 8;
            chars.push_back(inkedChar({x, 0, 12, 20}, ch, {{0, shut, 0, 11}, {shut, 20, 0, reach}}));
            x += 12 + (ch == 'D' ? c.wordGap : 3);
        }
        EXPECT_EQ(spacedLine(std::move(chars), c.documentType), c.expected)
            << c.open << " " << c.wordGap << " " << int(c.documentType);
    }
}

/// "ALOALJOAL" of glyphs 12 wide and 20 high whose ink fills their boxes,
/// `letterGap` apart and 4 apart before the J; the J hangs `hang` rows below
/// the others, its stem from column `stem` of its box, its hook in those rows
/// across the box.
std::vector<TarvicChar> hookedLine(int32_t letterGap, int32_t hang, int32_t stem) {
    std::vector<TarvicChar> chars;
    int32_t x = 0;
    for (const char ch : std::string("ALOALJOAL")) {
        if (ch == 'J') {
            x += 4 - letterGap;
            chars.push_back(inkedChar({x, 0, 12, 20 + hang}, ch, {{0, 20, stem, 11}, {20, 20 + hang, 0, 11}}));
        } else {
            chars.push_back(inkedChar({x, 0, 12, 20}, ch, {{0, 20, 0, 11}}));
        }
        x += 12 + letterGap;
    }
    return chars;
}

TEST(SpacerPostProcessorTest, TightLettersTakeTheirInkGap) {
    // H = 20, letter gaps 1: a box gap of 4 is no word gap (0.2 x 20 = 4);
    // a J whose hook alone reaches left under the L's foot leaves 4 + hook
    // columns of ink gap over the shared rows, a word gap.
    SpacerPostProcessor spacer(nullptr);
    spacer.casePostProcessor_ = latinMetrics();
    OcrEngineDelegate delegate;
    for (const int32_t hook : {0, 1, 2}) {
        TarvicResult result = resultOf({hookedLine(1, 1, hook)});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), hook == 0 ? "ALOALJOAL" : "ALOAL JOAL") << hook;
    }
}

TEST(SpacerPostProcessorTest, AHookReachingTheGlyphBeforeItIsTuckedAgainstIt) {
    // H = 20, letter gaps 1; the J stands `gap` columns after the L, its stem
    // from column 6 of its box, its hook a row below: an ink gap of gap + 6
    // over the shared rows. From a box gap of 2 on it is a word gap; at 1 the
    // hook reaches the L and the box gap counts.
    SpacerPostProcessor spacer(nullptr);
    spacer.casePostProcessor_ = latinMetrics();
    OcrEngineDelegate delegate;
    for (const int32_t gap : {0, 1, 2}) {
        std::vector<TarvicChar> chars;
        int32_t x = 0;
        for (const char ch : std::string("ALOALJOAL")) {
            if (ch == 'J') {
                x += gap - 1;
                chars.push_back(inkedChar({x, 0, 12, 21}, ch, {{0, 20, 6, 11}, {20, 21, 0, 11}}));
            } else {
                chars.push_back(inkedChar({x, 0, 12, 20}, ch, {{0, 20, 0, 11}}));
            }
            x += 13;
        }
        TarvicResult result = resultOf({std::move(chars)});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), gap == 2 ? "ALOAL JOAL" : "ALOALJOAL") << gap;
    }
}

TEST(SpacerPostProcessorTest, AGlyphHangingBelowItsNeighbourAddsHalfItsInkGap) {
    // H = 20, letter gaps 3, box gap 4 before the J: no word gap (at most
    // 2 x 3). A J hanging `hang` rows below the L, its stem from column
    // `stem` of its box, leaves an ink gap of 4 + stem over the shared rows,
    // half of whose excess counts from a hang of 0.1 x 20 = 2 on.
    const struct {
        int32_t hang, stem;
        uint8_t documentType;
        const char* expected;
    } cases[] = {
        {2, 6, 0, "ALOAL JOAL"},
        {2, 5, 0, "ALOALJOAL"},
        {1, 6, 0, "ALOALJOAL"},
        {2, 6, kZoneDocumentType, "ALOALJOAL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spacedLine(hookedLine(3, c.hang, c.stem), c.documentType), c.expected)
            << c.hang << " " << c.stem << " " << int(c.documentType);
    }
    EXPECT_FLOAT_EQ(SpacerPostProcessor::kHangShare, 0.1f);
}

TEST(SpacerPostProcessorTest, AGlyphHangingADescendersDepthAddsItsWholeInkGap) {
    // H = 20, letter gaps 3, box gap 4 before the J, its stem from column 3:
    // half the ink gap's excess leaves 4 + 1, no word gap; from a hang of
    // 0.2 x 20 = 4 rows the whole of it counts, 4 + 3 over twice 3.
    const struct {
        int32_t hang;
        const char* expected;
    } cases[] = {{4, "ALOAL JOAL"}, {3, "ALOALJOAL"}};
    for (const auto& c : cases) EXPECT_EQ(spacedLine(hookedLine(3, c.hang, 3), 0), c.expected) << c.hang;
}

TEST(SpacerPostProcessorTest, ABareFootReachesTheRightEdgeOnlyInTheLowestRows) {
    // Glyphs 20 x 20 with a stem on columns 0-2: the lowest 0.35 x 20 = 7
    // rows may reach the right edge (column 18 or 19), the rows above end
    // by column 12 (0.6 of the width).
    const struct {
        const char* name;
        std::initializer_list<std::array<int32_t, 4>> strokes;
        bool foot;
    } cases[] = {
        {"an L", {{0, 13, 0, 2}, {13, 20, 0, 19}}, true},
        {"a foot 7 rows high", {{0, 13, 0, 2}, {13, 20, 0, 19}}, true},
        {"8 rows high", {{0, 12, 0, 2}, {12, 20, 0, 19}}, false},
        {"a foot one column short of the edge", {{0, 13, 0, 2}, {13, 20, 0, 18}}, true},
        {"two columns short", {{0, 13, 0, 2}, {13, 20, 0, 17}}, false},
        {"ink above to column 12", {{0, 2, 0, 12}, {2, 13, 0, 2}, {13, 20, 0, 19}}, true},
        {"to column 13", {{0, 2, 0, 13}, {2, 13, 0, 2}, {13, 20, 0, 19}}, false},
        {"a T", {{0, 3, 0, 19}, {3, 20, 8, 11}}, false},
        {"a foot alone", {{13, 20, 0, 19}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpacerPostProcessor::hasBareFoot(inkedChar({40, 10, 20, 20}, 'L', c.strokes)), c.foot) << c.name;
    }
    EXPECT_FALSE(SpacerPostProcessor::hasBareFoot(makeChar({0, 0, 20, 20}, 'L', 0.9f)));
    // A stem one or two columns wide has no room for a foot beside it (the
    // 'i' of small print took a space after it: "ti me"); three columns do.
    EXPECT_FALSE(SpacerPostProcessor::hasBareFoot(inkedChar({40, 10, 2, 20}, 'i', {{0, 20, 0, 1}})));
    EXPECT_FALSE(SpacerPostProcessor::hasBareFoot(inkedChar({40, 10, 1, 20}, 'l', {{0, 20, 0, 0}})));
    EXPECT_TRUE(SpacerPostProcessor::hasBareFoot(inkedChar({40, 10, 3, 20}, 'L', {{0, 13, 0, 0}, {13, 20, 0, 2}})));
}

TEST(SpacerPostProcessorTest, AWordGapBesideABareFootIsMeasuredAgainstTheLinesWordGaps) {
    // Letters 12 x 20 three apart (H = 20): the gap `footGap` after the L
    // of "AL" is no word gap at first (at most twice 3); with the line's
    // other word gaps `wordGap` wide it is one from twice its neighbours'
    // gaps and 0.45 of the narrowest word gap on. `text` places the glyphs:
    // '|' stands for the L's gap, ' ' for a word gap; an E has no bare foot.
    const struct {
        const char* name;
        const char* text;
        int32_t footGap, wordGap;
        uint8_t documentType;
        const char* expected;
    } cases[] = {
        {"twice the letter gaps", "AL|ABC DEF GH", 6, 12, 0, "AL ABC DEF GH"},
        {"less", "AL|ABC DEF GH", 5, 12, 0, "ALABC DEF GH"},
        {"0.45 of the narrowest word gap", "AL|ABC DEF GH", 6, 13, 0, "AL ABC DEF GH"},
        {"less than 0.45 of it", "AL|ABC DEF GH", 6, 14, 0, "ALABC DEF GH"},
        {"one word gap found", "AL|ABC DEFGH", 6, 12, 0, "ALABC DEFGH"},
        {"no bare foot", "AE|ABC DEF GH", 6, 12, 0, "AEABC DEF GH"},
        {"a zone line", "AL|ABC DEF GH", 6, 12, kZoneDocumentType, "ALABC DEF GH"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        int32_t x = 0, gap = 3;
        for (const char* at = c.text; *at; ++at) {
            if (*at == '|' || *at == ' ') {
                gap = *at == '|' ? c.footGap : c.wordGap;
                continue;
            }
            x += chars.empty() ? 0 : gap;
            gap = 3;
            chars.push_back(*at == 'L' ? inkedChar({x, 0, 12, 20}, 'L', {{0, 13, 0, 2}, {13, 20, 0, 11}})
                                       : inkedChar({x, 0, 12, 20}, *at, {{0, 20, 0, 11}}));
            x += 12;
        }
        EXPECT_EQ(spacedLine(std::move(chars), c.documentType), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ocr
