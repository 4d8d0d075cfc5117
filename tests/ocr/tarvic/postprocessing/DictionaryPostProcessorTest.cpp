// The dictionary post-processor against a small English word list.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ocr/tarvic/models/Dictionary.h"
#include "ocr/tarvic/postprocessing/DictionaryPostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

class EnglishDictionaryPostProcessor : public DictionaryPostProcessor {
public:
    explicit EnglishDictionaryPostProcessor(std::vector<std::string> words = {"co", "cold", "test", "word"})
        : DictionaryPostProcessor(nullptr), words_("en", std::move(words)) {
        english_.language = 0;
        english_.wordList = &words_;
    }

protected:
    const Dictionary* dictionaryFor(const TarvicEngineOptions&) const override { return &english_; }

private:
    WordList words_;
    LanguageDictionary english_;
};

/// A line read as `text`, each character uncertain at 0.8, with a second
/// candidate where `second` has a letter other than '.', `gap` below.
std::vector<TarvicChar> readLine(const std::string& text, const std::string& second, float gap) {
    std::vector<TarvicChar> chars;
    for (size_t i = 0; i < text.size(); ++i) {
        std::vector<TarvicCandidate> candidates = {cand(text[i], 0.8f, false)};
        if (second[i] != '.') candidates.push_back(cand(second[i], 0.8f - gap, false));
        chars.push_back(makeChar({int(i) * 15, 0, 10, 20}, text[i], 0.8f, candidates, false));
    }
    return chars;
}

TEST(DictionaryPostProcessorTest, CorrectsWordsWithinTheCost) {
    const struct {
        const char* name;
        const char* text;
        const char* second;
        float gap;
        const char* expected;
        const char* certain;
    } cases[] = {
        {"word as read", "word", "....", 0.0f, "word", "1111"},
        {"one letter 0.08 down", "wurd", ".o..", 0.08f, "word", "1111"},   // cost 0.08 - 0.02
        {"one letter 0.13 down", "wurd", ".o..", 0.13f, "wurd", "0000"},   // cost 0.11
        {"one letter 0.15 down", "wurd", ".o..", 0.15f, "wurd", "0000"},   // not an alternative
        {"half the word", "cobx", "....", 0.0f, "cobx", "1100"},
        {"less than half", "cobxy", ".....", 0.0f, "cobxy", "00000"},
        {"two words", "tesfcold", "...t....", 0.05f, "testcold", "11111111"},
        {"words apart", "wurd cold", ".o.......", 0.05f, "word cold", "1111.1111"},
        {"a leading space", " word", ".....", 0.0f, " word", "01111"},  // one word of five
    };
    EnglishDictionaryPostProcessor dictionary;
    TarvicEngineOptions options;
    options.dictionaryEnabled_ = true;
    options.language_ = 0;
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> line = readLine(c.text, c.second, c.gap);
        for (TarvicChar& ch : line) {
            if (ch.value_ == ' ') ch.candidates_.clear();
        }
        TarvicResult result = resultOf({std::move(line)});
        dictionary.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
        std::string certain;
        for (const TarvicChar& ch : result.blocks_.front().lines_.front().chars_) {
            certain += ch.value_ == ' ' && ch.candidates_.empty() && certain.size() ? '.' : ch.certain_ ? '1' : '0';
        }
        EXPECT_EQ(certain, c.certain) << c.name;
    }
    // The corrected character takes its alternative's score.
    TarvicResult result = resultOf({readLine("wurd", ".o..", 0.08f)});
    dictionary.process(result, TarvicImageSet(), options, delegate);
    EXPECT_FLOAT_EQ(std::next(result.blocks_.front().lines_.front().chars_.begin())->score_, 0.8f - 0.08f);
}

TEST(DictionaryPostProcessorTest, TheTenBestCandidatesAndTheFirstThreeWordsAreWeighed) {
    TarvicEngineOptions options;
    options.dictionaryEnabled_ = true;
    options.language_ = 0;
    OcrEngineDelegate delegate;
    const auto corrected = [&](EnglishDictionaryPostProcessor& dictionary, std::vector<TarvicChar> line) {
        TarvicResult result = resultOf({std::move(line)});
        dictionary.process(result, TarvicImageSet(), options, delegate);
        std::string text = textOf(result) + " ";
        for (const TarvicChar& ch : result.blocks_.front().lines_.front().chars_) text += ch.certain_ ? '1' : '0';
        return text;
    };
    // A blurred glyph read 'b' 0.8 with eleven more candidates 0.01 apart
    // below it, the o of "word" among them: the ten best are tried (an o
    // 0.09 down, the tenth, costs 0.09 - 4 x 0.005), the eleventh is not.
    EnglishDictionaryPostProcessor dictionary;
    const std::string others = "aeuvcnmrsxz";
    for (const size_t rank : {8, 9}) {
        std::vector<TarvicChar> line = readLine("wbrd", "....", 0.0f);
        TarvicChar& blurred = line[1];
        std::string codes = others;
        codes.insert(rank, 1, 'o');
        for (size_t k = 0; k < codes.size(); ++k) {
            blurred.candidates_.push_back(cand(codes[k], 0.79f - 0.01f * float(k), false));
        }
        EXPECT_EQ(corrected(dictionary, std::move(line)), rank == 8 ? "word 1111" : "wbrd 0000") << rank;
    }
    // "ants" holds the words a, an, ant and ants: the first three found are
    // weighed, the longest of them wins, and the s is left as read.
    EnglishDictionaryPostProcessor ants({"a", "an", "ant", "ants"});
    EXPECT_EQ(corrected(ants, readLine("ants", "....", 0.0f)), "ants 1110");
}

TEST(DictionaryPostProcessorTest, OffUnknownLanguageOrCancelledChangesNothing) {
    EnglishDictionaryPostProcessor dictionary;
    OcrEngineDelegate delegate;
    TarvicEngineOptions options;
    options.dictionaryEnabled_ = true;
    options.language_ = 3;
    const auto run = [&] {
        TarvicResult result = resultOf({readLine("wurd", ".o..", 0.05f)});
        dictionary.process(result, TarvicImageSet(), options, delegate);
        return textOf(result);
    };
    EXPECT_EQ(run(), "wurd");
    options.language_ = 10;  // every language the dictionary has: English
    EXPECT_EQ(run(), "word");
    options.dictionaryEnabled_ = false;
    EXPECT_EQ(run(), "wurd");
    options.dictionaryEnabled_ = true;
    delegate.cancel_ = true;
    EXPECT_EQ(run(), "wurd");
}

}  // namespace
}  // namespace ocr
