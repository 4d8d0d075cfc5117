// The engine options of parsers and how a group merges them.

#include "parsing/ParserEngineOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "parsing/parsers/RawParser.h"

namespace qzx::parser {
namespace {

using ocr::OcrCharKey;
using ocr::OcrCharKeySet;

// Every key carries kAnyFont, so whitelists built here compare by character code alone, whatever
// order the codes are given in.
OcrCharKeySet keys(std::initializer_list<uint16_t> codes) {
    OcrCharKeySet set;
    for (uint16_t c : codes) set.insert(OcrCharKey{c, ocr::kAnyFont});
    return set;
}

// These defaults are the baseline for the merge tests below: a field that a test does not set
// enters the merge with the value checked here, such as document type 15 or a maximal line height
// of 200.
TEST(ParserEngineOptionsTest, ParsersStartFromClassicOptionsExpectingThreeThousandCharacters) {
    const ParserEngineOptions options;
    ASSERT_FALSE(options.isDeep());
    const ocr::TarvicEngineOptions& o = *options.tarvic();
    EXPECT_EQ(o.maxCharsExpected_, 3000u);
    EXPECT_EQ(o.maxCharAlternatives_, 0);
    EXPECT_TRUE(o.colorDropoutEnabled_);
    EXPECT_TRUE(o.whitelist_.empty());
    EXPECT_TRUE(o.wordProcessingEnabled_);
    EXPECT_FALSE(o.dictionaryEnabled_);
    EXPECT_FLOAT_EQ(o.lineClusteringMaxAngle_, 6.5f);
    EXPECT_EQ(o.language_, 10);
    EXPECT_EQ(o.documentType_, 15);
    EXPECT_EQ(o.minimalLineHeight_, 15);
    EXPECT_EQ(o.maximalLineHeight_, 200);
    EXPECT_EQ(options.deep(), nullptr);
    // head() must return the very object that tarvic() points to, seen through its base class, so
    // a change made through one is visible through the other.
    EXPECT_EQ(&options.head(), static_cast<const ocr::OcrEngineOptions*>(options.tarvic()));
}

TEST(ParserEngineOptionsTest, ClassicMergeTakesTheWidestOfEachField) {
    // The merge writes into its first argument, so a is both an input and the result. Sizes and
    // limits widen, but some switches need both sides to agree: the dictionary stays on only if
    // both want it, and color dropout is lost as soon as one side turns it off.
    ocr::TarvicEngineOptions a = defaultParserTarvicOptions();
    ocr::TarvicEngineOptions b = defaultParserTarvicOptions();
    // The whitelists are united: {A, B} and {B, 7} give {7, A, B}, with the shared B kept once.
    a.whitelist_ = keys({'A', 'B'});
    b.whitelist_ = keys({'B', '7'});
    a.maxCharAlternatives_ = 2;
    b.maxCharAlternatives_ = 5;
    a.maxCharsExpected_ = 40;
    b.maxCharsExpected_ = 30;
    b.colorDropoutEnabled_ = false;
    // Two different languages cannot both be kept, so 3 and 5 fall back to 10, the value parsers
    // start from.
    a.language_ = 3;
    b.language_ = 5;
    // Only a asks for the dictionary, so it ends up off. Removal of non-text lines works the other
    // way round: b alone asks for it and it ends up on.
    a.dictionaryEnabled_ = true;
    b.removeNonTextLinesEnabled_ = true;
    a.wordProcessingEnabled_ = false;
    a.lineClusteringMaxAngle_ = 9.0f;
    // For minimal heights the smaller value wins, whichever side holds it: 20 and 12 give 12, 10
    // and 18 give 10.
    a.minimalCharHeight_ = 20;
    b.minimalCharHeight_ = 12;
    a.minimalLineHeight_ = 10;
    b.minimalLineHeight_ = 18;
    // For maximal heights the larger value wins: 90 and 60 give 90, and b's 300 beats the 200 that
    // a still has from the defaults.
    a.maximalCharHeight_ = 90;
    b.maximalCharHeight_ = 60;
    b.maximalLineHeight_ = 300;

    ASSERT_EQ(mergeTarvicEngineOptions(a, b), ParserGroupSetupError::None);
    EXPECT_EQ(a.whitelist_, keys({'7', 'A', 'B'}));
    EXPECT_EQ(a.maxCharAlternatives_, 5);
    EXPECT_EQ(a.maxCharsExpected_, 40u);
    EXPECT_FALSE(a.colorDropoutEnabled_);
    EXPECT_EQ(a.language_, 10);
    EXPECT_FALSE(a.dictionaryEnabled_);
    EXPECT_TRUE(a.removeNonTextLinesEnabled_);
    EXPECT_TRUE(a.wordProcessingEnabled_);
    EXPECT_FALSE(a.detectFlippedTextEnabled_);
    EXPECT_FLOAT_EQ(a.lineClusteringMaxAngle_, 9.0f);
    EXPECT_EQ(a.minimalCharHeight_, 12);
    EXPECT_EQ(a.minimalLineHeight_, 10);
    EXPECT_EQ(a.maximalCharHeight_, 90);
    EXPECT_EQ(a.maximalLineHeight_, 300);
    EXPECT_EQ(a.documentType_, 15);
}

TEST(ParserEngineOptionsTest, ClassicMergeRulesForEqualAndOpenValues) {
    // An empty whitelist allows every character, in either order.
    for (bool emptyFirst : {false, true}) {
        ocr::TarvicEngineOptions a = defaultParserTarvicOptions();
        ocr::TarvicEngineOptions b = defaultParserTarvicOptions();
        (emptyFirst ? b : a).whitelist_ = keys({'A', 'B'});
        ASSERT_EQ(mergeTarvicEngineOptions(a, b), ParserGroupSetupError::None);
        EXPECT_TRUE(a.whitelist_.empty()) << emptyFirst;
    }
    // Equal languages stay; both dictionaries on stay on; a NaN angle gives
    // way to the other side's.
    ocr::TarvicEngineOptions a = defaultParserTarvicOptions();
    ocr::TarvicEngineOptions b = defaultParserTarvicOptions();
    a.language_ = b.language_ = 3;
    a.dictionaryEnabled_ = b.dictionaryEnabled_ = true;
    // NaN needs its own rule, because every ordered comparison with it is false: std::max(NaN,
    // 4.0f) would return the NaN.
    a.lineClusteringMaxAngle_ = std::numeric_limits<float>::quiet_NaN();
    b.lineClusteringMaxAngle_ = 4.0f;
    ASSERT_EQ(mergeTarvicEngineOptions(a, b), ParserGroupSetupError::None);
    EXPECT_EQ(a.language_, 3);
    EXPECT_TRUE(a.dictionaryEnabled_);
    EXPECT_FLOAT_EQ(a.lineClusteringMaxAngle_, 4.0f);
}

// Deep options follow the same widening rules for numbers, but layouter parameters are not
// combined: those of the accumulator stay.
TEST(ParserEngineOptionsTest, DeepMergeKeepsTheFirstLayouter) {
    ocr::DeepEngineOptions a;
    ocr::DeepEngineOptions b;
    b.deepOcrPostprocessorScoreThreshold_ = 0.4f;
    b.deepOcrPostprocessorNmsThreshold_ = 0.2f;
    b.minimalCharHeight_ = 0.25f;
    a.minimalCharHeight_ = 0.05f;
    b.maximalCharHeight_ = 0.8f;
    b.minimalLineHeight_ = 0.05f;
    // The NaN sits in the accumulator, so the expected 0.7 can only come from b.
    a.maximalLineHeight_ = std::numeric_limits<float>::quiet_NaN();
    b.maximalLineHeight_ = 0.7f;
    // 12 must not narrow the limit of a, which is already the largest 32-bit value.
    b.maxCharsExpected_ = 12;
    b.layouterParameters_.first = layouter::aligner::NoneAlignerParameter{};
    b.layouterParameters_.second = layouter::spacer::NoneSpacerParameter{};
    // This is a copy taken before the merge; a reference would compare the merged parameters with
    // themselves.
    const auto firstLayouter = a.layouterParameters_;

    ASSERT_EQ(mergeDeepEngineOptions(a, b), ParserGroupSetupError::None);
    EXPECT_FLOAT_EQ(a.deepOcrPostprocessorScoreThreshold_, 0.4f);
    EXPECT_FLOAT_EQ(a.deepOcrPostprocessorNmsThreshold_, 0.3f);
    EXPECT_FLOAT_EQ(a.minimalCharHeight_, 0.05f);
    EXPECT_FLOAT_EQ(a.maximalCharHeight_, 1.0f);
    EXPECT_FLOAT_EQ(a.minimalLineHeight_, 0.05f);
    EXPECT_FLOAT_EQ(a.maximalLineHeight_, 0.7f);
    EXPECT_EQ(a.maxCharsExpected_, 0xFFFFFFFFu);
    EXPECT_TRUE(a.layouterParameters_ == firstLayouter);
}

TEST(ParserEngineOptionsTest, ConflictsAreRefusedAndLeaveTheAccumulatorAlone) {
    ocr::TarvicEngineOptions amounts = defaultParserTarvicOptions();
    amounts.documentType_ = 19;
    // The 7 is a probe: if the merge copied fields before it noticed the differing document types,
    // 19 against 15, plain would no longer hold 0.
    amounts.maxCharAlternatives_ = 7;
    ocr::TarvicEngineOptions plain = defaultParserTarvicOptions();
    EXPECT_EQ(mergeTarvicEngineOptions(plain, amounts), ParserGroupSetupError::MixedDocumentTypes);
    EXPECT_EQ(plain.maxCharAlternatives_, 0);

    ocr::DeepEngineOptions general;
    ocr::DeepEngineOptions mrz;
    mrz.model_ = ocr::DeepOcrModel::Mrz;
    mrz.maxCharAlternatives_ = 4;
    EXPECT_EQ(mergeDeepEngineOptions(general, mrz), ParserGroupSetupError::MixedDeepModels);
    EXPECT_EQ(general.maxCharAlternatives_, 0);

    // Classic and deep options in either order.
    for (bool deepFirst : {false, true}) {
        // The target starts as deep in one round and classic in the other, and must still be of
        // its own kind after the refusal.
        ParserEngineOptions into = deepFirst ? ParserEngineOptions(ocr::DeepEngineOptions{}) : ParserEngineOptions();
        const ParserEngineOptions from = deepFirst ? ParserEngineOptions() : ParserEngineOptions(ocr::DeepEngineOptions{});
        EXPECT_EQ(mergeParserEngineOptions(into, from), ParserGroupSetupError::MixedEngines) << deepFirst;
        EXPECT_EQ(into.isDeep(), deepFirst);
    }
}

TEST(ParserEngineOptionsTest, GroupMergeWalksTheParsersInOrder) {
    RawParserEntity first;
    RawParserEntity second;
    RawParserEntity deep;
    first.settings_.engineOptions.tarvic()->whitelist_ = keys({'A'});
    first.settings_.engineOptions.tarvic()->minimalCharHeight_ = 9;
    second.settings_.engineOptions.tarvic()->whitelist_ = keys({'1'});
    deep.settings_.engineOptions = ParserEngineOptions(ocr::DeepEngineOptions{});

    // The output starts with deep options on purpose. Merging the classic parser into them would
    // fail with MixedEngines, so success shows that the old content is replaced.
    ParserEngineOptions merged(ocr::DeepEngineOptions{});
    std::vector<std::reference_wrapper<Parser>> one{first};
    ASSERT_EQ(mergeParserEngineOptions(one, merged), ParserGroupSetupError::None);
    ASSERT_FALSE(merged.isDeep());
    EXPECT_EQ(merged.tarvic()->whitelist_, keys({'A'}));
    EXPECT_EQ(merged.tarvic()->minimalCharHeight_, 9);

    std::vector<std::reference_wrapper<Parser>> two{first, second};
    ASSERT_EQ(mergeParserEngineOptions(two, merged), ParserGroupSetupError::None);
    EXPECT_EQ(merged.tarvic()->whitelist_, keys({'1', 'A'}));
    // The second parser leaves its minimal character height at 0, and the smaller of 9 and 0 is 0.
    EXPECT_EQ(merged.tarvic()->minimalCharHeight_, 0);

    // The conflict appears only at the third parser, after two that fit together. The output still
    // reads {1, A} after the error.
    std::vector<std::reference_wrapper<Parser>> mixed{first, second, deep};
    EXPECT_EQ(mergeParserEngineOptions(mixed, merged), ParserGroupSetupError::MixedEngines);
    EXPECT_EQ(merged.tarvic()->whitelist_, keys({'1', 'A'}));
    EXPECT_EQ(mergeParserEngineOptions({}, merged), ParserGroupSetupError::NoParsers);
}

TEST(ParserEngineOptionsTest, SetupFailuresGoThroughOneReport) {
    std::vector<ParserGroupSetupError> seen;
    // The observer captures the local list by reference, so it has to be removed before the test
    // returns.
    setParserGroupSetupObserver([&](ParserGroupSetupError e) { seen.push_back(e); });
    reportParserGroupSetupError(ParserGroupSetupError::None);
    reportParserGroupSetupError(ParserGroupSetupError::MixedEngines);
    // An empty function removes the observer, so the ModelLoadFailed report below must not reach
    // the list. None is missing from it too, as it is no failure.
    setParserGroupSetupObserver({});
    reportParserGroupSetupError(ParserGroupSetupError::ModelLoadFailed);
    EXPECT_EQ(seen, std::vector<ParserGroupSetupError>{ParserGroupSetupError::MixedEngines});
    EXPECT_STREQ(parserGroupSetupMessage(ParserGroupSetupError::None), "");
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // message and leaves its continuation open.
    EXPECT_EQ(std::string(parserGroupSetupMessage(ParserGroupSetupError::MixedEngines))
                  .rfind("It is not allowed to combine Deep and Tarvic Engine options in same Parser Group!", 0),
              0u);
}

}  // namespace
}  // namespace qzx::parser
