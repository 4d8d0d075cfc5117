#pragma once
// The words of one language and their trie of UTF-16 code units.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/tarvic/models/ModelJson.h"

namespace ocr {

/// One code unit of the trie; the root has code 0 and no parent. A node owns
/// its children; destroying a trie of any depth takes constant stack.
struct WordTrieNode {
    WordTrieNode() = default;
    WordTrieNode(int32_t unit, WordTrieNode* above) : code(unit), parent(above) {}
    WordTrieNode(const WordTrieNode&) = delete;
    WordTrieNode& operator=(const WordTrieNode&) = delete;
    ~WordTrieNode();

    /// The child for `unit`, or null.
    const WordTrieNode* child(int32_t unit) const;

    int32_t code = 0;
    WordTrieNode* parent = nullptr;
    std::map<int32_t, std::unique_ptr<WordTrieNode>> children;
    bool wordEnd = false;
};

/// A handle on a node of a word list's trie, set to the root when made; its
/// user moves it while walking a word. The trie outlives every matcher.
class WordMatcher {
public:
    explicit WordMatcher(const WordTrieNode* root) : node(root) {}
    virtual ~WordMatcher() = default;

    /// Moves to the child for `unit`; false (and no move) when there is none.
    bool advance(int32_t unit);
    /// True when a word ends at the current node.
    bool atWordEnd() const { return node && node->wordEnd; }

    const WordTrieNode* node;
};

class WordList : public ModelObject {
public:
    WordList() = default;
    /// The words in order, with their trie built.
    WordList(std::string id, std::vector<std::string> words);

    /// Reads "words". An element that is not a string ends the list (line 99):
    /// the words before it stay and the trie is not built.
    static std::unique_ptr<WordList> read(const JsonValue& object, ModelReadContext& context);

    const std::vector<std::string>& words() const { return words_; }
    const WordTrieNode& trie() const { return root_; }

    /// True when the UTF-8 word is one of the list's words.
    bool contains(std::string_view word) const;

    void serialize(ModelJsonWriter& writer, ModelReadError& error) const override;
    int32_t typeCode() const override { return kWordListType; }

private:
    /// Adds every word's UTF-16 units to the trie, marking its last node. A
    /// word that ends inside a multi-byte sequence keeps the lead byte as a
    /// unit of its own value; nothing is read past the word.
    void buildTrie();

    std::vector<std::string> words_;
    WordTrieNode root_;
};

}  // namespace ocr
