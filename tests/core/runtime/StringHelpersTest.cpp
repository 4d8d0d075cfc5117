/*
 * Checks through tables of cases that numbers are appended to a string in place and that the
 * parser gathers digits out of surrounding text.
 */
#include "core/runtime/StringHelpers.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(StringHelpersTest, AppendNumber) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {-1, "-1"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        // The leading "n" proves that the number is appended, not assigned.
        std::string s = "n";
        std::string& returned = qzx::appendNumber(s, value);
        EXPECT_EQ(&returned, &s);
        EXPECT_EQ(s, std::string("n") + text);
    }
    std::string chained;
    qzx::appendNumber(qzx::appendNumber(chained, 4).append("_"), -12);
    EXPECT_EQ(chained, "4_-12");
}

TEST(StringHelpersTest, ParseSignedIntAccumulatesEveryDigit) {
    // A minus counts only before the first digit: "a-1b2" gives -12, but "1-2" gives 12.
    const std::pair<const char*, int32_t> cases[] = {
        {"12N", 12}, {"", 0}, {"N", 0}, {"-5", -5}, {"a-1b2", -12}, {"1-2", 12}, {"3 4 5", 345},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"4294967296", 0},  // wraps past 32 bits
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(qzx::parseSignedInt(text), value) << text;
}

}  // namespace
