// Code 128, Code 39, ITF, EAN-13, EAN-8, UPC-A and UPC-E read from libzint
// renders through the decoder set.
#include "barcode/oned/UpcEanSymbolReader.h"

#include "LinearSymbols.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <initializer_list>
#include <random>

using namespace qzx::barcode;
using qzx::BarcodeType;

namespace {

struct Case {
    const char* name;
    int symbology;
    std::string data;
    std::string expected;
    BarcodeType format;
    uint32_t bits;
};

const std::vector<Case>& acceptanceCases() {
    static const std::vector<Case> cases = {
        {"EAN-13", BARCODE_EANX, "590123412345", "5901234123457", BarcodeType::Ean13, OptionBits::kEan13},
        {"EAN-8", BARCODE_EANX, "9638507", "96385074", BarcodeType::Ean8, OptionBits::kEan8},
        {"UPC-A", BARCODE_UPCA, "03600029145", "036000291452", BarcodeType::UpcA, OptionBits::kUpcA},
        {"UPC-E", BARCODE_UPCE, "123456", "01234565", BarcodeType::UpcE, OptionBits::kUpcE},
        {"ITF-14", BARCODE_ITF14, "1234567890123", "12345678901231", BarcodeType::Itf, OptionBits::kItf},
        {"Code 128 set A", BARCODE_CODE128, "\x01\x02HELLO\x1b", "\x01\x02HELLO\x1b", BarcodeType::Code128,
         OptionBits::kCode128},
        {"Code 128 set B", BARCODE_CODE128, "Hello, world!", "Hello, world!", BarcodeType::Code128,
         OptionBits::kCode128},
        {"Code 128 set C", BARCODE_CODE128, "12345678901234", "12345678901234", BarcodeType::Code128,
         OptionBits::kCode128},
        {"Code 128 B shift A", BARCODE_CODE128, "abc\tdef", "abc\tdef", BarcodeType::Code128, OptionBits::kCode128},
        {"Code 128 A shift B", BARCODE_CODE128, "\x01\x02x\x03\x04", "\x01\x02x\x03\x04", BarcodeType::Code128,
         OptionBits::kCode128},
        {"Code 128 C to B to C", BARCODE_CODE128, "123456ab789012", "123456ab789012", BarcodeType::Code128,
         OptionBits::kCode128},
        {"Code 39", BARCODE_CODE39, "CODE39", "CODE39", BarcodeType::Code39, OptionBits::kCode39},
        {"Code 39 alphabet", BARCODE_CODE39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%",
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", BarcodeType::Code39, OptionBits::kCode39},
    };
    return cases;
}

// Every symbology at 1.5 to 3 pixels per module, upright and upside down,
// with every linear reader enabled and with only its own: exact text and
// format, and the two points at the symbol's two ends in image coordinates.
TEST(LinearSymbology, ZintRendersDecodeExactlyUprightAndUpsideDown) {
    const int quiet = 12;
    for (const Case& c : acceptanceCases()) {
        const linear::Symbol symbol = linear::encode(c.symbology, c.data);
        ASSERT_TRUE(symbol.ok()) << c.name;
        for (double ppm : {1.5, 2.0, 2.5, 3.0}) {
            const cv::Mat upright = linear::render(symbol.modules, ppm, quiet);
            cv::Mat upsideDown;
            cv::rotate(upright, upsideDown, cv::ROTATE_180);
            const double left = quiet * ppm;
            const double right = (quiet + static_cast<double>(symbol.modules.size())) * ppm;
            const double tolerance = 8 * ppm;  // the points are guard or start/stop centres
            for (bool flipped : {false, true}) {
                for (uint32_t bits : {c.bits, OptionBits::kLinear}) {
                    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ppm) + " px/module" +
                                 (flipped ? " upside down" : "") + (bits == OptionBits::kLinear ? " (all)" : ""));
                    const DecodeResult result = linear::read(flipped ? upsideDown : upright, bits);
                    if (!result.ok()) {
                        ADD_FAILURE() << "not read";
                        continue;
                    }
                    const DecodedSymbol& decoded = *result.value();
                    EXPECT_EQ(decoded.textString(), c.expected);
                    EXPECT_EQ(decoded.format(), static_cast<uint32_t>(c.format));
                    ASSERT_EQ(decoded.points().size(), 2u);
                    const float startX = decoded.points()[0]->x();
                    const float endX = decoded.points()[1]->x();
                    const double width = upright.cols;
                    EXPECT_NEAR(startX, flipped ? width - left : left, tolerance);
                    EXPECT_NEAR(endX, flipped ? width - right : right, tolerance);
                    EXPECT_EQ(decoded.points()[0]->y(), decoded.points()[1]->y());
                    EXPECT_GE(decoded.points()[0]->y(), 0.0f);
                    EXPECT_LT(decoded.points()[0]->y(), static_cast<float>(upright.rows));
                }
            }
        }
    }
}

// Seeded random payloads of every symbology (every Code 128 value class,
// the whole Code 39 alphabet, EAN/UPC digits, ITF lengths 4 to 30) read back
// exactly at 2 pixels per module.
TEST(LinearSymbology, RandomPayloadsReadBackExactly) {
    std::mt19937 rng(11);
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('0' + rng() % 10));
        return d;
    };
    struct Generator {
        int symbology;
        std::function<std::string()> payload;
        uint32_t bits;
    };
    const std::vector<Generator> generators = {
        {BARCODE_CODE128,
         [&] {
             std::string s;
             const int n = 1 + static_cast<int>(rng() % 24);
             for (int i = 0; i < n; ++i) s.push_back(rng() % 3 == 0 ? static_cast<char>('0' + rng() % 10)
                                                                     : static_cast<char>(rng() % 128));
             return s;
         },
         OptionBits::kCode128},
        {BARCODE_CODE39,
         [&] {
             std::string s;
             const int n = 1 + static_cast<int>(rng() % 20);
             for (int i = 0; i < n; ++i) s.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"[rng() % 43]);
             return s;
         },
         OptionBits::kCode39},
        {BARCODE_EANX, [&] { const std::string tail = digits(11); return std::string(1, static_cast<char>('1' + rng() % 9)) + tail; },
         OptionBits::kEan13},
        {BARCODE_EANX, [&] { return digits(7); }, OptionBits::kEan8},
        {BARCODE_UPCA, [&] { return digits(11); }, OptionBits::kUpcA},
        {BARCODE_UPCE, [&] { const std::string tail = digits(6); return std::string(1, static_cast<char>('0' + rng() % 2)) + tail; },
         OptionBits::kUpcE},
        {BARCODE_C25INTER, [&] { return digits(4 + 2 * static_cast<int>(rng() % 14)); }, OptionBits::kItf},
    };
    for (const Generator& g : generators) {
        for (int i = 0; i < 25; ++i) {
            const std::string payload = g.payload();
            const linear::Symbol symbol = linear::encode(g.symbology, payload);
            if (!symbol.ok()) continue;  // UPC-E data that has no UPC-A form
            // EAN/UPC and ITF: zint's text holds the check digit; Code 128
            // and Code 39: the payload itself.
            const bool digitsOnly = g.symbology != BARCODE_CODE128 && g.symbology != BARCODE_CODE39;
            const std::string expected = digitsOnly ? symbol.text : payload;
            EXPECT_EQ(linear::textOf(linear::read(linear::render(symbol.modules, 2.0), g.bits)), expected)
                << "symbology " << g.symbology << " payload '" << payload << "'";
        }
    }
}

// An EAN-13 symbol whose first digit is 0 is reported as UPC-A (12 digits,
// format UPC-A) whichever EAN/UPC bits are set; the UPC-A reader alone reads
// no other EAN-13 symbol.
TEST(LinearSymbology, Ean13WithLeadingZeroIsUpcA) {
    const cv::Mat leadingZero = linear::render(linear::encode(BARCODE_EANX, "012345678901").modules, 2.0);
    for (uint32_t bits : {OptionBits::kEan13, OptionBits::kUpcA, OptionBits::kUpcEan, OptionBits::kLinear}) {
        const DecodeResult result = linear::read(leadingZero, bits);
        ASSERT_TRUE(result.ok()) << std::hex << bits;
        EXPECT_EQ(result.value()->textString(), "123456789012");
        EXPECT_EQ(result.value()->format(), static_cast<uint32_t>(BarcodeType::UpcA));
    }
    const cv::Mat leadingFour = linear::render(linear::encode(BARCODE_EANX, "401234567890").modules, 2.0);
    EXPECT_FALSE(linear::read(leadingFour, OptionBits::kUpcA | OptionBits::kThorough).ok());
    const DecodeResult ean13 = linear::read(leadingFour, OptionBits::kEan13);
    ASSERT_TRUE(ean13.ok());
    EXPECT_EQ(ean13.value()->format(), static_cast<uint32_t>(BarcodeType::Ean13));
}

// Dark share of modules [begin, end): odd for L-pattern digits, even for G.
bool oddParity(const std::vector<uint8_t>& modules, size_t begin, size_t end) {
    int dark = 0;
    for (size_t i = begin; i < end; ++i) dark += modules[i];
    return dark % 2 == 1;
}

// A symbol whose every pattern is valid but whose check digit (or check
// character) belongs to other data is not read, in any direction or mode.
TEST(LinearSymbology, WrongCheckDigitFails) {
    struct Splice {
        const char* name;
        int symbology;
        std::string data;
        std::string other;  // same length; its check area goes into `data`'s symbol
        size_t begin, end;  // the check area, in modules
    };
    // UPC-E carries its check digit in the parities of the six digits:
    // replace the second digit by another value with the same parity, so the
    // parities (and the check digit they give) stay those of the first data.
    const linear::Symbol upce = linear::encode(BARCODE_UPCE, "0123456");
    std::string upceOther;
    for (char d = '0'; d <= '9' && upceOther.empty(); ++d) {
        if (d == '2') continue;
        const std::string candidate = std::string("01") + d + "3456";
        const linear::Symbol s = linear::encode(BARCODE_UPCE, candidate);
        if (oddParity(s.modules, 10, 17) == oddParity(upce.modules, 10, 17)) upceOther = candidate;
    }
    ASSERT_FALSE(upceOther.empty());

    const std::vector<Splice> cases = {
        {"EAN-13", BARCODE_EANX, "590123412345", "590123412346", 85, 92},
        {"EAN-8", BARCODE_EANX, "9638507", "9638508", 57, 64},
        {"UPC-A", BARCODE_UPCA, "03600029145", "03600029146", 85, 92},
        {"UPC-E", BARCODE_UPCE, "0123456", upceOther, 10, 17},
        {"Code 128", BARCODE_CODE128, "ABC1", "ABC2", 55, 66},  // start, 4 data, check, stop
    };
    for (const Splice& c : cases) {
        const linear::Symbol symbol = linear::encode(c.symbology, c.data);
        const linear::Symbol other = linear::encode(c.symbology, c.other);
        ASSERT_EQ(symbol.modules.size(), other.modules.size()) << c.name;
        const std::vector<uint8_t> spliced = linear::splice(symbol.modules, other.modules, c.begin, c.end);
        ASSERT_NE(spliced, symbol.modules) << c.name;
        for (double ppm : {2.0, 3.0}) {
            const DecodeResult result =
                linear::read(linear::render(spliced, ppm), OptionBits::kLinear | OptionBits::kThorough);
            EXPECT_FALSE(result.ok()) << c.name << " at " << ppm << " read as " << linear::textOf(result);
        }
        // The symbol itself reads, so it is the check alone that fails.
        EXPECT_TRUE(linear::read(linear::render(symbol.modules, 2.0), OptionBits::kLinear).ok()) << c.name;
    }
}

// UPC-E symbols for every rule of the expansion to UPC-A (last data digit 0-2,
// 3, 4, 5-9; number systems 0 and 1) read back as libzint wrote them; the
// expansion matches the UPC-A symbol that libzint builds from it, check digit
// included.
TEST(LinearSymbology, UpcEExpansionCases) {
    for (const char* data : {"0123450", "0123451", "0654322", "0123453", "0123404", "0123455", "0987659", "1234567",
                             "1000012"}) {
        const linear::Symbol symbol = linear::encode(BARCODE_UPCE, data);
        ASSERT_TRUE(symbol.ok()) << data;
        EXPECT_EQ(linear::textOf(linear::read(linear::render(symbol.modules, 2.0), OptionBits::kUpcE)), symbol.text);

        const std::string expanded = UpcESymbolReader::expandToUpcA(symbol.text);
        ASSERT_EQ(expanded.size(), 12u) << symbol.text;
        EXPECT_EQ(linear::encode(BARCODE_UPCA, expanded.substr(0, 11)).text, expanded) << symbol.text;
    }
    EXPECT_EQ(UpcESymbolReader::expandToUpcA("01234533"), "012300000453");  // 3: "00000" after three digits
    EXPECT_EQ(UpcESymbolReader::expandToUpcA("1234567"), "");                // not 8 digits
}

// Modules of `runs` (alternating, starting with a bar) appended to `modules`.
void appendRuns(std::vector<uint8_t>& modules, std::initializer_list<int> runs) {
    uint8_t dark = 1;
    for (int run : runs) {
        modules.insert(modules.end(), static_cast<size_t>(run), dark);
        dark ^= 1;
    }
}

// ITF of 4 to 50 digits is read; 2 or 52 digits are not, nor a symbol with
// an odd number of digits (five bars of a last digit without a partner).
TEST(LinearSymbology, ItfLengths) {
    const std::string fifty = "12345678901234567890123456789012345678901234567890";
    for (const std::string& data : {std::string("1234"), std::string("123456"), fifty}) {
        const linear::Symbol symbol = linear::encode(BARCODE_C25INTER, data);
        EXPECT_EQ(linear::textOf(linear::read(linear::render(symbol.modules, 2.0), OptionBits::kItf)), data);
    }
    for (const std::string& data : {std::string("12"), fifty + "12"}) {
        const linear::Symbol symbol = linear::encode(BARCODE_C25INTER, data);
        ASSERT_EQ(symbol.text, data);
        EXPECT_FALSE(linear::read(linear::render(symbol.modules, 2.0), OptionBits::kItf | OptionBits::kThorough).ok())
            << data.size() << " digits";
    }

    // "1234" as libzint draws it, then the bars of a fifth digit (5: wide,
    // narrow, wide, narrow, narrow) with narrow spaces, then the end guard.
    const std::vector<uint8_t> four = linear::encode(BARCODE_C25INTER, "1234").modules;
    std::vector<uint8_t> odd(four.begin(), four.end() - 5);  // without the end guard (3, 1, 1)
    odd.push_back(0);                                         // the space the end guard began with
    appendRuns(odd, {3, 1, 1, 1, 3, 1, 1, 1, 1, 1});
    appendRuns(odd, {3, 1, 1});
    EXPECT_FALSE(linear::read(linear::render(odd, 2.0), OptionBits::kItf | OptionBits::kThorough).ok());
    // The same construction with a whole pair (5, 6) reads, so the builder is sound.
    std::vector<uint8_t> even(four.begin(), four.end() - 5);
    even.push_back(0);
    appendRuns(even, {3, 1, 1, 3, 3, 3, 1, 1, 1, 1});  // bars of 5 (31311) and spaces of 6 (13311) interleaved
    appendRuns(even, {3, 1, 1});
    EXPECT_EQ(linear::textOf(linear::read(linear::render(even, 2.0), OptionBits::kItf)), "123456");
}

// The bars of this Code 128 symbol, from its start character to the middle
// of its stop pattern, form a complete ITF symbol ("93882477"): only the
// stop pattern's last space and bar, where ITF needs its quiet zone, tell
// them apart. The symbol is read as Code 128 and never as ITF.
TEST(LinearSymbology, ItfBarsInsideCode128AreNotItf) {
    const linear::Symbol code128 = linear::encode(BARCODE_CODE128, "R1TMT");
    ASSERT_EQ(code128.modules.size(), 90u);
    const std::vector<uint8_t> withoutLastBar(code128.modules.begin(), code128.modules.end() - 3);
    ASSERT_EQ(linear::textOf(linear::read(linear::render(withoutLastBar, 2.0, 20), OptionBits::kItf)), "93882477");

    for (double ppm : {1.5, 2.0, 3.0}) {
        const cv::Mat image = linear::render(code128.modules, ppm, 20);
        EXPECT_FALSE(linear::read(image, OptionBits::kItf | OptionBits::kThorough).ok()) << ppm;
        const DecodeResult all = linear::read(image, OptionBits::kLinear | OptionBits::kThorough);
        EXPECT_EQ(linear::textOf(all), "R1TMT") << ppm;
        EXPECT_EQ(all.ok() ? all.value()->format() : 0u, static_cast<uint32_t>(BarcodeType::Code128));
    }
}

// FNC1 becomes the group separator 0x1D: in first position (GS1-128) and
// after a variable-length field.
TEST(LinearSymbology, Code128Fnc1IsGroupSeparator) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = BARCODE_GS1_128;
    s->input_mode = GS1_MODE;
    const std::string data = "[01]12345678901231[10]AB[21]X";
    ASSERT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
              ZINT_ERROR);
    std::vector<uint8_t> modules;
    for (int x = 0; x < s->width; ++x) modules.push_back((s->encoded_data[0][x >> 3] >> (x & 7)) & 1);
    ZBarcode_Delete(s);

    const DecodeResult result = linear::read(linear::render(modules, 2.0), OptionBits::kCode128);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value()->textString(), "\x1d" "0112345678901231" "10AB" "\x1d" "21X");
    const std::vector<uint8_t> raw = result.value()->rawBytes()->values;
    EXPECT_EQ(std::string(raw.begin(), raw.end()), result.value()->textString());
}

// A dark bar `gap` modules after the symbol: too close, the light zone the
// symbology needs after it is missing (and, mirrored, before it).
TEST(LinearSymbology, QuietZoneAfterTheSymbol) {
    struct Case {
        const char* name;
        int symbology;
        const char* data;
        uint32_t bits;
        int tooClose, farEnough;
    };
    const std::vector<Case> cases = {
        {"EAN-13", BARCODE_EANX, "590123412345", OptionBits::kEan13, 2, 4},
        {"Code 128", BARCODE_CODE128, "Hello", OptionBits::kCode128, 5, 8},
        {"Code 39", BARCODE_CODE39, "CODE39", OptionBits::kCode39, 4, 8},
        {"ITF", BARCODE_C25INTER, "123456", OptionBits::kItf, 8, 11},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> symbol = linear::encode(c.symbology, c.data).modules;
        for (int gap : {c.tooClose, c.farEnough}) {
            std::vector<uint8_t> modules = symbol;
            modules.insert(modules.end(), static_cast<size_t>(gap), 0);
            modules.insert(modules.end(), 2, 1);
            const bool read = linear::read(linear::render(modules, 2.0), c.bits).ok();
            EXPECT_EQ(read, gap == c.farEnough) << c.name << " with " << gap << " light modules";
        }
    }
}

}  // namespace
