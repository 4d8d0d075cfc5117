// The crossbar of an f that the class means read as a slash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/tarvic/postprocessing/BarredSlashRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// A glyph read '/' (0.8, an f at 0.6 among its candidates unless `withF`
/// is false) from rows of '#' (ink) and '.', at (0, 0).
TarvicChar drawn(const std::vector<std::string>& rows, bool withF = true) {
    std::vector<TarvicCandidate> candidates = {cand('/', 0.8f)};
    if (withF) candidates.push_back(cand('f', 0.6f));
    return drawnChar(rows, '/', 0.8f, std::move(candidates));
}

TEST(BarredSlashRuleTest, AnFWhoseBarCrossesTheGlyphIsReadF) {
    // The f of "xtyftf" in a photographed Liberation Serif line read at
    // twice the size (12 by 30): its bar spans the box in rows 10 and 11.
    const std::vector<std::string> f = {
        ".......##...", ".......###..", "......#####.", "....########", "...########.", "...########.",
        "...#######..", "...######...", "...#######..", "#.##########", "############", "############",
        ".##########.", "..#######...", "..#######...", "..######....", "..######....", "...#####....",
        "...####.....", "...####.....", "..#####.....", "..######....", "..######....", "..######....",
        "..######....", "..######....", "..######....", "..######....", "..#####.....", "...###......",
    };
    TarvicChar barred = drawn(f);
    EXPECT_TRUE(readBarredSlashAsF(barred));
    EXPECT_EQ(barred.value_, 'f');
    EXPECT_EQ(barred.score_, 0.6f);
    // Without an f among its candidates it stays a slash.
    TarvicChar noF = drawn(f, false);
    EXPECT_FALSE(readBarredSlashAsF(noF));
    EXPECT_EQ(noF.value_, '/');
    // A blurred Liberation Sans slash (10 by 23) is as wide as its stroke
    // on every row.
    const std::vector<std::string> slash = {
        ".......##.", "......####", "......####", ".....#####", ".....####.", ".....####.", ".....####.",
        "....####..", "....####..", "....####..", "....####..", "...####...", "...####...", "...####...",
        "..#####...", "..####....", "..####....", "..####....", ".####.....", ".####.....", ".####.....",
        "#####.....", ".###......",
    };
    TarvicChar stroke = drawn(slash);
    EXPECT_FALSE(readBarredSlashAsF(stroke));
    EXPECT_EQ(stroke.value_, '/');
}

/// A stem 8 columns wide and `height` rows high, with `bar` as row `barRow`.
std::vector<std::string> stemWithBar(size_t height, size_t barRow, const std::string& bar) {
    std::vector<std::string> rows(height, std::string("..####..").substr(0, bar.size()));
    rows[barRow] = bar;
    return rows;
}

TEST(BarredSlashRuleTest, TheBarLiesInItsBandAndCoversTheWidth) {
    // 20 rows: the band is rows 4 (0.2) to 12 (0.6).
    const struct {
        size_t height, barRow;
        std::string bar;
        bool crossbar;
    } cases[] = {
        {20, 4, "########", true},   {20, 3, "########", false}, {20, 12, "########", true},
        {20, 13, "########", false}, {20, 8, ".#######", true},  {20, 8, "..######", false},
        {20, 8, "###.####", false},  // two runs
        {12, 4, "########", true},   {11, 4, "########", false},  // too low
        {20, 8, "######", true},     {20, 8, "#####", false},     // 6 columns, 5 too narrow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasCrossbar(drawn(stemWithBar(c.height, c.barRow, c.bar))), c.crossbar)
            << c.height << " " << c.barRow << " " << c.bar;
    }
}

}  // namespace
}  // namespace ocr
