/*
 * Checks lookup, insertion and merging of keys that pair a character code with a font, where font
 * 255 matches any font. Case tables become key sets through setOf, and results are compared as
 * whole sets. Merging is exercised through the engine options, which carry a whitelist along with
 * numeric limits and a colour flag.
 */
#include "ocr/result/OcrCharKey.h"

#include <gtest/gtest.h>

#include <vector>

#include "ocr/result/OcrEngineOptions.h"

namespace ocr {
namespace {

using Keys = std::vector<OcrCharKey>;

OcrCharKeySet setOf(const Keys& keys) { return OcrCharKeySet(keys.begin(), keys.end()); }

TEST(OcrCharKeyTest, FindMatchesWildcardFontOnEitherSide) {
    struct Case {
        Keys set;
        OcrCharKey key;
        bool found;
        OcrCharKey expected;
    };
    // An exact key beats a wildcard: A/3 is returned even when A/255 is also present. A wildcard
    // query must stay within its own code, so B/255 finds nothing between A/7 and C/255.
    const Case cases[] = {
        {{{'A', 3}}, {'A', 255}, true, {'A', 3}},
        {{{'A', 255}}, {'A', 3}, true, {'A', 255}},
        {{{'A', 4}}, {'A', 3}, false, {}},
        {{}, {'A', 3}, false, {}},
        {{{'A', 3}, {'A', 255}}, {'A', 3}, true, {'A', 3}},
        {{{'A', 1}, {'A', 7}, {'A', 255}, {'B', 3}}, {'A', 3}, true, {'A', 255}},
        {{{'A', 1}, {'A', 7}, {'B', 3}}, {'A', 3}, false, {}},
        {{{'A', 7}, {'C', 255}}, {'B', 255}, false, {}},
        {{{'A', 7}, {'B', 0}}, {'B', 255}, true, {'B', 0}},
    };
    for (const Case& c : cases) {
        const OcrCharKeySet keys = setOf(c.set);
        auto it = findCharKey(keys, c.key);
        // The assertion stops the test before an end iterator could be dereferenced below.
        ASSERT_EQ(it != keys.end(), c.found) << c.key.code << "/" << int(c.key.font);
        if (c.found) {
            EXPECT_EQ(*it, c.expected);
        }
    }
}

TEST(OcrCharKeyTest, WhitelistMergeIsSymmetric) {
    struct Case {
        Keys a;
        Keys b;
        Keys merged;
    };
    // One empty whitelist empties the result instead of leaving the other side's keys. A wildcard
    // absorbs single fonts of its code, so A/3 with A/255 leaves A/255.
    const Case cases[] = {
        {{{'A', 255}}, {}, {}},
        {{{'A', 255}}, {{'B', 255}}, {{'A', 255}, {'B', 255}}},
        {{{'A', 255}}, {{'A', 3}}, {{'A', 255}}},
        {{{'A', 3}, {'B', 1}}, {{'A', 255}, {'B', 2}}, {{'A', 255}, {'B', 1}, {'B', 2}}},
        {{{'A', 3}, {'A', 5}}, {{'A', 3}, {'C', 255}}, {{'A', 3}, {'A', 5}, {'C', 255}}},
    };
    for (const Case& c : cases) {
        OcrEngineOptions ab{0, 0, false, setOf(c.a)};
        mergeOcrEngineOptions(ab, OcrEngineOptions{0, 0, false, setOf(c.b)});
        OcrEngineOptions ba{0, 0, false, setOf(c.b)};
        mergeOcrEngineOptions(ba, OcrEngineOptions{0, 0, false, setOf(c.a)});
        EXPECT_EQ(ab.whitelist_, setOf(c.merged));
        EXPECT_EQ(ba.whitelist_, setOf(c.merged));
    }
}

TEST(OcrCharKeyTest, HeadMergeTakesLargerLimitsAndAndsColorDropout) {
    OcrEngineOptions into{2, 600, true, setOf({{'A', 255}})};
    mergeOcrEngineOptions(into, OcrEngineOptions{5, 100, false, setOf({{'1', 255}})});
    EXPECT_EQ(into.maxCharAlternatives_, 5);
    EXPECT_EQ(into.maxCharsExpected_, 600u);
    EXPECT_FALSE(into.colorDropoutEnabled_);
    // As a signed number this limit would be -1 and lose to 600, so the comparison has to be
    // unsigned. The true flag cannot switch colour dropout back on.
    mergeOcrEngineOptions(into, OcrEngineOptions{0, 0xFFFFFFFFu, true, {}});
    EXPECT_EQ(into.maxCharsExpected_, 0xFFFFFFFFu);
    EXPECT_FALSE(into.colorDropoutEnabled_);
    EXPECT_TRUE(into.whitelist_.empty());
}

TEST(OcrCharKeyTest, AddingKeysKeepsWildcardsMinimal) {
    OcrCharKeySet keys;
    addCharKey(keys, {'A', 3});
    addCharKey(keys, {'A', 5});
    addCharKey(keys, {'B', 255});
    addCharKey(keys, {'B', 2});  // covered by (B, 255)
    // The wildcard arrives last and must remove the stored A/3 and A/5.
    addCharKey(keys, {'A', 255});
    EXPECT_EQ(keys, setOf({{'A', 255}, {'B', 255}}));
}

TEST(OcrCharKeyTest, UppercaseAlphanumerics) {
    const OcrCharKeySet& keys = uppercaseAlphanumericKeys();
    EXPECT_EQ(keys.size(), 36u);
    EXPECT_NE(findCharKey(keys, {'Q', 7}), keys.end());
    EXPECT_NE(findCharKey(keys, {'0', 0}), keys.end());
    EXPECT_EQ(findCharKey(keys, {'a', 255}), keys.end());
    EXPECT_EQ(findCharKey(keys, {'-', 255}), keys.end());
    // Equal addresses require both calls to return the same set object.
    EXPECT_EQ(&keys, &uppercaseAlphanumericKeys());
}

}  // namespace
}  // namespace ocr
