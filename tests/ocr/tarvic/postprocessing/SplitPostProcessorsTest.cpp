// The horizontal and vertical split post-processors on hand-made shapes with
// a fixed reading of the pieces they cut.

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/VerticalSplitPostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

struct Reading {
    int32_t value = -1;
    float score = 0.0f;
    bool certain = false;
    /// A second, certain candidate when `other` is not -1.
    int32_t other = -1;
    float otherScore = 0.0f;
};
using Reader = std::function<Reading(const cv::Rect&)>;

void apply(TarvicChar& c, const Reading& r) {
    c.value_ = r.value;
    c.score_ = r.score;
    c.certain_ = r.certain;
    c.candidates_ = {cand(r.value, r.score, r.certain)};
    if (r.other != -1) c.candidates_.push_back(cand(r.other, r.otherScore));
}

/// Reads every piece as `read` says from its box.
class FixedHorizontalSplit : public HorizontalSplitPostProcessor {
public:
    explicit FixedHorizontalSplit(Reader read) : HorizontalSplitPostProcessor(nullptr), read_(std::move(read)) {}
    void classifyPieces(const std::vector<TarvicChar*>& pieces, const TarvicChar&, const TarvicImageSet&,
                        const TarvicEngineOptions&) override {
        for (TarvicChar* p : pieces) {
            apply(*p, read_(p->box_));
            boxes.push_back(p->box_);
        }
    }
    void classifyStepPiece(TarvicChar& piece, const StepCut*, const StepCut*, const TarvicChar&, const TarvicImageSet&,
                           const TarvicEngineOptions&) override {
        apply(piece, read_(piece.box_));
        stepBoxes.push_back(piece.box_);
    }
    std::vector<cv::Rect> boxes;
    std::vector<cv::Rect> stepBoxes;

private:
    Reader read_;
};

class FixedVerticalSplit : public VerticalSplitPostProcessor {
public:
    explicit FixedVerticalSplit(Reader read) : VerticalSplitPostProcessor(nullptr), read_(std::move(read)) {}
    void classify(const std::vector<TarvicChar*>& chars, const TarvicImageSet&, const TarvicEngineOptions&) override {
        for (TarvicChar* c : chars) {
            apply(*c, read_(c->box_));
            boxes.push_back(c->box_);
        }
    }
    std::vector<cv::Rect> boxes;

private:
    Reader read_;
};

/// A character whose shape is the set pixels of `mask`, placed at `origin`.
TarvicChar shapedChar(const cv::Mat& mask, cv::Point origin, int32_t value, float score, bool certain) {
    std::vector<TarvicRun> runs;
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols;) {
            if (!mask.at<uint8_t>(y, x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < mask.cols && mask.at<uint8_t>(y, x)) ++x;
            runs.push_back({origin.x + start, origin.x + x - 1, origin.y + y});
        }
    }
    TarvicChar c = makeChar(cv::boundingRect(mask) + origin, value, score, {cand(value, score, certain)}, certain);
    c.shape_ = TarvicShapeRef(new TarvicShape(std::move(runs)));
    return c;
}

/// Two upright bars 10 wide and 24 high, 4 apart, joined at mid height by a
/// bridge 3 rows thick: two touching glyphs.
cv::Mat touchingBars() {
    cv::Mat mask(24, 24, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 10, 24)).setTo(1);
    mask(cv::Rect(14, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 11, 4, 3)).setTo(1);
    return mask;
}

TarvicImageSet pageOf(cv::Size size) {
    cv::Mat page(size, CV_8UC1, cv::Scalar(255));
    return TarvicImageSet(page, page, page);
}

std::string splitText(HorizontalSplitPostProcessor& split, TarvicChar c, const TarvicEngineOptions& options = {},
                      cv::Size page = {200, 100}) {
    TarvicResult result = resultOf({{std::move(c)}});
    OcrEngineDelegate delegate;
    split.process(result, pageOf(page), options, delegate);
    return textOf(result);
}

/// The reading of two touching bars whose left piece reads `left` and right
/// piece `right`, read `whole` at `score` (uncertain) as one character.
std::string splitPair(const Reading& left, const Reading& right, int32_t whole, float score) {
    FixedHorizontalSplit split([&](const cv::Rect& box) { return box.x <= 20 ? left : right; });
    return splitText(split, shapedChar(touchingBars(), {20, 30}, whole, score, false));
}

}  // namespace

TEST(HorizontalSplitTest, CutsAtTheBridgeBetweenTouchingGlyphs) {
    const TarvicChar c = shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false);
    // The profile's valley lies over the bridge; the cuts are the two ends
    // and the valley.
    EXPECT_EQ(HorizontalSplitPostProcessor::cutColumns(c), (std::vector<int32_t>{0, 11, 23}));
    // A flat block has no valley.
    cv::Mat flat(24, 24, CV_8UC1, cv::Scalar(1));
    EXPECT_TRUE(HorizontalSplitPostProcessor::cutColumns(shapedChar(flat, {20, 30}, 'H', 0.4f, false)).empty());

    // Piece boxes take the columns a to b, both included; the shape is
    // restricted to the piece.
    const ShapeBounds bounds(*c.shape_, {200, 100});
    EXPECT_EQ(bounds.box_, cv::Rect(20, 30, 24, 24));
    EXPECT_EQ(bounds.pieceBox(20, 32), cv::Rect(20, 30, 13, 24));
    EXPECT_EQ(bounds.pieceBox(19, 32), cv::Rect());  // starts left of the shape
    EXPECT_EQ(bounds.pieceBox(32, 20), cv::Rect());
    const TarvicShapeRef left = restrictShape(*c.shape_, {20, 30, 12, 24});
    for (const TarvicRun& run : left->runs_) EXPECT_LE(run.last, 31);
}

TEST(HorizontalSplitTest, HyphenHalvesOfOneCutBecomeOneHyphen) {
    // An 8 and the two halves of the hyphen after it; the second half starts
    // `start` (the first ends at column 27) and reads `second`.
    const struct {
        const char* name;
        int start;
        char second;
        const char* expected;
    } cases[] = {
        {"overlapping by a column", 27, '-', "8-"},
        {"touching", 28, '-', "8-"},
        {"a column between", 29, '-', "8--"},
        {"a low line", 28, '_', "8-_"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> pieces = {makeChar({0, 0, 12, 20}, '8', 0.9f, {cand('8', 0.9f)}),
                                          makeChar({20, 9, 8, 3}, '-', 0.8f, {cand('-', 0.8f)}),
                                          makeChar({c.start, 8, 8, 4}, c.second, 0.95f, {cand(c.second, 0.95f)})};
        joinCutBars(pieces);
        std::string text;
        for (const TarvicChar& p : pieces) text += char(p.value_);
        EXPECT_EQ(text, c.expected) << c.name;
        if (pieces.size() != 2) continue;
        // The union of both boxes, read as the half that scored higher.
        EXPECT_EQ(pieces[1].box_, cv::Rect(20, 8, c.start + 8 - 20, 4)) << c.name;
        EXPECT_FLOAT_EQ(pieces[1].score_, 0.95f) << c.name;
    }
}

TEST(HorizontalSplitTest, PieceBoxTrimsAThinTailAndEmptyTop) {
    // A speck, eight empty rows, a bar 6 wide and 30 high with a block 6
    // wide beside its top, and a tail 2 wide and 10 high under the bar.
    cv::Mat mask(49, 20, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 3, 1)).setTo(1);
    mask(cv::Rect(0, 9, 6, 30)).setTo(1);
    mask(cv::Rect(14, 9, 6, 10)).setTo(1);
    mask(cv::Rect(0, 39, 2, 10)).setTo(1);
    const TarvicChar c = shapedChar(mask, {0, 0}, 'l', 0.5f, false);
    const ShapeBounds bounds(*c.shape_, {100, 100});
    // The tail is cut to its first row; the speck and the empty rows go.
    EXPECT_EQ(bounds.pieceBox(0, 19), cv::Rect(0, 9, 20, 31));

    // Only a tail with ink in the piece's first or last column is a
    // neighbour's stroke run in through the cut; one clear of both sides is
    // the glyph's own stem (a 4's below its bar) and keeps its rows.
    const std::pair<int32_t, int32_t> tails[] = {{0, 31}, {1, 40}, {9, 40}, {17, 40}, {18, 31}};
    for (const auto& [column, height] : tails) {
        cv::Mat stem(49, 20, CV_8UC1, cv::Scalar(0));
        stem(cv::Rect(0, 9, 20, 30)).setTo(1);
        stem(cv::Rect(column, 39, 2, 10)).setTo(1);
        const TarvicChar four = shapedChar(stem, {0, 0}, '4', 0.5f, false);
        EXPECT_EQ(ShapeBounds(*four.shape_, {100, 100}).pieceBox(0, 19), cv::Rect(0, 9, 20, height))
            << "tail at column " << column;
    }
}

TEST(HorizontalSplitTest, BarEndsOverASpanGoOnBothSidesOnly) {
    // A body 20 wide and 20 high (the O) with stubs of its neighbours on
    // either side: on the left `left` columns wide in rows `leftRows` and
    // `leftFoot`, on the right 2 wide in rows `rightRows` (none when empty).
    // The top and bottom 8 rows (0.4 of 20) are bar and foot rows; at most
    // 0.17 of the span's width goes from a side (4 of 26, not 5 of 27).
    const struct {
        const char* name;
        int left;
        cv::Range leftRows, leftFoot, rightRows;
        bool trimmed;
    } cases[] = {
        {"bar ends on both sides", 3, {0, 3}, {0, 0}, {0, 3}, true},
        {"a left bar end down to the band's last row", 3, {0, 8}, {0, 0}, {0, 3}, true},
        {"a left bar end into the middle rows", 3, {0, 9}, {0, 0}, {0, 3}, false},
        {"a bar end and a foot on the left", 3, {0, 3}, {12, 20}, {0, 3}, true},
        {"a bar end and a foot from the middle rows", 3, {0, 3}, {11, 20}, {0, 3}, false},
        {"a foot but no bar end on the left", 3, {0, 0}, {12, 20}, {0, 3}, false},
        {"a bar end on one side only", 3, {0, 3}, {0, 0}, {0, 0}, false},
        {"a left bar end 4 of 26 columns wide", 4, {0, 3}, {0, 0}, {0, 3}, true},
        {"a left bar end 5 of 27 columns wide", 5, {0, 3}, {0, 0}, {0, 3}, false},
    };
    for (const auto& c : cases) {
        const int width = c.left + 20 + 2;
        cv::Mat mask(20, width, CV_8UC1, cv::Scalar(0));
        mask.colRange(c.left, c.left + 20).setTo(1);
        for (const cv::Range& rows : {c.leftRows, c.leftFoot}) {
            if (!rows.empty()) mask(rows, cv::Range(0, c.left)).setTo(1);
        }
        if (!c.rightRows.empty()) mask(c.rightRows, cv::Range(c.left + 20, width)).setTo(1);
        const TarvicChar span = shapedChar(mask, {30, 10}, 'O', 0.3f, false);
        const cv::Rect box(30, 10, width, 20);
        const cv::Rect expected = c.trimmed ? cv::Rect(30 + c.left, 10, 20, 20) : box;
        EXPECT_EQ(withoutBarEnds(*span.shape_, box), expected) << c.name;
    }
}

TEST(HorizontalSplitTest, ASpanReadWithoutBarEndsKeepsOnlyAWellReadRoundGlyph) {
    // The span read with the bar ends: an uncertain '@' at 0.3.
    const TarvicChar span = makeChar({30, 10, 20, 20}, '@', 0.3f, {});
    const struct {
        int32_t value;
        float score;
        bool taken;
    } cases[] = {
        {'O', 0.75f, true}, {'Q', 0.6f, true}, {'0', 0.6f, true},
        {'O', 0.51f, true}, {'O', 0.49f, false},  // kRoundUnderBarsScore
        {'m', 0.7f, false}, {'n', 0.64f, false}, {'M', 0.6f, false}, {'o', 0.8f, false},
    };
    for (const auto& c : cases) {
        const TarvicChar barFree = makeChar({33, 10, 16, 20}, c.value, c.score, {});
        EXPECT_EQ(takesBarFreeReading(barFree, span), c.taken) << char(c.value) << " " << c.score;
    }
    // Never one that adds less to a path than the reading with the bar ends.
    EXPECT_FALSE(takesBarFreeReading(makeChar({33, 10, 16, 20}, 'O', 0.6f, {}), makeChar({30, 10, 20, 20}, 'B', 0.7f, {})));
}

TEST(HorizontalSplitTest, ThePrecedingGlyphsEndHangingOverAPieceGoesWhenTheBodyBulgesLeftOfIt) {
    // A ring 12 columns wide and 7 rows high, its left side at column 0,
    // under rows hanging from the cut at column 0 (the piece's middle is
    // column 6).
    const std::vector<std::string> ring = {
        "....######..", "..###....##.", ".###......##", "###.......##", ".###......##", "..###....##.", "....######..",
    };
    const auto arm = [](int rows) {  // an arm end `rows` high, its foot at column 3
        std::vector<std::string> top(size_t(rows - 1), "#####.......");
        top.push_back("...###......");
        return top;
    };
    const struct {
        const char* name;
        std::vector<std::string> top;
        int hanging;  // 0 when the box stays
    } cases[] = {
        {"a T's arm end over an o", {"#####.......", "######......", "...###......"}, 3},
        {"an arm end 2 rows high", {"######......", "...###......"}, 2},
        {"one row", {"######......"}, 0},  // kHangingTopRows
        {"7 rows over 7 (half the height)", arm(7), 7},
        {"8 rows over 7", arm(8), 0},  // kHangingTopShare
        {"an ascender standing over its bowl", {"###.........", "###.........", "###........."}, 0},
        {"ink clear of the cut", {".#####......", "..####......", "...###......"}, 0},
        {"a top row up to the middle column", {"#######.....", "######......", "...###......"}, 3},
        {"a top row past the middle column", {"########....", "######......", "...###......"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows = c.top;
        rows.insert(rows.end(), ring.begin(), ring.end());
        TarvicChar piece = drawnChar(rows, 'b', 0.6f, {});
        const cv::Rect box = piece.box_;
        const cv::Rect expected =
            c.hanging ? cv::Rect(0, c.hanging, box.width, box.height - c.hanging) : box;
        EXPECT_EQ(withoutHangingTop(*piece.shape_, box), expected) << c.name;
    }
    // The piece read without them takes their place as an o read at 0.5 or
    // more (kHungRingScore) that adds more to a path.
    const TarvicChar withArm = makeChar({0, 0, 12, 10}, 'b', 0.45f, {});
    const struct {
        int32_t value;
        float score;
        bool taken;
    } readings[] = {{'o', 0.88f, true}, {'o', 0.5f, true}, {'o', 0.49f, false}, {'c', 0.9f, false}, {'e', 0.9f, false}};
    for (const auto& r : readings) {
        EXPECT_EQ(takesHangFreeReading(makeChar({0, 3, 12, 7}, r.value, r.score, {}), withArm), r.taken)
            << char(r.value) << " " << r.score;
    }
    EXPECT_FALSE(takesHangFreeReading(makeChar({0, 3, 12, 7}, 'o', 0.6f, {}), makeChar({0, 0, 12, 10}, 'b', 0.7f, {})));
}

TEST(HorizontalSplitTest, AnOUnderTheArmEndOfTheTBeforeItIsReadWithoutIt) {
    // A serif T 12 wide whose arm runs on to column 17 and drops a serif in
    // rows 4 to 6 at columns 15 to 17, onto the top of an o in rows 7 to 23
    // at columns 12 to 27: cut in the arm's valley, the o's piece carries
    // the arm end and reads b; read without it, o.
    cv::Mat mask(24, 28, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 18, 4)).setTo(1);    // the arm
    mask(cv::Rect(4, 0, 4, 24)).setTo(1);    // the stem
    mask(cv::Rect(15, 4, 3, 3)).setTo(1);    // the arm's serif
    cv::ellipse(mask, {20, 15}, {7, 8}, 0, 0, 360, cv::Scalar(1), 3);
    const struct {
        float score;
        const char* text;
    } cases[] = {{0.88f, "To"}, {0.49f, "Tb"}};
    for (const auto& c : cases) {
        // The T reads so up to the valley, the piece from there to the o's
        // right side b, and that piece without its top rows o; all else
        // badly.
        FixedHorizontalSplit split([&](const cv::Rect& box) {
            const bool toTheRight = box.x > 20 && box.x <= 32 && box.x + box.width == 48;
            if (box.x == 20 && box.width <= 10) return Reading{'T', 0.9f, true};
            if (toTheRight && box.y > 30) return Reading{'o', c.score, true};
            if (toTheRight) return Reading{'b', 0.45f, false};
            return Reading{'m', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(mask, {20, 30}, 'M', 0.3f, false)), c.text) << c.score;
    }
}

TEST(HorizontalSplitTest, PieceBoxDropsANeighboursStrokeInATopCorner) {
    // A body 13 wide in rows 6 to 20 and a fragment in rows 0 to 3 of a piece
    // 21 high, cut from a character with the next glyph: the fragment goes when it runs out through a side and keeps to
    // the third of the width at that side, above the empty rows 4 and 5.
    const struct {
        const char* name;
        int width;              // the piece's width
        cv::Rect fragment;      // rows 0 to 3 unless said
        cv::Rect expected;
    } cases[] = {
        {"left corner", 17, {0, 0, 3, 4}, {2, 6, 13, 15}},
        {"right corner", 17, {14, 0, 3, 4}, {2, 6, 13, 15}},
        {"within 5.67 columns", 17, {0, 0, 5, 4}, {2, 6, 13, 15}},
        {"past a third", 17, {0, 0, 6, 4}, {0, 0, 15, 21}},
        {"clear of the sides", 17, {7, 0, 3, 4}, {2, 0, 13, 21}},
        {"joined to the body", 17, {0, 0, 3, 7}, {0, 0, 15, 21}},
        {"a piece under half the height wide", 10, {0, 0, 2, 4}, {0, 0, 9, 21}},
        {"a piece over half the height wide", 11, {0, 0, 2, 4}, {2, 6, 8, 15}},
    };
    for (const auto& c : cases) {
        // The piece starts at column 10, between glyphs 9 wide on either side.
        cv::Mat mask(21, c.width + 20, CV_8UC1, cv::Scalar(0));
        cv::Mat piece = mask.colRange(10, 10 + c.width);
        piece(cv::Rect(2, 6, std::min(13, c.width - 3), 15)).setTo(1);
        piece(c.fragment).setTo(1);
        mask(cv::Rect(0, 6, 9, 15)).setTo(1);
        mask(cv::Rect(c.width + 11, 6, 9, 15)).setTo(1);
        const TarvicChar whole = shapedChar(mask, {0, 0}, 'm', 0.5f, false);
        EXPECT_EQ(ShapeBounds(*whole.shape_, {100, 100}).pieceBox(10, 10 + c.width - 1),
                  c.expected + cv::Point(10, 0))
            << c.name;
    }
}

TEST(HorizontalSplitTest, EqualPiecesThatReadWellReplaceTheCharacter) {
    const auto oneSeven = [](const cv::Rect& box) {
        return box.x <= 20 ? Reading{'1', 0.9f, true} : Reading{'7', 0.85f, true};
    };
    FixedHorizontalSplit split(oneSeven);
    EXPECT_EQ(splitText(split, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false)), "17");
    // Equal halves of 12 columns: [20, 32] and [32, 43]; then the pieces of
    // the cut graph, read to be compared with them.
    ASSERT_EQ(split.boxes.size(), 4u);
    EXPECT_EQ(split.boxes[0].x, 20);

    // A certain character (a capital from 0.7 on, see isUnsureLetter), a
    // small one and one on the image border are never tried; 127 is tried
    // even when certain.
    FixedHorizontalSplit again(oneSeven);
    EXPECT_EQ(splitText(again, shapedChar(touchingBars(), {20, 30}, 'H', 0.7f, true)), "H");
    cv::Mat small(9, 24, CV_8UC1, cv::Scalar(0));
    touchingBars()(cv::Rect(0, 0, 24, 9)).copyTo(small);
    EXPECT_EQ(splitText(again, shapedChar(small, {20, 30}, 'H', 0.4f, false)), "H");
    TarvicEngineOptions noCutoffFilter;
    noCutoffFilter.cutoffCharFilterEnabled_ = false;
    EXPECT_EQ(splitText(again, shapedChar(touchingBars(), {0, 30}, 'H', 0.4f, false), noCutoffFilter), "H");
    EXPECT_TRUE(again.boxes.empty());
    EXPECT_EQ(splitText(again, shapedChar(touchingBars(), {20, 30}, 127, 0.4f, true)), "17");
    // Off: nothing.
    TarvicEngineOptions off;
    off.horizontalSplitPostprocessorEnabled_ = false;
    EXPECT_EQ(splitText(again, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false), off), "H");
}

TEST(HorizontalSplitTest, EqualCutsMoveByUpToTwoColumns) {
    // Touching glyphs are seldom equally wide: when the halves at the equal
    // column fail, the cut moves one column left, then right, then two.
    // Here the left glyph reads only without the bridge's first column past
    // its bar's right half, i.e. cut one column left.
    FixedHorizontalSplit split([](const cv::Rect& box) {
        if (box.x == 20) return box.width == 12 ? Reading{'1', 0.9f, true} : Reading{'1', 0.5f, true};
        return Reading{'7', 0.85f, true};
    });
    EXPECT_EQ(splitText(split, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false)), "17");
    // Equal halves [20, 32] and [32, 43] first, then [20, 31] and [31, 43];
    // last the cut graph's pieces, cut at the valley over the bridge.
    EXPECT_EQ(split.boxes, (std::vector<cv::Rect>{{20, 30, 13, 24}, {32, 30, 12, 24}, {20, 30, 12, 24}, {31, 30, 13, 24},
                                                  {20, 30, 12, 24}, {31, 30, 13, 24}}));
    // One column right: tried after one left.
    FixedHorizontalSplit oneRight([](const cv::Rect& box) {
        if (box.x == 20) return box.width == 14 ? Reading{'1', 0.9f, true} : Reading{'1', 0.5f, true};
        return Reading{'7', 0.85f, true};
    });
    EXPECT_EQ(splitText(oneRight, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false)), "17");
    // Then the cut graph's pieces, as above.
    EXPECT_EQ(oneRight.boxes, (std::vector<cv::Rect>{{20, 30, 13, 24},
                                                     {32, 30, 12, 24},
                                                     {20, 30, 12, 24},
                                                     {31, 30, 13, 24},
                                                     {20, 30, 14, 24},
                                                     {33, 30, 11, 24},
                                                     {20, 30, 12, 24},
                                                     {31, 30, 13, 24}}));
    // Only two columns right: tried after one left, one right and two left.
    FixedHorizontalSplit right([](const cv::Rect& box) {
        if (box.x == 20) return box.width == 15 ? Reading{'1', 0.9f, true} : Reading{'1', 0.5f, true};
        return Reading{'7', 0.85f, true};
    });
    EXPECT_EQ(splitText(right, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false)), "17");
    ASSERT_EQ(right.boxes.size(), 12u);
    EXPECT_EQ(right.boxes[8], cv::Rect(20, 30, 15, 24));
    // Three columns off is too far: the equal trial fails and the cut graph
    // has no better path than the whole.
    FixedHorizontalSplit tooFar([](const cv::Rect& box) {
        if (box.x == 20) return box.width == 16 ? Reading{'1', 0.9f, true} : Reading{'1', 0.3f, false};
        return Reading{'7', 0.3f, false};
    });
    EXPECT_EQ(splitText(tooFar, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false)), "H");
}

namespace {

/// A hollow glyph 16 wide (walls 3 thick) and a bar 4 wide, 24 high, joined
/// at mid height by a bridge 4 columns long: a wide glyph touching a narrow
/// one, so that the equal cut (column 12) falls inside the wide one and the
/// profile's valley over the bridge.
cv::Mat wideTouchingNarrow() {
    cv::Mat mask(24, 24, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 16, 24)).setTo(1);
    mask(cv::Rect(3, 3, 10, 18)).setTo(0);
    mask(cv::Rect(20, 0, 4, 24)).setTo(1);
    mask(cv::Rect(16, 11, 4, 3)).setTo(1);
    return mask;
}

}  // namespace

TEST(HorizontalSplitTest, ValleyCutsReplaceEqualPiecesWhenAsManyReadBetter) {
    // The equal halves [20, 32] and [32, 43] read 'A' and 'J' (an A's foot on
    // the I's piece). The profile's valleys lie in the hollow (columns 23 and
    // 31) and over the bridge (37): cut there, the glyphs read "AI", or the
    // three pieces "A-I" when the wide glyph reads only without its wall.
    const struct {
        float valleyScore;
        bool threePieces;
        const char* text;
        bool certain = true;
    } cases[] = {
        {0.9f, false, "AI"},          // 0.9 over the halves' 0.85
        {0.85f, false, "AJ"},         // a tie keeps the halves
        {0.8f, false, "AJ"},
        {0.95f, true, "AJ"},          // a path of another count is no match
        {0.95f, false, "AJ", false},  // nor one whose pieces do not read apart
    };
    for (const auto& k : cases) {
        FixedHorizontalSplit split([&](const cv::Rect& box) {
            const int right = box.x + box.width - 1;
            if (box.x == 20 && right == 32) return Reading{'A', 0.85f, true};
            if (box.x == 32) return Reading{'J', 0.85f, true};
            if (box.x == 37) return Reading{'I', k.valleyScore, k.certain};
            if (box.x == 20 && right == (k.threePieces ? 31 : 37)) return Reading{'A', k.valleyScore, true};
            if (k.threePieces && box.x == 31 && right == 37) return Reading{'-', k.valleyScore, true};
            return Reading{'*', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(wideTouchingNarrow(), {20, 30}, 'M', 0.3f, false)), k.text)
            << k.valleyScore << " " << k.threePieces << " " << k.certain;
    }
}

/// Two bars 4 wide and 20 high at either end of 24 columns, a stem over
/// columns 8 to 16 in the lowest `stemRows` rows between them, and feet
/// joining all three in the lowest 3 rows: glyphs touching at their feet,
/// the middle one's stem under the equal cut (column 12).
cv::Mat stemUnderEqualCut(int stemRows) {
    cv::Mat mask(20, 24, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 4, 20)).setTo(1);
    mask(cv::Rect(20, 0, 4, 20)).setTo(1);
    mask(cv::Rect(8, 20 - stemRows, 9, stemRows)).setTo(1);
    mask(cv::Rect(0, 17, 24, 3)).setTo(1);
    return mask;
}

TEST(HorizontalSplitTest, AnEqualCutDownAStemIsNotTried) {
    // A column and both beside it inked in 0.7 of the rows run down a stem:
    // 14 of 20 rows; 13 do not.
    const struct {
        int stemRows;
        int column;
        bool throughStem;
    } cases[] = {
        {14, 12, true},  {13, 12, false}, {20, 12, true},
        {20, 9, true},   {20, 8, false},  // beside the stem's edge, the feet only
        {20, 2, true},   {20, 5, false},
    };
    for (const auto& c : cases) {
        const TarvicChar ch = shapedChar(stemUnderEqualCut(c.stemRows), {20, 30}, 'm', 0.4f, false);
        EXPECT_EQ(cutsThroughStem(ch, 20 + c.column), c.throughStem) << c.stemRows << " rows, column " << c.column;
    }
    TarvicChar bare = shapedChar(stemUnderEqualCut(20), {20, 30}, 'm', 0.4f, false);
    bare.shape_ = TarvicShapeRef();
    EXPECT_FALSE(cutsThroughStem(bare, 32));

    // The equal cuts, two columns either side of column 12, all run down the
    // stem of 14 rows, and no piece of theirs (starting at columns 10 to 14)
    // is read; the stem of 13 rows is cut there, and so is a zone's stem.
    for (const auto& [stemRows, type] : {std::pair{14, uint8_t(15)}, std::pair{13, uint8_t(15)},
                                         std::pair{14, kZoneDocumentType}}) {
        FixedHorizontalSplit split([](const cv::Rect&) { return Reading{'H', 0.9f, true}; });
        TarvicEngineOptions options;
        options.documentType_ = type;
        splitText(split, shapedChar(stemUnderEqualCut(stemRows), {20, 30}, 'm', 0.4f, false), options);
        const auto equalPiece = [](const cv::Rect& box) { return box.x >= 30 && box.x <= 34; };
        const bool cut = stemRows == 13 || type == kZoneDocumentType;
        EXPECT_EQ(std::any_of(split.boxes.begin(), split.boxes.end(), equalPiece), cut) << stemRows << " " << int(type);
    }
}

TEST(HorizontalSplitTest, AnEqualCutDownAStemIsMeasuredOverTheLowerPiecesRows) {
    // A bar 4 wide and 28 high (columns 0 to 3), a bar 4 wide and 20 high
    // (columns 20 to 23, rows 8 to 27), a stem over columns 8 to 16 in the
    // lowest `stemRows` rows and feet joining all three in the lowest 3:
    // a tall glyph beside the stems of a short one, as an f before an m.
    // The equal cut at column 12 leaves the short piece's 20 rows under it.
    const auto tallBeside = [](int stemRows, int raised) {
        cv::Mat mask(28, 24, CV_8UC1, cv::Scalar(0));
        mask(cv::Rect(0, 0, 4, 28)).setTo(1);
        mask(cv::Rect(20, 8, 4, 20)).setTo(1);
        mask(cv::Rect(8, 28 - stemRows, 9, stemRows)).setTo(1);
        mask(cv::Rect(0, 25, 24, 3)).setTo(1);
        // Ink above the short piece's rows counts for nothing.
        if (raised > 0) mask(cv::Rect(8, 0, 9, raised)).setTo(1);
        return mask;
    };
    const struct {
        int stemRows, raised;
        bool throughStem;
    } cases[] = {
        {14, 0, true},   // 0.7 of the short piece's 20 rows
        {13, 0, false},
        {13, 6, false},  // 19 rows in the box, 13 in the short piece's
    };
    for (const auto& c : cases) {
        const TarvicChar ch = shapedChar(tallBeside(c.stemRows, c.raised), {20, 30}, 'm', 0.4f, false);
        EXPECT_EQ(cutsThroughStem(ch, 32, 38, 20), c.throughStem) << c.stemRows << " + " << c.raised;
        // Over the box's 28 rows, 0.7 asks for 20.
        EXPECT_FALSE(cutsThroughStem(ch, 32)) << c.stemRows << " + " << c.raised;
    }

    // The equal cuts (columns 10 to 14) all run down the stem of 14 rows,
    // and no piece of theirs (starting at columns 30 to 34) is read; the stem
    // of 13 rows is cut there.
    for (const int stemRows : {14, 13}) {
        FixedHorizontalSplit split([](const cv::Rect&) { return Reading{'H', 0.9f, true}; });
        splitText(split, shapedChar(tallBeside(stemRows, 0), {20, 30}, 'm', 0.4f, false));
        const auto equalPiece = [](const cv::Rect& box) { return box.x >= 30 && box.x <= 34; };
        EXPECT_EQ(std::any_of(split.boxes.begin(), split.boxes.end(), equalPiece), stemRows == 13) << stemRows;
    }
}

TEST(HorizontalSplitTest, PiecesThatImitateTheWholeGoBackTogether) {
    // Equal halves reading V and V fail the trial ("VV" imitates W); the cut
    // graph then finds the same two pieces.
    const auto vv = [](bool secondCertain) {
        return [secondCertain](const cv::Rect& box) {
            return box.x <= 20 ? Reading{'V', 0.9f, true} : Reading{'V', 0.9f, secondCertain};
        };
    };
    // One V uncertain: the whole character's edge spans both and "VV" is in
    // the set of W, so W comes back.
    FixedHorizontalSplit oneUncertain(vv(false));
    EXPECT_EQ(splitText(oneUncertain, shapedChar(touchingBars(), {20, 30}, 'W', 0.5f, false)), "W");
    // Both certain against an uncertain W: the pieces stay.
    FixedHorizontalSplit bothCertain(vv(true));
    EXPECT_EQ(splitText(bothCertain, shapedChar(touchingBars(), {20, 30}, 'W', 0.5f, false)), "VV");
    // A piece read as ':' counts 0.15 less and a score below 0.5 another
    // 0.1: ':' and 'l' average (0.6 + 0.3) / 2 against the whole's 0.6.
    FixedHorizontalSplit colon([](const cv::Rect& box) {
        return box.x <= 20 ? Reading{':', 0.75f, false} : Reading{'l', 0.4f, false};
    });
    EXPECT_EQ(splitText(colon, shapedChar(touchingBars(), {20, 30}, 'H', 0.6f, false)), "H");
    // Without penalties the pair averages 0.675 and wins over a whole that
    // is no letter or digit; a letter must be beaten by 0.1 more.
    FixedHorizontalSplit plain([](const cv::Rect& box) {
        return box.x <= 20 ? Reading{'a', 0.75f, false} : Reading{'l', 0.6f, false};
    });
    EXPECT_EQ(splitText(plain, shapedChar(touchingBars(), {20, 30}, '#', 0.6f, false)), "al");
    EXPECT_EQ(splitText(plain, shapedChar(touchingBars(), {20, 30}, 'H', 0.6f, false)), "H");
    // A left piece read as 127 counts 0 and no path reaches its end; the
    // right piece alone beats the whole but would drop the left bar, so the
    // character stays.
    FixedHorizontalSplit leftDropped([](const cv::Rect& box) {
        return box.x <= 20 ? Reading{127, 0.9f, true} : Reading{'7', 0.9f, true};
    });
    EXPECT_EQ(splitText(leftDropped, shapedChar(touchingBars(), {20, 30}, 'H', 0.4f, false)), "H");
}

TEST(HorizontalSplitTest, AUCutIntoAStemAndAJGoesBackTogether) {
    // Three bridged bars (cuts 0, 11, 25, 37) as a U touching an M: the
    // best path reads the U's stem and hook apart (0.84 against 0.835 for
    // "UM"); the two bars together read a certain U, of which a stem and a
    // J are an imitation, so they are put back together. So are two stems of
    // a serif u, n or h cut through its arch, an L's stem and foot (read as a
    // low line, a hyphen or a full stop; a one and a mark after it stay), an
    // r's stem and the arm broken off it, a T cut into a 7 and the end of
    // its bar, and an O under the T bars beside it cut into t and J. (A foot read "_" counts less on the path: the span's E wins
    // over "I_"; a stop is read 0.1 higher so that it counts as much as the
    // other pieces.)
    cv::Mat mask(24, 38, CV_8UC1, cv::Scalar(0));
    for (int x : {0, 14, 28}) mask(cv::Rect(x, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 11, 4, 3)).setTo(1);
    mask(cv::Rect(24, 11, 4, 3)).setTo(1);
    const struct {
        int32_t stem, right, span;
        const char* text;
    } cases[] = {{'l', 'J', 'U', "UM"},  {'I', 'J', 'U', "UM"},  {'l', 'J', 'V', "lJM"}, {'L', 'J', 'U', "LJM"},
                 {'l', '1', 'u', "uM"},  {'l', 'I', 'u', "uM"},  {'l', 'l', 'u', "uM"},  {'l', '1', 'n', "nM"},
                 {'r', '1', 'n', "nM"},  {'r', 'I', 'n', "nM"},  {'r', 'l', 'n', "nM"},  {'l', '1', 'h', "hM"},
                 {'f', '1', 'h', "hM"},  {'r', '1', 'u', "r1M"}, {'f', '1', 'n', "f1M"}, {'l', '1', 'v', "l1M"},
                 {'I', '_', 'L', "LM"},  {'l', '_', 'L', "LM"},  {'1', '_', 'L', "LM"},  {'I', '_', 'E', "EM"},
                 {'I', '-', 'L', "LM"},  {'l', '-', 'L', "LM"},  {'1', '-', 'L', "1-M"}, {'I', '-', 'E', "I-M"},
                 {'I', '.', 'L', "LM"},  {'l', '.', 'L', "LM"},  {'1', '.', 'L', "1.M"},
                 {'7', '-', 'T', "TM"},  {'1', '-', 'T', "1-M"},
                 {'J', '-', 'r', "rM"},  {'l', '-', 'r', "rM"},  {'I', '-', 'r', "rM"},  {'1', '-', 'r', "rM"},
                 {'J', '-', 't', "J-M"},
                 {'t', 'J', 'O', "OM"},  {'t', 'I', 'O', "tIM"}, {'t', 'J', 'Q', "tJM"}};
    for (const auto& k : cases) {
        FixedHorizontalSplit split([&k](const cv::Rect& box) {
            if (box.x == 20 && box.width < 14) return Reading{k.stem, 0.83f, true};
            if (box.x == 20 && box.width >= 24 && box.width < 30) return Reading{k.span, 0.82f, true};
            if (box.x > 20 && box.x < 40 && box.width < 20) return Reading{k.right, k.right == '.' ? 0.94f : 0.84f, true};
            if (box.x >= 40) return Reading{'M', 0.85f, true};
            return Reading{'#', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(mask, {20, 30}, 'm', 0.17f, false)), k.text)
            << char(k.stem) << char(k.right) << " in " << char(k.span);
    }
}

TEST(HorizontalSplitTest, AnHCutIntoStemsAndItsBarGoesBackTogether) {
    // Two bars joined by a long bridge, an H, touching a third bar by a short
    // one: the best path reads the H's stems and bar apart (0.9 against 0.85
    // for "HM"). The span of all three reads H, which stem, hyphen and stem
    // only imitate, and any other span stays apart.
    cv::Mat mask(24, 42, CV_8UC1, cv::Scalar(0));
    for (int x : {0, 18, 32}) mask(cv::Rect(x, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 11, 8, 3)).setTo(1);
    mask(cv::Rect(28, 11, 4, 3)).setTo(1);
    ASSERT_EQ(HorizontalSplitPostProcessor::cutColumns(shapedChar(mask, {20, 30}, 'm', 0.17f, false)),
              (std::vector<int32_t>{0, 10, 16, 29, 41}));
    const struct {
        int32_t left, right, span;
        const char* text;
    } cases[] = {{'I', 'I', 'H', "HM"}, {'l', '1', 'H', "HM"}, {'1', 'l', 'H', "HM"},
                 {'I', 'I', 'N', "I-IM"}, {'I', 'J', 'H', "I-JM"}};
    for (const auto& k : cases) {
        FixedHorizontalSplit split([&k](const cv::Rect& box) {
            if (box.x == 20 && box.width <= 11) return Reading{k.left, 0.9f, true};
            if (box.x == 30 && box.width <= 7) return Reading{'-', 0.9f, true};
            if (box.x == 36 && box.width <= 14) return Reading{k.right, 0.9f, true};
            if (box.x == 20 && box.width >= 28 && box.width <= 30) return Reading{k.span, 0.85f, true};
            if (box.x >= 49) return Reading{'M', 0.9f, true};
            return Reading{'#', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(mask, {20, 30}, 'm', 0.17f, false)), k.text)
            << char(k.left) << '-' << char(k.right) << " in " << char(k.span);
    }
}

TEST(HorizontalSplitTest, AUCutThroughTheFootOfItsBowlGoesBackTogether) {
    // The H fixture's bars, the long bridge at the foot, as a U cut twice
    // there: the left arm with
    // the bowl's start (t), the bottom of the bowl (a stop, read 0.1 higher
    // so that it counts as much) and the right arm (J, or a bare stem). The
    // path reads them apart (0.8875 against 0.875 for "UM"); a certain U for
    // their span puts them back together, a hyphen between them (no bowl's
    // foot) or any other span leaves them apart.
    cv::Mat mask(24, 42, CV_8UC1, cv::Scalar(0));
    for (int x : {0, 18, 32}) mask(cv::Rect(x, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 21, 8, 3)).setTo(1);
    mask(cv::Rect(28, 11, 4, 3)).setTo(1);
    const struct {
        int32_t middle, right, span;
        const char* text;
    } cases[] = {{'.', 'I', 'U', "UM"}, {'.', 'J', 'U', "UM"}, {'.', 'l', 'U', "t.lM"},
                 {'-', 'I', 'U', "t-IM"}, {'.', 'I', 'V', "t.IM"}, {'.', 'J', 'O', "t.JM"}};
    for (const auto& k : cases) {
        FixedHorizontalSplit split([&k](const cv::Rect& box) {
            if (box.x == 20 && box.width <= 11) return Reading{'t', 0.9f, true};
            if (box.x == 30 && box.width <= 7) return Reading{k.middle, k.middle == '.' ? 0.95f : 0.85f, true};
            if (box.x == 36 && box.width <= 14) return Reading{k.right, 0.9f, true};
            if (box.x == 20 && box.width >= 28 && box.width <= 30) return Reading{k.span, 0.85f, true};
            if (box.x >= 49) return Reading{'M', 0.9f, true};
            return Reading{'#', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(mask, {20, 30}, 'm', 0.17f, false)), k.text)
            << 't' << char(k.middle) << char(k.right) << " in " << char(k.span);
    }
    // Cut once, into t and J, of the fixture above with the U's bridge 3
    // rows deep starting at the given row of 24: put back together while no
    // ink crosses the cut above the middle row (12), as the serifs of an I
    // and a J touching at the top do.
    const struct {
        int32_t row, right, span;
        const char* text;
    } once[] = {{21, 'J', 'U', "UM"}, {12, 'J', 'U', "UM"}, {11, 'J', 'U', "tJM"}, {0, 'J', 'U', "tJM"},
                {21, 'I', 'U', "tIM"}, {21, 'J', 'V', "tJM"}};
    for (const auto& k : once) {
        cv::Mat touching(24, 38, CV_8UC1, cv::Scalar(0));
        for (int x : {0, 14, 28}) touching(cv::Rect(x, 0, 10, 24)).setTo(1);
        touching(cv::Rect(10, k.row, 4, 3)).setTo(1);
        touching(cv::Rect(24, 11, 4, 3)).setTo(1);
        FixedHorizontalSplit split([&k](const cv::Rect& box) {
            if (box.x == 20 && box.width < 14) return Reading{'t', 0.83f, true};
            if (box.x == 20 && box.width >= 24 && box.width < 30) return Reading{k.span, 0.82f, true};
            if (box.x > 20 && box.x < 40 && box.width < 20) return Reading{k.right, 0.84f, true};
            if (box.x >= 40) return Reading{'M', 0.85f, true};
            return Reading{'#', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(touching, {20, 30}, 'm', 0.17f, false)), k.text)
            << 't' << char(k.right) << " in " << char(k.span) << " joined from row " << k.row;
    }
}

TEST(HorizontalSplitTest, ARingCutIntoArcsAndAColonGoesBackTogether) {
    // A square ring cut at 10 and 26: its left side, its top and bottom
    // between the cuts (two parts, read as an uncertain colon) and its right
    // side. They imitate a 0 or an O read for the whole, not an 8.
    cv::Mat mask(24, 38, CV_8UC1, cv::Scalar(0));
    for (int x : {0, 28}) mask(cv::Rect(x, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 0, 18, 3)).setTo(1);
    mask(cv::Rect(10, 21, 18, 3)).setTo(1);
    ASSERT_EQ(HorizontalSplitPostProcessor::cutColumns(shapedChar(mask, {20, 30}, '0', 0.3f, false)),
              (std::vector<int32_t>{0, 10, 26, 37}));
    FixedHorizontalSplit split([](const cv::Rect& box) {
        if (box.x == 20 && box.width < 14) return Reading{'(', 0.8f, true};
        if (box.x == 30 && box.width < 20) return Reading{':', 0.75f, false};
        if (box.x == 46) return Reading{')', 0.95f, true};
        return Reading{'#', 0.1f, false};
    });
    const std::pair<int32_t, const char*> wholes[] = {{'0', "0"}, {'O', "O"}, {'o', "o"}, {'8', "(:)"}};
    for (const auto& [whole, text] : wholes) {
        EXPECT_EQ(splitText(split, shapedChar(mask, {20, 30}, whole, 0.3f, false)), text) << char(whole);
    }
    // A one-storey a read o, whose right side is its stem, goes back to the
    // o too; an O's or 0's right side is no stem.
    for (const int32_t stem : {'1', 'l', 'I'}) {
        FixedHorizontalSplit a([stem](const cv::Rect& box) {
            if (box.x == 20 && box.width < 14) return Reading{'(', 0.8f, true};
            if (box.x == 30 && box.width < 20) return Reading{':', 0.75f, false};
            if (box.x == 46) return Reading{stem, 0.95f, true};
            return Reading{'#', 0.1f, false};
        });
        EXPECT_EQ(splitText(a, shapedChar(mask, {20, 30}, 'o', 0.3f, false)), "o") << char(stem);
        EXPECT_EQ(splitText(a, shapedChar(mask, {20, 30}, 'O', 0.3f, false)), std::string("(:") + char(stem));
    }
}

TEST(HorizontalSplitTest, MarkPiecesCountLessOnAPath) {
    const struct {
        int32_t value;
        float score;
        float onPath;
    } values[] = {
        {'(', 0.8f, 0.45f}, {')', 0.8f, 0.45f}, {')', 0.45f, 0.0f}, {'/', 0.8f, 0.65f},
        {':', 0.8f, 0.45f}, {';', 0.8f, 0.45f}, {'!', 0.8f, 0.45f}, {'\'', 0.8f, 0.45f},
        {'C', 0.8f, 0.8f},  {'1', 0.8f, 0.8f},  {'[', 0.8f, 0.8f},  {'"', 0.8f, 0.8f},
        {'_', 0.8f, 0.65f}, {'_', 0.45f, 0.2f}, {'-', 0.8f, 0.8f},
    };
    for (const auto& k : values) {
        EXPECT_FLOAT_EQ(pathValue(makeChar({0, 0, 10, 20}, k.value, k.score, {})), k.onPath)
            << char(k.value) << " " << k.score;
    }
    // A round glyph cut into two arcs read '(' and ')' (0.9 each, certain, so
    // the uncertain whole is not put back): the pair's mean 0.55 must beat
    // the whole zero by the letter margin.
    EXPECT_EQ(splitPair({'(', 0.9f, true}, {')', 0.9f, true}, '0', 0.5f), "0");
    EXPECT_EQ(splitPair({'(', 0.9f, true}, {')', 0.9f, true}, '0', 0.44f), "()");
}

TEST(HorizontalSplitTest, AHookPieceAfterAnInnerCutReadsIWithinTheMargin) {
    const struct {
        int32_t value;
        TarvicCandidate stem;
        int32_t read;
        float score;
    } cases[] = {
        {'J', cand('I', 0.71f), 'I', 0.71f},
        {'J', cand('I', 0.69f), 'J', 0.85f},
        {'J', cand('I', 0.8f, false, 1), 'J', 0.85f},  // lowered by the case or ratio check
        {'J', cand('l', 0.8f), 'J', 0.85f},
        {'T', cand('I', 0.8f), 'T', 0.85f},
        {')', cand('I', 0.71f), 'I', 0.71f},
        {'/', cand('I', 0.71f), 'I', 0.71f},
        {'/', cand('I', 0.69f), '/', 0.85f},
        {'(', cand('I', 0.8f), '(', 0.85f},
    };
    for (const auto& k : cases) {
        TarvicChar piece = makeChar({30, 20, 8, 20}, k.value, 0.85f,
                                    {cand(k.value, 0.85f), k.stem, cand('J', 0.84f), cand('j', 0.6f, false, 1)});
        readHookedStemAsI(piece);
        EXPECT_EQ(piece.value_, k.read) << char(k.value) << " " << char(k.stem.value) << " " << k.stem.score;
        EXPECT_FLOAT_EQ(piece.score_, k.score);
        const bool keepsHooks = std::any_of(piece.candidates_.begin(), piece.candidates_.end(), [&](const TarvicCandidate& c) {
            return c.value == 'J' || c.value == k.value;
        });
        EXPECT_EQ(keepsHooks, k.read != 'I');
    }
    // A serif A touching an I, the I's piece read 'J' 0.85 with 'I' 0.75: the
    // equal halves fail (0.75 is not above 0.8) and the cut graph reads "AI".
    // A 'J' that starts at the whole's left edge is a J of its own.
    EXPECT_EQ(splitPair({'A', 0.9f, true}, {'J', 0.85f, true, 'I', 0.75f}, 'M', 0.3f), "AI");
    EXPECT_EQ(splitPair({'J', 0.85f, true, 'I', 0.75f}, {'D', 0.9f, true}, 'M', 0.3f), "JD");
}

TEST(HorizontalSplitTest, LettersUnder0_7AndDigitsUnder0_55AreTriedThoughCertain) {
    // A digit and the comma run into its foot read the digit at 0.49.
    const struct {
        int32_t value;
        float score;
        bool tried;
    } cases[] = {
        {'w', 0.69f, true}, {'w', 0.7f, false}, {0xFC, 0.61f, true}, {'W', 0.69f, true}, {'M', 0.65f, true},
        {'M', 0.7f, false}, {'W', 0.71f, false}, {'2', 0.49f, true}, {'4', 0.54f, true}, {'4', 0.55f, false},
        {'4', 0.6f, false}, {-1, 0.0f, false},
    };
    TarvicEngineOptions zone;
    zone.documentType_ = 11;
    for (const auto& k : cases) {
        const TarvicChar c = makeChar({0, 0, 20, 20}, k.value, k.score, {});
        EXPECT_EQ(isUnsureLetter(c, TarvicEngineOptions()), k.tried) << k.value << " " << k.score;
        // The zone model's capitals and digits are not tried.
        const bool lower = k.value == 'w' || k.value == 0xFC;
        EXPECT_EQ(isUnsureLetter(c, zone), k.tried && lower) << k.value << " " << k.score;
    }
}

TEST(HorizontalSplitTest, ACertainInfinitySignIsTriedAsTouchingGlyphs) {
    // Two touching o's read as an infinity sign, certain at 0.9: its halves
    // read o 0.95 apart. Another certain symbol is not tried.
    FixedHorizontalSplit split([](const cv::Rect&) { return Reading{'o', 0.95f, true}; });
    EXPECT_EQ(splitText(split, shapedChar(touchingBars(), {20, 30}, 0x221E, 0.9f, true)), "oo");
    EXPECT_EQ(splitText(split, shapedChar(touchingBars(), {20, 30}, '&', 0.9f, true)), "&");
}

TEST(HorizontalSplitTest, ALowMarkHalfTheLineHighIsTriedThoughCertain) {
    TarvicLine line;
    line.box_ = {0, 0, 100, 20};
    const struct {
        int32_t value;
        int32_t height;
        bool tried;
    } cases[] = {
        {'-', 10, true},  {'-', 9, false}, {'.', 10, true},  {'.', 9, false},  {',', 12, true},
        {'_', 10, true},  {'~', 10, true}, {'-', 4, false},  {'2', 20, false}, {'\'', 20, false},
        {'=', 20, false}, {-1, 20, false},
    };
    for (const auto& k : cases) {
        const TarvicChar c = makeChar({10, 0, 30, k.height}, k.value, 0.9f, {});
        EXPECT_EQ(isTallLowMark(c, line), k.tried) << char(k.value) << " " << k.height;
    }

    // Two touching bars 24 rows high read as a certain hyphen, their pieces
    // as 2 and 0: cut when the line is at most 48 rows high, kept beside a
    // glyph that makes it 49.
    FixedHorizontalSplit split([](const cv::Rect& box) {
        return box.x <= 20 ? Reading{'2', 0.9f, true} : Reading{'0', 0.9f, true};
    });
    for (const int32_t neighbour : {48, 49}) {
        TarvicResult result =
            resultOf({{shapedChar(touchingBars(), {20, 30}, '-', 0.55f, true), makeChar({50, 30, 10, neighbour}, '1', 0.9f, {})}});
        OcrEngineDelegate delegate;
        split.process(result, pageOf({200, 100}), {}, delegate);
        EXPECT_EQ(textOf(result), neighbour == 48 ? "201" : "-1") << neighbour;
    }
}

TEST(HorizontalSplitTest, AnFAtLeastHalfAsWideAsHighIsTriedThoughCertain) {
    // An f's hook run into the i after it: "fi" in a serif face at 24 pixels
    // is one blob 11 wide and 17 high, read f. A narrow sans f is not tried.
    const struct {
        int32_t value;
        int32_t width;
        bool tried;
    } cases[] = {{'f', 10, true}, {'f', 9, false}, {'f', 17, true}, {'t', 10, false}, {'F', 10, false}};
    for (const auto& k : cases) {
        const TarvicChar c = makeChar({10, 0, k.width, 20}, k.value, 0.95f, {});
        EXPECT_EQ(isWideF(c), k.tried) << char(k.value) << " " << k.width;
    }
}

TEST(HorizontalSplitTest, AStopRaisedAFifthOfTheWholeIsAHyphen) {
    // The whole is 20 rows high with its bottom on row 29: a stop whose
    // bottom lies 4 rows above it (a fifth) is a hyphen, one 3 above a stop.
    const cv::Rect whole(0, 10, 40, 20);
    const struct {
        int32_t value;
        cv::Rect box;
        int32_t read;
    } cases[] = {
        {'.', {10, 21, 5, 5}, '-'}, {'.', {10, 22, 5, 5}, '.'}, {'.', {10, 15, 5, 3}, '-'},
        {'.', {10, 25, 5, 5}, '.'}, {',', {10, 15, 5, 5}, ','}, {'-', {10, 25, 5, 2}, '-'},
    };
    for (const auto& k : cases) {
        TarvicChar piece = makeChar(k.box, k.value, 0.9f, {cand(k.value, 0.9f), cand('*', 0.5f)});
        readRaisedStopAsHyphen(piece, whole);
        EXPECT_EQ(piece.value_, k.read) << char(k.value) << " " << k.box.y << "+" << k.box.height;
        // Its stop candidates turn with it, so that choosing again keeps the hyphen.
        EXPECT_EQ(piece.candidates_[0].value, k.read);
        EXPECT_EQ(piece.candidates_[1].value, '*');
    }
    // A whole 25 rows high: 5 rows up is a fifth, 4 are not.
    for (const auto& [lift, read] : {std::pair{5, '-'}, std::pair{4, '.'}}) {
        TarvicChar piece = makeChar({10, 35 - lift - 5, 5, 5}, '.', 0.9f, {cand('.', 0.9f)});
        readRaisedStopAsHyphen(piece, cv::Rect(0, 10, 40, 25));
        EXPECT_EQ(piece.value_, read) << lift;
    }
}

TEST(HorizontalSplitTest, AStopInTheUpperHalfIsAStrokeEnd) {
    // The whole is 17 rows high from row 24: its middle is at 32.5, so a
    // piece ending on row 31 (bottom 32) lies above it, one ending on row
    // 32 does not. A dash must also start on row 24 or 25 (its top in the
    // top tenth: 10 x 1 <= 17 < 10 x 2) to be a crossbar's arm.
    const cv::Rect whole(21, 24, 44, 17);
    const struct {
        int32_t value;
        cv::Rect box;
        bool strokeEnd;
        bool barEnd;
    } cases[] = {
        {'.', {21, 25, 5, 3}, true, false},   {',', {21, 25, 5, 7}, true, false},
        {'.', {21, 29, 5, 3}, true, false},   {'.', {21, 30, 5, 3}, false, false},
        {'.', {21, 38, 5, 3}, false, false},  {'-', {21, 25, 5, 3}, false, true},
        {'\'', {21, 25, 5, 3}, false, false}, {'-', {21, 24, 5, 3}, false, true},
        {'-', {21, 26, 5, 3}, false, false},  {'_', {21, 24, 5, 3}, false, true},
        {'-', {21, 24, 5, 8}, false, true},   {'-', {21, 24, 5, 9}, false, false},
    };
    for (const auto& k : cases) {
        const TarvicChar piece = makeChar(k.box, k.value, 0.6f, {});
        EXPECT_EQ(isStrokeEndReadAsStop(piece, whole), k.strokeEnd) << char(k.value) << " " << k.box.y << "+" << k.box.height;
        EXPECT_EQ(isBarEndReadAsDash(piece, whole), k.barEnd) << char(k.value) << " " << k.box.y << "+" << k.box.height;
    }
    // 16 rows from 24 have their middle at 32: a bottom on it is above.
    EXPECT_TRUE(isStrokeEndReadAsStop(makeChar({21, 29, 5, 3}, '.', 0.6f, {}), {21, 24, 44, 16}));
    EXPECT_FALSE(isStrokeEndReadAsStop(makeChar({21, 30, 5, 3}, '.', 0.6f, {}), {21, 24, 44, 16}));
}

TEST(HorizontalSplitTest, AStemAndFootPiecesLowInItsRowsImitateAnL) {
    // A stem 20 rows high from row 30 (its middle row 40, its last 49): a
    // foot may end 2 rows (a tenth of 20) below it, and starts at the middle
    // or lower. A lone foot must be flat (a hyphen or low line): a lone stop
    // after a stem is a full stop or a comma.
    const struct {
        int32_t stem;
        std::vector<std::pair<int32_t, cv::Rect>> feet;
        bool foot;
        int32_t stemRows = 20;
    } cases[] = {
        {'1', {{'.', {60, 46, 4, 4}}, {',', {63, 42, 5, 8}}}, true},
        {'I', {{'.', {60, 46, 4, 4}}, {'.', {63, 44, 5, 4}}}, true},
        {'l', {{'-', {60, 45, 6, 3}}, {'_', {65, 46, 5, 3}}}, true},
        {'t', {{'-', {60, 45, 9, 5}}}, true},
        {'1', {{'_', {60, 47, 9, 3}}}, true},
        {'1', {{'.', {60, 46, 4, 4}}}, false},
        {'t', {{',', {60, 44, 5, 6}}}, false},
        {'1', {{'.', {60, 46, 4, 4}}, {',', {63, 44, 5, 8}}}, true},
        {'1', {{'.', {60, 46, 4, 4}}, {',', {63, 44, 5, 9}}}, false},
        {'1', {{'.', {60, 40, 4, 4}}, {'.', {63, 46, 4, 4}}}, true},
        {'1', {{'.', {60, 39, 4, 4}}, {'.', {63, 46, 4, 4}}}, false},
        {'7', {{'.', {60, 46, 4, 4}}, {'.', {63, 46, 4, 4}}}, false},
        {'1', {{'.', {60, 46, 4, 4}}, {'a', {63, 46, 4, 4}}}, false},
        {'1', {{'.', {60, 46, 4, 4}}, {'.', {63, 46, 4, 4}}, {'.', {66, 46, 4, 4}}}, false},
        // A stem 50 rows high (its last row 79): a foot may end 5 rows below.
        {'1', {{'.', {60, 76, 4, 4}}, {',', {63, 72, 5, 13}}}, true, 50},
        {'1', {{'.', {60, 76, 4, 4}}, {',', {63, 72, 5, 14}}}, false, 50},
    };
    for (const auto& k : cases) {
        std::vector<TarvicChar> chars = {makeChar({50, 30, 10, k.stemRows}, k.stem, 0.85f, {})};
        for (const auto& [value, box] : k.feet) chars.push_back(makeChar(box, value, 0.85f, {}));
        std::vector<const TarvicChar*> pieces;
        for (const TarvicChar& c : chars) pieces.push_back(&c);
        std::string text;
        for (const TarvicChar& c : chars) text += char(c.value_);
        EXPECT_EQ(isCutLFoot(pieces), k.foot) << text << " " << chars.back().box_.y << "+" << chars.back().box_.height;
    }
}

TEST(HorizontalSplitTest, ADottedReadingOfOnePartIsAStrokeOfACutGlyph) {
    // A stem 9 rows high over a dot 2 high, a row apart, is two parts; with
    // the row filled, or with the dot only touching the stem's corner, one.
    const auto mask = [](int stemRows, int dotColumn) {
        cv::Mat m(12, 4, CV_8UC1, cv::Scalar(0));
        m(cv::Rect(0, 0, 2, stemRows)).setTo(1);
        m(cv::Rect(dotColumn, 10, 2, 2)).setTo(1);
        return m;
    };
    const struct {
        int32_t value;
        int stemRows;
        int dotColumn;
        bool onePart;
    } cases[] = {
        {'!', 9, 0, false}, {'!', 10, 0, true}, {'!', 10, 2, true}, {'!', 9, 2, false}, {'?', 10, 0, true},
        {':', 9, 0, false}, {';', 10, 0, true}, {'l', 10, 0, false}, {'i', 10, 0, false}, {'.', 10, 0, false},
    };
    for (const auto& k : cases) {
        const TarvicChar piece = shapedChar(mask(k.stemRows, k.dotColumn), {30, 20}, k.value, 0.8f, true);
        EXPECT_EQ(isDottedGlyphInOnePart(piece), k.onePart) << char(k.value) << " " << k.stemRows << " " << k.dotColumn;
    }
}

TEST(HorizontalSplitTest, AOnePartQuestionMarkTakesItsDigitCandidate) {
    const struct {
        const char* name;
        int32_t value;
        std::vector<TarvicCandidate> candidates;
        bool changed;
        int32_t expected;
    } cases[] = {
        {"a 7 beside", '?', {cand('?', 0.76f), cand('7', 0.7f)}, true, '7'},
        {"the best of 2 and 7", '?', {cand('?', 0.8f), cand('2', 0.6f), cand('7', 0.7f)}, true, '7'},
        {"an uncertain 7", '?', {cand('?', 0.76f), cand('7', 0.7f, false)}, false, '?'},
        {"a letter beside", '?', {cand('?', 0.76f), cand('(', 0.75f), cand('l', 0.7f)}, false, '?'},
        {"an exclamation mark", '!', {cand('!', 0.76f), cand('l', 0.7f)}, false, '!'},
    };
    for (const auto& k : cases) {
        TarvicChar piece = makeChar({30, 20, 8, 12}, k.value, 0.76f, k.candidates);
        EXPECT_EQ(readHookAsDigit(piece), k.changed) << k.name;
        EXPECT_EQ(piece.value_, k.expected) << k.name;
        if (!k.changed) continue;
        EXPECT_FLOAT_EQ(piece.score_, 0.7f) << k.name;
        for (const TarvicCandidate& c : piece.candidates_) EXPECT_NE(c.value, '?') << k.name;
    }
}

TEST(HorizontalSplitTest, ALetterOrDigitIsCutOnlyWhenThePiecesReadClearlyBetter) {
    // Pieces reading 'L' 0.8 and 'J' 0.6 (the mis-cut of a U) average 0.7.
    FixedHorizontalSplit split([](const cv::Rect& box) {
        return box.x <= 20 ? Reading{'L', 0.8f, false} : Reading{'J', 0.6f, false};
    });
    const struct {
        int32_t whole;
        float score;
        const char* text;
    } cases[] = {
        {'U', 0.61f, "U"},   // 0.7 < 0.61 + 0.1
        {'U', 0.59f, "LJ"},  // 0.7 >= 0.59 + 0.1
        {'7', 0.61f, "7"},   // digits alike
        {'7', 0.59f, "LJ"},
        {'-', 0.69f, "LJ"},  // no letter or digit: the plain best mean
        {'-', 0.71f, "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitText(split, shapedChar(touchingBars(), {20, 30}, c.whole, c.score, false)), c.text)
            << char(c.whole) << " " << c.score;
    }
}

namespace {

/// An m-like glyph 20 high: three stems 3 wide under an arch 3 rows thick,
/// the counters between them `left` and `right` wide.
cv::Mat threeStems(int left, int right) {
    const int width = 9 + left + right;
    cv::Mat mask(20, width, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, width, 3)).setTo(1);
    for (int x : {0, 3 + left, 6 + left + right}) mask(cv::Rect(x, 0, 3, 20)).setTo(1);
    return mask;
}

}  // namespace

TEST(HorizontalSplitTest, ACertainMWithUnequalCountersIsReadAsRn) {
    // The stems are measured in the rows of the lower 60 percent that cross
    // three runs: rows 8 to 19 here.
    const ThreeStems stems = measureThreeStems(shapedChar(threeStems(5, 8), {20, 30}, 'm', 0.7f, true));
    EXPECT_EQ(stems.rows, 12);
    EXPECT_EQ(stems.leftCounter, 5);
    EXPECT_EQ(stems.rightCounter, 8);
    EXPECT_EQ(stems.middleStem, 8);
    // Stems cut off above 0.4 of the height leave too few rows.
    cv::Mat shortStem = threeStems(5, 8);
    shortStem(cv::Rect(8, 9, 3, 11)).setTo(0);
    EXPECT_EQ(measureThreeStems(shapedChar(shortStem, {20, 30}, 'm', 0.7f, true)).rows, 0);

    // The r is read from the piece left of the middle stem, the n from the
    // stem on: r 0.8 and n 0.7 average 0.75.
    const auto reader = [](float rScore, bool nCertain) {
        return [=](const cv::Rect& box) {
            return box.x == 20 ? Reading{'r', rScore, true} : Reading{'n', 0.7f, nCertain};
        };
    };
    const struct {
        int left, right;
        float mScore;
        float rScore;
        bool nCertain;
        const char* text;
    } cases[] = {
        {5, 8, 0.74f, 0.8f, true, "rn"},
        {11, 13, 0.74f, 0.8f, true, "rn"},  // 0.846 of the second counter
        {12, 14, 0.74f, 0.8f, true, "m"},   // 0.857: an m's counters
        {7, 7, 0.74f, 0.8f, true, "m"},
        {3, 5, 0.74f, 0.8f, true, "rn"},    // two pixels narrower
        {4, 5, 0.74f, 0.8f, true, "m"},     // 0.8, but one pixel may be rounding
        {8, 5, 0.74f, 0.8f, true, "rn"},    // a serif r's arm: the first counter the wider
        {13, 11, 0.74f, 0.8f, true, "rn"},
        {14, 12, 0.74f, 0.8f, true, "m"},
        {5, 3, 0.74f, 0.8f, true, "rn"},
        {5, 4, 0.74f, 0.8f, true, "m"},
        {5, 8, 0.84f, 0.8f, true, "rn"},    // the pair reads up to 0.1 worse than the m
        {5, 8, 0.86f, 0.8f, true, "m"},     // the pair reads worse than that
        {5, 8, 0.74f, 0.8f, false, "m"},    // an uncertain n
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split(reader(c.rScore, c.nCertain));
        EXPECT_EQ(splitText(split, shapedChar(threeStems(c.left, c.right), {20, 30}, 'm', c.mScore, true)), c.text)
            << c.left << "/" << c.right << " " << c.mScore;
    }
    // The pieces: columns 20 to 27 and from the middle stem at 28, then
    // the cuts one and two columns further left.
    FixedHorizontalSplit split(reader(0.8f, true));
    EXPECT_EQ(splitText(split, shapedChar(threeStems(5, 8), {20, 30}, 'm', 0.74f, true)), "rn");
    EXPECT_EQ(split.boxes, (std::vector<cv::Rect>{{20, 30, 8, 20},
                                                  {28, 30, 14, 20},
                                                  {20, 30, 7, 20},
                                                  {27, 30, 15, 20},
                                                  {20, 30, 6, 20},
                                                  {26, 30, 16, 20}}));
    // An uncertain m (touching tighter still) is measured before the general
    // split, which then does not run.
    FixedHorizontalSplit uncertain(reader(0.8f, true));
    EXPECT_EQ(splitText(uncertain, shapedChar(threeStems(3, 8), {20, 30}, 'm', 0.3f, false)), "rn");
    EXPECT_EQ(uncertain.boxes.front(), cv::Rect(20, 30, 6, 20));
    EXPECT_EQ(uncertain.boxes.size(), 6u);
    // Only an m is measured: an n or a certain M is left alone.
    for (const int32_t other : {'n', 'M'}) {
        FixedHorizontalSplit untouched(reader(0.8f, true));
        EXPECT_EQ(splitText(untouched, shapedChar(threeStems(5, 8), {20, 30}, other, 0.74f, true)),
                  std::string(1, char(other)));
        EXPECT_TRUE(untouched.boxes.empty());
    }
}

TEST(HorizontalSplitTest, ATightRnIsAlsoCutUpToTwoColumnsLeftOfTheMiddleStem) {
    // A serif r's arm reaching over to the n (first counter 8, second 5):
    // the middle stem starts at column 31. The r piece reads a certain r
    // only where the table says, by its last column; the n always reads a
    // certain n at 0.8; the m 0.9.
    const TarvicChar m = shapedChar(threeStems(8, 5), {20, 30}, 'm', 0.9f, true);
    const struct {
        std::vector<std::pair<int32_t, float>> rAt;  // the r piece's last column, its score
        int32_t kept;                                // the kept r piece's last column, -1 for none
    } cases[] = {
        {{{30, 0.9f}}, 30},               // at the stem
        {{{29, 0.9f}}, 29},               // a column left
        {{{28, 0.9f}}, 28},               // two columns left
        {{{27, 0.9f}}, -1},               // three columns left is not tried
        {{{30, 0.85f}, {28, 0.95f}}, 28},  // the best mean is kept
        {{{30, 0.95f}, {29, 0.85f}}, 30},
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split([&](const cv::Rect& box) {
            if (box.x != 20) return Reading{'n', 0.8f, true};
            for (const auto& [last, score] : c.rAt) {
                if (box.x + box.width - 1 == last) return Reading{'r', score, true};
            }
            return Reading{'r', 0.5f, false};
        });
        const std::vector<TarvicChar> pieces = split.splitTightRn(m, pageOf({200, 100}), {});
        if (c.kept < 0) {
            EXPECT_TRUE(pieces.empty()) << c.kept;
            continue;
        }
        ASSERT_EQ(pieces.size(), 2u) << c.kept;
        EXPECT_EQ(pieces[0].box_.x + pieces[0].box_.width - 1, c.kept);
        EXPECT_EQ(pieces[1].box_.x, c.kept + 1);
        EXPECT_EQ(pieces[0].value_, 'r');
        EXPECT_EQ(pieces[1].value_, 'n');
    }
}

TEST(HorizontalSplitTest, ACertainMWithOneFootClosedIsTwoGlyphs) {
    // An m 20 high with equal counters 7 wide whose first or second counter
    // is closed by ink in its bottom rows: a bowl after a serif r's arm, a
    // t's foot before an n.
    const auto closedFoot = [](int leftRows, int rightRows) {
        cv::Mat mask = threeStems(7, 7);
        if (leftRows > 0) mask(cv::Rect(3, 20 - leftRows, 7, leftRows)).setTo(1);
        if (rightRows > 0) mask(cv::Rect(13, 20 - rightRows, 7, rightRows)).setTo(1);
        return mask;
    };
    const ClosedFeet feet = measureClosedFeet(shapedChar(closedFoot(0, 3), {20, 30}, 'm', 0.8f, true));
    EXPECT_EQ(feet.left, 0);
    EXPECT_EQ(feet.right, 3);
    EXPECT_EQ(measureClosedFeet(shapedChar(closedFoot(4, 0), {20, 30}, 'm', 0.8f, true)).left, 4);

    // kClosedFootShare of the height, measured: an "ro" 15 high closed 2
    // rows; the feet of real m run together, 9 and 19 high.
    const struct {
        ClosedFeet feet;
        int height;
        bool closes;
    } shares[] = {
        {{0, 2}, 15, true},  {{2, 0}, 15, true},  {{0, 2}, 19, false},
        {{1, 1}, 9, false},  {{2, 2}, 15, false}, {{0, 3}, 20, true},
    };
    for (const auto& s : shares) {
        EXPECT_EQ(closesOneFoot(s.feet, s.height), s.closes) << s.feet.left << "/" << s.feet.right << " " << s.height;
    }

    // The piece before the middle stem (from column 20) reads `left`, the
    // rest `right`, each certain at 0.85.
    const struct {
        int leftRows, rightRows;
        float mScore;
        char left, right;
        const char* text;
    } cases[] = {
        {0, 3, 0.9f, 'r', 'u', "ru"},
        {0, 3, 0.94f, 'r', 'o', "ro"},  // the pair reads up to 0.1 worse than the m
        {0, 3, 0.96f, 'r', 'o', "m"},   // worse than that
        {0, 2, 0.9f, 'r', 'u', "m"},    // 0.1 of the height: the feet of an m
        {3, 0, 0.9f, 't', 'n', "tn"},
        {3, 3, 0.9f, 'r', 'u', "m"},    // both feet closed alike
        {0, 3, 0.9f, 'r', 'n', "m"},    // the closed side read n
        {3, 0, 0.9f, 'n', 'n', "m"},
        {0, 3, 0.9f, 'r', 'U', "m"},    // no small letter
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split([&c](const cv::Rect& box) {
            return box.x == 20 ? Reading{c.left, 0.85f, true} : Reading{c.right, 0.85f, true};
        });
        EXPECT_EQ(splitText(split, shapedChar(closedFoot(c.leftRows, c.rightRows), {20, 30}, 'm', c.mScore, true)),
                  c.text)
            << c.leftRows << "/" << c.rightRows << " " << c.left << c.right << " " << c.mScore;
    }
}

namespace {

/// A page of grey `paper` with `c`'s shape drawn on it in grey `ink`.
cv::Mat pageWith(const TarvicChar& c, int paper = 255, int ink = 0) {
    cv::Mat page(100, 200, CV_8UC1, cv::Scalar(paper));
    for (const TarvicRun& run : c.shape_->runs_) page(cv::Rect(run.first, run.row, run.last - run.first + 1, 1)).setTo(ink);
    return page;
}

}  // namespace

TEST(HorizontalSplitTest, TheDotOfAnITouchingAnNIsFoundOverTheFirstStem) {
    // An m 20 high and 23 wide at (20, 30) whose stems start at columns 0,
    // 10 and 20; the band searched reaches 12 rows up, to row 18.
    const TarvicChar m = shapedChar(threeStems(7, 7), {20, 30}, 'm', 0.9f, true);
    const auto dotAt = [&](cv::Rect ink) {
        cv::Mat page = pageWith(m);
        page(ink).setTo(0);
        return dotOverFirstStem(m, 10, page);
    };
    const struct {
        cv::Rect ink;
        bool dot;
    } cases[] = {
        {{21, 24, 3, 3}, true},   // a blank row and more under it
        {{21, 26, 3, 3}, true},   // one blank row
        {{21, 27, 3, 3}, false},  // touching the m
        {{21, 19, 3, 3}, true},   // clear of the band's top
        {{21, 18, 3, 3}, false},  // reaching it: part of something taller
        {{21, 21, 3, 6}, true},   // 0.3 of the m's height
        {{21, 20, 3, 7}, false},  // taller than that
        {{27, 24, 3, 3}, true},   // still left of the middle stem
        {{28, 24, 3, 3}, false},  // over the middle stem
        {{21, 24, 2, 2}, true},   // two pixels each way
        {{21, 24, 1, 3}, false},  // a column wide: a speck or a stroke's end
        {{21, 24, 3, 1}, false},  // a row tall
        {{20, 24, 3, 3}, true},   // over the box's first column
        {{19, 24, 3, 3}, false},  // running on past it: an f's hook
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dotAt(c.ink).area() > 0, c.dot) << c.ink;
    }
    EXPECT_EQ(dotAt({21, 24, 3, 3}), cv::Rect(21, 24, 3, 3));
    // Ink over the rest of the m as well is no i's dot (a line above).
    cv::Mat page = pageWith(m);
    page(cv::Rect(21, 24, 3, 3)).setTo(0);
    page(cv::Rect(36, 24, 3, 3)).setTo(0);
    EXPECT_EQ(dotOverFirstStem(m, 10, page).area(), 0);
    // So is ink in the column past the box's last one.
    page = pageWith(m);
    page(cv::Rect(21, 24, 3, 3)).setTo(0);
    page(cv::Rect(43, 24, 1, 3)).setTo(0);
    EXPECT_EQ(dotOverFirstStem(m, 10, page).area(), 0);
}

TEST(HorizontalSplitTest, ADotIsInkHalfwayFromThePaperToTheGlyphs) {
    const TarvicChar m = shapedChar(threeStems(7, 7), {20, 30}, 'm', 0.9f, true);
    // Paper 245 and ink 60: ink is darker than 153, so a faint dot of a
    // small blurred i still counts.
    const auto found = [&](int paper, int ink, int dot) {
        cv::Mat page = pageWith(m, paper, ink);
        page(cv::Rect(21, 24, 3, 3)).setTo(dot);
        return dotOverFirstStem(m, 10, page).area() > 0;
    };
    EXPECT_EQ(inkThreshold(m, pageWith(m, 245, 60)), 153);
    EXPECT_TRUE(found(245, 60, 152));
    EXPECT_FALSE(found(245, 60, 153));
    // On grey paper under dark ink the same grey is paper.
    EXPECT_FALSE(found(180, 100, 152));
    // Paper and ink 40 apart are looked at; 39 apart not.
    EXPECT_EQ(inkThreshold(m, pageWith(m, 255, 215)), 235);
    EXPECT_TRUE(found(255, 215, 200));
    EXPECT_EQ(inkThreshold(m, pageWith(m, 255, 216)), -1);
    EXPECT_FALSE(found(255, 216, 200));
}

TEST(HorizontalSplitTest, AnMWhoseFirstArchJoinsLightlyIsReadAsRn) {
    // An m 20 high at (20, 30) with counters 7 wide: the first over columns
    // 23 to 29 (its right half 26 to 29), the second over 33 to 39 (36 to
    // 39), bridged by the arch in rows 30 to 32. The r's arm meets the n's
    // stem in a lighter column, by default the last of the first counter.
    const TarvicChar m = shapedChar(threeStems(7, 7), {20, 30}, 'm', 0.9f, true);
    const auto pageJoined = [&](int paper, int ink, int firstJoin, int secondJoin, int firstColumn = 29,
                                int secondColumn = 39) {
        cv::Mat page = pageWith(m, paper, ink);
        page(cv::Rect(firstColumn, 30, 1, 3)).setTo(firstJoin);
        page(cv::Rect(secondColumn, 30, 1, 3)).setTo(secondJoin);
        return page;
    };
    // The share of the contrast from ink to paper by which the first
    // bridge's lightest column is lighter than the second's.
    EXPECT_NEAR(measureLooseJoin(m, pageJoined(255, 0, 77, 0)), 77.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(measureLooseJoin(m, pageJoined(200, 40, 128, 80)), 0.3f, 1e-5f);
    EXPECT_NEAR(measureLooseJoin(m, pageJoined(255, 0, 0, 64)), -64.0f / 255.0f, 1e-5f);
    // Under 40 grey levels of contrast nothing is measured.
    EXPECT_EQ(measureLooseJoin(m, pageJoined(255, 216, 255, 216)), 0.0f);
    EXPECT_GT(measureLooseJoin(m, pageJoined(255, 215, 255, 215)), 0.9f);
    // Both over the whole counters and over their right halves: a light
    // column in the left half of the first counter (an arch leaving its
    // stem thinly) is not looked at, nor one in the right half of the first
    // where the left half of the second is as light.
    EXPECT_NEAR(measureLooseJoin(m, pageJoined(255, 0, 128, 0, 26)), 128.0f / 255.0f, 1e-5f);
    EXPECT_EQ(measureLooseJoin(m, pageJoined(255, 0, 128, 0, 25)), 0.0f);
    EXPECT_EQ(measureLooseJoin(m, pageJoined(255, 0, 128, 128, 29, 33)), 0.0f);

    // The r and n read from the cut at the middle stem, a certain 0.85 each.
    const struct {
        int firstJoin, secondJoin, firstColumn, secondColumn;
        const char* text;
    } cases[] = {
        {77, 0, 29, 39, "rn"},     // 0.302 of the contrast lighter
        {76, 0, 29, 39, "m"},      // 0.298
        {128, 128, 29, 39, "m"},   // both arches alike: an m's
        {0, 128, 29, 39, "m"},     // the second arch the lighter
        {128, 0, 25, 39, "m"},     // the first arch leaving its stem thinly
        {128, 128, 29, 33, "m"},   // the second as light in its left half
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split([](const cv::Rect& box) {
            return box.x == 20 ? Reading{'r', 0.85f, true} : Reading{'n', 0.85f, true};
        });
        const cv::Mat page = pageJoined(255, 0, c.firstJoin, c.secondJoin, c.firstColumn, c.secondColumn);
        TarvicResult result = resultOf({{m}});
        OcrEngineDelegate delegate;
        split.process(result, TarvicImageSet(page, page, page), {}, delegate);
        EXPECT_EQ(textOf(result), c.text) << c.firstJoin << "/" << c.secondJoin << " at " << c.firstColumn << "/"
                                          << c.secondColumn;
    }
}

TEST(HorizontalSplitTest, AnMWhoseFirstStemRisesAboveItsArchesIsATAndAnN) {
    // A t touching an n: counters 5 and 8 under an arch 20 high whose first
    // stem rises `rise` rows above it. Cut before the middle stem, the first
    // piece (from column 20) reads `first`, the n piece (20 rows high) a
    // certain n at 0.8; the whole reads a certain m at 0.74.
    const auto raised = [](int rise) {
        cv::Mat mask(20 + rise, 22, CV_8UC1, cv::Scalar(0));
        threeStems(5, 8).copyTo(mask(cv::Rect(0, rise, 22, 20)));
        mask(cv::Rect(0, 0, 3, rise + 1)).setTo(1);
        return mask;
    };
    const struct {
        int rise;
        Reading first;
        const char* text;
    } cases[] = {
        {2, {'t', 0.8f, true}, "tn"},   // 0.1 of the n's height above it
        {3, {'t', 0.8f, true}, "tn"},
        {1, {'t', 0.8f, true}, "m"},    // 0.05: an m's stems end level
        {2, {'t', 0.7f, false}, "tn"},  // an unsure t from 0.7 on
        {2, {'t', 0.69f, false}, "m"},
        {2, {'l', 0.8f, true}, "m"},    // no t
        {2, {'r', 0.8f, false}, "m"},   // an r must read certain
        {0, {'r', 0.8f, true}, "rn"},
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split([&c](const cv::Rect& box) {
            return box.x == 20 ? c.first : Reading{'n', 0.8f, true};
        });
        EXPECT_EQ(splitText(split, shapedChar(raised(c.rise), {20, 30}, 'm', 0.74f, true)), c.text)
            << c.rise << " " << char(c.first.value) << " " << c.first.score;
    }
}

TEST(HorizontalSplitTest, AnMWhoseSecondCounterStandsOpenAtTheTopIsAnRAndAU) {
    // A serif r's arm reaching over to a u: counters 8 (columns 23 to 30, its
    // right half 27 to 30) and 5 (34 to 38, its right half 36 to 38) under an
    // arch in rows 30 to 32 of an m 20 high at (20, 30). The second
    // counter's bridge is lightened to `light` in `column`, the first's to
    // `firstLight` in column 23: the u's counter stands open at the top.
    const TarvicChar m = shapedChar(threeStems(8, 5), {20, 30}, 'm', 0.9f, true);
    const auto page = [&](int light, int column, int firstLight) {
        cv::Mat p = pageWith(m);
        p(cv::Rect(column, 30, 1, 3)).setTo(light);
        p(cv::Rect(23, 30, 1, 3)).setTo(firstLight);
        return p;
    };
    // The share of the contrast by which the second bridge is the lighter,
    // over the whole counters: a column in the left half counts.
    EXPECT_NEAR(measureOpenTop(m, page(77, 38, 0)), 77.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(measureOpenTop(m, page(128, 34, 0)), 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(measureOpenTop(m, page(77, 38, 128)), -51.0f / 255.0f, 1e-5f);

    // The r piece (from column 20) a certain r at 0.85, the rest `second`.
    const struct {
        int light, column, firstLight;
        char second;
        const char* text;
    } cases[] = {
        {77, 38, 0, 'u', "ru"},    // 0.302 of the contrast lighter
        {76, 38, 0, 'u', "m"},     // 0.298
        {128, 34, 0, 'u', "ru"},   // the right half bridged by the u's top serif
        {77, 38, 128, 'u', "m"},   // the first bridge lighter still, though not in its right half
        {0, 38, 0, 'u', "m"},      // both bridges ink: an m's
        {0, 38, 0, 'n', "rn"},     // the counters alone tell an r and n
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split([&c](const cv::Rect& box) {
            return box.x == 20 ? Reading{'r', 0.85f, true} : Reading{c.second, 0.85f, true};
        });
        const cv::Mat p = page(c.light, c.column, c.firstLight);
        TarvicResult result = resultOf({{m}});
        OcrEngineDelegate delegate;
        split.process(result, TarvicImageSet(p, p, p), {}, delegate);
        EXPECT_EQ(textOf(result), c.text) << c.light << " at " << c.column << ", " << c.firstLight << " " << c.second;
    }
}

TEST(HorizontalSplitTest, APieceOfTheGeneralSplitReadMIsMeasuredAsATightRn) {
    // A bar 10 wide (columns 20 to 29) joined by a bridge in rows 39 to 41 to
    // three stems 20 high from column 34: stems at 34, 42 and then 50 or 53,
    // counters 5 and 5 or 8. The whole reads an unsure dash; the bar reads a
    // certain x, the stems (from the bridge's cut, column 31 on) a certain m
    // at 0.95, cut before the middle stem a certain r and n at 0.9; any other
    // piece a dash at 0.1.
    const auto blob = [](int right) {
        const cv::Mat stems = threeStems(5, right);
        cv::Mat mask(20, 14 + stems.cols, CV_8UC1, cv::Scalar(0));
        mask(cv::Rect(0, 0, 10, 20)).setTo(1);
        mask(cv::Rect(10, 9, 4, 3)).setTo(1);
        stems.copyTo(mask(cv::Rect(14, 0, stems.cols, 20)));
        return mask;
    };
    for (const int right : {8, 5}) {
        const int end = 20 + 14 + 9 + 5 + right - 1;
        FixedHorizontalSplit split([end](const cv::Rect& box) {
            const int last = box.x + box.width - 1;
            if (box.x == 20 && last <= 33) return Reading{'x', 0.95f, true};
            if (box.x >= 30 && box.x <= 34 && last == end) return Reading{'m', 0.95f, true};
            if (box.x >= 31 && box.x <= 34 && last >= 39 && last <= 41) return Reading{'r', 0.9f, true};
            if (box.x >= 40 && box.x <= 42 && last == end) return Reading{'n', 0.9f, true};
            return Reading{'-', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(blob(right), {20, 30}, '-', 0.3f, false)), right == 8 ? "xrn" : "xm")
            << right;
    }
}

TEST(HorizontalSplitTest, AnNOrMWithADotOverItsLastStemIsAGlyphAndAnI) {
    // An r touching an i: a stem 3 wide and the i's stem 3 wide at columns 7
    // to 9 joined by the r's arm over rows 0 to 2, 20 high at (20, 30); the
    // i's dot 3 by 3 at (27, 24).
    cv::Mat mask(20, 10, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 10, 3)).setTo(1);
    for (int x : {0, 7}) mask(cv::Rect(x, 0, 3, 20)).setTo(1);
    const TarvicChar n = shapedChar(mask, {20, 30}, 'n', 0.8f, true);
    EXPECT_EQ(measureLastStem(n), 7);
    EXPECT_EQ(measureLastStem(shapedChar(threeStems(7, 7), {20, 30}, 'm', 0.9f, true)), 20);
    // A single stem has no last stem of its own.
    EXPECT_EQ(measureLastStem(shapedChar(cv::Mat(20, 3, CV_8UC1, cv::Scalar(1)), {20, 30}, 'l', 0.9f, true)), 0);
    struct Case {
        Reading left;
        Reading dotted;
        int dot;  // the dot's first column, 0 for none
        const char* text;
    };
    const Case cases[] = {
        {{'r', 0.75f, true}, {'i', 0.9f, true}, 27, "ri"},
        // The glyph the i touched keeps a stub of it and scores low: the mean
        // need only come within 0.4 of the whole's 0.8.
        {{'r', 0.02f, false}, {'i', 0.8f, true}, 27, "ri"},
        {{'r', 0.0f, false}, {'i', 0.8f, true}, 27, "n"},
        {{'r', 0.9f, true}, {'i', 0.9f, true}, 0, "n"},   // no dot
        {{'r', 0.9f, true}, {'i', 0.9f, true}, 26, "ri"},  // a column before the stem
        {{'r', 0.9f, true}, {'i', 0.9f, true}, 25, "n"},   // two: over the r's arm
        {{'r', 0.9f, true}, {'j', 0.9f, true}, 27, "n"},
        {{'R', 0.9f, true}, {'i', 0.9f, true}, 27, "n"},  // no small letter
        {{'1', 0.9f, true}, {'i', 0.9f, true}, 27, "n"},
    };
    for (const Case& c : cases) {
        FixedHorizontalSplit split([&c](const cv::Rect& box) { return box.x == 20 ? c.left : c.dotted; });
        cv::Mat page = pageWith(n);
        if (c.dot) page(cv::Rect(c.dot, 24, 3, 3)).setTo(0);
        TarvicResult result = resultOf({{n}});
        OcrEngineDelegate delegate;
        split.process(result, TarvicImageSet(page, page, page), {}, delegate);
        EXPECT_EQ(textOf(result), c.text) << c.left.value << " " << c.left.score << " " << c.dot;
        if (c.dot == 27) {
            // The i's piece takes its dot.
            EXPECT_NE(std::find(split.boxes.begin(), split.boxes.end(), cv::Rect(27, 24, 3, 26)), split.boxes.end());
        }
    }
}

TEST(HorizontalSplitTest, APieceOfOneRowIsNoGlyph) {
    // Two bars joined by a bridge `rows` high and 6 wide: cuts 0, 10, 14, 25;
    // the middle piece is the bridge alone.
    const auto bridged = [](int rows) {
        cv::Mat mask(24, 26, CV_8UC1, cv::Scalar(0));
        mask(cv::Rect(0, 0, 10, 24)).setTo(1);
        mask(cv::Rect(16, 0, 10, 24)).setTo(1);
        mask(cv::Rect(10, 11, 6, rows)).setTo(1);
        return shapedChar(mask, {20, 30}, 'H', 0.4f, false);
    };
    ASSERT_EQ(HorizontalSplitPostProcessor::cutColumns(bridged(1)), (std::vector<int32_t>{0, 10, 14, 25}));
    // The bridge reads '-' 0.95; the bars alone 'I' 0.9, the right bar with
    // the bridge 'I' 0.85: "I-I" averages 0.917, "II" 0.875.
    FixedHorizontalSplit split([](const cv::Rect& box) {
        if (box.y != 30) return Reading{'-', 0.95f, true};
        if ((box.x == 20 && box.width == 11) || box.x == 34) return Reading{'I', 0.9f, true};
        if (box.x == 30) return Reading{'I', 0.85f, true};
        return Reading{'x', 0.1f, false};
    });
    EXPECT_EQ(splitText(split, bridged(1)), "II");
    EXPECT_EQ(splitText(split, bridged(2)), "I-I");
}

namespace {

/// `n` bars 10 wide and 24 high, 4 apart, each joined to the next by a
/// bridge 3 rows thick at mid height, placed at (20, 30): the cut graph has
/// an interval per bar.
TarvicChar barRow(int n) {
    cv::Mat mask(24, 14 * n - 4, CV_8UC1, cv::Scalar(0));
    for (int k = 0; k < n; ++k) mask(cv::Rect(14 * k, 0, 10, 24)).setTo(1);
    for (int k = 0; k + 1 < n; ++k) mask(cv::Rect(14 * k + 10, 11, 4, 3)).setTo(1);
    return shapedChar(mask, {20, 30}, 'H', 0.4f, false);
}

/// The first and last bar of barRow a piece box holds (a piece takes the
/// bridge ends beside its bars).
std::pair<int, int> barsOf(const cv::Rect& box) {
    return {int(std::lround((box.x - 20) / 14.0)), int(std::lround((box.x + box.width - 30) / 14.0))};
}

}  // namespace

TEST(HorizontalSplitTest, APieceSpansAtMostFiveCutIntervals) {
    // Seven touching bars, cut at each bridge. The first five read 'm' 0.9
    // together, the first six 'w' 0.95; the sixth and seventh alone read 'n'
    // and 'u' 0.9. "mnu" averages 0.9; "wu" would average 0.925 but takes a
    // piece of six intervals; without the five-bar piece nothing reads well.
    const TarvicChar c = barRow(7);
    ASSERT_EQ(HorizontalSplitPostProcessor::cutColumns(c).size(), 8u);
    FixedHorizontalSplit split([](const cv::Rect& box) {
        const auto [first, last] = barsOf(box);
        if (first == 0 && last == 4) return Reading{'m', 0.9f, true};
        if (first == 0 && last == 5) return Reading{'w', 0.95f, true};
        if (first == 5 && last == 5) return Reading{'n', 0.9f, true};
        if (first == 6 && last == 6) return Reading{'u', 0.9f, true};
        return Reading{'x', 0.2f, false};
    });
    EXPECT_EQ(splitText(split, c), "mnu");
    int widest = 0;
    for (const cv::Rect& box : split.boxes) widest = std::max(widest, barsOf(box).second - barsOf(box).first + 1);
    EXPECT_EQ(widest, 5);
}

TEST(HorizontalSplitTest, ACutGraphOfOverAHundredPiecesIsLeftWhole) {
    // A row of n touching bars, each reading 'l' 0.9 alone: its graph holds
    // 5n - 10 pieces of up to five intervals. Twenty-two bars (100 pieces)
    // are cut; twenty-three (105) keep their reading.
    FixedHorizontalSplit split([](const cv::Rect& box) {
        const auto [first, last] = barsOf(box);
        return first == last ? Reading{'l', 0.9f, true} : Reading{'x', 0.2f, false};
    });
    for (const int n : {22, 23}) {
        const TarvicChar c = barRow(n);
        ASSERT_EQ(HorizontalSplitPostProcessor::cutColumns(c).size(), size_t(n + 1)) << n;
        EXPECT_EQ(splitText(split, c, {}, {400, 100}), n == 22 ? std::string(22, 'l') : "H") << n;
    }
}

TEST(HorizontalSplitTest, BestPathStartsAtTheLeftEdge) {
    // Three bars joined by bridges: cuts 0, 11, 25, 37. The first bar alone
    // reads 127 (counts 0), so no path reaches its end; the second bar alone
    // reads better than the first two together. Paths from that unreached
    // end must not compete: the best path is the first two bars, then the
    // third.
    cv::Mat mask(24, 38, CV_8UC1, cv::Scalar(0));
    for (int x : {0, 14, 28}) mask(cv::Rect(x, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 11, 4, 3)).setTo(1);
    mask(cv::Rect(24, 11, 4, 3)).setTo(1);
    const TarvicChar c = shapedChar(mask, {20, 30}, 'H', 0.4f, false);
    ASSERT_EQ(HorizontalSplitPostProcessor::cutColumns(c), (std::vector<int32_t>{0, 11, 25, 37}));
    FixedHorizontalSplit split([](const cv::Rect& box) {
        if (box.x == 20) return box.width < 14 ? Reading{127, 0.9f, true} : Reading{'a', 0.6f, false};
        if (box.x < 40) return box.width < 20 ? Reading{'b', 0.95f, true} : Reading{'d', 0.1f, false};
        return Reading{'c', 0.8f, true};
    });
    // "a" then "c" average 0.7 against the whole's 0.4; "b" then "c" (0.875)
    // starts at the first bridge and would leave the first bar unread.
    EXPECT_EQ(splitText(split, c), "ac");
}

TEST(HorizontalSplitTest, BestPathHasTheHighestMeanNotTheBestMeanAtEachCut) {
    // A P touching an A (cuts 0, 1, 2, 3): its stem and bowl read f and 3
    // (mean 0.675 at the bowl's end, above the P's 0.64), yet P then A
    // (0.74) beats f, 3 and A (0.73).
    std::list<TarvicChar> chars;
    const auto edge = [&](int32_t from, int32_t to, int32_t value, float score) {
        chars.push_back(makeChar({20 * from, 0, 20 * (to - from), 20}, value, score, {}, true));
        return SplitEdge{&chars.back(), from, to, false, true};
    };
    std::vector<std::vector<SplitEdge>> ends(4);
    ends[1] = {edge(0, 1, 'f', 0.83f)};
    ends[2] = {edge(1, 2, '3', 0.52f), edge(0, 2, 'P', 0.64f)};
    ends[3] = {edge(2, 3, 'A', 0.84f), edge(0, 3, 'M', 0.2f)};
    const auto text = [](const std::vector<const SplitEdge*>& path) {
        std::string out;
        for (const SplitEdge* e : path) out += char(e->character->value_);
        return out;
    };
    EXPECT_EQ(text(bestMeanPath(ends)), "PA");
    // With the A at 0.64 the paths are 0.64 and 0.663: the stem and bowl win.
    ends[3][0].character->score_ = 0.64f;
    EXPECT_EQ(text(bestMeanPath(ends)), "f3A");
    // Equal means: the path of fewer edges. No path of a positive mean: none.
    ends[1][0].character->score_ = 0.64f;
    ends[2][0].character->score_ = 0.64f;
    EXPECT_EQ(text(bestMeanPath(ends)), "PA");
    for (auto& list : ends) {
        for (SplitEdge& e : list) e.character->score_ = 0.0f;
    }
    EXPECT_TRUE(bestMeanPath(ends).empty());
}

TEST(HorizontalSplitTest, AStemAndBowlCutFromAPReadP) {
    // The span of stem and bowl reads R (0.64) with a P candidate (status 2)
    // up to 0.15 below, or reads P: the pair is that P.
    const auto span = [](int32_t value, float score, float p, int32_t status = 2) {
        return makeChar({0, 0, 20, 24}, value, score, {cand(value, score), cand('P', p, true, status)}, true);
    };
    const struct {
        const char16_t* pieces;
        TarvicChar span;
        bool isP;
    } cases[] = {
        {u"f3", span('R', 0.64f, 0.50f), true},     {u"f3", span('R', 0.64f, 0.48f), false},
        {u"f3", span('R', 0.64f, 0.51f, 1), false}, {u"f3", span('B', 0.64f, 0.60f), false},
        {u"1>", span('P', 0.45f, 0.45f), true},     {u"I)", span('P', 0.45f, 0.45f), true},
        {u"l:", span('P', 0.45f, 0.45f), true},     {u"/?", span('P', 0.45f, 0.45f), true},
        {u"t\u00E4", span('P', 0.45f, 0.45f), true}, {u"f3", span('P', 0.45f, 0.45f), true},
        {u"fA", span('P', 0.45f, 0.45f), false},    {u"A3", span('P', 0.45f, 0.45f), false},
        {u"f3)", span('P', 0.45f, 0.45f), false},   {u"F1", span('R', 0.48f, 0.35f), true},
        {u"I,", span('P', 0.53f, 0.53f), true},     {u"FA", span('P', 0.45f, 0.45f), false},
    };
    for (const auto& k : cases) {
        const TarvicCandidate* p = cutPReading(k.pieces, k.span);
        EXPECT_EQ(p != nullptr, k.isP) << std::string(k.pieces, k.pieces + std::u16string_view(k.pieces).size());
        if (p) {
            EXPECT_EQ(p->value, 'P');
        }
    }
    // Read so, the candidates above the P go: a later choice keeps it.
    TarvicChar r = makeChar({0, 0, 20, 24}, 'R', 0.64f,
                            {cand('R', 0.64f), cand('B', 0.6f), cand('P', 0.52f), cand('P', 0.5f), cand('Q', 0.4f)}, true);
    const TarvicCandidate* closeP = closePReading(r);
    ASSERT_NE(closeP, nullptr);
    readP(r, *closeP);
    EXPECT_EQ(r.value_, 'P');
    EXPECT_FLOAT_EQ(r.score_, 0.52f);
    std::string left;
    for (const TarvicCandidate& k : r.candidates_) left += char(k.value);
    EXPECT_EQ(left, "PPQ");
    // In a cut graph: three bridged bars (cuts 0, 11, 25, 37), a stem and a
    // bowl, certain, against their span's uncertain R, then an A.
    cv::Mat mask(24, 38, CV_8UC1, cv::Scalar(0));
    for (int x : {0, 14, 28}) mask(cv::Rect(x, 0, 10, 24)).setTo(1);
    mask(cv::Rect(10, 11, 4, 3)).setTo(1);
    mask(cv::Rect(24, 11, 4, 3)).setTo(1);
    for (const float p : {0.5f, 0.45f}) {
        FixedHorizontalSplit split([p](const cv::Rect& box) {
            if (box.x == 20 && box.width < 14) return Reading{'f', 0.83f, true};
            if (box.x == 20 && box.width >= 24 && box.width < 30) return Reading{'R', 0.62f, false, 'P', p};
            if (box.x > 20 && box.x < 40 && box.width < 20) return Reading{'3', 0.6f, true};
            if (box.x >= 40) return Reading{'A', 0.85f, true};
            return Reading{'#', 0.1f, false};
        });
        EXPECT_EQ(splitText(split, shapedChar(mask, {20, 30}, 'm', 0.17f, false)), p > 0.47f ? "PA" : "f3A") << p;
    }
}

TEST(HorizontalSplitTest, APieceReadRBeforeAnAReadsItsCloseP) {
    // Two touching bars read apart as R (0.8, a certain P candidate behind
    // it) and A, or N: before an A the R is a P within 0.15 and keeps no R
    // candidate.
    const struct {
        float p;
        int32_t next;
        const char* text;
    } cases[] = {{0.66f, 'A', "PA"}, {0.64f, 'A', "RA"}, {0.75f, 'N', "RN"}};
    for (const auto& k : cases) {
        FixedHorizontalSplit split([&k](const cv::Rect& box) {
            return box.x <= 20 ? Reading{'R', 0.8f, true, 'P', k.p} : Reading{k.next, 0.9f, true};
        });
        TarvicResult result = resultOf({{shapedChar(touchingBars(), {20, 30}, 'm', 0.3f, false)}});
        OcrEngineDelegate delegate;
        split.process(result, pageOf({200, 100}), {}, delegate);
        EXPECT_EQ(textOf(result), k.text) << k.p;
        const TarvicChar& first = result.blocks_.front().lines_.front().chars_.front();
        const bool hasR = std::any_of(first.candidates_.begin(), first.candidates_.end(),
                                      [](const TarvicCandidate& c) { return c.value == 'R'; });
        EXPECT_EQ(hasR, first.value_ == 'R') << k.p;
    }
}

namespace {

/// Two stems 4 wide and 30 high, `gap` columns apart, under a bar over both
/// in rows `top` to `bottom`; with `rightStem` false the bar runs on over
/// nothing.
TarvicChar barOverGap(int gap, int top, int bottom, bool rightStem = true) {
    cv::Mat mask(30, 8 + gap, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 4, 30)).setTo(1);
    if (rightStem) mask(cv::Rect(4 + gap, 0, 4, 30)).setTo(1);
    mask(cv::Rect(0, top, 8 + gap, bottom - top + 1)).setTo(1);
    return shapedChar(mask, {20, 30}, 'n', 0.3f, false);
}

/// A serif-less T (bar in rows 0 to 3 over columns 0 to 21, stem 8 to 12)
/// whose bar runs into an O drawn as a square ring 3 thick over columns 22
/// to 40, both 30 high; the gap under the bar is columns 13 to 21.
TarvicChar barIntoRing() {
    cv::Mat mask(30, 41, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 22, 4)).setTo(1);
    mask(cv::Rect(8, 0, 5, 30)).setTo(1);
    mask(cv::Rect(22, 0, 19, 30)).setTo(1);
    mask(cv::Rect(25, 3, 13, 24)).setTo(0);
    return shapedChar(mask, {20, 30}, 'm', 0.3f, false);
}

}  // namespace

TEST(HorizontalSplitTest, AGapUnderABarLiesBetweenInkBelowIt) {
    const struct {
        const char* name;
        TarvicChar c;
        std::vector<int32_t> gap;  // first, last, barBottom; empty for none
    } cases[] = {
        {"a bar over 5 columns", barOverGap(5, 0, 3), {24, 28, 33}},
        {"1 column", barOverGap(1, 0, 3), {}},
        {"2 columns", barOverGap(2, 0, 3), {24, 25, 33}},
        {"ending in row 10, under 0.35 of 30", barOverGap(5, 0, 10), {24, 28, 40}},
        {"ending in row 11", barOverGap(5, 0, 11), {}},
        {"starting in row 4, within 0.15 of 30", barOverGap(5, 4, 6), {24, 28, 36}},
        {"starting in row 5", barOverGap(5, 5, 7), {}},
        {"no ink below on the right", barOverGap(5, 0, 3, false), {}},
    };
    for (const auto& c : cases) {
        const std::vector<BarGap> gaps = barGaps(c.c);
        std::vector<int32_t> found;
        for (const BarGap& g : gaps) found.insert(found.end(), {g.first, g.last, g.barBottom});
        EXPECT_EQ(found, c.gap) << c.name;
    }
    // A T into an O: the columns left of the T's stem are under the bar too,
    // but have no ink below on their left.
    const std::vector<BarGap> gaps = barGaps(barIntoRing());
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].first, 33);
    EXPECT_EQ(gaps[0].last, 41);
}

TEST(HorizontalSplitTest, AStepCutGivesTheBarsRowsToOneSide) {
    const TarvicChar c = barIntoRing();
    // Below row 33 at column 37 (the gap's middle), in the bar's rows at 46.
    const StepCut cut{37, 46, 33};
    const TarvicChar left = makeStepPiece(c, nullptr, &cut);
    const TarvicChar right = makeStepPiece(c, &cut, nullptr);
    EXPECT_EQ(left.box_, cv::Rect(20, 30, 27, 30));
    EXPECT_EQ(right.box_, cv::Rect(42, 30, 19, 30));
    for (const TarvicRun& run : right.shape_->runs_) EXPECT_GT(run.first, run.row <= 33 ? 46 : 37);
    EXPECT_EQ(makeStepPiece(c, &cut, &cut).box_, cv::Rect());

    // Read apart, each piece sees the paper's level beyond its cuts within
    // the character's columns [20, 61). The region's rows: 20 percent at 255,
    // 60 percent ink at 0, 20 percent at 200: its upper quartile is 200 (its
    // median would be ink, its 0.9 quantile 255).
    cv::Mat page(100, 100, CV_8UC1, cv::Scalar(200));
    page(cv::Rect(10, 25, 60, 4)).setTo(255);
    page(cv::Rect(10, 29, 60, 12)).setTo(0);
    const cv::Rect region(10, 25, 60, 20);
    const cv::Mat blanked = blankBeyondCuts(page, region, 20, 61, &cut, nullptr);
    EXPECT_EQ(blanked.size(), region.size());
    const struct {
        int x, y;
        int level;
    } pixels[] = {
        {10, 30, 0},     // left of the character's columns
        {20, 30, 200},   // beyond the cut in the bar's rows
        {46, 33, 200},
        {30, 26, 200},
        {47, 33, 0},     // past the bar's boundary
        {50, 26, 255},
        {40, 34, 0},     // below the bar the cut is at 37
        {37, 34, 200},
        {61, 30, 0},     // right of the character's columns
    };
    for (const auto& p : pixels) {
        EXPECT_EQ(int(blanked.at<uint8_t>(p.y - region.y, p.x - region.x)), p.level) << p.x << "," << p.y;
    }
    EXPECT_EQ(int(page.at<uint8_t>(30, 20)), 0);  // the page is not touched
}

TEST(HorizontalSplitTest, ATouchedBarIsCutWhereItsPiecesReadBest) {
    // The gap's middle is column 37; in a box 30 high the bar's column is
    // tried from 9 (0.3 of 30) left of it to 9 right, every second column.
    // The T reads only with its bar cut at column 46 (its box ending there),
    // the O only with nothing of the bar left of its side at 42; the pieces
    // of straight cuts read nothing.
    const auto reader = [](float tScore, bool tCertain = true, int32_t t = 'T') {
        return [=](const cv::Rect& box) {
            if (box.x == 20) return box.x + box.width - 1 == 46 ? Reading{t, tScore, tCertain} : Reading{'7', 0.5f, false};
            return box.x == 42 ? Reading{'O', 0.9f, true} : Reading{'x', 0.1f, false};
        };
    };
    const struct {
        float tScore;
        bool tCertain;
        int32_t t;
        const char* text;
    } cases[] = {
        {0.9f, true, 'T', "TO"},
        {0.71f, true, 'T', "TO"},  // each piece a certain letter or digit from 0.7 on
        {0.69f, true, 'T', "m"},
        // Capitals all: an uncertain piece from 0.8 on.
        {0.81f, false, 'T', "TO"},
        {0.79f, false, 'T', "m"},
        {0.9f, false, 't', "m"},
        {0.9f, false, '7', "m"},
    };
    for (const auto& c : cases) {
        FixedHorizontalSplit split(reader(c.tScore, c.tCertain, c.t));
        EXPECT_EQ(splitText(split, barIntoRing()), c.text) << c.tScore << " " << c.tCertain << " " << char(c.t);
    }
    // Where the straight cuts' pieces read uncertain I's (so the equal trial
    // fails), their path must average more than the step cut's 0.9 to win.
    for (const float straight : {0.85f, 0.95f}) {
        const auto stepReader = reader(0.9f);
        struct Both : FixedHorizontalSplit {
            using FixedHorizontalSplit::FixedHorizontalSplit;
            Reader step;
            void classifyStepPiece(TarvicChar& piece, const StepCut*, const StepCut*, const TarvicChar&,
                                   const TarvicImageSet&, const TarvicEngineOptions&) override {
                apply(piece, step(piece.box_));
            }
        } both([&](const cv::Rect&) { return Reading{'I', straight, false}; });
        both.step = stepReader;
        const std::string text = splitText(both, barIntoRing());
        if (straight < 0.9f) {
            EXPECT_EQ(text, "TO");
        } else {
            EXPECT_EQ(text.find_first_not_of('I'), std::string::npos) << text;
        }
    }
    FixedHorizontalSplit split(reader(0.9f));
    splitText(split, barIntoRing());
    std::vector<int32_t> barEnds;
    for (const cv::Rect& box : split.stepBoxes) {
        if (box.x == 20) barEnds.push_back(box.x + box.width - 1);
    }
    EXPECT_EQ(barEnds, (std::vector<int32_t>{32, 32, 32, 34, 36, 38, 40, 42, 44, 46}));
}

namespace {

/// A line of `n` certain letters `height` high and 12 wide, 4 apart.
std::vector<TarvicChar> evenLine(int n, int height, int y = 0, int x0 = 0) {
    std::vector<TarvicChar> chars;
    for (int i = 0; i < n; ++i) {
        TarvicChar c = makeChar({x0 + i * 16, y, 12, height}, 'a' + i, 0.9f, {cand('a' + i, 0.9f)});
        c.shape_ = TarvicShapeRef(new TarvicShape({{x0 + i * 16, x0 + i * 16 + 11, y}}));
        chars.push_back(std::move(c));
    }
    return chars;
}

std::string splitVertically(VerticalSplitPostProcessor& split, TarvicResult& result, bool phase2 = true) {
    TarvicEngineOptions options;
    options.verticalSplitPostprocessorEnabled_ = phase2;
    OcrEngineDelegate delegate;
    split.process(result, pageOf({300, 300}), options, delegate);
    return textOf(result);
}

}  // namespace

namespace {

/// A case step reading the heights it is given: full height 1.0 (h, O, C),
/// x-height 0.6 (n, o, c).
class CaseWithHeights : public CasePostProcessor {
public:
    CaseWithHeights() : CasePostProcessor(nullptr) {
        for (const auto& [code, size] : {std::pair<char, float>{'h', 1.0f}, {'O', 1.0f}, {'C', 1.0f}, {'n', 0.6f},
                                         {'o', 0.6f}, {'c', 0.6f}}) {
            data_.insert(OcrCharKey{uint16_t(code), 255}, CharMetrics{0.5f, size});
        }
    }

protected:
    const CharData* charDataFor(const TarvicEngineOptions&) const override { return &data_; }

private:
    CharData data_;
};

/// A fixed split whose pieces go through the case step of CaseWithHeights.
class FixedSplitWithCase : public FixedHorizontalSplit {
public:
    explicit FixedSplitWithCase(Reader read) : FixedHorizontalSplit(std::move(read)) {
        casePostProcessor_ = std::make_unique<CaseWithHeights>();
    }
};

/// An h 24 rows high and an n of 14 rows on its baseline, 4 columns apart,
/// joined low by a bridge: the blob of a touching "hn".
cv::Mat touchingHn() {
    cv::Mat mask(24, 24, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 10, 24)).setTo(1);
    mask(cv::Rect(14, 10, 10, 14)).setTo(1);
    mask(cv::Rect(10, 18, 4, 3)).setTo(1);
    return mask;
}

}  // namespace

TEST(HorizontalSplitTest, GlyphsWithoutABaselineTakeTheirCaseOnceTheLineIsRead) {
    // Before the split the line holds no certain glyph to measure heights
    // on: a glyph before the uncertain "hn" blob keeps the case its class
    // gave it until the blob's pieces give the line its heights (the Q and C
    // of a photographed "Questions? Call" read o and c). Then only its case
    // may change.
    const Reading h{'h', 0.9f, true}, n{'n', 0.9f, true};
    const struct {
        const char* name;
        cv::Rect box;
        std::vector<TarvicCandidate> candidates;
        const char* text;
    } cases[] = {
        {"o at the full height", {0, 30, 14, 24}, {cand('o', 0.8f, false)}, "Ohn"},
        {"o at the x-height", {0, 40, 14, 14}, {cand('o', 0.8f, false)}, "ohn"},
        {"n at the full height beside an h", {0, 30, 14, 24}, {cand('n', 0.8f, false), cand('h', 0.7f)}, "nhn"},
    };
    for (const auto& c : cases) {
        FixedSplitWithCase split([&](const cv::Rect& box) { return box.x <= 45 ? h : n; });
        TarvicChar first = makeChar(c.box, c.candidates[0].value, c.candidates[0].score, c.candidates, false);
        TarvicResult result = resultOf({{std::move(first), shapedChar(touchingHn(), {40, 30}, 'H', 0.4f, false)}});
        OcrEngineDelegate delegate;
        split.process(result, pageOf({200, 100}), {}, delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
    // The pieces of a blob before it likewise: two rings at the full height
    // read o and c, which give no heights, become O and C.
    FixedSplitWithCase split([&](const cv::Rect& box) {
        if (box.x < 10) return Reading{'o', 0.9f, true};
        if (box.x < 40) return Reading{'c', 0.9f, true};
        return box.x <= 45 ? h : n;
    });
    TarvicResult result = resultOf({{shapedChar(touchingBars(), {0, 30}, 'H', 0.4f, false),
                                     shapedChar(touchingHn(), {40, 30}, 'H', 0.4f, false)}});
    OcrEngineDelegate delegate;
    split.process(result, pageOf({200, 100}), {}, delegate);
    EXPECT_EQ(textOf(result), "OChn");
}

TEST(VerticalSplitTest, TallUncertainCharacterIsReadAgainFromItsLowestPart) {
    const auto readsX = [](const cv::Rect&) { return Reading{'x', 0.7f, true}; };
    // Six certain characters 30 high and an uncertain one 40 high.
    std::vector<TarvicChar> chars = evenLine(6, 30, 10);
    chars.push_back(makeChar({96, 0, 12, 40}, 'k', 0.6f, {cand('k', 0.6f, false)}, false));
    TarvicResult result = resultOf({chars});
    FixedVerticalSplit split(readsX);
    EXPECT_EQ(splitVertically(split, result), "abcdefx");
    // The crop is the lowest 30 rows.
    ASSERT_EQ(split.boxes.size(), 1u);
    EXPECT_EQ(split.boxes[0], cv::Rect(96, 10, 12, 30));
    EXPECT_EQ(result.blocks_.front().lines_.front().chars_.back().box_, cv::Rect(96, 10, 12, 30));

    // A weaker reading is not taken.
    TarvicResult weaker = resultOf({chars});
    FixedVerticalSplit weak([](const cv::Rect&) { return Reading{'x', 0.5f, true}; });
    EXPECT_EQ(splitVertically(weak, weaker), "abcdefk");

    // The tall one certain: mean 31, deviation 3 above 5 % of it; nothing is
    // read again.
    std::vector<TarvicChar> certainTall = evenLine(6, 30, 10);
    certainTall.push_back(makeChar({96, 0, 12, 40}, 'k', 0.6f, {cand('k', 0.6f)}, true));
    TarvicResult uneven = resultOf({certainTall});
    FixedVerticalSplit none(readsX);
    EXPECT_EQ(splitVertically(none, uneven), "abcdefk");
    EXPECT_TRUE(none.boxes.empty());

    // Four certain characters are too few.
    std::vector<TarvicChar> few = evenLine(4, 30, 10);
    few.push_back(makeChar({96, 0, 12, 40}, 'k', 0.6f, {cand('k', 0.6f, false)}, false));
    TarvicResult short_ = resultOf({few});
    EXPECT_EQ(splitVertically(none, short_), "abcdk");
    EXPECT_TRUE(none.boxes.empty());

    // Five certain of seven (under three quarters) are too few as well.
    std::vector<TarvicChar> mixed = evenLine(5, 30, 10);
    mixed.push_back(makeChar({80, 10, 12, 30}, 'u', 0.6f, {cand('u', 0.6f, false)}, false));
    mixed.push_back(makeChar({96, 0, 12, 40}, 'k', 0.6f, {cand('k', 0.6f, false)}, false));
    TarvicResult sparse = resultOf({mixed});
    EXPECT_EQ(splitVertically(none, sparse), "abcdeuk");
    EXPECT_TRUE(none.boxes.empty());
}

TEST(VerticalSplitTest, ComponentAcrossTwoLinesIsCutIntoOneBandPerLine) {
    // Two lines of letters 20 high at rows 0 and 35; an uncertain component
    // 70 high and 12 wide at x 100 spans both. Four letters in the first line
    // keep the first phase off it.
    const auto build = [] {
        std::vector<TarvicChar> top = evenLine(4, 20, 0), bottom = evenLine(6, 20, 35);
        TarvicChar tall = makeChar({100, 0, 12, 70}, '#', 0.3f, {cand('#', 0.3f, false)}, false);
        tall.shape_ = TarvicShapeRef(new TarvicShape({{100, 111, 0}}));
        top.push_back(std::move(tall));
        return resultOf({top, bottom});
    };
    const auto bands = [](const cv::Rect& box) {
        return box.y == 0 ? Reading{'T', 0.8f, true} : Reading{'L', 0.8f, true};
    };
    TarvicResult result = build();
    FixedVerticalSplit split(bands);
    EXPECT_EQ(splitVertically(split, result), "abcdT|abcdefL");
    // Bands of 70 / 2 = 35.
    ASSERT_EQ(split.boxes.size(), 2u);
    EXPECT_EQ(split.boxes[0], cv::Rect(100, 0, 12, 35));
    EXPECT_EQ(split.boxes[1], cv::Rect(100, 35, 12, 35));

    // An uncertain band is dropped, and with it that part of the component.
    TarvicResult half = build();
    FixedVerticalSplit oneBand([](const cv::Rect& box) {
        return box.y == 0 ? Reading{'T', 0.8f, true} : Reading{'L', 0.8f, false};
    });
    EXPECT_EQ(splitVertically(oneBand, half), "abcdT|abcdef");

    // Switched off: the component stays.
    TarvicResult off = build();
    FixedVerticalSplit unused(bands);
    EXPECT_EQ(splitVertically(unused, off, false), "abcd#|abcdef");
    EXPECT_TRUE(unused.boxes.empty());
}

TEST(VerticalSplitTest, ComponentsThatFitNoLineVanishAndWideOnesStay) {
    // The component crosses only the last line of the block: dropped, and its
    // line, left empty, goes too.
    std::vector<TarvicChar> top = evenLine(6, 20, 0);
    std::vector<TarvicChar> alone = {makeChar({100, 40, 12, 60}, '|', 0.3f, {cand('|', 0.3f, false)}, false)};
    alone[0].shape_ = TarvicShapeRef(new TarvicShape({{100, 111, 40}}));
    TarvicResult result = resultOf({top, alone});
    FixedVerticalSplit split([](const cv::Rect&) { return Reading{'T', 0.9f, true}; });
    EXPECT_EQ(splitVertically(split, result), "abcdef");
    EXPECT_EQ(result.blocks_.front().lines_.size(), 1u);
    EXPECT_TRUE(split.boxes.empty());

    // As wide as it is high: never taken out.
    std::vector<TarvicChar> wide = evenLine(4, 20, 0);
    wide.push_back(makeChar({100, 0, 70, 70}, '#', 0.3f, {cand('#', 0.3f, false)}, false));
    TarvicResult kept = resultOf({wide, evenLine(6, 20, 35)});
    EXPECT_EQ(splitVertically(split, kept), "abcd#|abcdef");
}

TEST(VerticalSplitTest, MidlineFollowsTheCharactersNearTheColumn) {
    // A line rising one pixel every 16 columns: the midline near x = 40 runs
    // through the middle of the boxes there and crosses them.
    TarvicBlock block;
    std::vector<TarvicChar> chars;
    for (int i = 0; i < 8; ++i) {
        chars.push_back(makeChar({i * 16, 50 - i, 12, 20}, 'a', 0.9f));
    }
    TarvicLine& line = addLine(block, std::move(chars));
    const mv::Line mid = lineMidlineAt(line, 40);
    EXPECT_TRUE(mid.crossesRect({32, 48, 12, 20}));
    EXPECT_FALSE(mid.crossesRect({32, 10, 12, 20}));
    // Its points lie half way down the band: y = 57 near x = 40 +- 1.
    EXPECT_LT(mid.squaredDistance(38.0f, 57.5f), 4.0);
}


TEST(HorizontalSplitTest, AStemGlyphAFifthWiderThanItsFellowsIsTried) {
    // The h's of a block are 12 wide; one 15 wide holds the i after it.
    const struct {
        int32_t value;
        int32_t width;
        int32_t height;
        bool tried;
    } cases[] = {
        {'h', 15, 22, true},   // 1.25 times
        {'h', 14, 22, false},  // 1.17 times
        {'h', 15, 23, true},   // its fellows a row lower
        {'h', 15, 24, false},  // no fellow of its height
        {'e', 15, 22, false},
    };
    for (const auto& k : cases) {
        TarvicResult result = resultOf({{makeChar({0, 0, 12, 22}, 'h', 0.96f), makeChar({20, 0, 12, 22}, 'h', 0.96f)},
                                        {makeChar({0, 30, k.width, k.height}, k.value, 0.8f),
                                         makeChar({20, 30, 12, 22}, 'e', 0.9f, {}, false)}});
        const TarvicBlock& block = result.blocks_.front();
        EXPECT_EQ(isWiderThanItsFellows(block.lines_.back().chars_.front(), block), k.tried)
            << char(k.value) << " " << k.width << "x" << k.height;
    }
}

}  // namespace ocr

namespace ocr {

TEST(HorizontalSplitTest, AnMWhoseFirstStemRisesAboveItsArchesIsTried) {
    // An m 23 wide with stems `stems` high under a bar, and a stem 3 wide
    // rising `raised` rows above the bar from column `column`: a t run into
    // an m.
    const auto raisedStem = [](int raised, int column, int stems) {
        cv::Mat mask(stems + raised, 23, CV_8UC1, cv::Scalar(0));
        mask(cv::Rect(0, raised, 23, 3)).setTo(1);
        for (int x : {0, 10, 20}) mask(cv::Rect(x, raised, 3, stems)).setTo(1);
        if (raised > 0) mask(cv::Rect(column, 0, 3, raised)).setTo(1);
        return mask;
    };
    const struct {
        int raised;
        int column;
        int stems;
        int32_t value;
        bool tried;
    } cases[] = {
        {2, 0, 18, 'm', true},   // 2 of 20 rows
        {2, 0, 19, 'm', false},  // 2 of 21
        {3, 2, 18, 'm', true},   // ends at column 4, in the first quarter
        {3, 3, 18, 'm', false},  // reaches column 5
        {0, 0, 18, 'm', false},
        {3, 0, 18, 'n', false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(raisesFirstStem(shapedChar(raisedStem(k.raised, k.column, k.stems), {20, 30}, k.value, 0.95f, true)),
                  k.tried)
            << k.raised << " " << k.column << " " << k.stems << " " << char(k.value);
    }
}

}  // namespace ocr
