/*
 * Ties dictionary objects to the word lists of the shared data. Reading resolves an id to a
 * borrowed list, and createMatcher later builds a matcher on that list's trie, so the shared data
 * must outlive both dictionary and matcher. A group passes a request on to the member that knows
 * the language.
 */
#include "ocr/tarvic/models/Dictionary.h"

namespace ocr {

void LanguageDictionary::readMembers(const JsonValue& object, ModelReadContext& context) {
    int32_t value = 0;
    // The range check makes the narrowing cast below lossless.
    if (!readIntMember(object, "language", context, 44, 45, value, 0, UINT8_MAX)) return;
    language = uint8_t(value);
    if (!context.hasSharedData()) {
        reportJsonError(context, 48);
        return;
    }
    std::string id;
    if (!readStringMember(object, "dict", context, 49, 50, id)) return;
    wordList = context.findWordList(id);
    if (!wordList) reportJsonError(context, 52);
}

std::unique_ptr<WordMatcher> LanguageDictionary::createMatcher(int32_t value) const {
    // A dictionary whose list was not found still reports its language as supported, but yields no
    // matcher.
    if (!supportsLanguage(value) || !wordList) return nullptr;
    return std::make_unique<WordMatcher>(&wordList->trie());
}

void LanguageDictionary::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writeInt(writer, "language", language);
    writeString(writer, "dict", wordList ? wordList->id_ : std::string());
}

void LanguageDictionary::forEachChild(const ModelChildVisitor& visit) const {
    if (wordList) visit("dict", *wordList);
}

bool DictionaryGroup::supportsLanguage(int32_t language) const {
    for (const auto& member : members) {
        if (member && member->supportsLanguage(language)) return true;
    }
    return false;
}

std::unique_ptr<WordMatcher> DictionaryGroup::createMatcher(int32_t language) const {
    for (const auto& member : members) {
        // The first member that knows the language settles the answer: if its matcher is null,
        // later members are not tried.
        if (member && member->supportsLanguage(language)) return member->createMatcher(language);
    }
    return nullptr;
}

void DictionaryGroup::serialize(ModelJsonWriter&, ModelReadError&) const {}

void EmptyDictionary::serialize(ModelJsonWriter&, ModelReadError&) const {}

}  // namespace ocr
