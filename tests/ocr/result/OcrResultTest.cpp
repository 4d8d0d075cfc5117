/*
 * Covers the tree of blocks, lines and characters that holds an OCR result, from building it out
 * of UTF-8 text to reading it back as text. The layout tests pin the synthetic boxes given to such
 * text, and further tests cover iteration over empty parts, quality averages, trimming, equality
 * and box calculation. Boxes are cached at each level behind a flag, so a changed character
 * reaches the outer boxes only through a forced recalculation.
 */
#include "ocr/result/OcrResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ocr {
namespace {

OcrChar makeChar(uint16_t value, Box box, uint8_t quality = 100, float score = 1.0f) {
    OcrChar c;
    c.box = box;
    c.value = value;
    c.quality = quality;
    c.score = score;
    return c;
}

CharWithVariants position(uint16_t value, Box box, std::list<OcrChar> variants = {}) {
    return CharWithVariants{makeChar(value, box), std::move(variants)};
}

std::vector<size_t> linesPerBlock(const OcrResult& r) {
    std::vector<size_t> counts;
    for (const OcrBlock& b : r.blocks_) counts.push_back(b.lines_.size());
    return counts;
}

TEST(OcrResultTest, FromTextSplitsBlocksAndLines) {
    struct Case {
        std::string input;
        std::vector<size_t> lines;
        std::string text;
    };
    // A single separator starts a new line and a second one a new block, with CR and LF counting
    // separately, so CR LF splits blocks. Trailing separators create nothing. The constructor puts
    // a space before the first character. In the output each line ends in its own line feed, and
    // each block adds another.
    const Case cases[] = {
        {"AB", {1}, " AB\n\n"},
        {"A\nB", {2}, " A\nB\n\n"},
        {"A\n", {1}, " A\n\n"},
        {"A\n\nB", {1, 1}, " A\n\nB\n\n"},
        {"A\n\n\nB", {1, 2}, " A\n\n\nB\n\n"},  // the third separator is an empty first line
        {"A\r\nB", {1, 1}, " A\n\nB\n\n"},
        {"A\xE2\x80\xA8" "B", {2}, " A\nB\n\n"},  // U+2028
        {"A\n\n", {1}, " A\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        OcrResult r(c.input.data(), c.input.size());
        EXPECT_EQ(linesPerBlock(r), c.lines);
        EXPECT_EQ(r.text(), c.text);
        EXPECT_TRUE(r.boxCalculated_);
    }

    // Empty input gets neither the leading space nor a line, and its box does not count as
    // calculated.
    OcrResult empty("", 0);
    EXPECT_TRUE(empty.blocks_.empty());
    EXPECT_TRUE(empty.boundingBox_.isEmpty());
    EXPECT_FALSE(empty.boxCalculated_);
    EXPECT_EQ(empty.text(), "");
}

TEST(OcrResultTest, FromTextLayout) {
    OcrResult r(std::string_view("AB\nC"));
    ASSERT_EQ(r.blocks_.size(), 1u);
    const OcrBlock& block = r.blocks_.front();
    ASSERT_EQ(block.lines_.size(), 2u);
    const OcrLine& first = block.lines_.front();
    const OcrLine& second = block.lines_.back();

    std::vector<Box> boxes;
    for (const auto& p : first.chars_) boxes.push_back(p.char_.box);
    // The entries are the leading space, A, B and the line feed. Characters are 20 wide but
    // advance by 10, and the line feed sits 10 to the left of the last character: 11 - 10 = 1.
    const std::vector<Box> expectedFirst = {{0, 0, 20, 20}, {1, 0, 20, 20}, {11, 0, 20, 20}, {1, 0, 0, 0}};
    EXPECT_EQ(boxes, expectedFirst);
    // The stored box comes from the layout and is not the union of the character boxes: B spans 11
    // to 31, yet the box ends at 21.
    EXPECT_EQ(first.box_, (Box{0, 0, 21, 20}));
    EXPECT_TRUE(first.boxCalculated_);

    boxes.clear();
    for (const auto& p : second.chars_) boxes.push_back(p.char_.box);
    // Only the first line has the leading space, so C starts at 0 and its line feed lands at 0 -
    // 10 = -10.
    const std::vector<Box> expectedSecond = {{0, 20, 20, 20}, {-10, 20, 0, 0}};
    EXPECT_EQ(boxes, expectedSecond);
    EXPECT_EQ(second.box_, (Box{0, 20, 10, 20}));
    EXPECT_EQ(block.box_, (Box{0, 0, 21, 40}));
    EXPECT_EQ(r.boundingBox_, (Box{0, 0, 21, 40}));

    const OcrChar& lf = second.chars_.back().char_;
    EXPECT_EQ(lf.value, 10);
    EXPECT_EQ(lf.quality, 100);
    EXPECT_EQ(lf.height, 10);
    const OcrChar& c = second.chars_.front().char_;
    EXPECT_EQ(c.quality, 100);
    EXPECT_EQ(c.font, 0);
    EXPECT_EQ(c.height, 10);
    EXPECT_FLOAT_EQ(c.score, 1.0f);
    EXPECT_TRUE(second.chars_.front().variants_.empty());
}

TEST(OcrResultTest, TextLimitsAndEnds) {
    OcrResult ab(std::string_view("AB"));
    EXPECT_EQ(ab.textFrom(OcrResultCharIterator(&ab), 2), " A");
    // The four characters are the space, A, B and the line feed.
    EXPECT_EQ(ab.textFrom(OcrResultCharIterator(&ab), 4), " AB\n\n");  // the block-end line feed is not counted

    std::list<CharWithVariants> only{position('X', Box{0, 0, 5, 5})};
    std::list<OcrLine> lines{OcrLine(only, Box{})};
    OcrResult single({OcrBlock(lines, Box{})}, Box{});
    // A result whose only character is X yields no text at all.
    EXPECT_EQ(single.text(), "");
    EXPECT_EQ(OcrResult().text(), "");
}

TEST(OcrResultTest, TextJoinsSurrogatePairs) {
    const std::string text = "a\xF0\x9F\x98\x80\xC3\xA4";  // a, U+1F600, U+00E4
    OcrResult r(text.data(), text.size());
    // Character values have 16 bits, so U+1F600 is stored as the two halves D83D and DE00, each at
    // its own position. Writing the text must join them into one four-byte UTF-8 sequence.
    ASSERT_EQ(r.blocks_.front().lines_.front().chars_.size(), 6u);  // space, a, two halves, ä, line feed
    EXPECT_EQ(r.text(), " " + text + "\n\n");
}

TEST(OcrResultTest, IteratorSkipsEmptyLinesAndBlocks) {
    // Empty parts stand before, between and after the filled lines, so the iterator has to skip
    // them both when it is created and when it advances.
    std::list<OcrBlock> blocks;
    blocks.emplace_back();  // no lines
    std::list<OcrLine> lines1;
    lines1.emplace_back();  // no characters
    lines1.emplace_back(std::list<CharWithVariants>{position('a', Box{0, 0, 5, 5}), position('b', Box{5, 0, 5, 5})},
                        Box{});
    lines1.emplace_back();
    blocks.emplace_back(std::move(lines1), Box{});
    std::list<OcrLine> lines2;
    lines2.emplace_back();
    blocks.emplace_back(std::move(lines2), Box{});  // only an empty line
    std::list<OcrLine> lines3;
    lines3.emplace_back(std::list<CharWithVariants>{position('c', Box{0, 9, 5, 5})}, Box{});
    blocks.emplace_back(std::move(lines3), Box{});
    OcrResult r(std::move(blocks), Box{}, false);

    std::string seen;
    std::vector<bool> flags;
    OcrResultCharIterator it(&r);
    while (!it.atEnd()) {
        seen.push_back(static_cast<char>(it.current().value));
        bool atEnd = false;
        // The flag turns true on the very step that leaves the last character, here c.
        it.advance(atEnd);
        flags.push_back(atEnd);
    }
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));
    bool atEnd = false;
    // Advancing past the end is allowed and reports the end again.
    it.advance(atEnd);
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(r.text(), "abc\n");  // the line of ab is not its block's last line

    EXPECT_TRUE(OcrResultCharIterator(nullptr).atEnd());
    OcrResult empty;
    EXPECT_TRUE(OcrResultCharIterator(&empty).atEnd());
}

TEST(OcrResultTest, WeightedQuality) {
    std::list<CharWithVariants> chars{position('l', Box{0, 0, 5, 5}), position('.', Box{5, 0, 5, 5})};
    chars.back().char_.quality = 50;
    OcrLine line(chars, Box{});
    // The weight depends on the character: l counts 0.9 and the full stop 0.96, giving 100 * 0.9 =
    // 90 and 50 * 0.96 = 48.
    EXPECT_EQ(line.weightedQuality(), 90 + 48);

    std::list<CharWithVariants> more{position('A', Box{0, 0, 5, 5}), position('#', Box{5, 0, 5, 5})};
    more.front().char_.score = 1.5f;  // 150
    more.back().char_.quality = 10;   // trunc(10 * 0.9) = 9
    std::list<OcrLine> lines{line, OcrLine(more, Box{})};
    OcrResult r({OcrBlock(lines, Box{})}, Box{});
    // The average is taken over characters, not lines, and integer division cuts 297 / 4 to 74.
    EXPECT_EQ(r.averageWeightedQuality(), (138 + 150 + 9) / 4);
    // No characters give 0 instead of a division by zero.
    EXPECT_EQ(OcrResult().averageWeightedQuality(), 0);
}

TEST(OcrResultTest, TrimmedLineAndLineFeeds) {
    std::list<CharWithVariants> chars{position(' ', Box{0, 0, 4, 10}), position('A', Box{4, 0, 6, 10}),
                                      position(' ', Box{10, 0, 3, 12}), position('B', Box{13, 2, 6, 10}),
                                      position('\n', Box{20, 2, 0, 0})};
    // Whitespace goes from both ends only, so the inner space stays and still shapes the box. The
    // box runs from A at 4 to the end of B at 13 + 6 = 19, which makes it 15 wide.
    OcrLine trimmed = makeTrimmedLine(chars);
    std::string values;
    for (const auto& p : trimmed.chars_) values.push_back(static_cast<char>(p.char_.value));
    EXPECT_EQ(values, "A B");
    EXPECT_EQ(trimmed.box_, (Box{4, 0, 15, 12}));
    EXPECT_TRUE(trimmed.boxCalculated_);

    EXPECT_TRUE(makeTrimmedLine({position('\t', Box{0, 0, 4, 4}), position(0x2029, Box{4, 0, 4, 4})}).chars_.empty());

    trimmed.prependLineFeed();
    trimmed.appendLineFeed();
    // The leading line feed goes one to the left of the first character, 4 - 1 = 3. The trailing
    // one goes one past the right edge of the last, 13 + 6 + 1 = 20, at that character's y of 2.
    EXPECT_EQ(trimmed.chars_.front().char_.box, (Box{3, 0, 0, 0}));
    EXPECT_EQ(trimmed.chars_.back().char_.box, (Box{20, 2, 0, 0}));
    EXPECT_EQ(trimmed.box_, (Box{4, 0, 15, 12}));  // zero-size characters never widen a box

    OcrLine prepended;
    prepended.prependLineFeed();
    OcrLine appended;
    appended.appendLineFeed();
    // With no neighbour to go by, the positions fit the same offsets applied to a zero-size box at
    // -1, -1.
    EXPECT_EQ(prepended.chars_.front().char_.box, (Box{-2, -1, 0, 0}));
    EXPECT_EQ(appended.chars_.front().char_.box, (Box{0, -1, 0, 0}));
    EXPECT_TRUE(appended.box_.isEmpty());
}

TEST(OcrResultTest, LineEquality) {
    OcrLine a({position('A', Box{0, 0, 5, 5}, {makeChar('4', Box{0, 0, 5, 5})})}, Box{});
    a.calculateBox();
    OcrLine same = a;
    same.boxCalculated_ = false;  // not compared
    EXPECT_TRUE(a == same);

    OcrLine otherVariant = a;
    otherVariant.chars_.front().variants_.front().value = 'H';
    EXPECT_FALSE(a == otherVariant);
    OcrLine nearScore = a;
    nearScore.chars_.front().char_.score += 1e-6f;
    // Scores are compared with a tolerance, so a difference of about 1e-6 does not matter.
    EXPECT_TRUE(a == nearScore);
    OcrLine otherBox = a;
    otherBox.box_ = Box{0, 0, 6, 5};
    EXPECT_FALSE(a == otherBox);

    // Two empty lines do not compare equal, so == cannot serve as a test for emptiness.
    EXPECT_FALSE(OcrLine() == OcrLine());
}

TEST(OcrResultTest, CalculateBoxForcedAndUnforced) {
    OcrLine line({position('A', Box{0, 0, 10, 10}), position('B', Box{10, 0, 10, 10}),
                  position('\n', Box{50, 50, 0, 0})},
                 Box{});
    OcrBlock block({line}, Box{});
    OcrResult r({block}, Box{});
    r.calculateBox(false);
    // The line feed at 50, 50 has no size and does not stretch the box.
    EXPECT_EQ(r.boundingBox_, (Box{0, 0, 20, 10}));
    EXPECT_TRUE(r.boxCalculated_);

    // A change without recomputation: the unforced pass keeps the stored box.
    r.blocks_.front().lines_.front().chars_.front().char_.box = Box{0, 0, 40, 10};
    r.calculateBox(false);
    EXPECT_EQ(r.boundingBox_, (Box{0, 0, 20, 10}));
    r.calculateBox(true);
    EXPECT_EQ(r.boundingBox_, (Box{0, 0, 40, 10}));
    // The forced pass recalculates the inner levels too, so the block's box follows the changed
    // character.
    EXPECT_EQ(r.blocks_.front().box_, (Box{0, 0, 40, 10}));
}

}  // namespace
}  // namespace ocr
