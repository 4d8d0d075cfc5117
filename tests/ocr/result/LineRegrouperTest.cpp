/*
 * Tests merging lines of equal height across blocks, and reducing whitespace runs to one position.
 * Most inputs are blocks built by hand from characters with given boxes, each line closed by a
 * line feed; one test uses rendered text. The processors change the result in place, and values()
 * then gives its text with bars between lines. Boxes and flags are checked separately, as the text
 * does not show them.
 */
#include "ocr/result/LineRegrouper.h"

#include <gtest/gtest.h>

#include "ocr/result/WhitespaceNormalizer.h"
#include "tests/ocr/result/RenderedText.h"

namespace ocr {
namespace {

using testing::renderedResult;
using testing::values;

// The quality of 90 differs from the 100 expected of a line feed, which lets a test tell the two
// apart after a merge.
CharWithVariants at(uint16_t value, Box box) {
    CharWithVariants p;
    p.char_.value = value;
    p.char_.quality = 90;
    p.char_.box = box;
    return p;
}

// The line feed matters for merging: it becomes the blank between two joined lines.
OcrLine lineOf(std::list<CharWithVariants> chars) {
    OcrLine line(std::move(chars), Box{});
    line.appendLineFeed();
    return line;
}

TEST(LineRegrouperTest, SpanBox) {
    EXPECT_TRUE(lineSpanBox({}).isEmpty());
    EXPECT_EQ(lineSpanBox({at('a', Box{3, 4, 5, 6})}), (Box{3, 4, 5, 6}));
    // Horizontally the box runs from the first left edge to the last right edge. Top and height
    // are averages: (10 + 14) / 2 = 12 and (20 + 10) / 2 = 15.
    EXPECT_EQ(lineSpanBox({at('a', Box{0, 10, 5, 20}), at('b', Box{10, 14, 5, 10})}), (Box{0, 12, 15, 15}));
    // Halves are cut toward zero: -1.5 gives -1 and 2.5 gives 2.
    EXPECT_EQ(lineSpanBox({at('a', Box{0, -3, 5, 4}), at('b', Box{10, 0, 5, 1})}), (Box{0, -1, 15, 2}));
}

TEST(LineRegrouperTest, LinesAtDifferentHeightsStayApart) {
    OcrResult r(std::list<OcrBlock>{OcrBlock({lineOf({at('A', Box{0, 100, 10, 20}), at(' ', Box{10, 100, 8, 20}),
                                                      at('B', Box{18, 100, 10, 20})}),
                                              lineOf({at('C', Box{0, 300, 10, 20})})},
                                             Box{})},
                Box{}, true);
    // Set away from 1 so that the reset checked below is visible.
    r.transform_(0, 0) = 3.0;
    LineRegrouper().process(r);
    EXPECT_EQ(values(r), "|A B|C|");
    ASSERT_EQ(r.blocks_.size(), 1u);
    EXPECT_EQ(r.blocks_.front().lines_.size(), 2u);
    EXPECT_FALSE(r.flipped_);
    EXPECT_EQ(r.transform_(0, 0), 1.0);
    EXPECT_FALSE(r.boxCalculated_);
}

TEST(LineRegrouperTest, SameHeightLinesOfTwoBlocksMergeByX) {
    // The later block stands left of the earlier one at the same height.
    std::list<OcrBlock> blocks;
    blocks.push_back(OcrBlock({lineOf({at('C', Box{40, 10, 10, 20}), at('D', Box{52, 10, 10, 20})})}, Box{}));
    blocks.push_back(OcrBlock({lineOf({at('A', Box{0, 10, 10, 20}), at('B', Box{12, 12, 10, 16})})}, Box{}));
    blocks.push_back(OcrBlock({lineOf({at('E', Box{0, 60, 10, 20})})}, Box{}));
    OcrResult r(std::move(blocks), Box{});
    LineRegrouper().process(r);
    EXPECT_EQ(values(r), "|AB CD|E|");

    // The line feed that ended up between B and C spans the gap between them.
    const auto& merged = r.blocks_.front().lines_.front().chars_;
    const CharWithVariants& gap = *std::next(merged.begin(), 3);
    EXPECT_EQ(gap.char_.value, ' ');
    // Runs from B's right edge, 22, to C's left edge, 40. Top and height are the averages of B and
    // C: (12 + 10) / 2 = 11 and (16 + 20) / 2 = 18.
    EXPECT_EQ(gap.char_.box, (Box{22, 11, 18, 18}));
    EXPECT_EQ(gap.char_.quality, 100);  // otherwise the line feed's own fields
}

TEST(LineRegrouperTest, ALineIsMergedOnlyOnce) {
    // The low line d overlaps both the tall line a and the line c, which do
    // not overlap enough with each other: d joins a, and its characters are
    // not taken a second time by c.
    auto word = [](uint16_t v, int16_t x, int16_t y, int16_t h) {
        // The sum x + 12 is an int, and brace initialization refuses to narrow it without the
        // cast.
        return lineOf({at(v, Box{x, y, 10, h}), at(v, Box{static_cast<int16_t>(x + 12), y, 10, h})});
    };
    // Vertically a spans 8 to 35, c 15 to 43 and d 15 to 32. All of d lies within both others, but
    // a and c share only 20 of their 27 and 28 pixels, which is too little to merge.
    OcrResult r(std::list<OcrBlock>{OcrBlock({word('a', 0, 8, 27), word('c', 200, 15, 28), word('d', 300, 15, 17)},
                                             Box{})},
                Box{});
    LineRegrouper().process(r);
    EXPECT_EQ(values(r), "|aa dd|cc|");
}

TEST(LineRegrouperTest, RenderedFramesAtTheSameHeightBecomeOneLine) {
    OcrResult left = renderedResult({"NET 12.00", "TAX 2.28"});
    OcrResult right = renderedResult({"NET 12.00", "TAX 2.28"}, 200, 3);
    // Chaining the blocks puts the lines to be joined into different blocks, the left frame's
    // first.
    std::list<OcrBlock> both = left.blocks_;
    both.insert(both.end(), right.blocks_.begin(), right.blocks_.end());
    OcrResult r(std::move(both), Box{});
    LineRegrouper().process(r);
    ASSERT_EQ(r.blocks_.front().lines_.size(), 2u);
    EXPECT_EQ(values(r), "|NET 12.00 NET 12.00|TAX 2.28 TAX 2.28|");
}

TEST(LineRegrouperTest, WhitespaceRunsBecomeOnePosition) {
    std::list<OcrBlock> blocks;
    // Holds a run of a space and a tab between A and B, and a second line of nothing but
    // whitespace, including the Unicode line separator 0x2028.
    blocks.push_back(OcrBlock({lineOf({at(' ', Box{0, 0, 4, 20}), at('A', Box{4, 0, 10, 20}), at(' ', Box{14, 0, 6, 20}),
                                       at('\t', Box{20, 2, 6, 22}), at('B', Box{26, 0, 10, 20})}),
                               lineOf({at(' ', Box{0, 40, 5, 5}), at(0x2028, Box{5, 40, 5, 5})})},
                              Box{}));
    blocks.push_back(OcrBlock({lineOf({at('\t', Box{0, 80, 5, 5})})}, Box{}));
    blocks.push_back(OcrBlock({lineOf({at('C', Box{0, 90, 5, 5})})}, Box{}));
    OcrResult r(std::move(blocks), Box{}, true);
    WhitespaceNormalizer().process(r);
    EXPECT_EQ(values(r), "|A B|C|");
    ASSERT_EQ(r.blocks_.size(), 2u);  // the block of only whitespace is gone
    // The whitespace-only second line is dropped while its block stays, since the first line still
    // has text.
    EXPECT_EQ(r.blocks_.front().lines_.size(), 1u);
    const CharWithVariants& run = *std::next(r.blocks_.front().lines_.front().chars_.begin(), 2);
    // The union of both boxes in the run: x from 14 to 26, and y from 0 to the tab's lower edge at
    // 2 + 22 = 24.
    EXPECT_EQ(run.char_.box, (Box{14, 0, 12, 24}));
    EXPECT_FALSE(r.flipped_);
}

}  // namespace
}  // namespace ocr
