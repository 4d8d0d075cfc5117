/*
 * Checks the public option objects for the two OCR engines, classic and deep, against the native
 * option structs they read and write. A setter stores straight into the native struct, narrowing
 * or translating the value on the way, and a getter translates it back, so many tests look at both
 * sides. An options object either owns its native struct or wraps one that the caller owns, and it
 * acts as its own delegate; the plain base class has no delegate and so has nothing to act on. The
 * font and document type tables that link public and native numbers are covered as well.
 */
#include <gtest/gtest.h>

#include "CommonFramework/API/Recognizers/QZVDeepOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVOcrCharKey.h"
#include "CommonFramework/API/Recognizers/QZVOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"

namespace {

TEST(OcrEngineOptionsTest, ClassicDefaults) {
    auto options = QZVOcrEngineOptions::create();
    EXPECT_EQ(options->maxCharsExpected(), 600);
    EXPECT_TRUE(options->colorDropoutEnabled());
    EXPECT_TRUE(options->imageProcessingEnabled());
    EXPECT_EQ(options->minimalLineHeight(), 15);
    EXPECT_EQ(options->maximalLineHeight(), 200);
    EXPECT_EQ(options->documentType(), 0);
    EXPECT_FALSE(options->charWhitelist().has_value());
    EXPECT_TRUE(options->ownsNativeOptions());
    // The object is its own delegate. The cast turns the pointer into the delegate base type
    // first, so that both sides of the comparison are the same subobject address.
    EXPECT_EQ(options->delegate().get(), static_cast<QZVBaseOcrEngineOptionsDelegate*>(options.get()));

    const ocr::TarvicEngineOptions& native = *options->tarvicOcrEngineOptions();
    EXPECT_EQ(native.maxCharAlternatives_, 0);
    EXPECT_TRUE(native.whitelist_.empty());
    // switches and expected are parallel arrays, so an entry added to one needs its partner at the
    // same index in the other. The index is printed on failure to show which switch differs.
    const bool switches[] = {native.wordProcessingEnabled_,      native.dictionaryEnabled_,
                             native.advancedImageProcessingEnabled_, native.removeNonTextLinesEnabled_,
                             native.detectFlippedTextEnabled_,    native.noisePostprocessingEnabled_,
                             native.casePostprocessorEnabled_,    native.ratioPostprocessorEnabled_,
                             native.cutoffCharFilterEnabled_,     native.verticalSplitPostprocessorEnabled_,
                             native.horizontalSplitPostprocessorEnabled_};
    const bool expected[] = {true, false, true, false, false, false, true, true, true, true, true};
    for (size_t i = 0; i < std::size(switches); ++i) EXPECT_EQ(switches[i], expected[i]) << "switch " << i;
    EXPECT_EQ(native.lineClusteringMaxAngle_, 6.5f);
    EXPECT_EQ(native.language_, 10);
    EXPECT_EQ(native.documentType_, 15);
    EXPECT_EQ(native.minimalCharHeight_, 0);
    EXPECT_EQ(native.maximalCharHeight_, 255);

    auto chosen = options->getParserEngineOptions();
    // The chosen options are a variant: index 0 holds the classic options and index 1 the deep
    // ones.
    ASSERT_EQ(chosen.options_.index(), 0u);
    EXPECT_EQ(chosen.head().maxCharsExpected_, 600u);
}

TEST(OcrEngineOptionsTest, DeepDefaultsAndTheOnlyModel) {
    auto options = QZVDeepOcrEngineOptions::create();
    // 4294967295 is 2^32 - 1, the largest value the 32-bit native field can hold.
    EXPECT_EQ(options->maxCharsExpected(), 4294967295);
    EXPECT_FALSE(options->colorDropoutEnabled());
    // Thresholds are held as floats, so the expected value is rounded through float before the
    // exact comparison.
    EXPECT_EQ(options->deepOcrPostprocessorNmsThreshold(), double(0.3f));
    EXPECT_EQ(options->deepOcrPostprocessorScoreThreshold(), double(0.15f));
    EXPECT_EQ(options->deepOcrModel(), 0);
    EXPECT_TRUE(options->ownsNativeOptions());

    // Written on the native side because the public setter cannot produce this model. Reading it
    // back gives 0.
    options->deepOcrEngineOptions()->model_ = ocr::DeepOcrModel(3);
    EXPECT_EQ(options->deepOcrModel(), 0);  // wrapped native models without a public number
    // The argument does not select a model: the setter leaves General in place, replacing the 3
    // written above. The string form likewise stores nothing that can be read back.
    options->setDeepOcrModel(2);
    EXPECT_EQ(options->deepOcrModel(), 0);
    EXPECT_EQ(options->deepOcrEngineOptions()->model_, ocr::DeepOcrModel::General);
    options->setDeepOcrModelString("anything");
    EXPECT_FALSE(options->deepOcrModelString().has_value());

    options->setDeepOcrPostprocessorNmsThreshold(0.1);
    EXPECT_EQ(options->deepOcrPostprocessorNmsThreshold(), double(0.1f));
    auto chosen = options->getParserEngineOptions();
    ASSERT_EQ(chosen.options_.index(), 1u);
    EXPECT_EQ(chosen.deep()->deepOcrPostprocessorNmsThreshold_, 0.1f);
}

// Values too large for their native field are cut to its width, not clamped or refused: 300 - 256
// = 44 for the 8-bit minimal height, 70000 - 65536 = 4464 for the 16-bit maximal height. In 32
// bits, -1 becomes 4294967295 and 2^32 + 7 becomes 7.
TEST(OcrEngineOptionsTest, SettersKeepTheLowBits) {
    auto options = QZVOcrEngineOptions::create();
    options->setMinimalLineHeight(300);
    EXPECT_EQ(options->minimalLineHeight(), 44);
    options->setMaximalLineHeight(70000);
    EXPECT_EQ(options->maximalLineHeight(), 4464);
    options->setMaxCharsExpected(-1);
    EXPECT_EQ(options->maxCharsExpected(), 4294967295);
    options->setMaxCharsExpected((int64_t(1) << 32) + 7);
    EXPECT_EQ(options->maxCharsExpected(), 7);
}

TEST(OcrEngineOptionsTest, DocumentTypes) {
    struct Case {
        int64_t publicType;
        uint8_t native;
        int64_t readBack;
    };
    // Public types 1 and 2 have native numbers of their own. Any other value tried here is stored
    // as native 15, which reads back as 0, so 3 does not survive the round trip.
    const Case cases[] = {{0, 15, 0}, {1, 18, 1}, {2, 19, 2}, {3, 15, 0}, {7, 15, 0}, {-1, 15, 0}};
    auto options = QZVOcrEngineOptions::create();
    for (const Case& c : cases) {
        options->setDocumentType(c.publicType);
        EXPECT_EQ(options->tarvicOcrEngineOptions()->documentType_, c.native) << c.publicType;
        EXPECT_EQ(options->documentType(), c.readBack) << c.publicType;
    }
    // Native types with no public number can only get in through the native struct, and they read
    // as 0.
    for (uint8_t native : {uint8_t(16), uint8_t(22), uint8_t(23), uint8_t(200)}) {
        options->tarvicOcrEngineOptions()->documentType_ = native;
        EXPECT_EQ(options->documentType(), 0) << int(native);
    }
}

TEST(OcrEngineOptionsTest, WhitelistKeysBecomeNativeKeys) {
    auto options = QZVOcrEngineOptions::create();
    // The list holds a duplicate, a null and a code wider than 16 bits. The font numbers 77, 0 and
    // 12 become native 255, 1 and 15.
    QZVOcrEngineOptions::CharWhitelist keys = {QZVOcrCharKey::keyWithCode(65, 77), QZVOcrCharKey::keyWithCode(65, 77),
                                               QZVOcrCharKey::keyWithCode(66, 0), nullptr,
                                               QZVOcrCharKey::keyWithCode(0x10043, 12)};
    options->setCharWhitelist(keys);
    // Five entries become three: the duplicate collapses in the set, the null is skipped, and
    // 0x10043 keeps its low 16 bits, 0x43. The public list is kept as given, with all five
    // entries.
    const ocr::OcrCharKeySet expected = {{65, 255}, {66, 1}, {0x43, 15}};
    EXPECT_EQ(options->tarvicOcrEngineOptions()->whitelist_, expected);
    ASSERT_TRUE(options->charWhitelist().has_value());
    EXPECT_EQ(options->charWhitelist()->size(), 5u);

    options->setCharWhitelist(QZVOcrEngineOptions::CharWhitelist{});
    EXPECT_TRUE(options->tarvicOcrEngineOptions()->whitelist_.empty());
    // Filled again so that the next call has native keys to clear. An empty list and no list both
    // empty the native set, but only the latter reads back as having no value.
    options->setCharWhitelist(keys);
    options->setCharWhitelist(std::nullopt);
    EXPECT_TRUE(options->tarvicOcrEngineOptions()->whitelist_.empty());
    EXPECT_FALSE(options->charWhitelist().has_value());
}

TEST(OcrEngineOptionsTest, FontTablesAreMutualInverses) {
    // Starts at 1; public 0 is covered by the second loop, where native 1 maps to 0 and back.
    // Together the loops pair public 0 to 81 with native 0 to 80 and 255, 82 numbers on each side.
    for (int64_t publicFont = 1; publicFont <= 81; ++publicFont) {
        EXPECT_EQ(QZVOcrChar::publicFontOf(QZVOcrCharKey::nativeFontOf(publicFont)), publicFont) << publicFont;
    }
    for (int native = 0; native <= 255; ++native) {
        if (native > 80 && native < 255) continue;  // no public number
        EXPECT_EQ(QZVOcrCharKey::nativeFontOf(QZVOcrChar::publicFontOf(uint8_t(native))), native) << native;
    }
    // Pinned pairs are needed because two tables with the same mistake would still be inverses of
    // each other. Numbers outside the table, 82 and -3, fall back to native 1 just as 0 does.
    const std::pair<int64_t, int> pinned[] = {{1, 3},   {11, 13}, {12, 15}, {29, 32}, {30, 76}, {31, 33},
                                              {70, 72}, {71, 2},  {72, 14}, {73, 74}, {74, 75}, {75, 0},
                                              {76, 77}, {77, 255}, {78, 78}, {80, 80}, {81, 73}, {0, 1},
                                              {82, 1},  {-3, 1}};
    for (auto [publicFont, native] : pinned) EXPECT_EQ(QZVOcrCharKey::nativeFontOf(publicFont), native) << publicFont;
}

TEST(OcrEngineOptionsTest, CopiesOwnTheirOptions) {
    auto source = QZVOcrEngineOptions::create();
    source->setMaxCharsExpected(77);
    source->setColorDropoutEnabled(false);
    source->setMinimalLineHeight(9);
    source->setDocumentType(2);
    source->setCharWhitelist(QZVOcrEngineOptions::CharWhitelist{QZVOcrCharKey::keyWithCode(48, 77)});
    // Set directly on the native struct, to show that a copy takes over native fields as well as
    // those set through the public setters.
    source->tarvicOcrEngineOptions()->language_ = 3;

    auto copy = source->copy();
    EXPECT_TRUE(copy->ownsNativeOptions());
    EXPECT_NE(copy->tarvicOcrEngineOptions(), source->tarvicOcrEngineOptions());
    EXPECT_EQ(copy->maxCharsExpected(), 77);
    EXPECT_FALSE(copy->colorDropoutEnabled());
    EXPECT_EQ(copy->minimalLineHeight(), 9);
    EXPECT_EQ(copy->documentType(), 2);
    EXPECT_EQ(copy->tarvicOcrEngineOptions()->language_, 3);
    EXPECT_EQ(copy->tarvicOcrEngineOptions()->whitelist_, source->tarvicOcrEngineOptions()->whitelist_);
    EXPECT_EQ(copy->charWhitelist(), source->charWhitelist());
    // The copy must point to itself. Had it kept the source's delegate, the setter call below
    // would change the source.
    EXPECT_EQ(copy->delegate().get(), static_cast<QZVBaseOcrEngineOptionsDelegate*>(copy.get()));

    copy->setMaxCharsExpected(5);
    EXPECT_EQ(source->maxCharsExpected(), 77);

    auto deep = QZVDeepOcrEngineOptions::create();
    // 0.5 and 0.25 are exact in a float, so they need no rounding on the expected side.
    deep->setDeepOcrPostprocessorScoreThreshold(0.5);
    auto deepCopy = deep->copy();
    deepCopy->setDeepOcrPostprocessorScoreThreshold(0.25);
    EXPECT_EQ(deep->deepOcrPostprocessorScoreThreshold(), 0.5);
    EXPECT_EQ(deepCopy->deepOcrPostprocessorScoreThreshold(), 0.25);
}

// The wrapper writes into a struct on this test's stack, so the struct must outlive the wrapper,
// and destroying the wrapper must not delete it.
TEST(OcrEngineOptionsTest, WrappedOptionsChangeInPlace) {
    ocr::TarvicEngineOptions native;
    auto options = QZVOcrEngineOptions::createWithOcrEngineOptions(&native);
    EXPECT_FALSE(options->ownsNativeOptions());
    options->setMaxCharsExpected(12);
    options->setImageProcessingEnabled(false);
    EXPECT_EQ(native.maxCharsExpected_, 12u);
    EXPECT_FALSE(native.advancedImageProcessingEnabled_);
    options.reset();
    EXPECT_EQ(native.maxCharsExpected_, 12u);  // left alone

    ocr::DeepEngineOptions deepNative;
    auto deep = QZVDeepOcrEngineOptions::createWithOcrEngineOptions(&deepNative);
    deep->setColorDropoutEnabled(true);
    EXPECT_TRUE(deepNative.colorDropoutEnabled_);
    EXPECT_FALSE(deep->ownsNativeOptions());
}

// Without a delegate the setters have no effect and the getters give 0 and false. Asking for the
// parser's options still yields classic ones, with the native count of 3000 and not the 600 that
// the classic factory sets.
TEST(OcrEngineOptionsTest, BaseWithoutDelegateActsOnNothing) {
    auto options = QZVBaseOcrEngineOptions::create();
    EXPECT_EQ(options->delegate(), nullptr);
    options->setMaxCharsExpected(40);
    options->setColorDropoutEnabled(true);
    EXPECT_EQ(options->maxCharsExpected(), 0);
    EXPECT_FALSE(options->colorDropoutEnabled());
    auto chosen = QZVBaseOcrEngineOptions::parserEngineOptionsOf(options.get());
    ASSERT_EQ(chosen.options_.index(), 0u);
    EXPECT_EQ(chosen.head().maxCharsExpected_, 3000u);
}

}  // namespace
