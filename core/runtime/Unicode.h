#pragma once
// Character classes, lower- and upper-casing for the alphabets the engines read
// (Latin with central and western European diacritics, Turkish and Romanian
// letters, basic Cyrillic), and the UTF-8 <-> UTF-16 helpers.
//
// Inside ASCII the classes are those of the POSIX locale, whatever the
// process locale is. Above ASCII they come from fixed tables: a letter outside
// them (for example U+00C5, U+00D1, U+0401) has no class and lower-cases to
// itself. Everything here is read-only and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qzx::unicode {

/// One entry of a pair table: a 16-bit key and the 16-bit value it maps to.
struct CharPair {
    uint16_t key;
    uint16_t value;
};
/// Sorted by key, one entry per key.
using PairTable = std::vector<CharPair>;

/// Every (upper, lower) case pair entered both ways: upper -> lower and
/// lower -> upper. U+00DF maps to itself; U+0130 and ASCII i map to each other.
const PairTable& casePairTable();
/// The ASCII digits and the Arabic-Indic digits U+0660..U+0669, both ways.
const PairTable& digitPairTable();

/// Entry of `table` whose key is the low 16 bits of `c`, or table.end().
PairTable::const_iterator findPair(const PairTable& table, uint32_t c);

/// Lower case of `c`: the POSIX one up to 127, above it the pair of an
/// upper-case member of the table, else `c` itself (cut to 16 bits).
uint16_t toLower(uint32_t c);
/// Upper case of `c`, the same way round: POSIX up to 127, above it the pair
/// of a lower-case member of the table, else `c` itself (cut to 16 bits).
uint16_t toUpper(uint32_t c);
bool isUpper(uint32_t c);
bool isLower(uint32_t c);
bool isLetter(uint32_t c);
/// ASCII 0-9 and Arabic-Indic digits; no other digit forms.
bool isDigit(uint32_t c);

/// Appends the UTF-8 form of one Unicode scalar value and returns `out`.
std::string& appendUtf8CodePoint(uint32_t codePoint, std::string& out);

/// Appends the UTF-16 form of the bytes [begin, end) to `out` and returns it.
/// Well-formed sequences become their code points (above U+FFFF as a
/// surrogate pair); a continuation byte's high bits are not checked. Any byte
/// of 128 or more that does not start a complete sequence - a lone
/// continuation byte, 0xF8..0xFF, a lead byte whose sequence is cut short by
/// the end of the range, or a four-byte sequence beyond U+10FFFF - stands
/// for the code point of its own value. Never reads outside the range.
std::u16string& utf8ToUtf16(const uint8_t* begin, const uint8_t* end, std::u16string& out);
std::u16string& utf8ToUtf16(const char* begin, const char* end, std::u16string& out);

/// Replaces `result` with the lower-cased form of the UTF-8 text
/// [bytes, bytes + length): decoded as utf8ToUtf16 does, every 16-bit unit
/// lower-cased with toLower (surrogates untouched), surrogate pairs joined
/// back, and encoded again.
void toLowerUtf8(std::string& result, const char* bytes, size_t length);
/// The same with toUpper.
void toUpperUtf8(std::string& result, const char* bytes, size_t length);

}  // namespace qzx::unicode
