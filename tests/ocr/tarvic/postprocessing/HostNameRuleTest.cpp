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

}  // namespace
}  // namespace ocr
