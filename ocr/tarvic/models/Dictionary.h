#pragma once
// Dictionaries of a model: which language they know and a matcher on the
// trie of the word list they know it by.

#include <memory>
#include <vector>

#include "ocr/tarvic/models/WordList.h"

namespace ocr {

class Dictionary : public ModelObject {
public:
    virtual bool supportsLanguage(int32_t language) const = 0;
    /// A new matcher on the trie of that language's words, or null.
    virtual std::unique_ptr<WordMatcher> createMatcher(int32_t language) const = 0;
};

/// One language backed by a word list of the shared data (type 17).
class LanguageDictionary : public Dictionary {
public:
    /// Reads "language" (0 to 255) and "dict", the id of a word list of the
    /// shared data (lines 44 to 52).
    void readMembers(const JsonValue& object, ModelReadContext& context);

    /// The full 32-bit argument is compared: 259 is not language 3.
    bool supportsLanguage(int32_t value) const override { return int32_t(language) == value; }
    std::unique_ptr<WordMatcher> createMatcher(int32_t value) const override;

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kLanguageDictionaryType; }
    void forEachChild(const ModelChildVisitor& visit) const override;

    uint8_t language = 0;
    /// Owned by the shared data.
    const WordList* wordList = nullptr;
};

/// Delegates to its members (type 18); read from JSON it has none.
class DictionaryGroup : public Dictionary {
public:
    bool supportsLanguage(int32_t language) const override;
    std::unique_ptr<WordMatcher> createMatcher(int32_t language) const override;

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kDictionaryGroupType; }

    std::vector<std::unique_ptr<Dictionary>> members;
};

/// Knows no language (type 19).
class EmptyDictionary : public Dictionary {
public:
    bool supportsLanguage(int32_t) const override { return false; }
    std::unique_ptr<WordMatcher> createMatcher(int32_t) const override { return nullptr; }

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kEmptyDictionaryType; }
};

}  // namespace ocr
