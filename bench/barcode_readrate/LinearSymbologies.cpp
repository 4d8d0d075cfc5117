// Linear symbologies: EAN-13, EAN-8, UPC-A, UPC-E, ITF, Code 128, Code 39,
// read by the linear decoder group (thorough, as the barcode recognizers use
// it, and in normal mode; the inverted image on a miss, as with the
// multi-reader's shouldScanInverse) and by ZBar (inverted image on a miss).
#include "Readers.h"

#include "barcode/common/DecodeOptions.h"

#include <zbar.h>
#include <zint.h>

namespace readrate {

namespace {

using qzx::barcode::DecodeOptions;
namespace bits = qzx::barcode::OptionBits;

std::string digits(Rng& rng, int n, bool nonZeroFirst = false) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const int lo = (i == 0 && nonZeroFirst) ? 1 : 0;
        s.push_back(static_cast<char>('0' + std::uniform_int_distribution<int>(lo, 9)(rng)));
    }
    return s;
}

int between(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string fromAlphabet(Rng& rng, std::string_view alphabet, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(alphabet[static_cast<size_t>(between(rng, 0, int(alphabet.size()) - 1))]);
    return s;
}

// Code 128 payloads: printable text, digit runs (set C) and, now and then,
// a control character (set A or SHIFT).
std::string code128Payload(Rng& rng) {
    const int length = between(rng, 4, 20);
    std::string s;
    while (static_cast<int>(s.size()) < length) {
        switch (between(rng, 0, 5)) {
            case 0: s += digits(rng, between(rng, 4, 8)); break;
            case 1: s.push_back(static_cast<char>(between(rng, 1, 26))); break;
            default: s += fromAlphabet(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-./ ", 1); break;
        }
    }
    return s;
}

std::string zintText(const std::string&, const Encoded& e) { return e.text; }
std::string samePayload(const std::string& payload, const Encoded&) { return payload; }

Reader ours(uint32_t symbologyBit, bool thorough) {
    const uint32_t optionBits = symbologyBit | (thorough ? bits::kThorough : 0u);
    return [optionBits](const cv::Mat& gray) { return readWithDecoderSet(gray, optionBits, true); };
}

Reader zbar(int type) {
    return [type](const cv::Mat& gray) { return readWithZbar(gray, type); };
}

// ZBar reads UPC-A through its EAN-13 decoder and may report it with the
// EAN-13 leading zero.
Reader zbarUpcA() {
    return [](const cv::Mat& gray) -> std::optional<std::string> {
        std::optional<std::string> text = readWithZbar(gray, zbar::ZBAR_UPCA, zbar::ZBAR_EAN13);
        if (text && text->size() == 13 && (*text)[0] == '0') text->erase(0, 1);
        return text;
    };
}

Symbology linear(std::string name, int order, int zint, std::function<std::string(Rng&)> payload,
                 std::function<std::string(const std::string&, const Encoded&)> expected, uint32_t bit,
                 Reader reference, double height) {
    Symbology s;
    s.name = std::move(name);
    s.order = order;
    s.zintSymbology = zint;
    s.payload = std::move(payload);
    s.expected = std::move(expected);
    s.minPxPerModule = 1.5;
    s.maxPxPerModule = 3.0;
    s.quietModules = 11;
    s.linearHeight = height;
    s.ours = ours(bit, true);
    s.oursFast = ours(bit, false);
    s.referenceName = "ZBar";
    s.reference = std::move(reference);
    return s;
}

const bool registered = [] {
    registerSymbology(linear(
        "EAN-13", 100, BARCODE_EANX, [](Rng& rng) { return digits(rng, 12, true); }, zintText, bits::kEan13,
        zbar(zbar::ZBAR_EAN13), 0.6));
    registerSymbology(linear(
        "EAN-8", 101, BARCODE_EANX, [](Rng& rng) { return digits(rng, 7); }, zintText, bits::kEan8,
        zbar(zbar::ZBAR_EAN8), 0.6));
    registerSymbology(linear(
        "UPC-A", 102, BARCODE_UPCA, [](Rng& rng) { return digits(rng, 11); }, zintText, bits::kUpcA, zbarUpcA(),
        0.6));
    registerSymbology(linear(
        "UPC-E", 103, BARCODE_UPCE, [](Rng& rng) { return digits(rng, 6); }, zintText, bits::kUpcE,
        zbar(zbar::ZBAR_UPCE), 0.6));
    registerSymbology(linear(
        "ITF", 104, BARCODE_C25INTER, [](Rng& rng) { return digits(rng, 2 * between(rng, 3, 10)); }, zintText,
        bits::kItf, zbar(zbar::ZBAR_I25), 0.3));
    registerSymbology(linear("Code 128", 105, BARCODE_CODE128, code128Payload, samePayload, bits::kCode128,
                             zbar(zbar::ZBAR_CODE128), 0.3));
    registerSymbology(linear(
        "Code 39", 106, BARCODE_CODE39,
        [](Rng& rng) { return fromAlphabet(rng, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", between(rng, 3, 14)); },
        samePayload, bits::kCode39, zbar(zbar::ZBAR_CODE39), 0.3));
    return true;
}();

}  // namespace

}  // namespace readrate
