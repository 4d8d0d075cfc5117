#include "ocr/tarvic/engine/TarvicResult.h"

#include <gtest/gtest.h>

namespace ocr {
namespace {

TarvicChar makeChar(cv::Rect box, int32_t value, float score = 0.9f, bool certain = true,
                    std::vector<TarvicCandidate> candidates = {}) {
    TarvicChar c;
    c.box_ = box;
    c.value_ = value;
    c.score_ = score;
    c.certain_ = certain;
    c.font_ = 3;
    c.candidates_ = std::move(candidates);
    return c;
}

TarvicLine& addLine(TarvicBlock& block, std::vector<TarvicChar> chars) {
    TarvicLine& line = block.lines_.emplace_back();
    line.block_ = &block;
    for (TarvicChar& c : chars) {
        line.chars_.push_back(std::move(c));
        line.chars_.back().line_ = &line;
    }
    line.calculateBox();
    return line;
}

std::string text(const OcrLine& line) {
    std::string s;
    for (const CharWithVariants& p : line.chars_) s.push_back(p.char_.value == 10 ? '|' : char(p.char_.value));
    return s;
}

TEST(TarvicResultTest, EmptyResultConvertsToNoBlocksWithItsBoxAndFlag) {
    TarvicResult result;
    result.box_ = cv::Rect(1, 2, 30, 40);
    const OcrResult out = toOcrResult(result, true, {5, 7}, 3);
    EXPECT_TRUE(out.blocks_.empty());
    EXPECT_EQ(out.boundingBox_, (Box{6, 9, 30, 40}));
    EXPECT_TRUE(out.flipped_);
}

TEST(TarvicResultTest, ChosenCharacterAndVariants) {
    const std::vector<TarvicCandidate> three = {{'B', 3, 0.2f, false, 2}, {'A', 3, 0.567f, true, 2},
                                                {'C', 4, 0.4f, false, 2}};
    const std::vector<TarvicCandidate> four = {{'x', 3, 0.1f, false, 2}, {'y', 3, 0.8f, false, 2},
                                               {'z', 3, 0.7f, false, 2}, {'w', 3, 0.3f, false, 2}};
    struct Case {
        const char* what;
        std::vector<TarvicCandidate> candidates;
        int32_t value;
        float score;
        uint8_t maxAlternatives;
        std::string variants;  // values, best first
    };
    const Case cases[] = {
        {"no alternatives wanted", three, 'A', 0.567f, 0, ""},
        {"one candidate gives none", {{'A', 3, 0.567f, true, 2}}, 'A', 0.567f, 5, ""},
        {"three candidates, five wanted: two", three, 'A', 0.567f, 5, "CB"},
        {"three candidates, one wanted", three, 'A', 0.567f, 1, "C"},
        // Relabelled: nothing matches the chosen class, so the best M come out,
        // never more than candidates - 1.
        {"relabelled, two wanted", four, 'q', 0.95f, 2, "yz"},
        {"relabelled, nine wanted", four, 'q', 0.95f, 9, "yzw"},
        // The chosen class must match value, font and score to be removed.
        {"score differs from the candidate", three, 'A', 0.5f, 5, "AC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarvicResult result;
        TarvicBlock& block = result.blocks_.emplace_back();
        addLine(block, {makeChar({10, 20, 12, 18}, c.value, c.score, false, c.candidates)});
        result.calculateBox();
        const OcrResult out = toOcrResult(result, false, {100, 200}, c.maxAlternatives);
        ASSERT_EQ(out.blocks_.size(), 1u);
        const OcrLine& line = out.blocks_.front().lines_.front();
        ASSERT_EQ(line.chars_.size(), 3u);  // leading and trailing line feeds
        const CharWithVariants& p = *std::next(line.chars_.begin());
        EXPECT_EQ(p.char_.box, (Box{110, 220, 12, 18}));
        EXPECT_EQ(p.char_.value, c.value);
        EXPECT_EQ(p.char_.quality, uint8_t(c.score * 100.0f));
        EXPECT_EQ(p.char_.font, 3);
        EXPECT_EQ(p.char_.height, 18);
        EXPECT_TRUE(p.char_.isUncertain);
        std::string values;
        for (const OcrChar& v : p.variants_) {
            values.push_back(char(v.value));
            EXPECT_EQ(v.height, 10);
            EXPECT_FALSE(v.isUncertain);
            EXPECT_EQ(v.box, p.char_.box);
            EXPECT_EQ(v.score, 1.0f);
        }
        EXPECT_EQ(values, c.variants);
    }

    // Quality is the score in percent truncated toward zero, kept in 8 bits;
    // the value is the low 16 bits of the code.
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    addLine(block, {makeChar({0, 0, 5, 5}, 0x10041, 0.999f), makeChar({6, 0, 5, 5}, 'b', 2.625f),
                    makeChar({12, 0, 5, 5}, 'c', -0.015f)});
    const OcrResult out = toOcrResult(result, false, {0, 0}, 0);
    const OcrLine& line = out.blocks_.front().lines_.front();
    auto it = std::next(line.chars_.begin());
    EXPECT_EQ(it->char_.value, 0x41);
    EXPECT_EQ(it->char_.quality, 99);
    EXPECT_FALSE(it->char_.isUncertain);
    EXPECT_EQ((++it)->char_.quality, 6);  // 262 in 8 bits
    EXPECT_EQ((++it)->char_.quality, 255);  // -1 in 8 bits
}

TEST(TarvicResultTest, ReadingOrderOfLinesAndBlocks) {
    TarvicResult result;
    // Block 1 lies on the text row of block 0 but to its left, a few pixels
    // higher; block 2 lies entirely above both though further right.
    TarvicBlock& right = result.blocks_.emplace_back();
    right.box_ = cv::Rect(300, 105, 100, 40);
    // Lines 'a' and 'b' share rows (overlap 8 of 10 px) and are side by side:
    // left to right. 'c' sits below: top to bottom.
    addLine(right, {makeChar({360, 100, 10, 10}, 'b')});
    addLine(right, {makeChar({300, 130, 10, 10}, 'c')});
    addLine(right, {makeChar({320, 102, 10, 10}, 'a')});
    // A line left without characters is dropped.
    right.lines_.emplace_back().block_ = &right;

    TarvicBlock& left = result.blocks_.emplace_back();
    left.box_ = cv::Rect(10, 100, 100, 40);
    addLine(left, {makeChar({10, 100, 10, 10}, 'L')});

    TarvicBlock& top = result.blocks_.emplace_back();
    top.box_ = cv::Rect(500, 10, 50, 20);
    addLine(top, {makeChar({500, 10, 10, 10}, 'T')});

    // A block whose lines are all empty is dropped.
    TarvicBlock& empty = result.blocks_.emplace_back();
    empty.lines_.emplace_back();

    const OcrResult out = toOcrResult(result, false, {0, 0}, 0);
    std::vector<std::string> blocks;
    for (const OcrBlock& b : out.blocks_) {
        std::string s;
        for (const OcrLine& l : b.lines_) s += text(l);
        blocks.push_back(s);
    }
    EXPECT_EQ(blocks, (std::vector<std::string>{"|T|", "|L|", "|a|b|c|"}));
    // The block keeps its working box, even though its lines are elsewhere.
    EXPECT_EQ(std::next(out.blocks_.begin(), 2)->box_, (Box{300, 105, 100, 40}));
}

TEST(TarvicResultTest, LineOrderThresholds) {
    // Two one-character lines of 20 x 20; b's offset decides the order.
    struct Case {
        const char* what;
        cv::Rect a, b;
        bool aFirst;
    };
    const Case cases[] = {
        // Vertical overlap 5/20 = 0.25: side by side, so by x (b left of a).
        {"quarter overlap, side by side", {100, 0, 20, 20}, {0, 15, 20, 20}, false},
        // 4/20 = 0.2: by y.
        {"less than a quarter", {100, 0, 20, 20}, {0, 16, 20, 20}, true},
        // Horizontal overlap 2/20 = 0.1 still side by side.
        {"tenth horizontal overlap", {18, 0, 20, 20}, {0, 1, 20, 20}, false},
        // 3/20 > 0.1: by y.
        {"more than a tenth", {17, 0, 20, 20}, {0, 1, 20, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarvicResult result;
        TarvicBlock& block = result.blocks_.emplace_back();
        addLine(block, {makeChar(c.a, 'a')});
        addLine(block, {makeChar(c.b, 'b')});
        const OcrResult out = toOcrResult(result, false, {0, 0}, 0);
        const OcrLine& first = out.blocks_.front().lines_.front();
        EXPECT_EQ(text(first), c.aFirst ? "|a|" : "|b|");
    }
}

TEST(TarvicResultTest, StrayPiecesDoNotMoveALineInReadingOrder) {
    // Two lines of text over a picture to their right, whose pieces were
    // joined to them: the first line's piece reaches down to the second line,
    // the second line's reaches above the first. Each line is placed by the
    // rows most of its characters share (median top 100 against 130).
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    addLine(block, {makeChar({10, 130, 10, 10}, 'c'), makeChar({22, 130, 10, 10}, 'd'),
                    makeChar({500, 80, 20, 12}, '\'')});
    addLine(block, {makeChar({10, 100, 10, 10}, 'a'), makeChar({22, 100, 10, 10}, 'b'),
                    makeChar({500, 95, 20, 60}, 'x')});
    const OcrResult out = toOcrResult(result, false, {0, 0}, 0);
    std::string lines;
    for (const OcrLine& l : out.blocks_.front().lines_) lines += text(l);
    EXPECT_EQ(lines, "|abx|cd'|");
    // The output boxes still hold every character.
    EXPECT_EQ(out.blocks_.front().lines_.back().box_, (Box{10, 80, 510, 60}));
}

TEST(TarvicResultTest, OutputLineBoxIsUnionOfItsCharacters) {
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    TarvicLine& line = addLine(block, {makeChar({10, 10, 10, 20}, 'a'), makeChar({30, 5, 10, 20}, 'b')});
    line.box_ = cv::Rect(0, 0, 1, 1);  // stale
    const OcrResult out = toOcrResult(result, false, {2, 3}, 0);
    const OcrLine& o = out.blocks_.front().lines_.front();
    EXPECT_EQ(o.box_, (Box{12, 8, 30, 25}));
    EXPECT_EQ(o.chars_.front().char_.box, (Box{11, 13, 0, 0}));  // leading line feed
    EXPECT_EQ(o.chars_.back().char_.box, (Box{43, 8, 0, 0}));    // trailing line feed
}

TEST(TarvicResultTest, CalculateBoxUnitesChildrenAndKeepsBoxWithoutThem) {
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    TarvicLine& line = addLine(block, {makeChar({10, 10, 0, 0}, 'a'), makeChar({30, 5, 10, 20}, 'b')});
    TarvicLine& empty = block.lines_.emplace_back();
    empty.box_ = cv::Rect(50, 50, 5, 5);
    result.calculateBox();
    EXPECT_EQ(line.box_, cv::Rect(10, 5, 30, 20));  // the zero-size character counts
    EXPECT_EQ(empty.box_, cv::Rect(50, 50, 5, 5));
    EXPECT_EQ(block.box_, cv::Rect(10, 5, 45, 50));
    EXPECT_EQ(result.box_, block.box_);
}

TEST(TarvicResultTest, CopiesOwnShapesAndMovesShareThem) {
    TarvicShapeRef shape(new TarvicShape({{1, 4, 7}, {2, 3, 8}}));
    TarvicChar source = makeChar({1, 7, 4, 2}, 'a', 0.5f, true, {{'a', 3, 0.5f, true, 2}});
    source.shape_ = shape;
    EXPECT_EQ(shape->useCount_, 2u);

    TarvicChar copy(source);
    ASSERT_TRUE(copy.shape_);
    EXPECT_NE(copy.shape_.get(), shape.get());
    EXPECT_EQ(copy.shape_->useCount_, 1u);
    EXPECT_EQ(copy.shape_->runs_, shape->runs_);
    EXPECT_EQ(copy.candidates_.size(), 1u);

    TarvicChar assigned;
    assigned = copy;  // a fresh copy of the runs again
    EXPECT_NE(assigned.shape_.get(), copy.shape_.get());
    EXPECT_EQ(assigned.shape_->useCount_, 1u);
    EXPECT_EQ(copy.shape_->useCount_, 1u);

    TarvicChar moved(std::move(source));
    EXPECT_EQ(moved.shape_.get(), shape.get());
    EXPECT_EQ(shape->useCount_, 3u);
    EXPECT_EQ(moved.candidates_.size(), 1u);
    EXPECT_TRUE(source.candidates_.empty());

    // Copying a line points the copied characters at the new line; copying a
    // block points the copied lines at the new block.
    TarvicBlock block;
    TarvicLine& line = addLine(block, {makeChar({0, 0, 2, 2}, 'x'), makeChar({3, 0, 2, 2}, 'y')});
    const TarvicLine lineCopy(line);
    for (const TarvicChar& c : lineCopy.chars_) EXPECT_EQ(c.line_, &lineCopy);
    EXPECT_EQ(lineCopy.block_, &block);
    TarvicLine assignedLine;
    assignedLine = line;
    for (const TarvicChar& c : assignedLine.chars_) EXPECT_EQ(c.line_, &assignedLine);
    const TarvicBlock blockCopy(block);
    for (const TarvicLine& l : blockCopy.lines_) {
        EXPECT_EQ(l.block_, &blockCopy);
        for (const TarvicChar& c : l.chars_) EXPECT_EQ(c.line_, &l);
    }

    TarvicShape target({{0, 1, 0}});
    TarvicShape::appendRuns(target, TarvicShape({{5, 6, 1}}));
    EXPECT_EQ(target.runs_, (std::vector<TarvicRun>{{0, 1, 0}, {5, 6, 1}}));
    TarvicShape::appendRuns(target, TarvicShape());
    EXPECT_TRUE(target.runs_.empty());
    TarvicShape::appendRuns(target, TarvicShape({{5, 6, 1}}));
    EXPECT_TRUE(target.runs_.empty());
}

TEST(TarvicResultTest, CollectCharsAndAverageScore) {
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    addLine(block, {makeChar({0, 0, 2, 2}, 'a', 0.5f), makeChar({3, 0, 2, 2}, ' ', 0.1f)});
    addLine(block, {makeChar({0, 5, 2, 2}, 'b', 0.25f), makeChar({3, 5, 2, 2}, 0x2028, 0.3f),
                    makeChar({6, 5, 2, 2}, '\t', 0.3f)});
    const std::vector<TarvicChar*> chars = collectChars(result);
    ASSERT_EQ(chars.size(), 5u);
    EXPECT_EQ(chars[0]->value_, 'a');
    EXPECT_EQ(chars[2]->value_, 'b');
    EXPECT_FLOAT_EQ(averageCharScore(result), 0.375f);

    TarvicResult spaces;
    addLine(spaces.blocks_.emplace_back(),
            {makeChar({0, 0, 2, 2}, ' ', 1.0f), makeChar({0, 0, 2, 2}, 0x2029, 1.0f), makeChar({0, 0, 2, 2}, 13, 1.0f)});
    EXPECT_EQ(averageCharScore(spaces), 0.0f);
    EXPECT_EQ(averageCharScore(TarvicResult()), 0.0f);
}

}  // namespace
}  // namespace ocr
