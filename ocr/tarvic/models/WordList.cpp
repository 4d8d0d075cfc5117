/*
 * Keeps a list of words together with a trie of their UTF-16 units for lookup. The constructor and
 * read fill words_ first and then call buildTrie, and contains walks the result with a
 * WordMatcher, one unit at a time. serialize writes words_ and not the trie, so the order of the
 * words and any duplicates are preserved.
 */
#include "ocr/tarvic/models/WordList.h"

#include "core/runtime/Unicode.h"

namespace ocr {

WordTrieNode::~WordTrieNode() {
    // Free the subtree without recursion: a long word makes a deep chain.
    std::vector<std::unique_ptr<WordTrieNode>> pending;
    for (auto& entry : children) pending.push_back(std::move(entry.second));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<WordTrieNode> node = std::move(pending.back());
        pending.pop_back();
        // Taking the children out first means that each node is destroyed childless, so destructor
        // calls do not nest along the chain.
        for (auto& entry : node->children) pending.push_back(std::move(entry.second));
        node->children.clear();
    }
}

const WordTrieNode* WordTrieNode::child(int32_t unit) const {
    auto it = children.find(unit);
    return it == children.end() ? nullptr : it->second.get();
}

bool WordMatcher::advance(int32_t unit) {
    const WordTrieNode* next = node ? node->child(unit) : nullptr;
    // A failed step leaves node where it was, so another unit can still be tried from the same
    // place.
    if (!next) return false;
    node = next;
    return true;
}

WordList::WordList(std::string id, std::vector<std::string> words) : ModelObject(std::move(id)), words_(std::move(words)) {
    buildTrie();
}

std::unique_ptr<WordList> WordList::read(const JsonValue& object, ModelReadContext& context) {
    auto list = std::make_unique<WordList>();
    readModelId(object, context, list->id_);
    const JsonValue* words = readArrayMember(object, "words", context, 93, 94);
    if (!words) return list;
    list->words_.reserve(words->Size());
    for (const JsonValue& word : words->GetArray()) {
        if (!word.IsString()) {
            reportJsonError(context, 99);
            // This returns before buildTrie, so the words read so far are kept but contains finds
            // none of them.
            return list;
        }
        // The explicit length keeps a word whole even if it has a null character inside.
        list->words_.emplace_back(word.GetString(), word.GetStringLength());
    }
    list->buildTrie();
    return list;
}

void WordList::buildTrie() {
    std::u16string units;
    for (const std::string& word : words_) {
        units.clear();
        qzx::unicode::utf8ToUtf16(word.data(), word.data() + word.size(), units);
        // An empty word would otherwise mark the root itself as a word end.
        if (units.empty()) continue;
        WordTrieNode* node = &root_;
        for (char16_t unit : units) {
            // Words share the nodes of a common prefix: "car" and "cat" make four nodes below the
            // root, with wordEnd set on r and t.
            auto& slot = node->children[int32_t(unit)];
            if (!slot) slot = std::make_unique<WordTrieNode>(int32_t(unit), node);
            node = slot.get();
        }
        node->wordEnd = true;
    }
}

bool WordList::contains(std::string_view word) const {
    std::u16string units;
    qzx::unicode::utf8ToUtf16(word.data(), word.data() + word.size(), units);
    if (units.empty()) return false;
    WordMatcher matcher(&root_);
    for (char16_t unit : units) {
        if (!matcher.advance(int32_t(unit))) return false;
    }
    // Reaching a node is not enough: with only "cart" stored, "car" can be walked but is just a
    // prefix.
    return matcher.atWordEnd();
}

void WordList::serialize(ModelJsonWriter& writer, ModelReadError&) const {
    writer.Key("words");
    writer.StartArray();
    for (const std::string& word : words_) writer.String(word);
    writer.EndArray();
}

}  // namespace ocr
