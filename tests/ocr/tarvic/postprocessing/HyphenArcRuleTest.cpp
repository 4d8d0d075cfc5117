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

/// The line "2", the character `piece`, ")", `after` at 12-column steps
/// (`right` in the parenthesis' place).
std::list<TarvicChar> dateRun(TarvicChar piece, int32_t before = '2', int32_t after = '6', int32_t right = ')') {
    std::list<TarvicChar> line;
    TarvicChar first = makeChar({80, 50, 10, 20}, before, 0.9f, {cand(before, 0.9f)});
    for (int32_t x = 80; x < 90; ++x) first.shape_->runs_.push_back({x, x, 60});
    line.push_back(std::move(first));
    line.push_back(std::move(piece));
    TarvicChar paren = makeChar({108, 50, 5, 20}, right, 0.8f, {cand(right, 0.8f), cand('1', 0.6f)});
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
    EXPECT_TRUE(readHyphenRunIntoArc(line, line.begin(), line.end()));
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
        // After a digit a one is a one: "2041" holds no hyphen.
        {"a one after, a digit before", dateRun(profiled(hyphenThenArc(4, 10, 12)), '2', '6', '1')},
        {"a 4's own bar after a hyphen",
         dateRun(profiled({{12, 14}, {10, 14}, {8, 14}, {6, 14}, {4, 14}, {2, 14}, {0, 19}, {0, 19}, {12, 14}}), '-',
                 '6', '1')},
        {"a stub of two columns after a hyphen", dateRun(profiled(hyphenThenArc(2, 10, 12)), '-', '6', '1')},
    };
    for (auto& c : cases) {
        const std::string before = text(c.line);
        EXPECT_FALSE(readHyphenRunIntoArc(c.line, c.line.begin(), c.line.end())) << c.name;
        EXPECT_EQ(text(c.line), before) << c.name;
    }
    // Before a hyphen the 0 is the last digit of a group.
    std::list<TarvicChar> group = dateRun(profiled(hyphenThenArc(4, 10, 12)), '2', '-');
    EXPECT_TRUE(readHyphenRunIntoArc(group, group.begin(), group.end()));
    EXPECT_EQ(text(group), "2-0-");
}

TEST(HyphenArcRuleTest, AfterACutHyphenTheStubJoinsItAndTheArcAndTheRightArcAreA0) {
    // "2099-413-10": the split cut the hyphen's bar short; the rest of it
    // stayed on the 0's left arc, read 4, and the right arc read ")" or 1.
    for (const int32_t right : {int32_t(')'), int32_t('1')}) {
        std::list<TarvicChar> line = dateRun(profiled(hyphenThenArc(3, 10, 12)), '-', '3', right);
        EXPECT_TRUE(readHyphenRunIntoArc(line, line.begin(), line.end())) << char(right);
        EXPECT_EQ(text(line), "-03") << char(right);
        const TarvicChar& hyphen = line.front();
        const TarvicChar& zero = *std::next(line.begin());
        // The hyphen's ten columns of row 60 and the stub's three columns.
        EXPECT_EQ(hyphen.box_, cv::Rect(80, 50, 23, 20)) << char(right);
        EXPECT_EQ(hyphen.shape_->runs_.size(), 10u + 3u * 3u) << char(right);
        EXPECT_EQ(zero.box_, cv::Rect(103, 50, 10, 20)) << char(right);
        EXPECT_EQ(zero.shape_->runs_.size(), 20u + 20u * 4u) << char(right);
    }
}

/// A 20-row glyph: `stem` columns of rows 0 to 19 and `own` columns of its
/// own bar (rows 11 to 12) joined to them, then `blank` empty columns (rows
/// 1 to 0: profiled gives them no run) and `bar` columns of rows `low` to
/// `high`.
std::vector<std::pair<int32_t, int32_t>> glyphThenHyphen(int32_t own, int32_t blank, int32_t bar, int32_t low,
                                                         int32_t high) {
    std::vector<std::pair<int32_t, int32_t>> columns(3, {0, 19});
    columns.insert(columns.end(), size_t(own), {11, 12});
    columns.insert(columns.end(), size_t(blank), {1, 0});
    columns.insert(columns.end(), size_t(bar), {low, high});
    return columns;
}

TEST(HyphenArcRuleTest, AHyphenApartFromTheGlyphBeforeItEndsItsShape) {
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> columns;
        int32_t bar;
    } cases[] = {
        {"three columns after a blank one", glyphThenHyphen(0, 1, 3, 10, 11), 3},
        {"two columns after a blank one", glyphThenHyphen(0, 1, 2, 10, 11), 0},
        // The glyph's own bar ends at row 12, the hyphen's starts at row 9:
        // the two meet at no row.
        {"meeting the glyph's bar at a corner", glyphThenHyphen(2, 0, 4, 9, 10), 4},
        {"sharing a row with the glyph's bar", glyphThenHyphen(2, 0, 4, 10, 11), 0},
        {"six rows thick, 0.3 of the height", glyphThenHyphen(0, 1, 3, 8, 13), 3},
        {"seven rows thick", glyphThenHyphen(0, 1, 3, 8, 14), 0},
        {"middle at 0.35 of the height", glyphThenHyphen(0, 1, 3, 6, 8), 3},
        {"middle at 0.325", glyphThenHyphen(0, 1, 3, 6, 7), 0},
        {"a glyph's bar alone", glyphThenHyphen(4, 0, 0, 0, 0), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(trailingHyphenColumns(profiled(c.columns)), c.bar) << c.name;
}

TEST(HyphenArcRuleTest, AHyphenTakenInByTheDigitBeforeItStandsOnItsOwn) {
    // "208405-17": the 4 took in the thin hyphen after it.
    const auto run = [](int32_t piece, int32_t after) {
        std::list<TarvicChar> line;
        line.push_back(makeChar({80, 50, 10, 20}, '8', 0.9f, {cand('8', 0.9f)}));
        line.push_back(profiled(glyphThenHyphen(2, 1, 4, 10, 11), piece));
        line.push_back(makeChar({116, 50, 10, 20}, after, 0.9f, {cand(after, 0.9f)}));
        return line;
    };
    std::list<TarvicChar> line = run('4', '0');
    EXPECT_TRUE(readTrailingHyphen(line, line.begin(), line.end()));
    EXPECT_EQ(text(line), "84-0");
    const TarvicChar& four = *std::next(line.begin());
    const TarvicChar& hyphen = *std::next(line.begin(), 2);
    EXPECT_EQ(four.box_, cv::Rect(100, 50, 5, 20));
    EXPECT_EQ(hyphen.box_, cv::Rect(106, 60, 4, 2));
    EXPECT_EQ(hyphen.shape_->runs_.size(), 8u);
    for (const auto& [piece, after] : {std::pair<int32_t, int32_t>{'A', '0'}, {'4', 'x'}}) {
        std::list<TarvicChar> kept = run(piece, after);
        EXPECT_FALSE(readTrailingHyphen(kept, kept.begin(), kept.end())) << char(piece) << char(after);
        EXPECT_EQ(kept.size(), 3u);
    }
}

}  // namespace
}  // namespace ocr
