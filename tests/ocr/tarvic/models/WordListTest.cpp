/*
 * Checks how word lists turn into a trie of UTF-16 units and how dictionaries answer through it.
 * Words come either straight from a constructor or from JSON, where a reader reports trouble
 * through a shared error flag and the log. A language dictionary borrows a word list and hands out
 * matchers that walk its trie from the root, and a group passes the question on to its members.
 * The word list must therefore outlive the dictionaries and matchers that point to it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <rapidjson/document.h>

#include "ocr/tarvic/models/Dictionary.h"
#include "ocr/tarvic/models/ModelReaders.h"
#include "tests/ocr/tarvic/models/ModelTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

// The parsed document is destroyed on return, so the list must not keep pointers into it. The
// three null context fields are enough because a word list refers to no other data.
std::unique_ptr<WordList> readWords(const std::string& json, ModelReadError& error) {
    rapidjson::Document document;
    EXPECT_TRUE(parseModelJson(spanOf(json), document));
    ModelReadContext context{nullptr, nullptr, nullptr, &error};
    return WordList::read(document, context);
}

/// Units of the trie path that spells the word's only branch, root first.
std::vector<int32_t> onlyPath(const WordTrieNode& root) {
    // The walk ends at the first node with no child or with several, so a fork would show up as a
    // path that is too short. The root carries no unit and is left out.
    std::vector<int32_t> units;
    for (const WordTrieNode* node = &root; node->children.size() == 1;) {
        node = node->children.begin()->second.get();
        units.push_back(node->code);
    }
    return units;
}

TEST(WordListTest, TrieSharesPrefixesAndMarksWordEnds) {
    // "ab" is a prefix of "abc", so both words lie on one chain of three nodes and differ only in
    // where a word end is marked.
    const WordList list("l", {"ab", "abc"});
    const WordTrieNode* a = list.trie().child('a');
    ASSERT_TRUE(a);
    const WordTrieNode* b = a->child('b');
    ASSERT_TRUE(b);
    const WordTrieNode* c = b->child('c');
    ASSERT_TRUE(c);
    EXPECT_EQ(list.trie().children.size(), 1u);
    EXPECT_FALSE(a->wordEnd);
    EXPECT_TRUE(b->wordEnd);
    EXPECT_TRUE(c->wordEnd);
    EXPECT_EQ(c->parent, b);
    EXPECT_EQ(a->parent, &list.trie());
    EXPECT_TRUE(c->children.empty());
}

TEST(WordListTest, WordsBecomeUtf16Units) {
    struct Case {
        const char* word;
        std::vector<int32_t> units;
    };
    // Well-formed UTF-8 is decoded: C3 A9 gives (3 << 6) + 0x29 = 0xE9, and U+1F600 less 0x10000
    // is 0xF600, split into 0xD800 + 0x3D and 0xDC00 + 0x200. Bytes that form no sequence each
    // become a unit of their own value.
    const Case cases[] = {
        {"\xC3\xA9", {0xE9}},                     // é
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},   // U+1F600 as a surrogate pair
        {"\xE2\x82\xAC", {0x20AC}},               // €
        {"a\x80", {'a', 0x80}},                   // stray continuation byte
        {"a\xC3", {'a', 0xC3}},                   // cut at the end: nothing past the word is read
        {"\xF0\x9F", {0xF0, 0x9F}},
    };
    for (const Case& c : cases) {
        const std::string word = c.word;
        const WordList list("l", {word});
        EXPECT_EQ(onlyPath(list.trie()), c.units) << word;
        // Lookup has to decode the same way as insertion, or the malformed words would not be
        // found.
        EXPECT_TRUE(list.contains(word));
    }
    // A word without units marks nothing.
    EXPECT_FALSE(WordList("l", {""}).trie().wordEnd);
}

TEST(WordListTest, ANonStringKeepsTheWordsBeforeItWithoutTrie) {
    LogCapture log;
    ModelReadError error = 0;
    // Reading stops at the number, so "four" is never reached although it is a valid string.
    const auto list = readWords(R"({"type":5,"id":"w","words":["one","two",3,"four"]})", error);
    EXPECT_EQ(list->words(), (std::vector<std::string>{"one", "two"}));
    // The trie stays empty even for the two words that were kept, so a list that failed part way
    // has words but nothing to walk.
    EXPECT_TRUE(list->trie().children.empty());
    EXPECT_EQ(error, 1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"99:json error"});

    struct Case {
        const char* json;
        const char* line;
    };
    // A missing `words` field and one that is not an array log different lines but set the same
    // flag.
    for (const Case& c : {Case{R"({"id":"w"})", "93:json error"}, Case{R"({"id":"w","words":"x"})", "94:json error"}}) {
        LogCapture lines;
        ModelReadError flag = 0;
        readWords(c.json, flag);
        EXPECT_EQ(lines.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(flag, 1);
    }
}

TEST(WordListTest, ALongWordIsFreedWithoutDeepRecursion) {
    // One node per letter, each owned by its parent, makes a chain 200000 deep. Destroying it by
    // nested destructor calls could exhaust the stack; the list is freed at the end of this test.
    const WordList list("l", {std::string(200000, 'x')});
    EXPECT_TRUE(list.contains(std::string(200000, 'x')));
    // One letter short is a path in the trie but ends at no word mark.
    EXPECT_FALSE(list.contains(std::string(199999, 'x')));
}

TEST(WordListTest, InstalledEnglishWordListAnswersLookups) {
    std::ifstream file("/usr/share/dict/american-english");
    // The list belongs to the system, so a machine without it skips the test instead of failing.
    if (!file) GTEST_SKIP() << "no /usr/share/dict/american-english";
    ModelJsonWriter writer;
    writer.StartObject();
    writer.Key("type");
    writer.Int(5);
    writer.Key("id");
    writer.String("english");
    writer.Key("words");
    writer.StartArray();
    size_t count = 0;
    // Writing through the JSON writer takes care of escaping, and `count` lets the test check that
    // no line was dropped.
    for (std::string line; std::getline(file, line); ++count) writer.String(line);
    writer.EndArray();
    writer.EndObject();

    ModelReadError error = 0;
    const auto list = readWords(writer.text(), error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(list->words().size(), count);
    for (const char* word : {"apple", "zebra", "Atat\xC3\xBCrk", "Asunci\xC3\xB3n's", "cab"}) {
        EXPECT_TRUE(list->contains(word)) << word;
    }
    // "appl" is a mere prefix, "zebrax" runs past a word, and "Ataturk" lacks the umlaut, which
    // lookup does not fold.
    for (const char* word : {"appl", "zebrax", "Ataturk", "qqzx", ""}) EXPECT_FALSE(list->contains(word)) << word;

    // A matcher walks the same trie: "cabi" is a prefix, not a word.
    LanguageDictionary dictionary;
    dictionary.language = 1;
    dictionary.wordList = list.get();
    auto matcher = dictionary.createMatcher(1);
    ASSERT_TRUE(matcher);
    for (char c : std::string("cabi")) ASSERT_TRUE(matcher->advance(c));
    EXPECT_FALSE(matcher->atWordEnd());
    EXPECT_TRUE(matcher->advance('n'));
    EXPECT_TRUE(matcher->atWordEnd());
    // A refused character leaves the matcher where it was, on the node of 'n', as the next line
    // checks.
    EXPECT_FALSE(matcher->advance('#'));
    EXPECT_EQ(matcher->node->code, 'n');
}

TEST(DictionaryTest, LanguageGroupAndEmptyDictionaries) {
    const WordList list("english", {"cab"});
    LanguageDictionary three;
    three.language = 3;
    three.wordList = &list;
    struct Case {
        int32_t language;
        bool supported;
    };
    // 259 is 256 + 3 and -253 is 3 - 256, so both share their low byte with 3. They must be
    // refused, which a comparison cut to eight bits would not do.
    for (const Case& c : {Case{3, true}, Case{259, false}, Case{4, false}, Case{-253, false}}) {
        EXPECT_EQ(three.supportsLanguage(c.language), c.supported) << c.language;
        EXPECT_EQ(bool(three.createMatcher(c.language)), c.supported) << c.language;
    }
    EXPECT_EQ(three.createMatcher(3)->node, &list.trie());

    // A group read from JSON has no members: no language, no matcher.
    ModelReadError error = 0;
    rapidjson::Document document;
    ASSERT_TRUE(parseModelJson(spanOf(R"({"type":18,"id":"g"})"), document));
    ModelReadContext context{nullptr, nullptr, nullptr, &error};
    auto group = readDictionary(document, context);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->typeCode(), kDictionaryGroupType);
    EXPECT_FALSE(group->supportsLanguage(3));
    EXPECT_FALSE(group->createMatcher(3));

    // With members it asks the first that knows the language.
    DictionaryGroup filled;
    // The empty dictionary comes first on purpose: the group has to pass over a member that does
    // not know the language.
    filled.members.push_back(std::make_unique<EmptyDictionary>());
    auto member = std::make_unique<LanguageDictionary>();
    member->language = 3;
    member->wordList = &list;
    filled.members.push_back(std::move(member));
    EXPECT_TRUE(filled.supportsLanguage(3));
    EXPECT_EQ(filled.createMatcher(3)->node, &list.trie());
    EXPECT_FALSE(filled.supportsLanguage(1));

    EmptyDictionary empty;
    EXPECT_FALSE(empty.supportsLanguage(10));
    EXPECT_FALSE(empty.createMatcher(10));
    // A group without members is valid input, so the flag is still clear.
    EXPECT_EQ(error, 0);
}

TEST(DictionaryTest, LanguageDictionaryNeedsSharedDataToResolveItsWordList) {
    LogCapture log;
    ModelReadError error = 0;
    rapidjson::Document document;
    ASSERT_TRUE(parseModelJson(spanOf(R"({"type":17,"id":"en","language":1,"dict":"english"})"), document));
    // With null shared data the name "english" cannot be looked up.
    ModelReadContext context{nullptr, nullptr, nullptr, &error};
    auto dictionary = readDictionary(document, context);
    // The failure is not fatal to the object: the dictionary comes back with its language set and
    // a null word list, and the caller learns of the problem from the error flag.
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(static_cast<LanguageDictionary&>(*dictionary).language, 1);
    EXPECT_FALSE(static_cast<LanguageDictionary&>(*dictionary).wordList);
    EXPECT_EQ(log.lines, std::vector<std::string>{"48:json error"});
    EXPECT_EQ(error, 1);
}

}  // namespace
}  // namespace ocr
