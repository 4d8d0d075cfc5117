/*
 * Feeds PDF417 codeword sequences to Pdf417BitstreamDecoder and compares the text and byte
 * segments that come out. Hand-written data passes through symbol(), which frames it with a length
 * descriptor and check codewords, while the malformed cases supply complete arrays so that the
 * descriptor itself can be wrong. Decoded segments are flattened to tagged strings, so one vector
 * comparison covers their order, kind and content. The last test repeats the comparison on symbols
 * that libzint encoded.
 */
#include "barcode/pdf417/Pdf417BitstreamDecoder.h"
#include "tests/barcode/pdf417/Pdf417EncodedSymbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qzx::barcode;

namespace {

// Codewords with the length descriptor in front and two check codewords after.
IntArrayHandle symbol(std::vector<int32_t> data) {
    // The descriptor counts itself and the data but not the check codewords, so {1, 30} becomes
    // {3, 1, 30, 0, 0}.
    data.insert(data.begin(), static_cast<int32_t>(data.size()) + 1);
    // These lie beyond the descriptor's count; read as text, each 0 would add a stray "AA".
    data.push_back(0);
    data.push_back(0);
    return makeCounted<IntArray>(std::move(data));
}

// Element 0 of a segment is its kind (the tables expect 0 for text and numeric, 1 for byte
// compaction) and the rest is content, so a segment must not be empty.
std::vector<std::string> segments(const SymbolDecodeOutcome& out) {
    std::vector<std::string> s;
    for (const auto& seg : out.byteSegments->segments) {
        s.push_back(std::to_string(seg->values[0]) + ":" + std::string(seg->values.begin() + 1, seg->values.end()));
    }
    return s;
}

// Five base-900 digits carry six bytes: 109*900^4 + 326*900^3 + 368*900^2 + 127*900 + 330 =
// 0x414243444546.
const std::vector<int32_t> kAbcdef = {109, 326, 368, 127, 330};  // bytes "ABCDEF"

std::vector<int32_t> concat(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(Pdf417Bitstream, DecodesEveryCompaction) {
    struct Case {
        const char* name;
        std::vector<int32_t> data;
        std::string text;
        std::vector<std::string> segments;
    };
    // A text codeword packs two values as 30 * first + second: 1 is (0, 1), "AB", and 30 is (1,
    // 0), "BA". Numeric {1, 100} is 1 * 900 + 100 = 1000, whose leading 1 is dropped to leave
    // "000". The 47-digit case splits into 15 codewords for 44 digits and two for the last three.
    const Case cases[] = {
        {"no data", {}, "", {}},
        {"a single data codeword", {1}, "AB", {"0:AB"}},
        {"text from the first codeword", {1, 30}, "ABBA", {"0:ABBA"}},
        {"space and padding", {26 * 30 + 0, 1 * 30 + 29}, " AB", {"0: AB"}},
        {"mixed, punctuation latch and shift", {841, 85, 119, 29, 478, 746}, "12@A\n^ ", {"0:12@A\n^ "}},
        {"lower latch and alpha shift", {27 * 30 + 0, 27, 1, 28 * 30 + 28}, "aaAb", {"0:aaAb"}},
        {"punctuation latch back to alpha", {28 * 30 + 25, 20 * 30 + 29, 2 * 30 + 29}, "\"C", {"0:\"C"}},
        {"byte shift keeps the sub-mode", {27 * 30 + 0, 913, 200, 1}, "a\xC8" "ab", {"0:a\xC8" "ab"}},
        {"byte shift ends an alpha shift and keeps its byte", {27 * 30 + 0, 27, 913, 66, 1}, "aaBab", {"0:aaBab"}},
        {"numeric 1000", {902, 1, 100}, "000", {"0:000"}},
        {"numeric in two groups",
         {902, 491, 81, 137, 450, 302, 67, 15, 174, 492, 862, 667, 475, 869, 12, 434, 1, 667},
         "12345678901234567890123456789012345678901234567",
         {"0:12345678901234567890123456789012345678901234567"}},
        {"902 closes a numeric group early", {902, 1, 100, 902, 1, 100}, "000000", {"0:000000"}},
        {"text, bytes, text", {1, 901, 65, 66, 900, 1}, "ABABAB", {"0:AB", "1:AB", "0:AB"}},
        {"901 ten codewords at the end", concat({{901}, kAbcdef, {71, 72, 73, 74, 75}}), "ABCDEFGHIJK",
         {"1:ABCDEFGHIJK"}},
        {"901 group followed by more bytes", concat({{901}, kAbcdef, kAbcdef, {71}}), "ABCDEFABCDEFG",
         {"1:ABCDEFABCDEFG"}},
        {"901 then 924 stays one segment", concat({{901, 65, 924}, kAbcdef}), "AABCDEF", {"1:AABCDEF"}},
        {"924 drops an incomplete group", concat({{924}, kAbcdef, {71, 72}}), "ABCDEF", {"1:ABCDEF"}},
        {"ECI parameter is consumed", {927, 26, 1, 30}, "ABBA", {"0:ABBA"}},
        {"general ECI has two parameters", {926, 5, 7, 1}, "AB", {"0:AB"}},
        {"ECI keeps byte compaction", concat({{901, 65, 927, 26, 66}}), "AB", {"1:AB"}},
        {"macro control block is not text", {1, 928, 111, 100, 17, 53, 923, 1, 111, 922}, "AB", {"0:AB"}},
        {"unassigned codewords are skipped", {1, 915, 1}, "ABAB", {"0:ABAB"}},
    };
    for (const Case& c : cases) {
        const auto result = Pdf417BitstreamDecoder::decode(symbol(c.data));
        // Has to be fatal, because the next line dereferences the result.
        ASSERT_TRUE(result.ok()) << c.name;
        const SymbolDecodeOutcome& out = *result.value();
        EXPECT_EQ(out.text->text, c.text) << c.name;
        EXPECT_EQ(segments(out), c.segments) << c.name;
        // Neither this nor the single zero raw byte varies with the codewords; even the case
        // without data expects both.
        EXPECT_EQ(out.ecLevel, "-1");
        EXPECT_EQ(out.rawBytes->values, std::vector<uint8_t>{0});
    }
}

TEST(Pdf417Bitstream, RefusesMalformedData) {
    struct Case {
        const char* name;
        std::vector<int32_t> codewords;
    };
    // Descriptors are written out here, so {3, 1, 913, 65} ends the data at 913 and leaves 65
    // outside it. Five codewords of 899 make 900^5 - 1, about 5.9e14, more than the 2^48 - 1 that
    // six bytes hold.
    const Case cases[] = {
        {"length descriptor 0", {0, 1, 2}},
        {"negative length", {-3, 1, 2}},
        {"length beyond the codewords", {5, 1, 2}},
        {"codeword above 928", {3, 1, 929, 0}},
        {"numeric value without leading 1", {4, 902, 0, 5, 0}},
        {"numeric all zero", {3, 902, 0, 0}},
        {"byte shift as the last data codeword", {3, 1, 913, 65}},
        {"ECI without its parameter", {2, 927, 26}},
        {"general ECI missing a parameter", {3, 926, 5, 7}},
        {"byte group above six bytes", {7, 924, 899, 899, 899, 899, 899, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Pdf417BitstreamDecoder::decode(makeCounted<IntArray>(c.codewords)).ok()) << c.name;
    }
    EXPECT_FALSE(Pdf417BitstreamDecoder::decode(IntArrayHandle()).ok());
    EXPECT_FALSE(Pdf417BitstreamDecoder::decode(makeCounted<IntArray>()).ok());
}

TEST(Pdf417Bitstream, NumericGroupDigits) {
    const int32_t thousand[] = {1, 100};
    EXPECT_EQ(Pdf417BitstreamDecoder::numericGroup(thousand, 2).value(), "000");
    const int32_t one[] = {1};
    // The value 1 is only the leading marker, so success with an empty string is expected, not a
    // failure.
    EXPECT_EQ(Pdf417BitstreamDecoder::numericGroup(one, 1).value(), "");
    const int32_t large[] = {1, 667};
    EXPECT_EQ(Pdf417BitstreamDecoder::numericGroup(large, 2).value(), "567");
    const int32_t bad[] = {0, 5};
    EXPECT_FALSE(Pdf417BitstreamDecoder::numericGroup(bad, 2).ok());
    // The remaining 15 elements are zero-initialised. Counts of 16 and 0 must both be refused, a
    // full group being 15 codewords.
    const int32_t sixteen[16] = {1};
    EXPECT_FALSE(Pdf417BitstreamDecoder::numericGroup(sixteen, 16).ok());
    EXPECT_FALSE(Pdf417BitstreamDecoder::numericGroup(sixteen, 0).ok());
}

TEST(Pdf417Bitstream, DecodesSymbolsEncodedByLibzint) {
    // The loop variable hides the symbol() helper: these codewords go in unframed and must already
    // begin with their own descriptor.
    for (const auto& symbol : pdf417_test::encodedSymbols()) {
        const auto result = Pdf417BitstreamDecoder::decode(makeCounted<IntArray>(symbol.codewords));
        ASSERT_TRUE(result.ok()) << symbol.name;
        EXPECT_EQ(result.value()->text->text, symbol.text) << symbol.name;
        EXPECT_EQ(segments(*result.value()), symbol.segments) << symbol.name;
    }
}
