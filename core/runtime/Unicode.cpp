/*
 * Classifies and case-maps characters from tables built once, and converts between UTF-8 and
 * UTF-16. ASCII is decided by plain range checks and never reaches the tables. Above it, a sorted
 * two-way table gives a letter's partner, while separate lists tell which side of the pair the
 * letter is on. Whole texts are decoded to 16-bit units, mapped unit by unit and encoded again.
 */
#include "core/runtime/Unicode.h"

#include <algorithm>

namespace qzx::unicode {
namespace {

// The pair tables hold both directions and so cannot tell upper from lower case; the two extra
// lists keep that knowledge.
struct CharEquivalenceMaps {
    PairTable casePairs;
    PairTable digitPairs;
    std::vector<uint16_t> upper;  // upper member of each case pair, in order of entry
    std::vector<uint16_t> lower;  // lower member, same order

    CharEquivalenceMaps() {
        for (uint16_t i = 0; i < 10; ++i) enter(digitPairs, 0x0030 + i, 0x0660 + i);

        static const uint16_t kLatin[][2] = {
            // Latin-1
            {0x00C0, 0x00E0}, {0x00C1, 0x00E1}, {0x00C2, 0x00E2}, {0x00C4, 0x00E4}, {0x00C7, 0x00E7},
            {0x00C8, 0x00E8}, {0x00C9, 0x00E9}, {0x00CA, 0x00EA}, {0x00CB, 0x00EB}, {0x00CD, 0x00ED},
            {0x00CF, 0x00EF}, {0x00D2, 0x00F2}, {0x00D3, 0x00F3}, {0x00D4, 0x00F4}, {0x00D6, 0x00F6},
            {0x00D9, 0x00F9}, {0x00DA, 0x00FA}, {0x00DB, 0x00FB}, {0x00DC, 0x00FC}, {0x00DD, 0x00FD},
            {0x00DF, 0x00DF},
            // Latin Extended-A
            {0x0102, 0x0103}, {0x0106, 0x0107}, {0x010C, 0x010D}, {0x010E, 0x010F}, {0x0110, 0x0111},
            {0x011A, 0x011B}, {0x011E, 0x011F}, {0x0130, 0x0069}, {0x0139, 0x013A}, {0x013D, 0x013E},
            {0x0147, 0x0148}, {0x0150, 0x0151}, {0x0154, 0x0155}, {0x0158, 0x0159}, {0x015E, 0x015F},
            {0x0160, 0x0161}, {0x0164, 0x0165}, {0x016E, 0x016F}, {0x0170, 0x0171}, {0x017D, 0x017E},
            // Cyrillic je
            {0x0408, 0x0458},
        };
        for (const auto& pair : kLatin) enterCase(pair[0], pair[1]);
        for (uint16_t i = 0; i < 32; ++i) enterCase(0x0410 + i, 0x0430 + i);
    }

    // Case pairs must be entered through here, not through enter alone, or isUpper and isLower
    // would not know them.
    void enterCase(uint16_t up, uint16_t low) {
        enter(casePairs, up, low);
        upper.push_back(up);
        lower.push_back(low);
    }

    // Inserts the pair under both members; a key already present keeps its entry.
    static void enter(PairTable& table, uint16_t a, uint16_t b) {
        insert(table, a, b);
        insert(table, b, a);
    }

    // Inserting at the lower bound keeps the table sorted and its keys unique, which the binary
    // search in findPair relies on.
    static void insert(PairTable& table, uint16_t key, uint16_t value) {
        auto at = std::lower_bound(table.begin(), table.end(), key,
                                   [](const CharPair& entry, uint16_t k) { return entry.key < k; });
        if (at != table.end() && at->key == key) return;
        table.insert(at, CharPair{key, value});
    }
};

// Built on the first call; the language makes that initialisation thread-safe, and the maps are
// constant afterwards.
const CharEquivalenceMaps& charEquivalenceMaps() {
    static const CharEquivalenceMaps maps;
    return maps;
}

// Compares all 32 bits, so a code point above U+FFFF is never mistaken for the letter that shares
// its low 16 bits.
bool contains(const std::vector<uint16_t>& list, uint32_t c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// POSIX-locale classes of ASCII, independent of the process locale.
bool asciiUpper(uint32_t c) { return c >= 'A' && c <= 'Z'; }
bool asciiLower(uint32_t c) { return c >= 'a' && c <= 'z'; }

// Above U+FFFF the 20 bits left after subtracting 0x10000 are split in two halves: U+1F600 leaves
// 0xF600 and becomes D83D DE00.
void appendUtf16(uint32_t codePoint, std::u16string& out) {
    if (codePoint <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    const uint32_t v = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
}

}  // namespace

const PairTable& casePairTable() { return charEquivalenceMaps().casePairs; }

const PairTable& digitPairTable() { return charEquivalenceMaps().digitPairs; }

// lower_bound stops at the first key not below the one sought, so a greater key there means the
// sought one is absent.
PairTable::const_iterator findPair(const PairTable& table, uint32_t c) {
    const uint16_t key = static_cast<uint16_t>(c);
    auto at = std::lower_bound(table.begin(), table.end(), key,
                               [](const CharPair& entry, uint16_t k) { return entry.key < k; });
    if (at != table.end() && at->key > key) return table.end();
    return at;
}

// The isUpper test is needed because the table also maps lower to upper: without it U+00E0 would
// turn into U+00C0. It also sees the full value of c before findPair cuts it to 16 bits.
uint16_t toLower(uint32_t c) {
    if (c <= 127) return static_cast<uint16_t>(asciiUpper(c) ? c + ('a' - 'A') : c);
    if (isUpper(c)) {
        const PairTable& table = casePairTable();
        auto at = findPair(table, c);
        if (at != table.end()) return at->value;
    }
    return static_cast<uint16_t>(c);
}

// ASCII is settled first, so 'i' gives 'I' although the table pairs it with U+0130. Upper-casing
// therefore does not undo toLower for U+0130.
uint16_t toUpper(uint32_t c) {
    if (c <= 127) return static_cast<uint16_t>(asciiLower(c) ? c - ('a' - 'A') : c);
    if (isLower(c)) {
        const PairTable& table = casePairTable();
        auto at = findPair(table, c);
        if (at != table.end()) return at->value;
    }
    return static_cast<uint16_t>(c);
}

bool isUpper(uint32_t c) { return c <= 127 ? asciiUpper(c) : contains(charEquivalenceMaps().upper, c); }

bool isLower(uint32_t c) { return c <= 127 ? asciiLower(c) : contains(charEquivalenceMaps().lower, c); }

// Either member of a pair is a key, so one lookup covers both cases.
bool isLetter(uint32_t c) {
    if (c <= 127) return asciiUpper(c) || asciiLower(c);
    const PairTable& table = casePairTable();
    return findPair(table, c) != table.end();
}

bool isDigit(uint32_t c) {
    if (c < 128) return c >= '0' && c <= '9';
    const PairTable& table = digitPairTable();
    return findPair(table, c) != table.end();
}

// The lead byte carries the sequence length and the top bits, and each further byte carries six
// bits: U+0416 becomes D0 96.
std::string& appendUtf8CodePoint(uint32_t c, std::string& out) {
    if (c <= 127) {
        out.push_back(static_cast<char>(c));
    } else if (c <= 2047) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 63)));
    } else if (c <= 65535) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 63)));
        out.push_back(static_cast<char>(0x80 | (c & 63)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 63)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 63)));
        out.push_back(static_cast<char>(0x80 | (c & 63)));
    }
    return out;
}

// Appends, so text already in out stays; a null or empty range adds nothing. The lead byte fixes
// how many bytes follow. When a sequence is refused only its lead byte is consumed, and decoding
// resumes at the very next byte: E2 82 at the end of the range gives U+00E2 and U+0082.
std::u16string& utf8ToUtf16(const uint8_t* begin, const uint8_t* end, std::u16string& out) {
    if (!begin || !end || end <= begin) return out;
    const size_t n = static_cast<size_t>(end - begin);
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = begin[i];
        size_t extra;
        uint32_t codePoint;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = lead & 0x07;
        } else {
            out.push_back(lead);  // lone continuation byte or 0xF8..0xFF
            ++i;
            continue;
        }
        // Since i is below n the subtraction cannot wrap, and this check keeps the loop below
        // inside the range.
        if (n - i - 1 < extra) {  // cut short by the end of the range
            out.push_back(lead);
            ++i;
            continue;
        }
        for (size_t k = 1; k <= extra; ++k) codePoint = (codePoint << 6) | (begin[i + k] & 0x3F);
        // Four-byte forms can reach 0x1FFFFF. F4 90 80 80 would be 0x110000, so its four bytes
        // come out as four separate units.
        if (codePoint > 0x10FFFF) {  // no UTF-16 form
            out.push_back(lead);
            ++i;
            continue;
        }
        appendUtf16(codePoint, out);
        i += 1 + extra;
    }
    return out;
}

std::u16string& utf8ToUtf16(const char* begin, const char* end, std::u16string& out) {
    return utf8ToUtf16(reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end), out);
}

namespace {

/// Decodes [bytes, bytes + length) as utf8ToUtf16 does, maps every 16-bit unit
/// outside the surrogates, joins surrogate pairs back and encodes again.
template <typename Map>
void mapUtf8(std::string& result, const char* bytes, size_t length, Map map) {
    std::u16string units;
    // The input is fully decoded before result is cleared, so bytes may point into result itself.
    if (bytes) utf8ToUtf16(bytes, bytes + length, units);
    for (char16_t& unit : units) {
        // Surrogates are only halves of a code point; mapping one alone could break its pair.
        if (unit < 0xD800 || unit > 0xDFFF) unit = static_cast<char16_t>(map(unit));
    }
    result.clear();
    // Only a first estimate, as the output may be longer: a lone byte FF becomes U+00FF, which
    // takes the two bytes C3 BF.
    result.reserve(length);
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        // Reverses the split made in appendUtf16: D83D DE00 joins to U+1F600 and is written as
        // four bytes. The bound on i + 1 covers a high surrogate at the very end, which is encoded
        // alone in three bytes like any other unpaired one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            const uint32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            appendUtf8CodePoint(codePoint, result);
            // Skips the low surrogate, already used in the pair.
            ++i;
        } else {
            appendUtf8CodePoint(unit, result);
        }
    }
}

}  // namespace

void toLowerUtf8(std::string& result, const char* bytes, size_t length) {
    mapUtf8(result, bytes, length, [](uint32_t c) { return toLower(c); });
}

void toUpperUtf8(std::string& result, const char* bytes, size_t length) {
    mapUtf8(result, bytes, length, [](uint32_t c) { return toUpper(c); });
}

}  // namespace qzx::unicode
