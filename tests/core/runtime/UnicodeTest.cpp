/*
 * Pins down the Unicode helpers from single characters up to whole strings: classes and case
 * mapping, the sorted pair tables, UTF-8 encoding, decoding to UTF-16, and case conversion of
 * UTF-8 text. Some expected results depart from the Unicode standard, such as U+00D1 having no
 * class or malformed bytes passing through, and the tests hold the helpers to them. Raw byte
 * strings are spelled out by bytes(), and decode() runs the decoder on a block with no slack
 * behind it.
 */
#include "core/runtime/Unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace uc = qzx::unicode;

TEST(UnicodeTest, CharacterClassesAndLowerCase) {
    struct Case {
        uint32_t c;
        uint16_t lower;
        bool isUpper, isLower, isLetter, isDigit;
        uint16_t upper;
    };
    // Lowering and raising are not always inverse: U+0130 lowers to "i", while "i" rises to "I".
    // Sharp s counts as upper and lower case at once and maps to itself.
    const Case cases[] = {
        {'A', 'a', true, false, true, false, 'A'},
        {'i', 'i', false, true, true, false, 'I'},
        {'7', '7', false, false, false, true, '7'},
        {'@', '@', false, false, false, false, '@'},
        {0x0130, 0x0069, true, false, true, false, 0x0130},  // Turkish capital I with dot above
        {0x00DF, 0x00DF, true, true, true, false, 0x00DF},   // sharp s is its own pair
        {0x0416, 0x0436, true, false, true, false, 0x0416},  // Cyrillic Zhe
        {0x0436, 0x0436, false, true, true, false, 0x0416},
        {0x0408, 0x0458, true, false, true, false, 0x0408},  // Cyrillic Je
        {0x0458, 0x0458, false, true, true, false, 0x0408},
        {0x0160, 0x0161, true, false, true, false, 0x0160},  // S with caron
        {0x015E, 0x015F, true, false, true, false, 0x015E},  // S with cedilla
        {0x00D1, 0x00D1, false, false, false, false, 0x00D1},  // outside the pairs: no class
        {0x00C5, 0x00C5, false, false, false, false, 0x00C5},
        {0x0401, 0x0401, false, false, false, false, 0x0401},
        {0x0663, 0x0663, false, false, false, true, 0x0663},  // Arabic-Indic three
        {0x06F3, 0x06F3, false, false, false, false, 0x06F3},  // Extended Arabic-Indic three
        {0xFF13, 0xFF13, false, false, false, false, 0xFF13},  // full-width three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.c);
        EXPECT_EQ(uc::toLower(c.c), c.lower);
        EXPECT_EQ(uc::toUpper(c.c), c.upper);
        EXPECT_EQ(uc::isUpper(c.c), c.isUpper);
        EXPECT_EQ(uc::isLower(c.c), c.isLower);
        EXPECT_EQ(uc::isLetter(c.c), c.isLetter);
        EXPECT_EQ(uc::isDigit(c.c), c.isDigit);
    }
}

TEST(UnicodeTest, PairTables) {
    const uc::PairTable& cases = uc::casePairTable();
    // 74 pairs both ways, with U+00DF entered once and i / U+0130 sharing no key.
    EXPECT_EQ(cases.size(), 2u * 74 - 1);
    // Strictly rising keys also rule out a duplicate, which would make a lookup ambiguous.
    for (size_t i = 1; i < cases.size(); ++i) EXPECT_LT(cases[i - 1].key, cases[i].key);
    for (const uc::CharPair& entry : cases) {
        // Each entry needs a partner running the other way, so that one table serves both
        // directions. The assertion ends the test before a missing partner's end iterator is
        // dereferenced.
        auto back = uc::findPair(cases, entry.value);
        ASSERT_NE(back, cases.end());
        EXPECT_EQ(back->value, entry.key);
    }
    // The table pairs "i" with U+0130, although toUpper gives "I" for it, so a raw lookup cannot
    // stand in for toUpper.
    EXPECT_EQ(uc::findPair(cases, 0x0069)->value, 0x0130);
    EXPECT_EQ(uc::findPair(cases, 0x10130)->value, 0x0069);  // only the low 16 bits count
    EXPECT_EQ(uc::findPair(cases, 0x00D1), cases.end());
    EXPECT_EQ(uc::findPair(cases, 0xFFFF), cases.end());
    EXPECT_EQ(uc::findPair(cases, 0), cases.end());

    const uc::PairTable& digits = uc::digitPairTable();
    // Ten ASCII and ten Arabic-Indic digits, each a key for its counterpart.
    ASSERT_EQ(digits.size(), 20u);
    EXPECT_EQ(uc::findPair(digits, '5')->value, 0x0665);
    EXPECT_EQ(uc::findPair(digits, 0x0669)->value, '9');
}

// Takes ints because a constant such as 0xC3 in braces would be a narrowing error where char is
// signed.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(UnicodeTest, Utf8Encoding) {
    struct Case {
        uint32_t codePoint;
        std::string utf8;
    };
    // U+07FF and U+FFFF are the last code points of the two-byte and three-byte forms. U+20AC
    // splits into the bits 0010, 000010 and 101100, which become E2 82 AC once the lead and
    // continuation marks are added.
    const Case cases[] = {
        {'A', "A"},
        {0x00E4, bytes({0xC3, 0xA4})},
        {0x07FF, bytes({0xDF, 0xBF})},
        {0x20AC, bytes({0xE2, 0x82, 0xAC})},
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
        {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80})},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        std::string& returned = uc::appendUtf8CodePoint(c.codePoint, out);
        EXPECT_EQ(&returned, &out);
        EXPECT_EQ(out, "x" + c.utf8) << std::hex << c.codePoint;
    }
}

// Decodes from a heap block of exactly the input's size, so that a read past
// the end is caught by the address sanitizer.
std::u16string decode(const std::string& input, std::u16string out = u"") {
    auto block = std::make_unique<uint8_t[]>(input.size());
    std::memcpy(block.get(), input.data(), input.size());
    uc::utf8ToUtf16(block.get(), block.get() + input.size(), out);
    return out;
}

TEST(UnicodeTest, Utf8ToUtf16) {
    struct Case {
        const char* name;
        std::string input;
        std::u16string expected;
    };
    // A surrogate pair comes from the offset above 0x10000: U+1F600 leaves 0xF600, whose top bits
    // 0x3D give D83D and low ten bits 0x200 give DE00. With the continuation mark unchecked, C3 41
    // joins 3 and 1 into U+00C1. Bytes that form no usable sequence each become one unit of equal
    // value, so nothing is dropped.
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Ab1", u"Ab1"},
        {"two bytes", bytes({0xC3, 0xA4}), u"\u00E4"},
        {"three bytes", bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
        {"four bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), {0xD83D, 0xDE00}},
        {"highest code point", bytes({0xF4, 0x8F, 0xBF, 0xBF}), {0xDBFF, 0xDFFF}},
        {"Turkish", bytes({0xC4, 0xB0, 'z'}), u"\u0130z"},
        {"Arabic-Indic digits", bytes({0xD9, 0xA0, 0xD9, 0xA9}), u"\u0660\u0669"},
        {"continuation bits unchecked", bytes({0xC3, 0x41}), u"\u00C1"},
        {"lone continuation", bytes({0x80, 'a', 0xBF}), {0x80, 'a', 0xBF}},
        {"bytes F8 to FF", bytes({0xF8, 0xFE, 0xFF}), {0xF8, 0xFE, 0xFF}},
        {"cut two-byte lead", bytes({'a', 0xC3}), {'a', 0xC3}},
        {"cut three-byte sequence", bytes({0xE2, 0x82}), {0xE2, 0x82}},
        {"cut four-byte sequence", bytes({0xF0, 0x9F, 0x98}), {0xF0, 0x9F, 0x98}},
        {"lone four-byte lead", bytes({0xF0}), {0xF0}},
        {"beyond U+10FFFF", bytes({0xF7, 0xBF, 0xBF, 0xBF}), {0xF7, 0xBF, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.input), c.expected);
        EXPECT_EQ(decode(c.input, u"<"), u"<" + c.expected);  // appends to what is there
    }
}

TEST(UnicodeTest, LowerCasingUtf8) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"\u0160KODA", "\u0161koda"},
        {"\u0130STANBUL", "istanbul"},
        {"\u0416\u0418\u0412\u041E", "\u0436\u0438\u0432\u043E"},
        {"\u00D1and\u00DF", "\u00D1and\u00DF"},
        {bytes({'A', 0xF0, 0x9F, 0x98, 0x80, 'B'}), bytes({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'})},  // emoji round trip
        {"\u0661\u0662", "\u0661\u0662"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Unlike utf8ToUtf16, the conversion replaces what the target held. The length can change
        // too: U+0130 takes two bytes, its lower case "i" one.
        std::string result = "previous";
        uc::toLowerUtf8(result, c.input.data(), c.input.size());
        EXPECT_EQ(result, c.expected) << c.input;
    }
    // Upper-casing the same way round; sharp s stays.
    std::string upper = "previous";
    const std::string mixed = "stra\u00DFe \u0161koda \u0436\u0438\u0432\u043E i";
    uc::toUpperUtf8(upper, mixed.data(), mixed.size());
    EXPECT_EQ(upper, "STRA\u00DFE \u0160KODA \u0416\u0418\u0412\u041E I");
}

}  // namespace
