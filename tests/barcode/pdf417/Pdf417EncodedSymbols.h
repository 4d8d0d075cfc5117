/*
 * Holds fixed reference symbols that pair a text with its codewords, covering text, numeric and
 * byte compaction, padding and an ECI designator.
 */
#pragma once
// Complete codeword sequences (length descriptor, data, padding, check
// codewords) of symbols encoded by libzint, with the text each encodes and
// its error-correction level.

#include <cstdint>
#include <string>
#include <vector>

namespace pdf417_test {

struct EncodedSymbol {
    const char* name;
    int level;
    std::string text;
    // Joined in order, the bytes give `text` again. In the entries below, flag 1 marks the
    // stretches that follow a 901 codeword and 0 the others.
    std::vector<std::string> segments;  // "flag:bytes"
    // The first codeword counts itself, data and padding but not the 2^(level + 1) check
    // codewords: at level 2 it is 25 and the list has 25 + 8 = 33 entries.
    std::vector<int32_t> codewords;
};

inline const std::vector<EncodedSymbol>& encodedSymbols() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<EncodedSymbol> symbols = {
        {"punctuation",
         2,
         "Ab1 a!@#$%^&*()_+-=[]{};:\",./<>?`~|\\",
         {"0:Ab1 a!@#$%^&*()_+-=[]{};:\",./<>?`~|\\"},
         {25,  27,  58,  56,  810, 865, 303, 898, 468, 654, 322, 773, 727, 898, 616, 715, 126,
          807, 14,  613, 529, 32,  758, 291, 179, 157, 212, 856, 221, 139, 398, 721, 678}},
        {"mixed and padding",
         1,
         "mixed\t\r\nMIXED&,:#-.$/+%*=^'",
         {"0:mixed\t\r\nMIXED&,:#-.$/+%*=^'"},
         {20, 822, 263, 123, 852, 359, 478, 368, 694, 118, 313, 435, 497, 559, 621, 683, 749, 869, 900, 900, 544, 84, 240,
          859}},
        {"numeric",
         0,
         "12345678901234567890123456789012345678901234567890123",
         {"0:12345678901234567890123456789012345678901234567890123"},
         {22, 902, 491, 81, 137, 450, 302, 67, 15, 174, 492, 862, 667, 475, 869, 12, 434, 2, 135, 600, 123, 900, 218,
          723}},
        {"bytes",
         3,
         "\xc3\xa9t\xc3\xa9 bytes \x01\x02\x7f",
         {"1:\xc3\xa9t\xc3\xa9", "0: bytes ", "1:\x01\x02\x7f"},
         {17,  901, 195, 169, 116, 195, 169, 900, 807, 54, 574, 566, 901, 1,   2,   127, 900,
          226, 55,  149, 139, 764, 274, 9,   625, 649, 399, 150, 13,  758, 832, 165, 426}},
        {"ECI", 0, "abcdef", {"0:abcdef"}, {8, 927, 26, 810, 32, 94, 179, 900, 134, 817}},
    };
    return symbols;
}

}  // namespace pdf417_test
