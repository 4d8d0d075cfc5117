/*
 * Looks up, adds and merges character keys so that a wildcard font covers every font of its code.
 * The functions rely on the set's order by code and then font, which places the wildcard last
 * within its code. Adding and merging both remove entries that a wildcard makes redundant.
 */
#include "ocr/result/OcrCharKey.h"

#include <vector>

namespace ocr {

OcrCharKeySet::const_iterator findCharKey(const OcrCharKeySet& keys, const OcrCharKey& key) {
    // Entries of one code are contiguous and (code, 255) is the last of them.
    auto first = keys.lower_bound(OcrCharKey{key.code, 0});
    if (first == keys.end() || first->code != key.code) return keys.end();
    // A wildcard query accepts whichever entry of the code comes first, so the result may carry a
    // specific font.
    if (key.font == kAnyFont) return first;
    auto exact = keys.find(key);
    if (exact != keys.end()) return exact;
    return keys.find(OcrCharKey{key.code, kAnyFont});
}

void addCharKey(OcrCharKeySet& keys, const OcrCharKey& key) {
    if (key.font == kAnyFont) {
        // Adding (65, 255) to {(65, 3), (65, 7)} leaves {(65, 255)}; adding (65, 3) afterwards
        // changes nothing.
        auto first = keys.lower_bound(OcrCharKey{key.code, 0});
        auto last = keys.upper_bound(OcrCharKey{key.code, kAnyFont});
        keys.erase(first, last);
        keys.insert(key);
        return;
    }
    if (findCharKey(keys, key) == keys.end()) keys.insert(key);
}

OcrCharKeySet unionOfCharKeys(const OcrCharKeySet& a, const OcrCharKeySet& b) {
    std::vector<OcrCharKey> merged;
    merged.reserve(a.size() + b.size());
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() || ib != b.end()) {
        // On equal keys b goes first; a's copy follows in the next round and is dropped as a
        // duplicate.
        const bool takeA = ib == b.end() || (ia != a.end() && *ia < *ib);
        const OcrCharKey key = takeA ? *ia++ : *ib++;
        if (!merged.empty() && merged.back() == key) continue;
        merged.push_back(key);
    }
    // Drop (c, f) wherever (c, 255) is present: the wildcard is the last entry
    // of its code, so walk backwards remembering the last wildcard code seen.
    std::vector<OcrCharKey> kept;
    kept.reserve(merged.size());
    bool haveWildcard = false;
    uint16_t wildcardCode = 0;
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
        if (it->font == kAnyFont) {
            haveWildcard = true;
            wildcardCode = it->code;
            kept.push_back(*it);
        } else if (!(haveWildcard && wildcardCode == it->code)) {
            kept.push_back(*it);
        }
    }
    OcrCharKeySet out;
    out.reserve(kept.size());
    // kept is in descending order, so reading it backwards makes each insertion an append at the
    // end.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) out.insert(out.end(), *it);
    return out;
}

const OcrCharKeySet& uppercaseAlphanumericKeys() {
    static const OcrCharKeySet keys = [] {
        OcrCharKeySet set;
        for (uint16_t c = '0'; c <= '9'; ++c) set.insert(OcrCharKey{c, kAnyFont});
        for (uint16_t c = 'A'; c <= 'Z'; ++c) set.insert(OcrCharKey{c, kAnyFont});
        return set;
    }();
    return keys;
}

}  // namespace ocr
