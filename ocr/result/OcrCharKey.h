#pragma once
// Character keys of whitelists and hardlists: a UTF-16 code unit and a font.

#include <boost/container/flat_set.hpp>
#include <compare>
#include <cstdint>

namespace ocr {

/// Font id that stands for every font.
inline constexpr uint8_t kAnyFont = 255;

/// A character code with the font it was read in. Keys order plainly by code
/// and then by font, so a set of keys is a proper sorted set; the "any font"
/// wildcard (font 255) is honoured by `findCharKey`, not by the order.
struct OcrCharKey {
    uint16_t code = 0;
    uint8_t font = 0;

    friend constexpr auto operator<=>(const OcrCharKey&, const OcrCharKey&) = default;
};

/// Sorted set of keys; as a whitelist, empty means every character.
using OcrCharKeySet = boost::container::flat_set<OcrCharKey>;

/// True when the two keys name the same character: equal codes, and equal
/// fonts or font 255 on either side.
constexpr bool charKeysMatch(const OcrCharKey& a, const OcrCharKey& b) {
    return a.code == b.code && (a.font == b.font || a.font == kAnyFont || b.font == kAnyFont);
}

/// The entry of `keys` that matches `key` (see charKeysMatch), or keys.end().
/// Logarithmic in the size of the set.
OcrCharKeySet::const_iterator findCharKey(const OcrCharKeySet& keys, const OcrCharKey& key);

/// Inserts `key` unless the set already covers it; a key with font 255
/// replaces every entry of its code.
void addCharKey(OcrCharKeySet& keys, const OcrCharKey& key);

/// Union of two key sets in which (c, 255) subsumes every (c, f); the answer
/// does not depend on the order of the arguments. Emptiness is not special
/// here (whitelist merging handles "empty means all").
OcrCharKeySet unionOfCharKeys(const OcrCharKeySet& a, const OcrCharKeySet& b);

/// 'A' to 'Z' and '0' to '9', each with font 255; built once.
const OcrCharKeySet& uppercaseAlphanumericKeys();

}  // namespace ocr
