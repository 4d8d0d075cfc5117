/*
 * Pins the default values of the engine options and the contents of the id and name tables. The
 * defaults are read from a freshly constructed object. The tables are checked by size, by sample
 * entries and, for the fonts, by a round trip through all 256 ids.
 */
#include <gtest/gtest.h>

#include <string>

#include "ocr/result/NameTables.h"
#include "ocr/result/TarvicEngineOptions.h"

namespace ocr {
namespace {

TEST(EngineOptionsTest, ClassicOptionsStartAtThePublicDefaults) {
    const TarvicEngineOptions o;
    EXPECT_EQ(o.maxCharAlternatives_, 0);
    EXPECT_EQ(o.maxCharsExpected_, 600u);
    EXPECT_TRUE(o.colorDropoutEnabled_);
    EXPECT_TRUE(o.whitelist_.empty());
    // Matched with the expected array by position: a new switch needs its value at the same index
    // there, since the loop bound comes from this array alone.
    const bool switches[] = {o.wordProcessingEnabled_,          o.dictionaryEnabled_,
                             o.advancedImageProcessingEnabled_, o.removeNonTextLinesEnabled_,
                             o.detectFlippedTextEnabled_,       o.noisePostprocessingEnabled_,
                             o.casePostprocessorEnabled_,       o.ratioPostprocessorEnabled_,
                             o.cutoffCharFilterEnabled_,        o.verticalSplitPostprocessorEnabled_,
                             o.horizontalSplitPostprocessorEnabled_};
    const bool expected[] = {true, false, true, false, false, false, true, true, true, true, true};
    for (size_t i = 0; i < std::size(switches); ++i) EXPECT_EQ(switches[i], expected[i]) << "switch " << i;
    EXPECT_FLOAT_EQ(o.lineClusteringMaxAngle_, 6.5f);
    EXPECT_EQ(o.language_, 10);
    EXPECT_EQ(o.documentType_, 15);
    EXPECT_EQ(o.minimalCharHeight_, 0);
    EXPECT_EQ(o.maximalCharHeight_, 255);
    EXPECT_EQ(o.minimalLineHeight_, 15);
    EXPECT_EQ(o.maximalLineHeight_, 200);
}

TEST(EngineOptionsTest, NameTablesMapBothWays) {
    const IdNameTable& fonts = fontNames();
    // 81 is ids 0 to 79 plus 255; the loop below requires 80 to 254 to have no name.
    EXPECT_EQ(fonts.size(), 81u);
    EXPECT_STREQ(fonts.nameOf(77), "xits_math");
    EXPECT_STREQ(fonts.nameOf(0), "unknown");
    EXPECT_EQ(fonts.idOf("any"), 255);
    EXPECT_EQ(fonts.idOf("micr"), 74);
    EXPECT_FALSE(fonts.idOf("Arial").has_value());
    for (int id = 80; id <= 254; ++id) EXPECT_EQ(fonts.nameOf(static_cast<uint8_t>(id)), nullptr) << id;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id <= 255; ++id) {
        // Ids without a name are skipped. Two ids sharing one name would fail here, as the name
        // can lead back to one id at most.
        if (const char* name = fonts.nameOf(static_cast<uint8_t>(id))) {
            EXPECT_EQ(fonts.idOf(name), id);
        }
    }

    EXPECT_EQ(documentTypeNames().size(), 22u);
    EXPECT_EQ(modelResourceNames().size(), 22u);
    EXPECT_STREQ(documentTypeNames().nameOf(15), "solvane_ocr");
    EXPECT_STREQ(modelResourceNames().nameOf(15), "model_general_solvane_ocr");
    EXPECT_STREQ(modelResourceNames().nameOf(21), "model_slovak");
    EXPECT_EQ(documentTypeNames().idOf("micr"), 18);
    EXPECT_EQ(modelResourceNames().idOf("model_mrtd"), 11);
    EXPECT_EQ(documentTypeNames().nameOf(22), nullptr);
}

}  // namespace
}  // namespace ocr
