// A hyphen run into the 0 after it, cut into "4)".

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "ocr/tarvic/postprocessing/HyphenArcRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// A character at column 100, row 50, read `value`, whose shape holds in its
/// column k the rows columns[k].first to columns[k].second (relative to row
/// 50), one run a row.
TarvicChar profiled(const std::vector<std::pair<int32_t, int32_t>>& columns, int32_t value = '4') {
    int32_t bottom = 0;
    for (const auto& [low, high] : columns) bottom = std::max(bottom, high);
    TarvicChar c = makeChar({100, 50, int32_t(columns.size()), bottom + 1}, value, 0.6f, {cand(value, 0.6f)});
    for (int32_t x = 0; x < int32_t(columns.size()); ++x) {
        for (int32_t r = columns[size_t(x)].first; r <= columns[size_t(x)].second; ++r) {
            c.shape_->runs_.push_back({100 + x, 100 + x, 50 + r});
        }
    }
    return c;
}

/// `bar` columns of rows `low` to `high`, then `rise` columns of rows 7 to
/// 13, then an arc column of rows `arcLow` to 19, then `gap` more columns of
/// rows 7 to 13, and closing it three columns of rows 0 to 19: a 20-row
/// character.
std::vector<std::pair<int32_t, int32_t>> hyphenThenArc(int32_t bar, int32_t low, int32_t high, int32_t rise = 0,
                                                       int32_t arcLow = 0, int32_t gap = 0) {
    std::vector<std::pair<int32_t, int32_t>> columns(size_t(bar), {low, high});
    columns.insert(columns.end(), size_t(rise), {7, 13});
    columns.emplace_back(arcLow, 19);
    columns.insert(columns.end(), size_t(gap), {7, 13});
    columns.insert(columns.end(), 3, {0, 19});
    return columns;
}

TEST(HyphenArcRuleTest, AShortBarAtMidHeightEndingAtATallStrokeIsAHyphen) {
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> columns;
        int32_t bar;
    } cases[] = {
        {"four columns of rows 10 to 12", hyphenThenArc(4, 10, 12), 4},
        {"three columns", hyphenThenArc(3, 10, 12), 3},
        {"two columns", hyphenThenArc(2, 10, 12), 0},
        {"six rows thick, 0.3 of the height", hyphenThenArc(4, 9, 14), 4},
        {"seven rows thick", hyphenThenArc(4, 9, 15), 0},
        {"middle at 0.35 of the height", hyphenThenArc(4, 6, 8), 4},
        {"middle at 0.325", hyphenThenArc(4, 6, 7), 0},
        {"middle at 0.8", hyphenThenArc(4, 15, 17), 4},
        {"middle at 0.825", hyphenThenArc(4, 16, 17), 0},
        {"arc tall three columns after the bar (0.15 of 20 rows)", hyphenThenArc(4, 10, 12, 3), 4},
        {"arc tall four columns after the bar", hyphenThenArc(4, 10, 12, 4), 0},
        {"arc column of 12 rows, 0.6 of the height", hyphenThenArc(4, 10, 12, 0, 8, 4), 4},
        {"arc column of 11 rows", hyphenThenArc(4, 10, 12, 0, 9, 4), 0},
        // A 4: its diagonal rises from the bar's end two rows a column.
        {"a 4's bar and diagonal",
         {{12, 14}, {10, 14}, {8, 14}, {6, 14}, {4, 14}, {2, 14}, {0, 19}, {0, 19}, {12, 14}},
         0},
        {"the bar alone", {{10, 12}, {10, 12}, {10, 12}, {10, 12}, {0, 0}}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hyphenBarColumns(profiled(c.columns)), c.bar) << c.name;
    // A glyph of 26 rows: its arc may stand 3.9 columns after the bar, three
    // (0.115 of the height) but not four (0.154).
    const auto tallArcAfter = [](int32_t rise) {
        std::vector<std::pair<int32_t, int32_t>> columns(4, {12, 14});
        columns.insert(columns.end(), size_t(rise), {9, 17});
        columns.insert(columns.end(), 4, {0, 25});
        return columns;
    };
    EXPECT_EQ(hyphenBarColumns(profiled(tallArcAfter(3))), 4);
    EXPECT_EQ(hyphenBarColumns(profiled(tallArcAfter(4))), 0);
}

/// The line "2", the character `piece`, ")", `after` at 12-column steps.
std::list<TarvicChar> dateRun(TarvicChar piece, int32_t before = '2', int32_t after = '6') {
    std::list<TarvicChar> line;
    line.push_back(makeChar({80, 50, 10, 20}, before, 0.9f, {cand(before, 0.9f)}));
    line.push_back(std::move(piece));
    TarvicChar paren = makeChar({108, 50, 5, 20}, ')', 0.8f, {cand(')', 0.8f), cand('1', 0.6f)});
    for (int32_t r = 0; r < 20; ++r) paren.shape_->runs_.push_back({108, 112, 50 + r});
    line.push_back(std::move(paren));
    line.push_back(makeChar({116, 50, 10, 20}, after, 0.9f, {cand(after, 0.9f)}));
    return line;
}

std::string text(const std::list<TarvicChar>& line) {
    std::string out;
    for (const TarvicChar& c : line) out += char(c.value_);
    return out;
}

TEST(HyphenArcRuleTest, TheHyphenAndTheArcOfA4BeforeAParenthesisAreAHyphenAndA0) {
    std::list<TarvicChar> line = dateRun(profiled(hyphenThenArc(4, 10, 12)));
    EXPECT_TRUE(readHyphenRunIntoArc(line.begin(), line.end()));
    EXPECT_EQ(text(line), "2-06");
    const TarvicChar& hyphen = *std::next(line.begin());
    const TarvicChar& zero = *std::next(line.begin(), 2);
    EXPECT_EQ(hyphen.box_, cv::Rect(100, 60, 4, 3));
    EXPECT_EQ(hyphen.shape_->runs_.size(), 12u);
    // The 0 takes the arc's four columns beside the parenthesis' own.
    EXPECT_EQ(zero.box_, cv::Rect(104, 50, 9, 20));
    EXPECT_EQ(zero.shape_->runs_.size(), 20u + 20u * 4u);
}

TEST(HyphenArcRuleTest, A4BeforeAParenthesisStaysWithoutTheBarOrTheDigitsAround) {
    struct {
        const char* name;
        std::list<TarvicChar> line;
    } cases[] = {
        {"a 4's own bar",
         dateRun(profiled({{12, 14}, {10, 14}, {8, 14}, {6, 14}, {4, 14}, {2, 14}, {0, 19}, {0, 19}, {12, 14}}))},
        {"no digit before", dateRun(profiled(hyphenThenArc(4, 10, 12)), 'a')},
        {"a letter after", dateRun(profiled(hyphenThenArc(4, 10, 12)), '2', 'x')},
    };
    for (auto& c : cases) {
        const std::string before = text(c.line);
        EXPECT_FALSE(readHyphenRunIntoArc(c.line.begin(), c.line.end())) << c.name;
        EXPECT_EQ(text(c.line), before) << c.name;
    }
    // Before a hyphen the 0 is the last digit of a group.
    std::list<TarvicChar> group = dateRun(profiled(hyphenThenArc(4, 10, 12)), '2', '-');
    EXPECT_TRUE(readHyphenRunIntoArc(group.begin(), group.end()));
    EXPECT_EQ(text(group), "2-0-");
}

}  // namespace
}  // namespace ocr
