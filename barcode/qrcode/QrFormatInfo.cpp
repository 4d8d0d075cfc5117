/*
 * Converts between the 15-bit format code of a QR symbol and its error-correction level and mask
 * number. A table of the 32 valid codes is built at compile time with the same BCH helper that
 * encode uses; decode compares both readings with that table and passes the winning five data bits
 * to fromDataBits. The level objects are constants handed out by reference, so an ecLevel pointer
 * set here stays valid.
 */
#include "barcode/qrcode/QrFormatInfo.h"

#include <array>
#include <climits>

namespace qzx::barcode {
namespace {

constexpr QrEcLevel kL{0, 1, "L"};
constexpr QrEcLevel kM{1, 0, "M"};
constexpr QrEcLevel kQ{2, 3, "Q"};
constexpr QrEcLevel kH{3, 2, "H"};

// BCH(15, 5) remainder of the five data bits, generator x^10 + x^8 + x^5 +
// x^4 + x^2 + x + 1.
constexpr uint32_t bchFormat(uint32_t data) noexcept {
    // Polynomial long division over GF(2): each set bit from 14 down to 10 is cleared by XORing in
    // the shifted generator, which leaves a 10-bit remainder. For data 1, 0x400 ^ 0x537 leaves
    // 0x137, so the code is 0x537, or 0x5125 once masked.
    uint32_t value = data << 10;
    for (int bit = 14; bit >= 10; --bit) {
        if (value & (1u << bit)) value ^= 0x537u << (bit - 10);
    }
    return (data << 10) | value;
}

struct FormatCode {
    uint32_t code;  // as printed, masked with 0x5412
    uint32_t data;  // the five data bits
};

// The 32 codes in table order: data bits 0 to 31 (level bits high, mask
// pattern low), each with its masked code (0x5412, 0x5125, ...).
constexpr std::array<FormatCode, 32> makeFormatTable() {
    std::array<FormatCode, 32> table{};
    for (uint32_t data = 0; data < 32; ++data) table[data] = FormatCode{bchFormat(data) ^ QrFormatInfo::kMask, data};
    return table;
}

constexpr std::array<FormatCode, 32> kFormatTable = makeFormatTable();

}  // namespace

const QrEcLevel& QrEcLevel::L() { return kL; }
const QrEcLevel& QrEcLevel::M() { return kM; }
const QrEcLevel& QrEcLevel::Q() { return kQ; }
const QrEcLevel& QrEcLevel::H() { return kH; }

// Format bits are not ordinals: bits 0 mean M, whose ordinal is 1, so the two lookups are not
// interchangeable.
const QrEcLevel& QrEcLevel::forBits(uint32_t bits) noexcept {
    switch (bits & 3u) {
        case 0:
            return kM;
        case 1:
            return kL;
        case 2:
            return kH;
        default:
            return kQ;
    }
}

// Values outside 0 to 2, negative ones included, end at H.
const QrEcLevel& QrEcLevel::forOrdinal(int32_t ordinal) noexcept {
    switch (ordinal) {
        case 0:
            return kL;
        case 1:
            return kM;
        case 2:
            return kQ;
        default:
            return kH;
    }
}

QrFormatInfo QrFormatInfo::fromDataBits(uint32_t dataBits) noexcept {
    return QrFormatInfo{&QrEcLevel::forBits((dataBits >> 3) & 3u), static_cast<uint8_t>(dataBits & 7u)};
}

uint32_t QrFormatInfo::encode(uint32_t dataBits) noexcept { return bchFormat(dataBits & 0x1Fu) ^ kMask; }

Result<QrFormatInfo> QrFormatInfo::decode(uint32_t reading1, uint32_t reading2) noexcept {
    int bestDistance = INT_MAX;
    uint32_t bestData = 0;
    for (const FormatCode& entry : kFormatTable) {
        if (entry.code == reading1 || entry.code == reading2) return fromDataBits(entry.data);
        int distance = bitDistance(reading1, entry.code);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestData = entry.data;
        }
        if (reading1 != reading2) {
            distance = bitDistance(reading2, entry.code);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestData = entry.data;
            }
        }
    }
    // Two valid codes differ in at least 7 bits, so a reading with up to 3 wrong bits is still
    // nearest to its own code.
    if (bestDistance <= kMaxBitErrors) return fromDataBits(bestData);
    return kFailure;
}

}  // namespace qzx::barcode
