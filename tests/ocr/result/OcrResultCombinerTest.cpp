/*
 * Exercises the merging of OCR results from successive frames, from character pair weights up to
 * the whole combiner. Each frame is passed to combine, which overwrites its argument with the
 * merged result and keeps an accumulated copy for the next call. Merging aligns the two results by
 * homography and then votes character by character, with agreement raising a score and missing
 * support lowering it. Expected texts go through the same regrouping and whitespace steps as the
 * merged output, so the comparisons do not depend on raw line structure.
 */
#include "ocr/result/OcrResultCombiner.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ocr/result/CharVoter.h"
#include "ocr/result/LineRegrouper.h"
#include "ocr/result/ResultAligner.h"
#include "ocr/result/WhitespaceNormalizer.h"
#include "tests/ocr/result/RenderedText.h"

namespace ocr {
namespace {

using testing::renderedResult;
using testing::values;

// Works on its own copy, so the caller's frame stays raw. Regrouping runs first, and whitespace
// normalisation then sees the regrouped lines.
OcrResult normalised(OcrResult r) {
    LineRegrouper().process(r);
    WhitespaceNormalizer().process(r);
    return r;
}

// The pointers refer into r, so r must be a named object that outlives the returned vector and is
// not modified meanwhile. Line feeds are included, variants are not.
std::vector<const OcrChar*> chosen(const OcrResult& r) {
    std::vector<const OcrChar*> out;
    for (const auto& b : r.blocks_) {
        for (const auto& l : b.lines_) {
            for (const auto& p : l.chars_) out.push_back(&p.char_);
        }
    }
    return out;
}

// The index runs on across lines and blocks and counts line feeds too. An index past the last
// character changes nothing.
void setChar(OcrResult& r, size_t index, uint16_t value) {
    for (auto& b : r.blocks_) {
        for (auto& l : b.lines_) {
            for (auto& p : l.chars_) {
                if (index-- == 0) {
                    p.char_.value = value;
                    return;
                }
            }
        }
    }
}

TEST(CharVoterTest, PairWeightsAndClasses) {
    const CharPairWeights weights;
    struct Case {
        uint16_t a;
        uint16_t b;
        float weight;
    };
    const Case cases[] = {
        {'/', '^', 1.22f}, {'x', 'x', 1.12f}, {'x', 'y', 0.97f},   {'&', '8', 1.09f},  {'#', '+', 0.78f},
        {'O', '0', 1.04f}, {'0', 'O', 1.04f}, {'I', '(', 0.99f},   {'(', 'I', 0.94f},  {'g', 'o', 1.03f},
        {'o', 'g', 1.01f}, {'M', '*', 1.0f},  {'I', ')', 0.99f},   {'\n', 'a', 0.88f}, {'\t', ' ', 1.03f},
        {' ', 'a', 0.7f},  {'&', 'x', 0.82f}, {0x2014, 'x', 0.94f}, {0x0106, 'x', 0.97f}, {0x27, 0xBB, 1.15f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(weights.weight(c.a, c.b), c.weight) << c.a << "/" << c.b;

    // Classes follow Unicode rather than ASCII alone: U+0663 is a digit, U+2212 counts with the
    // hyphen, and U+2029 counts with the space. Cyrillic U+0416 and U+0436 are split by case,
    // whereas U+00D1 falls into class 6.
    const std::pair<uint16_t, int> classes[] = {{'A', 0},   {'a', 1},    {0xDF, 2},   {'7', 3},   {0x663, 3},
                                                {'-', 4},   {0x2212, 4}, {'>', 4},    {' ', 5},   {0x2029, 5},
                                                {'#', 6},   {0xD1, 6},   {0x416, 0},  {0x436, 1}};
    for (const auto& [code, cls] : classes) EXPECT_EQ(charClass(code), cls) << code;
}

TEST(CharVoterTest, ClassContinuityFollowsTheRunOfAgreeingClasses) {
    struct Case {
        int current;
        std::vector<int> previous;  // nearest first
        float continuity;
    };
    // Each agreeing neighbour multiplies by 1.02, and the walk ends once the product exceeds 1.04.
    // Two agreements give 1.0404, so four give no more than two. A bonus for a single agreement
    // needs a disagreement behind it, and a disagreement right at the start costs 0.98.
    const Case cases[] = {
        {3, {}, 1.0f},                  // nothing before
        {3, {0}, 0.98f},                // a digit after a letter
        {3, {3}, 1.0f},                 // one agreeing, then the start: no bonus
        {3, {3, 0}, 1.02f},             // one agreeing, then a disagreement
        {3, {3, 3}, 1.02f * 1.02f},     // two agreeing pass 1.04 at once
        {3, {3, 3, 3, 3}, 1.02f * 1.02f},
        {0, {2, 1}, 1.02f * 1.02f},     // a letter of both cases agrees with either case
        {0, {0, 1}, 1.02f},             // upper, then a lower-case letter disagrees
        {5, {5}, 1.0f},                 // two spaces
        {1, {2, 2, 2}, 1.02f * 1.02f},
    };
    for (const Case& c : cases) {
        size_t next = 0;
        // Each call steps one character further back, and -1 reports that nothing is left. The
        // counter is captured by reference so that it advances between calls.
        const float continuity = classContinuity(c.current, [&] { return next < c.previous.size() ? c.previous[next++] : -1; });
        EXPECT_FLOAT_EQ(continuity, c.continuity) << c.current << " after " << c.previous.size();
    }
}

TEST(CharVoterTest, IdenticalFramesGiveEachCharacterOnceWithSupport) {
    OcrResult frame = normalised(renderedResult({"TOTAL 23.50 EUR", "REF 4471"}));
    // A second copy of a character at zero width covers no column: never chosen.
    CharWithVariants sliver = frame.blocks_.front().lines_.front().chars_.back();
    // The different value makes the sliver visible in the text should the voter ever choose it.
    sliver.char_.value = 'X';
    sliver.char_.box.width = 0;
    sliver.char_.box.height = 9;
    OcrResult withSliver = frame;
    auto& firstLine = withSliver.blocks_.front().lines_.front().chars_;
    // Inserted among the first characters, away from the position it was copied from, so the voter
    // meets it in the middle of a line.
    firstLine.insert(std::next(firstLine.begin(), 3), sliver);

    const OcrResult voted = CharVoter().vote(frame, withSliver);
    EXPECT_EQ(values(voted), values(frame));
    for (const OcrChar* c : chosen(voted)) {
        // Line feeds are left out of the score check. The other characters start at 1.0 and are
        // multiplied by 1.12, the weight of an equal pair.
        if (c->value == 10) continue;
        EXPECT_FLOAT_EQ(c->score, 1.12f) << char(c->value);
        EXPECT_FALSE(c->isUncertain);
    }
}

TEST(CharVoterTest, UnsupportedCharactersFallBackAndBecomeUncertain) {
    const OcrResult a = normalised(renderedResult({"AB 1#."}));
    const OcrResult b = normalised(renderedResult({"AB"}));
    const OcrResult voted = CharVoter().vote(a, b);
    EXPECT_EQ(values(voted), "|AB 1#.|");
    struct Expected {
        float score;
        bool uncertain;
    };
    // The space is supported by the other frame's line end, which the
    // regrouping turned into a space at the same place.
    const Expected expected[] = {{1.12f, false}, {1.12f, false}, {1.12f, false},
                                 {0.84f, false}, {0.73f, true},  {0.79f, true}};
    const auto chars = chosen(voted);
    // Six characters of text plus a line feed at each end make eight, which is why the loop reads
    // from index i + 1.
    ASSERT_EQ(chars.size(), 8u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(chars[i + 1]->score, expected[i].score) << i;
        EXPECT_EQ(chars[i + 1]->isUncertain, expected[i].uncertain) << i;
    }
}

TEST(OcrResultCombinerTest, FirstFrameIsStoredUnchanged) {
    OcrResultCombiner combiner;
    OcrResult first = renderedResult({"IBAN DE44 5001"}, 0, 0);
    first.flipped_ = true;
    OcrResult current = first;
    // With nothing accumulated there is no vote, so even the flipped flag survives. A merged
    // result would have it cleared.
    combiner.combine(current);
    EXPECT_TRUE(current.flipped_);
    EXPECT_EQ(values(current), values(first));
    EXPECT_EQ(combiner.accumulated().boundingBox_, first.boundingBox_);

    // Two characters are not an accumulation yet.
    OcrResult tiny = renderedResult({"IB"});
    tiny.blocks_.front().lines_.front().chars_.pop_front();
    tiny.blocks_.front().lines_.front().chars_.pop_back();
    ASSERT_EQ(tiny.charCount(), 2u);
    combiner.reset();
    combiner.combine(tiny);
    OcrResult next = first;
    combiner.combine(next);
    // A flag that is still set shows that this frame was taken as a first frame and not merged
    // with the two stored characters.
    EXPECT_TRUE(next.flipped_);
}

TEST(OcrResultCombinerTest, IdenticalCopyReturnsEachCharacterOnce) {
    const OcrResult frame = renderedResult({"PAYMENT REF 2024-0117", "AMOUNT 1,250.00 EUR"});
    const OcrResult a = normalised(frame);
    const std::vector<cv::Mat> candidates = HomographyEstimator().estimate(a, a);
    ASSERT_FALSE(candidates.empty());
    // For two identical results every candidate must be the identity. The norm is the largest
    // absolute difference of any matrix element.
    for (const cv::Mat& m : candidates) EXPECT_LT(cv::norm(m, cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 1e-6);

    OcrResultCombiner combiner;
    OcrResult current = frame;
    combiner.combine(current);
    // The previous call may have rewritten current, so the second pass starts from a fresh copy of
    // the frame.
    current = frame;
    combiner.combine(current);
    EXPECT_EQ(values(current), values(a));
    for (const OcrChar* c : chosen(current)) {
        if (c->value != 10) {
            EXPECT_FLOAT_EQ(c->score, 1.12f);
        }
    }
}

TEST(OcrResultCombinerTest, SupportedReadingWinsOverThreeFrames) {
    const std::vector<std::string> text = {"INVOICE NO 4711-2024", "DUE 15.03.2024 TOTAL 99.95"};
    OcrResult frames[] = {renderedResult(text, 0, 0), renderedResult(text, 4, 3), renderedResult(text, -3, 2)};
    // Index 12 follows from the leading line feed at 0, INVOICE at 1 to 7, a space at 8, NO at 9
    // and 10, and another space at 11.
    setChar(frames[2], 12, 'A');  // the third frame reads the 4 of 4711 as A
    ASSERT_NE(values(frames[2]), values(frames[0]));

    OcrResultCombiner combiner;
    OcrResult current;
    for (const OcrResult& frame : frames) {
        current = frame;
        combiner.combine(current);
    }
    EXPECT_EQ(values(current), values(normalised(frames[0])));
    // The caller's result and the stored one must agree, as the next frame is merged with the
    // stored one.
    EXPECT_EQ(values(current), values(combiner.accumulated()));
    EXPECT_EQ(current.blocks_.size(), 1u);
    EXPECT_FALSE(current.flipped_);
    EXPECT_EQ(current.transform_, cv::Matx33d::eye());
    // Two votes of full support, except where the third frame disagreed.
    const auto voted = chosen(current);
    for (size_t i = 0; i < voted.size(); ++i) {
        if (voted[i]->value == 10) continue;
        // Weights multiply over the votes. Two agreements give 1.12 * 1.12 = 1.2544, while the 4
        // that was once read as A gets 1.12 * 0.97 = 1.0864 and still wins.
        EXPECT_FLOAT_EQ(voted[i]->score, i == 12 ? 1.12f * 0.97f : 1.12f * 1.12f) << i;
        EXPECT_FALSE(voted[i]->isUncertain);
    }

    // Placed at the first frame's positions, within the shift of the frames.
    const auto& merged = voted;
    const OcrResult first = normalised(frames[0]);
    const auto reference = chosen(first);
    ASSERT_EQ(merged.size(), reference.size());
    for (size_t i = 0; i < merged.size(); ++i) {
        if (merged[i]->value == 10) continue;
        // The later frames are offset from the first by at most 4 in x and 3 in y, so 4 bounds
        // both axes.
        EXPECT_LE(std::abs(merged[i]->box.x - reference[i]->box.x), 4) << i;
        EXPECT_LE(std::abs(merged[i]->box.y - reference[i]->box.y), 4) << i;
    }
}

TEST(OcrResultCombinerTest, UnrelatedFramesKeepTheBetterOne) {
    struct Case {
        std::string accumulated;
        std::string current;
        int currentQuality;
        std::string kept;
    };
    // The texts of a pair share no characters, so there is nothing to align and one whole frame is
    // kept. Size is decisive in the first case, quality in the second, and a tie goes to the newer
    // frame.
    const Case cases[] = {
        {"QWERTY", "1234567890 1234567890", 100, "current"},  // more than twice the characters
        {"QWERTYUIOP", "1234567890", 60, "accumulated"},        // same size, better quality
        {"QWERTYUIOP", "1234567890", 100, "current"},           // same quality: the current one
    };
    for (const Case& c : cases) {
        OcrResultCombiner combiner;
        OcrResult first = renderedResult({c.accumulated});
        combiner.combine(first);
        OcrResult current = renderedResult({c.current});
        for (auto& b : current.blocks_) {
            for (auto& l : b.lines_) {
                for (auto& p : l.chars_) p.char_.quality = static_cast<uint8_t>(c.currentQuality);
            }
        }
        combiner.combine(current);
        // The kept frame comes back normalised, unlike a first frame, which is returned as it was.
        const std::string expected = values(normalised(renderedResult({c.kept == "current" ? c.current : c.accumulated})));
        EXPECT_EQ(values(current), expected) << c.accumulated << " / " << c.current;
    }
}

TEST(OcrResultCombinerTest, WindowAlignmentNeedsTwoMatchedCharacters) {
    auto chars = [](const std::string& text, int dx) {
        std::vector<OcrChar> out;
        for (size_t i = 0; i < text.size(); ++i) {
            OcrChar c;
            c.value = static_cast<uint8_t>(text[i]);
            // Characters advance by 20 in x and 3 in y. Only dx differs between the test inputs,
            // so the expected transform is a pure shift in x.
            c.box = Box{static_cast<int16_t>(20 * i + dx), static_cast<int16_t>(5 + 3 * i), 12, 18};
            out.push_back(c);
        }
        return out;
    };
    // The pointers refer into v, so the character vectors are held in named variables and not
    // passed as temporaries.
    auto pointers = [](const std::vector<OcrChar>& v) {
        std::vector<const OcrChar*> out;
        for (const OcrChar& c : v) out.push_back(&c);
        return out;
    };
    const auto other = chars("XAB", 0);
    std::vector<cv::Mat> candidates;
    // Only X occurs in both strings, and a single matched pair must add no candidate.
    const auto single = chars("XQQ", 7);
    estimateWindowHomography(pointers(single), pointers(other), candidates, false);
    EXPECT_TRUE(candidates.empty());

    const auto shifted = chars("XAB", 7);
    estimateWindowHomography(pointers(shifted), pointers(other), candidates, false);
    // Candidates are appended, so this call adds a second entry beside the first. The flag
    // reverses the direction: the same window gives -7 without it and 7 with it.
    estimateWindowHomography(pointers(shifted), pointers(other), candidates, true);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_NEAR(candidates[0].at<double>(0, 2), -7.0, 1e-6);  // window onto the other result
    EXPECT_NEAR(candidates[1].at<double>(0, 2), 7.0, 1e-6);   // inverted when the window is a's
}

}  // namespace
}  // namespace ocr
