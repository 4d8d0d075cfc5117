// Decoding of sampled QR Code module grids and of their bit streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/qrcode/QrBitstreamDecoder.h"
#include "barcode/qrcode/QrFormatInfo.h"
#include "barcode/qrcode/QrSymbolDecoder.h"
#include "barcode/qrcode/QrVersionSpec.h"
#include "tests/barcode/qrcode/QrSymbols.h"

namespace qzx::barcode {
namespace {

// The grid is square with side m.width, so the symbol must be square too. With transpose, x and y
// are swapped, which mirrors the symbol about its main diagonal.
CountedHandle<BitGrid> toGrid(const symbols::Modules& m, bool transpose = false) {
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(m.width));
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.at(x, y)) grid->set(transpose ? y : x, transpose ? x : y);
        }
    }
    return grid;
}

std::string decodeText(const symbols::Modules& m, bool transpose = false) {
    QrSymbolDecoder decoder;
    auto outcome = decoder.decode(toGrid(m, transpose));
    // A failure becomes a marker string, so a comparison with the expected text fails with a
    // readable message and the failed outcome is never dereferenced.
    if (!outcome) return "<failed>";
    return outcome.value()->text->text;
}

// The modules of each codeword in placement order: two-column strips from
// the right edge, alternately upwards and downwards, right column first.
std::vector<std::vector<cv::Point>> codewordModules(const QrVersionSpec& version) {
    const int d = version.dimension();
    const auto function = version.buildFunctionPattern();
    // Starts with one empty codeword so that back() is valid for the first module.
    std::vector<std::vector<cv::Point>> codewords(1);
    bool up = true;
    for (int j = d - 1; j > 0; j -= 2) {
        // Column 6 holds the vertical timing pattern and belongs to no strip. At size 21 the
        // strips start at 20, 18 and so on to 8, then at 5, 3 and 1, which takes the last one to
        // column 0.
        if (j == 6) --j;
        for (int k = 0; k < d; ++k) {
            const int i = up ? d - 1 - k : k;
            for (int c = 0; c < 2; ++c) {
                // Function modules carry no data and take up no bit, so a codeword can continue on
                // their far side.
                if (function->get(j - c, i)) continue;
                // A new codeword is opened only when another module arrives, so the list never
                // ends in an empty entry. In versions with remainder bits the last entry is a
                // short one.
                if (codewords.back().size() == 8) codewords.emplace_back();
                codewords.back().emplace_back(j - c, i);
            }
        }
        // The direction turns after each strip, also after the one moved past column 6.
        up = !up;
    }
    return codewords;
}

TEST(QrVersionSpec, BlockLayoutsAccountForEveryDataModule) {
    for (int v = 1; v <= 40; ++v) {
        const QrVersionSpec& version = *QrVersionSpec::byNumber(v).value();
        const auto function = version.buildFunctionPattern();
        int dataModules = 0;
        for (int y = 0; y < version.dimension(); ++y) {
            for (int x = 0; x < version.dimension(); ++x) dataModules += function->get(x, y) ? 0 : 1;
        }
        // The division drops remainder bits. Version 2 has 359 data modules, which makes 44
        // codewords with 7 modules left over.
        EXPECT_EQ(version.totalCodewords(), static_cast<uint32_t>(dataModules / 8)) << "version " << v;
        EXPECT_LT(dataModules % 8, 8);
        for (const QrEcLevel* level : {&QrEcLevel::L(), &QrEcLevel::M(), &QrEcLevel::Q(), &QrEcLevel::H()}) {
            const QrEcBlockLayout& layout = version.layout(*level);
            // The level only shifts codewords between data and error correction, so the sum must
            // be the same for all four. Version 1-L has 19 + 7 = 26.
            const int total = layout.dataCodewords() + layout.blockCount() * layout.ecCodewordsPerBlock;
            EXPECT_EQ(static_cast<uint32_t>(total), version.totalCodewords()) << "version " << v << level->name;
        }
    }
    EXPECT_FALSE(QrVersionSpec::byNumber(0));
    EXPECT_FALSE(QrVersionSpec::byNumber(41));
}

TEST(QrSymbolDecoder, EveryVersionAndLevelOfRealSymbolsDecodes) {
    const std::string text = qrsymbols::payload(3000, 7);
    const int levels[] = {1, 2, 3, 4};
    for (int v = 1; v <= 40; ++v) {
        for (int level : levels) {
            symbols::Modules m;
            // The requested length grows with the version, from 50 characters at version 1, until
            // substr stops at the 3000 available. The comparison uses the string fitPayload
            // returns, not the one passed in.
            const std::string data = qrsymbols::fitPayload(text.substr(0, 30 * v * v + 20), v, level, m);
            ASSERT_FALSE(data.empty()) << "zint refused version " << v;
            // The width confirms that the symbol has the version asked for: 21 modules at version
            // 1, 177 at version 40.
            ASSERT_EQ(m.width, 4 * v + 17);
            EXPECT_EQ(decodeText(m), data) << "version " << v << " level " << level;
        }
    }
}

// Transposing leaves the three finder patterns in their corners, so they do not reveal the
// mirroring. Format information, version information and codeword order all change place.
TEST(QrSymbolDecoder, MirroredSymbolsDecodeAsPrinted) {
    // Versions without and with version information.
    for (int v : {1, 3, 7, 12}) {
        for (int level : {1, 4}) {
            symbols::Modules m;
            const std::string data = qrsymbols::fitPayload(qrsymbols::payload(200, v), v, level, m);
            EXPECT_EQ(decodeText(m, /*transpose=*/true), data) << "version " << v << " level " << level;
        }
    }
}

TEST(QrSymbolDecoder, CorrectsUpToTheBlockCapacityAndRefusesBeyond) {
    // Version 10-M: four blocks of 43 and one of 44 data codewords, 26
    // error-correction codewords each, so 13 wrong codewords per block.
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload(qrsymbols::payload(400, 3), 10, 2, m);
    ASSERT_FALSE(data.empty());
    const QrVersionSpec& version = *QrVersionSpec::byNumber(10).value();
    const auto codewords = codewordModules(version);
    // Version 10 has no remainder bits, so the list length must be exactly 346: 216 data and 5 x
    // 26 error-correction codewords.
    ASSERT_EQ(codewords.size(), version.totalCodewords());

    // The first 5 x 43 codewords of the stream are interleaved data: stream
    // codeword k belongs to block k % 5.
    auto damaged = [&](int perBlock, int extraInBlock0) {
        // Each call damages a fresh grid, so the cases do not add up.
        auto grid = toGrid(m);
        for (int block = 0; block < 5; ++block) {
            const int count = perBlock + (block == 0 ? extraInBlock0 : 0);
            for (int n = 0; n < count; ++n) {
                // Flipping all eight modules changes the codeword whatever its value or mask, so
                // each pass makes exactly one wrong codeword. Block 0 is hit at stream positions
                // 0, 5, 10 and so on.
                for (const cv::Point& p : codewords[static_cast<size_t>(block + 5 * n)]) grid->flip(p.x, p.y);
            }
        }
        return grid;
    };
    QrSymbolDecoder decoder;
    auto atCapacity = decoder.decode(damaged(13, 0));
    ASSERT_TRUE(atCapacity);
    EXPECT_EQ(atCapacity.value()->text->text, data);
    // 13 corrections in each of 5 blocks.
    EXPECT_EQ(decoder.lastCorrections(), 65);

    // A 14th wrong codeword in block 0 alone must fail the symbol, although the other four blocks
    // can still be corrected.
    EXPECT_FALSE(decoder.decode(damaged(13, 1)));
    // Intact blocks do not make up for one that is far beyond its capacity.
    EXPECT_FALSE(decoder.decode(damaged(0, 20)));
}

TEST(QrSymbolDecoder, SmallSymbolsKeepTheirMisdecodeProtection) {
    // Version 1-L has 7 error-correction codewords of which 3 only guard
    // against misdecoding: 2 wrong codewords are corrected, 3 are refused.
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload("HELLO WORLD 123", 1, 1, m);
    const QrVersionSpec& version = *QrVersionSpec::byNumber(1).value();
    const auto codewords = codewordModules(version);
    for (int wrong : {2, 3}) {
        auto grid = toGrid(m);
        for (int n = 0; n < wrong; ++n) {
            // Positions 0, 3 and 6 lie in the only block, so every flipped codeword counts against
            // the same limit of (7 - 3) / 2 = 2.
            for (const cv::Point& p : codewords[static_cast<size_t>(3 * n)]) grid->flip(p.x, p.y);
        }
        QrSymbolDecoder decoder;
        auto outcome = decoder.decode(grid);
        EXPECT_EQ(static_cast<bool>(outcome), wrong == 2) << wrong << " wrong codewords";
        if (outcome) {
            EXPECT_EQ(outcome.value()->text->text, data);
        }
    }
}

TEST(QrSymbolDecoder, RefusesGridsOfImpossibleSize) {
    QrSymbolDecoder decoder;
    // Valid sides are 4v + 17, from 21 to 177. 17 and 181 fit the formula but would be versions 0
    // and 41; 20, 22 and 23 lie between sizes, and 0 is an empty grid.
    for (int d : {0, 17, 20, 22, 23, 181}) {
        EXPECT_FALSE(decoder.decode(makeCounted<BitGrid>(static_cast<uint64_t>(d)))) << d;
    }
}

TEST(QrFormatInfo, ToleratesThreeWrongBits) {
    // Level M with mask 101 is printed as 100000011001110.
    const uint32_t code = 0x40CE;
    struct Case {
        uint32_t reading1, reading2;
    };
    // The two values are the readings of the two printed copies. The third case has 8 wrong bits
    // in one copy, so only the other can settle it.
    const Case cases[] = {
        {code, code},
        {code ^ 0x7, code ^ 0x7},       // 3 wrong bits in both copies
        {code ^ 0xF0F0, code},          // one copy exact
        {code ^ 0x700, code ^ 0x7000},  // 3 wrong in each copy, different bits
    };
    for (const Case& c : cases) {
        auto format = QrFormatInfo::decode(c.reading1, c.reading2);
        ASSERT_TRUE(format) << std::hex << c.reading1;
        EXPECT_EQ(format.value().ecLevel->name, "M");
        EXPECT_EQ(format.value().maskPattern, 5);
    }
    // Every code is at least 7 bits from the others, so 4 wrong bits of a
    // code can never be corrected back to it.
    auto far = QrFormatInfo::decode(code ^ 0xF, code ^ 0xF);
    // Either outcome passes, a refusal or some other format, because four wrong bits can bring the
    // reading within three of a different code.
    EXPECT_FALSE(far && far.value().maskPattern == 5 && far.value().ecLevel->name == "M");
}

TEST(QrVersionInfo, DecodesFromEitherBlockWithBitErrors) {
    // Version 7 is printed as 000111110010010100.
    EXPECT_EQ(QrVersionSpec::decodeVersionInfo(0x07C94).value()->number(), 7u);
    // Three flipped bits, the most that codes 8 bits apart allow to be corrected without
    // ambiguity.
    EXPECT_EQ(QrVersionSpec::decodeVersionInfo(0x07C94 ^ 0x10101).value()->number(), 7u);
    // Version codes lie at least 8 bits apart: 4 wrong bits are refused.
    EXPECT_FALSE(QrVersionSpec::decodeVersionInfo(0x07C94 ^ 0xF));

    // A version 7 grid whose top-right block reads as version 8 is read
    // from the bottom-left block.
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload(qrsymbols::payload(100, 9), 7, 2, m);
    auto grid = toGrid(m);
    const int d = 45;
    // This is an exact code for version 8, so the block has no bit errors to give it away. Only
    // the size contradicts it: version 8 would be 49 modules wide, not 45.
    const uint32_t wrong = QrVersionSpec::versionInfoCode(8);
    int bit = 17;
    // Writes the 18 bits highest first, from the block's bottom-right module leftwards and then
    // up: rows 5 to 0, columns 36 to 34.
    for (int y = 5; y >= 0; --y) {
        for (int x = d - 9; x >= d - 11; --x, --bit) grid->set(x, y, ((wrong >> bit) & 1) != 0);
    }
    QrSymbolDecoder decoder;
    auto outcome = decoder.decode(grid);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.value()->text->text, data);
}

// ---------------------------------------------------------------------------
// Bit streams

class Bits {
public:
    // Appends the low count bits, highest first, so put(5, 4) adds 0101. Higher bits of value are
    // dropped, and count must not exceed 32. Returning the object lets a whole stream be written
    // as one chain.
    Bits& put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    // Packs the first bit into the top of the first byte and rounds the length up, so a partly
    // filled last byte ends in zero bits. Setting bits with |= needs an array that starts zeroed.
    ByteArrayHandle bytes() const {
        auto out = makeByteArray((bits_.size() + 7) / 8);
        for (size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i]) out->values[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

TEST(QrBitstreamDecoder, DecodesEveryModeToItsBytes) {
    struct Case {
        const char* what;
        Bits bits;
        // The version sets how wide the character counts are: a byte count takes 8 bits at version
        // 1 and 16 at version 10.
        int version;
        std::string text;
    };
    // Digits go in threes, so 01234567 is 012, 345 and 67 in 10, 10 and 7 bits. An alphanumeric
    // pair is 45 times the first value plus the second, so A (10) and C (12) give 462. After FNC1
    // a single % stands for the separator 1D and %% for one %. Kanji 935F less 8140 is 121F,
    // packed as 12 x C0 + 1F = 0D9F, all in hexadecimal.
    const std::vector<Case> cases = {
        {"numeric 01234567", Bits().put(1, 4).put(8, 10).put(12, 10).put(345, 10).put(67, 7).put(0, 4), 1, "01234567"},
        {"alphanumeric", Bits().put(2, 4).put(5, 9).put(10 * 45 + 12, 11).put(41 * 45 + 4, 11).put(2, 6), 1, "AC-42"},
        {"FNC1 then %", Bits().put(5, 4).put(2, 4).put(3, 9).put(10 * 45 + 38, 11).put(11, 6), 1,
         std::string("A\x1D") + "B"},
        {"FNC1 then %%", Bits().put(5, 4).put(2, 4).put(4, 9).put(10 * 45 + 38, 11).put(38 * 45 + 11, 11), 1, "A%B"},
        {"% without FNC1", Bits().put(2, 4).put(2, 9).put(10 * 45 + 38, 11), 1, "A%"},
        {"byte after ECI 26", Bits().put(7, 4).put(26, 8).put(4, 4).put(2, 8).put(0xC3, 8).put(0xA9, 8), 1, "\xC3\xA9"},
        {"two-byte ECI 20", Bits().put(7, 4).put(0x80, 8).put(20, 8).put(4, 4).put(1, 8).put('x', 8), 1, "x"},
        {"Kanji", Bits().put(8, 4).put(2, 8).put(0x0D9F, 13).put(0x1AAA, 13), 1, "\x93\x5F\xE4\xAA"},
        {"Hanzi GB2312", Bits().put(13, 4).put(1, 4).put(1, 8).put(0, 13), 1, "\xA1\xA1"},
        {"structured append then byte", Bits().put(3, 4).put(0x1234, 16).put(4, 4).put(1, 8).put('Q', 8), 1, "Q"},
        {"byte count width 16 from version 10", Bits().put(4, 4).put(2, 16).put('o', 8).put('k', 8), 10, "ok"},
        {"numeric count width 14 from version 27", Bits().put(1, 4).put(1, 14).put(7, 4), 27, "7"},
        {"three bits left end the stream", Bits().put(1, 4).put(2, 10).put(42, 7).put(7, 3), 1, "42"},
        {"terminator ends, whatever follows", Bits().put(4, 4).put(1, 8).put('a', 8).put(0, 4).put(6, 4), 1, "a"},
        {"empty stream", Bits(), 1, ""},
    };
    for (const Case& c : cases) {
        auto outcome = QrBitstreamDecoder::decode(c.bits.bytes(), c.version, QrEcLevel::Q());
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome.value()->text->text, c.text) << c.what;
        // The text holds the same bytes as rawBytes, so Kanji and Hanzi come out in their
        // double-byte encoding and not as UTF-8.
        EXPECT_EQ(std::string(outcome.value()->rawBytes->values.begin(), outcome.value()->rawBytes->values.end()),
                  c.text)
            << c.what;
        EXPECT_EQ(outcome.value()->ecLevel, "Q");
    }
}

TEST(QrBitstreamDecoder, ByteSegmentsAreKeptInOrder) {
    Bits bits;
    // Byte segments ab and c with the digit 5 between them. The text joins all three, while
    // byteSegments keeps only the two in byte mode.
    bits.put(4, 4).put(2, 8).put('a', 8).put('b', 8).put(1, 4).put(1, 10).put(5, 4).put(4, 4).put(1, 8).put('c', 8);
    auto outcome = QrBitstreamDecoder::decode(bits.bytes(), 1, QrEcLevel::L());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.value()->text->text, "ab5c");
    const auto& segments = outcome.value()->byteSegments->segments;
    // The size is asserted first because the next lines index both segments.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0]->values, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(segments[1]->values, (std::vector<uint8_t>{'c'}));
}

TEST(QrBitstreamDecoder, MalformedStreamsFailWithoutText) {
    struct Case {
        const char* what;
        Bits bits;
    };
    // Several values fit their bit field but not their meaning: 10 bits hold up to 1023 but three
    // digits end at 999, and the largest alphanumeric pair is 44 * 45 + 44 = 2024. The short
    // streams stay short after padding: structured append needs 4 + 16 bits, and its 12 are padded
    // only to 16.
    const std::vector<Case> cases = {
        {"numeric group 1000", Bits().put(1, 4).put(3, 10).put(1000, 10)},
        {"numeric pair 100", Bits().put(1, 4).put(2, 10).put(100, 7)},
        {"numeric digit 10", Bits().put(1, 4).put(1, 10).put(10, 4)},
        {"alphanumeric value 45", Bits().put(2, 4).put(1, 9).put(45, 6)},
        {"alphanumeric pair beyond the table", Bits().put(2, 4).put(2, 9).put(2025, 11)},
        {"indicator 6", Bits().put(6, 4).put(0, 8)},
        {"indicator 14", Bits().put(14, 4).put(0, 8)},
        {"ECI 256 is not registered", Bits().put(7, 4).put(0x81, 8).put(0x00, 8)},
        {"ECI first byte 111", Bits().put(7, 4).put(0xE0, 8).put(0, 16)},
        {"ECI 19 is not registered", Bits().put(7, 4).put(19, 8)},
        {"byte count beyond the stream", Bits().put(4, 4).put(255, 8).put('a', 8).put('b', 8)},
        {"Kanji count beyond the stream", Bits().put(8, 4).put(200, 8).put(0x0D9F, 13)},
        {"numeric count beyond the stream", Bits().put(1, 4).put(1023, 10).put(123, 10)},
        {"Hanzi subset 2", Bits().put(13, 4).put(2, 4).put(1, 8).put(0, 13)},
        {"Hanzi count beyond the stream", Bits().put(13, 4).put(1, 4).put(9, 8).put(0, 13)},
        {"count cut short", Bits().put(4, 4).put(1, 4)},
        {"structured append cut short", Bits().put(3, 4).put(1, 8)},
    };
    for (const Case& c : cases) {
        // Version 1 is used throughout, so counts are 10 bits for numeric, 9 for alphanumeric and
        // 8 for byte and Kanji, as the streams above are written.
        EXPECT_FALSE(QrBitstreamDecoder::decode(c.bits.bytes(), 1, QrEcLevel::M())) << c.what;
    }
}

}  // namespace
}  // namespace qzx::barcode
