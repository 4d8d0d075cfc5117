// The host of an e-mail address read as a host name: its last label a known
// top-level domain, a full stop before it.

#include <gtest/gtest.h>

#include <string>

#include "ocr/tarvic/postprocessing/HostNameRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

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
        // The stop lost, read as a mark, or run into a t.
        {"ab@cdcom", "ab@cd.com"},
        {"ab@ccom", "ab@c.com"},
        {"ab@cd;com", "ab@cd.com"},
        {"ab@cd-com", "ab@cd.com"},
        {"ab@cdLcom", "ab@cdt.com"},
        {"ab@com", "ab@com"},
        {"ab@cdbiz", "ab@cd.biz"},
        {"ab@cdxyzw", "ab@cdxyzw"},
        // No address.
        {"abcd.corn", "abcd.corn"},
        {"ab@cd@ef.corn", "ab@cd@ef.corn"},
        {"@cd.corn", "@cd.corn"},
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({lettersLine(c.read)});
        TarvicLine& line = result.blocks_.front().lines_.front();
        const bool changes = std::string(c.read) != c.expected;
        EXPECT_EQ(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()), changes) << c.read;
        EXPECT_EQ(textOf(result), c.expected) << c.read;
    }
}

TEST(HostNameRuleTest, TheGlyphsOfALetterJoinAndAMadeStopStandsInTheGap) {
    TarvicResult result = resultOf({lettersLine("a@b.corn")});
    TarvicLine& line = result.blocks_.front().lines_.front();
    ASSERT_TRUE(readHostName(line.chars_, line.chars_.begin(), line.chars_.end()));
    // The r at 90 and the n at 105, each 10 wide, make one m.
    EXPECT_EQ(std::prev(line.chars_.end())->box_, cv::Rect(90, 0, 25, 20));
    EXPECT_FALSE(std::prev(line.chars_.end())->certain_);

    result = resultOf({lettersLine("a@bcom")});
    TarvicLine& lost = result.blocks_.front().lines_.front();
    ASSERT_TRUE(readHostName(lost.chars_, lost.chars_.begin(), lost.chars_.end()));
    // Between the b (30 to 40) and the c at 45, on the foot, a fifth of the height.
    const TarvicChar& stop = *std::next(lost.chars_.begin(), 3);
    EXPECT_EQ(stop.box_, cv::Rect(40, 16, 5, 4));
    EXPECT_FALSE(stop.certain_);
    EXPECT_EQ(hostLabelEdits(u"corn", u"com"), 2);
    EXPECT_EQ(hostLabelEdits(u"co", u"com"), -1);
}

}  // namespace
}  // namespace ocr
