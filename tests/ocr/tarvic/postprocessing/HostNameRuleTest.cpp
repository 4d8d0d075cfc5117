// The host of an e-mail address read as a host name: its last label a known
// top-level domain, a full stop before it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/tarvic/postprocessing/HostNameRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// lettersLine's glyphs `height` high, those after the '|' `widen` pixels
/// further right.
std::vector<TarvicChar> gappedLine(const std::string& marked, int widen = 3, int height = 20) {
    std::string text = marked;
    const size_t at = text.find('|');
    if (at != std::string::npos) text.erase(at, 1);
    std::vector<TarvicChar> chars = lettersLine(text, 5, height);
    for (size_t i = at; i < chars.size(); ++i) chars[i].box_.x += widen;
    return chars;
}

TEST(HostNameRuleTest, TheLastLabelAndItsStopAreReadAsAHostName) {
    const struct {
        const char* read;
        const char* expected;
    } cases[] = {
        // A label holding a digit or a mark, two edits from ".com"
        // (kHostLabelEdits): an m in pieces, the o read as a zero.
        {"ab@cd.cc)m", "ab@cd.com"},
        {"ab@cd.c0m", "ab@cd.com"},
        {"ab@cd.c)m", "ab@cd.com"},  // as near ".cam": the commoner is taken
        {"ab@cd.cI)m", "ab@cd.com"},
        {"ab@cd.c0:m", "ab@cd.com"},
        // Three edits, a known domain, a country code, another first letter.
        {"ab@cd.coI11", "ab@cd.coI11"},
        {"ab@cd.cat", "ab@cd.cat"},
        {"ab@cd.cx", "ab@cd.cx"},
        {"ab@cd.q0m", "ab@cd.q0m"},
        // A label of letters alone: only an m in two pieces is read back;
        // the others may be real domains the list lacks.
        {"ab@cd.corn", "ab@cd.com"},
        {"ab@cd.CORN", "ab@cd.COM"},
        {"ab@cd.rnil", "ab@cd.mil"},
        {"ab@cd.cmn", "ab@cd.cmn"},
        {"ab@cd.orgg", "ab@cd.orgg"},
        {"ab@cd.top", "ab@cd.top"},
        {"ab@cd.bio", "ab@cd.bio"},
        {"ab@cd.care", "ab@cd.care"},
        {"ab@cd.art", "ab@cd.art"},
        {"ab@cd.cern", "ab@cd.cern"},
        // The stop lost, its gap left (marked '|': 3 pixels wider than the
        // host's gaps), read as a mark, or run into a t. Letters alone make
        // no stop.
        {"ab@cd|com", "ab@cd.com"},
        {"ab@cdcom", "ab@cdcom"},
        {"user@intranet", "user@intranet"},
        {"ab@c|com", "ab@c.com"},
        {"ab@cd;com", "ab@cd.com"},
        {"ab@cd-com", "ab@cd.com"},
        {"ab@cdLcom", "ab@cdt.com"},
        {"ab@com", "ab@com"},
        {"ab@cd|biz", "ab@cd.biz"},
        {"ab@cdxyzw", "ab@cdxyzw"},
        // No address.
        {"abcd.corn", "abcd.corn"},
        {"ab@cd@ef.corn", "ab@cd@ef.corn"},
        {"@cd.corn", "@cd.corn"},
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({gappedLine(c.read)});
        TarvicLine& line = result.blocks_.front().lines_.front();
        std::string read = c.read;
        std::erase_if(read, [](char ch) { return ch == '|'; });
        const bool changes = read != c.expected;
        EXPECT_EQ(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()), changes) << c.read;
        EXPECT_EQ(textOf(result), c.expected) << c.read;
    }
}

TEST(HostNameRuleTest, AStopIsMadeWhereItsGapIsLeft) {
    // The host's other gaps are 5 pixels; the one before "com" is wider by
    // `widen`: kLostStopGap of the glyphs' height, and kLostStopGapMin
    // pixels at least.
    const struct {
        int height, widen;
        bool stop;
    } cases[] = {
        {20, 3, true}, {20, 2, false},  // 0.15 of 20 and the least, 3
        {40, 6, true}, {40, 5, false},  // 0.15 of 40
        {80, 12, true}, {80, 11, false},  // 0.15 of 80; 11 is 0.1375
        {10, 3, true}, {10, 2, false},  // the least: 0.15 of 10 is 1.5
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({gappedLine("ab@cd|com", c.widen, c.height)});
        TarvicLine& line = result.blocks_.front().lines_.front();
        EXPECT_EQ(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()), c.stop) << c.height << " " << c.widen;
        EXPECT_EQ(textOf(result), c.stop ? "ab@cd.com" : "ab@cdcom") << c.height << " " << c.widen;
    }
}

TEST(HostNameRuleTest, TheGlyphsOfALetterJoinAndAMadeStopStandsInTheGap) {
    TarvicResult result = resultOf({lettersLine("a@b.corn")});
    TarvicLine& line = result.blocks_.front().lines_.front();
    ASSERT_TRUE(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()));
    // The r at 90 and the n at 105, each 10 wide, make one m.
    EXPECT_EQ(std::prev(line.chars_.end())->box_, cv::Rect(90, 0, 25, 20));
    EXPECT_FALSE(std::prev(line.chars_.end())->certain_);

    result = resultOf({gappedLine("a@b|com")});
    TarvicLine& lost = result.blocks_.front().lines_.front();
    ASSERT_TRUE(readHostName(lost.chars_, lost.chars_.begin(), lost.chars_.end()));
    // Between the b (30 to 40) and the c at 48, on the foot, a fifth of the height.
    const TarvicChar& stop = *std::next(lost.chars_.begin(), 3);
    EXPECT_EQ(stop.box_, cv::Rect(40, 16, 8, 4));
    EXPECT_FALSE(stop.certain_);
    EXPECT_EQ(hostLabelEdits(u"corn", u"com"), 2);
    EXPECT_EQ(hostLabelEdits(u"co", u"com"), -1);
}

/// "ab@cd.co" and the two glyphs `first` and `second` after it, the first
/// 10 wide and 20 high; the stem (the one not read n) 4 wide, `rise`
/// pixels above the n and `drop` below it, `gap` pixels of white between
/// the two.
std::vector<TarvicChar> splitMLine(char first, char second, int rise, int drop, int gap) {
    std::vector<TarvicChar> chars = lettersLine(std::string("ab@cd.co") + first + second);
    TarvicChar& a = chars[chars.size() - 2];
    TarvicChar& b = chars.back();
    TarvicChar& stem = first == 'n' ? b : a;
    stem.box_ = {0, -rise, 4, 20 + rise + drop};
    if (first == 'n') {
        b.box_.x = a.box_.x + a.box_.width + gap;
    } else {
        a.box_.x = b.box_.x - gap - a.box_.width;
    }
    return chars;
}

TEST(HostNameRuleTest, AnNAndAStemAsHighAsItAreAnM) {
    // The n 20 high: the stem's top and foot within kSplitMStemRise (3
    // pixels), the white between them at most kSplitMGap (4 pixels).
    const struct {
        char first, second;
        int rise, drop, gap;
        const char* expected;
    } cases[] = {
        {'n', 'l', 3, 0, 4, "ab@cd.com"},   {'n', 'l', 4, 0, 1, "ab@cd.conl"},  // a real l rises
        {'n', 'l', 0, 3, 1, "ab@cd.com"},   {'n', 'l', 0, 4, 1, "ab@cd.conl"},
        {'n', 'l', 0, 0, 5, "ab@cd.conl"},  {'n', 'r', 0, 0, 1, "ab@cd.com"},
        {'n', 'I', -3, 0, 2, "ab@cd.com"},  {'t', 'n', 0, 0, 4, "ab@cd.com"},
        {'t', 'n', 4, 0, 1, "ab@cd.cotn"},  {'t', 'n', 0, 0, 5, "ab@cd.cotn"},
        {'n', 'o', 0, 0, 1, "ab@cd.cono"},  // no stem
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({splitMLine(c.first, c.second, c.rise, c.drop, c.gap)});
        TarvicLine& line = result.blocks_.front().lines_.front();
        const std::string read = std::string("ab@cd.co") + c.first + c.second;
        EXPECT_EQ(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()), read != c.expected) << read << " "
                                                                                                         << c.rise << " "
                                                                                                         << c.drop << " "
                                                                                                         << c.gap;
        EXPECT_EQ(textOf(result), c.expected) << read << " " << c.rise << " " << c.drop << " " << c.gap;
    }
    // Joined, the label must read a known domain: a real ".nrw" stays.
    std::vector<TarvicChar> chars = lettersLine("ab@cd.nrw");
    chars[6].box_.x = chars[5].box_.x + 11;
    TarvicResult result = resultOf({chars});
    TarvicLine& line = result.blocks_.front().lines_.front();
    EXPECT_FALSE(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()));
    EXPECT_EQ(textOf(result), "ab@cd.nrw");
}

/// An m 20 rows high and 12 wide, all ink but for a counter in columns 3 to
/// 5 from row 4 down to row `bottom`, placed at `x`.
TarvicChar bowlM(int bottom, int x) {
    std::vector<std::string> rows(20, std::string(12, '#'));
    for (int r = 4; r <= bottom; ++r) rows[size_t(r)].replace(3, 3, "...");
    TarvicChar m = drawnChar(rows, 'm', 0.9f, {cand('m', 0.9f)});
    m.box_.x = x;
    for (TarvicRun& run : m.shape_->runs_) run.first += x, run.last += x;
    return m;
}

TEST(HostNameRuleTest, AnMHoldingABowlAndTheNItTouchesAreAnOAndAnM) {
    // The bowl's lowest row at most 17 of 20 rows down (kBowlFootShare 0.15
    // of the rows below it), the n touching the m.
    const struct {
        int bottom, gap;
        const char* expected;
    } cases[] = {
        {16, 0, "ab@cd.com"},  {16, -1, "ab@cd.com"}, {17, 0, "ab@cd.cmn"},  // closed at the feet
        {19, 0, "ab@cd.cmn"},  // open at the foot: no bowl
        {10, 1, "ab@cd.cmn"},  // apart
        {3, 0, "ab@cd.cmn"},   // no counter
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("ab@cd.cmn");
        chars[7] = bowlM(c.bottom, chars[7].box_.x);
        chars[8].box_.x = chars[7].box_.x + chars[7].box_.width + c.gap;
        TarvicResult result = resultOf({chars});
        TarvicLine& line = result.blocks_.front().lines_.front();
        EXPECT_EQ(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()),
                  std::string(c.expected) != "ab@cd.cmn")
            << c.bottom << " " << c.gap;
        EXPECT_EQ(textOf(result), c.expected) << c.bottom << " " << c.gap;
    }
    EXPECT_EQ(measureBowlBottom(bowlM(16, 30)), 16);
    EXPECT_EQ(measureBowlBottom(bowlM(19, 30)), -1);
    // Its bowl closed, the m stands for an o before the n's m only where the
    // label then reads a known domain.
    std::vector<TarvicChar> chars = lettersLine("ab@cd.xmn");
    chars[7] = bowlM(10, chars[7].box_.x);
    chars[8].box_.x = chars[7].box_.x + chars[7].box_.width;
    TarvicResult result = resultOf({chars});
    TarvicLine& line = result.blocks_.front().lines_.front();
    EXPECT_FALSE(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()));
}

}  // namespace
}  // namespace ocr
