#pragma once
// Corrects words against the word lists of the run's language: looks for
// dictionary words spelled with each character's close alternatives and,
// when a match is cheap enough, makes its alternatives the chosen classes.

#include <vector>

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class Dictionary;

class DictionaryPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// With dictionaryEnabled_: every word of every line against every
    /// language asked for (language 10: each one the dictionary has).
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// Corrects the characters of one word with one language.
    static void correctWord(const std::vector<TarvicChar*>& word, const Dictionary& dictionary, int32_t language);

protected:
    /// The dictionary of the options' document type; null without a storage.
    virtual const Dictionary* dictionaryFor(const TarvicEngineOptions& options) const;
};

}  // namespace ocr
