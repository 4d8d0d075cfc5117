/*
 * Encodes messages as Aztec symbols with zint, renders them and checks that the reader gives back
 * the same bytes, whether the symbol is upright, turned or carries a damaged mode message, and
 * that cut or absent symbols read nothing. The reader tests go from a message through aztec(),
 * render() and readAztec(). The decoder tests skip images: bitsOf packs hand-made bit fields that
 * go straight into AztecDecoder. withCheckWords supplies matching Reed-Solomon words for forged
 * input, so that a refusal comes from the rule under test and not from failed error correction.
 */
#include "barcode/aztec/AztecDecoder.h"
#include "barcode/aztec/AztecDetector.h"
#include "barcode/aztec/AztecLayout.h"
#include "barcode/aztec/AztecSymbolReader.h"
#include "barcode/common/GaloisField.h"

#include "../datamatrix/SymbolImages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qzx::barcode;

namespace {

// zint's size option: 1-4 compact layers, 5-36 full-size layers 1-32.
int zintSize(bool compact, int layers) { return compact ? layers : layers + 4; }

// zint chooses the size itself when `size` is 0. An empty `more` is allowed.
symbols::Modules aztec(const std::string& data, int size = 0,
                       const std::function<void(zint_symbol*)>& more = nullptr) {
    return symbols::encodeWith(BARCODE_AZTEC, data, [&](zint_symbol* s) {
        s->option_2 = size;
        // Runs after the size is set, so a caller's setup can still override it.
        if (more) more(s);
    });
}

DecodeResult readAztec(const cv::Mat& img) {
    AztecSymbolReader reader;
    return symbols::decodeImage(reader, img);
}

// Text in several modes with a run of binary bytes every so often, about
// half of what the symbol holds.
std::string mixedData(bool compact, int layers) {
    // Half the symbol's bits, counted in bytes: a compact one-layer symbol has 17 codewords of 6
    // bits, so 102 / 16 gives 6. The rest leaves room for check words, mode changes and stuffed
    // bits.
    const int bytes = AztecLayout::codewordCount(compact, layers) * AztecLayout::codewordSize(layers) / 16;
    const std::string text = "Aztec 2024: lower UPPER 0123, mixed @ punct.; ";
    std::string data;
    for (int i = 0; static_cast<int>(data.size()) < bytes; ++i) {
        // The first binary pair comes at i = 3 (0x83, 0xFC), so even the 6-byte message of the
        // smallest symbol contains one, which the hasBinarySegment check relies on. Both bytes
        // stay at 0x80 or above, outside what Aztec's text modes can express. A pair added last
        // can make the message one byte longer than `bytes`.
        if (i % 23 == 3) {
            data.push_back(static_cast<char>(0x80 + i % 100));
            data.push_back(static_cast<char>(0xFF - i % 50));
        } else {
            data.push_back(text[static_cast<size_t>(i) % text.size()]);
        }
    }
    return data;
}

// A segment counts as binary when its first byte is 1. mixedData never produces a byte of value 1,
// so a match cannot come from the message itself. A missing list, null entries and empty segments
// count as not binary.
bool hasBinarySegment(const DecodedSymbol& symbol) {
    if (!symbol.byteSegments()) return false;
    for (const ByteArrayHandle& segment : symbol.byteSegments()->segments) {
        if (segment && !segment->values.empty() && segment->values[0] == 1) return true;
    }
    return false;
}

// The layer counts cover Aztec's four codeword sizes: 6 bits up to 2 layers, 8 up to 8, 10 up to
// 22 and 12 beyond. Each size has its own Galois field, so a fault in one of them would not show
// in the others.
TEST(AztecReaderTest, CompactAndFullSizeSymbolsDecodeExactly) {
    const std::pair<bool, int> sizes[] = {{true, 1},   {true, 2},   {true, 3},   {true, 4},   {false, 1},
                                          {false, 5},  {false, 9},  {false, 12}, {false, 23}, {false, 27},
                                          {false, 32}};
    const double turns[] = {90, 180, 270, 15};
    int n = 0;
    for (const auto& [compact, layers] : sizes) {
        const std::string data = mixedData(compact, layers);
        const symbols::Modules modules = aztec(data, zintSize(compact, layers));
        // Fails when zint refused the data (width 0) or drew another size than the one asked for,
        // before the reads could test the wrong symbol.
        ASSERT_EQ(modules.width, AztecLayout::dimension(compact, layers)) << layers;
        // Scale and turn cycle with periods 3 and 4, so neighbouring sizes get different pairs.
        // The full-size 12-layer symbol is n = 7: 3 + 7 % 3 = 4 px, and turns[3] = 15 degrees.
        const int px = 3 + n % 3;
        const double turn = turns[n % 4];
        ++n;
        for (double degrees : {0.0, turn}) {
            const DecodeResult result = readAztec(symbols::turned(symbols::render(modules, px, 2), degrees));
            ASSERT_TRUE(result.ok()) << (compact ? "compact " : "full ") << layers << " at " << px << " px, turned "
                                     << degrees;
            EXPECT_EQ(result.value()->textString(), data);
            // For Aztec the raw bytes are the decoded message, not the codewords, so they equal
            // the input.
            EXPECT_EQ(result.value()->rawBytes()->values, std::vector<uint8_t>(data.begin(), data.end()));
            EXPECT_TRUE(hasBinarySegment(*result.value()));
            EXPECT_EQ(result.value()->format(), static_cast<uint32_t>(qzx::BarcodeType::Aztec));
            EXPECT_EQ(result.value()->points().size(), 4u);
        }
    }
}

TEST(AztecReaderTest, TurnedSymbolsDecodeAtEveryQuarterTurnAndBetween) {
    const std::pair<bool, int> sizes[] = {{true, 1}, {true, 4}, {false, 5}, {false, 23}};
    for (const auto& [compact, layers] : sizes) {
        const std::string data = mixedData(compact, layers);
        const cv::Mat upright = symbols::render(aztec(data, zintSize(compact, layers)), 4, 2);
        for (double degrees : {90.0, 180.0, 270.0, 5.0, 15.0, -15.0}) {
            const DecodeResult result = readAztec(symbols::turned(upright, degrees));
            ASSERT_TRUE(result.ok()) << layers << " turned " << degrees;
            EXPECT_EQ(result.value()->textString(), data);
        }
    }
}

// The literals are split after \x1D because a hex escape swallows every hex digit that follows;
// joined up, the digits and letters of 10AB12 would become part of the escape.
TEST(AztecReaderTest, FlagsAreConsumed) {
    const struct {
        const char* name;
        std::string data;
        std::function<void(zint_symbol*)> setup;
        std::string expected;
    } cases[] = {
        // FLG(2) and its two ECI digits carry no text.
        {"ECI", "caf\xC3\xA9 au lait", [](zint_symbol* s) { s->eci = 26; }, "caf\xC3\xA9 au lait"},
        // FLG(0) is FNC1: first, and after a variable-length field.
        {"GS1", "[10]AB12[17]140704", [](zint_symbol* s) { s->input_mode = GS1_MODE; }, "\x1D" "10AB12\x1D" "17140704"},
    };
    for (const auto& c : cases) {
        const symbols::Modules modules = aztec(c.data, 0, c.setup);
        ASSERT_GT(modules.width, 0) << c.name;
        const DecodeResult result = readAztec(symbols::render(modules, 4, 2));
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(result.value()->textString(), c.expected) << c.name;
    }
}

// Reed-Solomon check words of `data` over `field` (generator roots alpha^1 to
// alpha^checkWords), appended.
std::vector<int32_t> withCheckWords(std::vector<int32_t> data, const GaloisField& field, int checkWords) {
    // Coefficients, highest power first. Each round multiplies by (x + alpha^i): the x part keeps
    // its index, the alpha^i part lands one further on, and XOR is addition. With exp(1) = 2 and
    // exp(2) = 4 the list grows from {1} to {1, 2} to {1, 6, 8}.
    std::vector<int32_t> generator{1};
    for (int i = 1; i <= checkWords; ++i) {
        std::vector<int32_t> next(generator.size() + 1, 0);
        for (size_t j = 0; j < generator.size(); ++j) {
            next[j] ^= generator[j];
            next[j + 1] ^= field.multiply(generator[j], field.exp(i));
        }
        generator = next;
    }
    // Remainder of the polynomial division, kept as a shift register. checkWords must be at least
    // 1, because parity[0] is read for each data word.
    std::vector<int32_t> parity(static_cast<size_t>(checkWords), 0);
    for (int32_t word : data) {
        const int32_t feedback = word ^ parity[0];
        parity.erase(parity.begin());
        parity.push_back(0);
        // generator[0] is always 1 and cancels the word just shifted out, so the loop starts at
        // generator[j + 1].
        for (int j = 0; j < checkWords; ++j) parity[static_cast<size_t>(j)] ^= field.multiply(feedback, generator[static_cast<size_t>(j + 1)]);
    }
    data.insert(data.end(), parity.begin(), parity.end());
    return data;
}

// Module positions of the 28 mode-message bits of a compact symbol, in
// message order (clockwise from the top-left corner).
std::vector<std::pair<int, int>> compactModePositions(int dimension) {
    // The message lies on the square ring 5 modules from the centre. Steps 2 to 8 of each side
    // give 4 x 7 = 28 bits and leave out the modules at and beside the corners, which mark the
    // orientation. At dimension 15, c is 7 and the top side runs from (4, 2) to (10, 2).
    const int c = dimension / 2;
    std::vector<std::pair<int, int>> positions;
    for (int i = 2; i <= 8; ++i) positions.push_back({c - 5 + i, c - 5});
    for (int i = 2; i <= 8; ++i) positions.push_back({c + 5, c - 5 + i});
    for (int i = 2; i <= 8; ++i) positions.push_back({c + 5 - i, c + 5});
    for (int i = 2; i <= 8; ++i) positions.push_back({c - 5, c + 5 - i});
    return positions;
}

// Overwrites the 28 message modules and nothing else. Needs a compact symbol and seven 4-bit
// words, written high bit first: bit 5 is taken from words[1] with a shift of 2.
void writeModeMessage(symbols::Modules& modules, const std::vector<int32_t>& words) {
    const auto positions = compactModePositions(modules.width);
    for (size_t bit = 0; bit < positions.size(); ++bit) {
        const bool dark = ((words[bit / 4] >> (3 - bit % 4)) & 1) != 0;
        modules.dark[static_cast<size_t>(positions[bit].second) * modules.width + positions[bit].first] = dark ? 1 : 0;
    }
}

TEST(AztecReaderTest, ModeMessageIsCorrectedWithinItsCapacityAndCheckedAgainstTheSymbol) {
    const std::string data = "MODE MESSAGE";
    symbols::Modules modules = aztec(data, zintSize(true, 1));
    ASSERT_EQ(modules.width, 15);

    // The message as zint wrote it: 1 layer, then data codewords - 1.
    const auto positions = compactModePositions(modules.width);
    // Two data words and five check words of 4 bits, rebuilt in the order writeModeMessage puts
    // them down.
    std::vector<int32_t> words(7, 0);
    for (size_t bit = 0; bit < positions.size(); ++bit) {
        words[bit / 4] = (words[bit / 4] << 1) | (modules.at(positions[bit].first, positions[bit].second) ? 1 : 0);
    }
    ASSERT_EQ(words[0] >> 2, 0);  // one layer
    // Proves withCheckWords against zint's own message before the test uses it to forge one.
    ASSERT_EQ(withCheckWords({words[0], words[1]}, GaloisField::aztecParameter(), 5), words);

    // Two damaged words of seven are corrected.
    symbols::Modules damaged = modules;
    // Five check words can correct 5 / 2 = 2 wrong words. One data word and one check word are
    // hit, so both kinds are covered.
    std::vector<int32_t> wrong = words;
    wrong[1] ^= 0x9;
    wrong[5] ^= 0x6;
    writeModeMessage(damaged, wrong);
    const DecodeResult corrected = readAztec(symbols::render(damaged, 4, 2));
    ASSERT_TRUE(corrected.ok());
    EXPECT_EQ(corrected.value()->textString(), data);

    // A valid message asking for 40 data codewords in a one-layer symbol,
    // which holds 17 codewords in all, is refused.
    symbols::Modules forged = modules;
    // The words join to 0010 0111: the top two bits keep the layer count at one, and the low six
    // are 39, stored as the codeword count less one. With matching check words, error correction
    // finds nothing to object to.
    writeModeMessage(forged, withCheckWords({0x2, 0x7}, GaloisField::aztecParameter(), 5));  // 00 100111: 40 words
    const cv::Mat forgedImage = symbols::render(forged, 4, 2);
    EXPECT_FALSE(readAztec(forgedImage).ok());
    // Both ways of finding the symbol are called directly, which shows that detection itself
    // refuses the message before any data codeword is decoded.
    auto binarizer = makeCounted<LocalBlockBinarizer>(makeCounted<MatLuminanceView>(forgedImage));
    AztecDetector detector(binarizer->blackGrid().value());
    EXPECT_FALSE(detector.detect().ok());
    EXPECT_FALSE(detector.detectByRings().ok());
}

// A bit row from (value, width) fields, most significant bit first.
BitRow bitsOf(const std::vector<std::pair<uint32_t, int>>& fields) {
    // The row gets its length when it is built, so the widths are added up first. A field {2, 5}
    // becomes 00010.
    size_t total = 0;
    for (const auto& field : fields) total += static_cast<size_t>(field.second);
    BitRow row(total);
    size_t at = 0;
    for (const auto& [value, width] : fields) {
        for (int b = width - 1; b >= 0; --b) row.set(at++, ((value >> b) & 1) != 0);
    }
    return row;
}

// The fields are Aztec codes written by hand. In Digit U/S, 30 latches to Digit, 15 shifts to
// Upper for the one letter 2 (A), and 7 is then read as a 4-bit digit again, giving 5. In the ECI
// case the digit codes 4 and 8 stand for 2 and 6.
TEST(AztecDecoderTest, DecodesCharacterModesShiftsAndFlags) {
    const AztecDecoder decoder;
    std::vector<std::pair<uint32_t, int>> longBinary = {{31, 5}, {0, 5}, {0, 11}};  // B/S, 31 + 0 bytes
    // Only 20 of the 31 announced bytes follow; the decoder is expected to keep those and stop.
    for (int i = 0; i < 20; ++i) longBinary.push_back({static_cast<uint32_t>(0xA0 + i), 8});
    std::string twentyBytes;
    for (int i = 0; i < 20; ++i) twentyBytes.push_back(static_cast<char>(0xA0 + i));
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, int>> fields;
        std::string text;
        size_t segments;
    } cases[] = {
        {"P/S then CR LF, back in Upper", {{0, 5}, {2, 5}, {2, 5}}, "\r\nA", 1},
        {"binary shift between letters", {{2, 5}, {3, 5}, {31, 5}, {2, 5}, {0xFF, 8}, {0x80, 8}, {4, 5}},
         "AB\xFF\x80" "C", 3},
        {"FLG(0) is FNC1", {{0, 5}, {0, 5}, {0, 3}, {2, 5}}, "\x1D" "A", 1},
        {"FLG(2) ECI digits are consumed", {{0, 5}, {0, 5}, {2, 3}, {4, 4}, {8, 4}, {2, 5}}, "A", 1},
        {"Digit U/S", {{30, 5}, {15, 4}, {2, 5}, {7, 4}}, "A5", 1},
        {"Lower latch, Mixed latch", {{28, 5}, {2, 5}, {29, 5}, {20, 5}}, "a@", 1},
        {"binary run longer than the data", longBinary, twentyBytes, 1},
        {"data ending inside a code", {{2, 5}, {1, 3}}, "A", 1},
    };
    for (const auto& c : cases) {
        const BitRow bits = bitsOf(c.fields);
        const auto outcome = decoder.decodeText(bits, 1, static_cast<int32_t>(bits.size()), 0);
        EXPECT_EQ(outcome->text->text, c.text) << c.name;
        EXPECT_EQ(outcome->rawBytes->values, std::vector<uint8_t>(c.text.begin(), c.text.end())) << c.name;
        // A binary run splits the text round it, so AB, the two bytes and C make three segments.
        // Flags and mode changes start no new one.
        EXPECT_EQ(outcome->byteSegments->segments.size(), c.segments) << c.name;
    }
}

TEST(AztecDecoderTest, StuffedBitsAreRemovedAndAllEqualCodewordsRefused) {
    // A one-layer compact symbol: 17 six-bit codewords after 2 unused bits.
    auto layerBits = [](const std::vector<int32_t>& data) {
        // The check words fill the symbol up to 17 codewords and match the data as given, so a bad
        // data codeword passes error correction and must be caught by the stuffing rule.
        const std::vector<int32_t> codewords = withCheckWords(data, GaloisField::aztecData6(), 17 - static_cast<int>(data.size()));
        std::vector<std::pair<uint32_t, int>> fields{{0, 2}};
        for (int32_t word : codewords) fields.push_back({static_cast<uint32_t>(word), 6});
        return bitsOf(fields);
    };
    AztecDecoder decoder;
    // After five equal bits the sixth is a stuffed opposite bit and is dropped: 000001 gives
    // 00000, 111110 gives 11111, and 101010 stays whole. That leaves 18 - 2 = 16 bits.
    auto stuffed = decoder.correctCodewords(layerBits({0b000001, 0b111110, 0b101010}), true, 1, 3);
    ASSERT_TRUE(stuffed.ok());
    // The count takes no argument and belongs to the correction just made, so it is read before
    // the next call.
    EXPECT_EQ(decoder.stuffedBitCount(), 2);
    EXPECT_EQ(AztecDecoder::readCode(*stuffed.value(), 0, 16), 0b0000011111101010u);
    EXPECT_FALSE(decoder.correctCodewords(layerBits({0b000001, 0b000000, 0b101010}), true, 1, 3).ok());
    EXPECT_FALSE(decoder.correctCodewords(layerBits({0b111111, 0b101010}), true, 1, 2).ok());
    // More data codewords than the symbol holds.
    EXPECT_FALSE(decoder.correctCodewords(layerBits({1, 2, 3}), true, 1, 18).ok());
}

TEST(AztecReaderTest, ImagesWithoutAWholeSymbolReadNothing) {
    cv::Mat noise(160, 160, CV_8UC1);
    cv::randu(noise, 0, 256);
    const cv::Mat dark(25, 25, CV_8UC1, cv::Scalar(0));
    const cv::Mat blank(100, 100, CV_8UC1, cv::Scalar(255));
    // Symbols pressed against or cut by the image edges: every look at the
    // rings, the mode message and the grid must stay inside the image.
    const cv::Mat whole = symbols::render(aztec("EDGE", zintSize(false, 2)), 3, 0);
    // The whole symbol is 23 modules or 69 px wide. This piece starts at (23, 23), so it keeps the
    // centre but loses the left and top of the rings.
    const cv::Mat corner = whole(cv::Rect(whole.cols / 3, whole.rows / 3, whole.cols * 2 / 3, whole.rows * 2 / 3)).clone();
    // Full width but only 20 px high, less than 7 modules, cut through the centre.
    const cv::Mat strip = whole(cv::Rect(0, whole.rows / 2 - 10, whole.cols, 20)).clone();
    for (const cv::Mat& img : {noise, dark, blank, corner, strip}) EXPECT_FALSE(readAztec(img).ok());
}

}  // namespace
