/*
 * Decodes EAN and UPC symbols from one thresholded row by comparing measured run widths with
 * tables of module widths. The shared row decoder works in a fixed order: start guard with light
 * before it, digits, end guard, light after it, check digit. A pixel position is handed from step
 * to step, each one looking on from where the last ended, and a negative position or digit means
 * failure. The subclasses supply the layout of the digits, and UPC-E also its own end guard and
 * check; UPC-A instead runs a whole EAN-13 decode and drops the leading zero.
 */
#include "barcode/oned/UpcEanSymbolReader.h"

#include <algorithm>

namespace qzx::barcode {

namespace {

// Both limits are in 1/256 of a module, rounded down: 0.7 x 256 = 179.2 and 0.42 x 256 = 107.5.
constexpr uint32_t kUpcEanMaxIndividualVariance = 179;  // 0.7 of a module
constexpr uint32_t kUpcEanMaxAverageVariance = 107;     // 0.42 of a module
constexpr uint32_t kStartEndGuard[] = {1, 1, 1};
constexpr uint32_t kMiddleGuard[] = {1, 1, 1, 1, 1};
constexpr uint32_t kUpcEEndGuard[] = {1, 1, 1, 1, 1, 1};

uint64_t sum(std::span<const uint32_t> counters) {
    uint64_t total = 0;
    for (uint32_t c : counters) total += c;
    return total;
}

// Reads `count` digits from `pos` (L only, or L and G), appending them to
// `text`; sets bit (count - 1 - i) of `lgPattern` for a G digit i. The
// position after them, or -1.
int64_t readDigits(const BitRow& row, uint64_t pos, int count, bool allowG, std::string& text, int& lgPattern) {
    uint32_t counters[4];
    for (int i = 0; i < count; ++i) {
        const int digit = UpcEanSymbolReader::decodeDigit(row, pos, allowG, counters);
        if (digit < 0) return -1;
        // Indexes 10 to 19 are G patterns, so the remainder is the digit: index 13 as digit i = 2
        // of 6 appends '3' and sets bit 3. Digits appended before a failure stay in `text`.
        text.push_back(static_cast<char>('0' + digit % 10));
        if (digit >= 10) lgPattern |= 1 << (count - 1 - i);
        // The next digit starts where these four runs end, so the position follows the measured
        // widths and no module size has to be estimated.
        pos += sum(counters);
    }
    return static_cast<int64_t>(pos);
}

}  // namespace

const std::array<std::array<uint32_t, 4>, 10>& UpcEanSymbolReader::lPatterns() {
    static const std::array<std::array<uint32_t, 4>, 10> table = {{
        {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
        {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},
    }};
    return table;
}

const std::array<std::array<uint32_t, 4>, 20>& UpcEanSymbolReader::lgPatterns() {
    static const std::array<std::array<uint32_t, 4>, 20> table = [] {
        std::array<std::array<uint32_t, 4>, 20> t{};
        for (size_t d = 0; d < 10; ++d) {
            // Digit 0 is {3, 2, 1, 1} at index 0 and {1, 1, 2, 3} at index 10. readDigits relies
            // on this offset of 10 to tell G from L.
            t[d] = lPatterns()[d];
            std::reverse_copy(lPatterns()[d].begin(), lPatterns()[d].end(), t[d + 10].begin());
        }
        return t;
    }();
    return table;
}

const std::array<uint8_t, 10>& UpcEanSymbolReader::firstDigitParities() {
    static const std::array<uint8_t, 10> table = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
    return table;
}

const std::array<uint8_t, 10>& UpcESymbolReader::numberSystem0Parities() {
    static const std::array<uint8_t, 10> table = {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25};
    return table;
}

bool UpcEanSymbolReader::findGuardPattern(const BitRow& row, uint64_t position, bool whiteFirst,
                                          std::span<const uint32_t> pattern, Range& guard) {
    // Starts at a pixel of the colour the pattern begins with, so that the first run lines up with
    // pattern[0]. The search slides on from there, so the guard found may start later than
    // `position`; `guard` is written only on a match.
    position = whiteFirst ? row.nextClear(position) : row.nextSet(position);
    if (position >= row.size()) return false;
    const auto check = [&](std::span<const uint32_t> counters, uint64_t patternStart, uint64_t patternEnd) {
        if (patternVariance(counters, pattern, kUpcEanMaxIndividualVariance) >= kUpcEanMaxAverageVariance) return Window::Slide;
        guard = Range{patternStart, patternEnd};
        return Window::Accept;
    };
    switch (pattern.size()) {
        case 3: return slideWindow<3>(row, position, check);
        case 5: return slideWindow<5>(row, position, check);
        case 6: return slideWindow<6>(row, position, check);
        default: return false;
    }
}

int UpcEanSymbolReader::decodeDigit(const BitRow& row, uint64_t position, bool allowG,
                                    std::span<uint32_t, 4> counters) {
    if (!recordRunLengths(row, position, counters)) return -1;
    const auto& table = lgPatterns();
    const size_t candidates = allowG ? 20 : 10;
    // Starting at the limit means a winner must average below 107, and on a tie the lower index
    // stays. Only widths are compared, not colours, so an R digit matches through the same table
    // as an L digit.
    uint32_t best = kUpcEanMaxAverageVariance;
    int bestDigit = -1;
    for (size_t i = 0; i < candidates; ++i) {
        const uint32_t variance = patternVariance(counters, table[i], kUpcEanMaxIndividualVariance);
        if (variance < best) {
            best = variance;
            bestDigit = static_cast<int>(i);
        }
    }
    return bestDigit;
}

bool UpcEanSymbolReader::findStartGuard(const BitRow& row, Range& guard) {
    uint64_t next = 0;
    Range candidate;
    while (findGuardPattern(row, next, false, kStartEndGuard, candidate)) {
        const uint64_t width = candidate.end - candidate.start;
        // A guard at pixels 20 to 26 needs 14 to 20 light. One closer to the row's start than its
        // own width is passed over, which also keeps the unsigned subtraction below from wrapping.
        if (candidate.start >= width) {
            const Result<bool> clear = row.isClear(candidate.start - width, candidate.start);
            if (clear.ok() && clear.value()) {
                guard = candidate;
                return true;
            }
        }
        // Resuming after the rejected guard moves the search forward each time, so the loop ends.
        next = candidate.end;
    }
    return false;
}

bool UpcEanSymbolReader::readEndGuard(const BitRow& row, uint64_t position, Range& guard) const {
    return findGuardPattern(row, position, false, kStartEndGuard, guard);
}

bool UpcEanSymbolReader::checkStandardDigit(const std::string& text) noexcept {
    if (text.empty()) return false;
    uint32_t total = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[n - 1 - i];
        if (c < '0' || c > '9') return false;
        // The check digit itself has weight 1. For "12345670" the sum from the right is 0 + 21 + 6
        // + 15 + 4 + 9 + 2 + 3 = 60, which passes.
        total += static_cast<uint32_t>(c - '0') * ((i & 1) != 0 ? 3u : 1u);
    }
    return total % 10 == 0;
}

bool UpcEanSymbolReader::verifyCheckDigit(const std::string& text) const { return checkStandardDigit(text); }

DecodeResult UpcEanSymbolReader::readRow(int32_t rowNumber, BitRow& row) {
    Range start;
    if (!findStartGuard(row, start)) return kFailure;

    std::string text;
    const int64_t middleEnd = readMiddle(row, start, text);
    // This test must come before the cast below, which would turn -1 into a huge position.
    if (middleEnd < 0) return kFailure;

    Range end;
    if (!readEndGuard(row, static_cast<uint64_t>(middleEnd), end)) return kFailure;
    // Light after the end guard for at least its width, inside the row.
    const uint64_t quietEnd = end.end + (end.end - end.start);
    // An end guard at 300 to 306 needs light up to 312 and a row of at least 313 pixels.
    if (quietEnd >= row.size()) return kFailure;
    const Result<bool> clear = row.isClear(end.end, quietEnd);
    if (!clear.ok() || !clear.value()) return kFailure;

    if (!verifyCheckDigit(text)) return kFailure;

    // The result points are the centres of the two guards.
    const float x1 = static_cast<float>(start.start + start.end) / 2.0f;
    const float x2 = static_cast<float>(end.start + end.end) / 2.0f;
    return makeResult(std::move(text), false, x1, x2, rowNumber, format());
}

int64_t Ean13SymbolReader::readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const {
    int lgPattern = 0;
    // Kept apart from `text` because the first digit must be written before these six but is known
    // only once all their patterns are read.
    std::string digits;
    int64_t pos = readDigits(row, startGuard.end, 6, true, digits, lgPattern);
    if (pos < 0) return -1;
    const auto& parities = firstDigitParities();
    // The first digit has no bars of its own; it is the index of the L/G pattern. G patterns at
    // left digits 2, 4 and 5 set bits 3, 1 and 0, giving 0x0B, which is at index 1. A pattern not
    // in the table fails.
    const auto first = std::find(parities.begin(), parities.end(), static_cast<uint8_t>(lgPattern));
    if (first == parities.end()) return -1;
    text.push_back(static_cast<char>('0' + (first - parities.begin())));
    text += digits;

    Range middle;
    if (!findGuardPattern(row, static_cast<uint64_t>(pos), true, kMiddleGuard, middle)) return -1;
    int unused = 0;
    // G patterns are not allowed here, so `unused` stays 0. The text ends up with 1 + 6 + 6 = 13
    // digits.
    return readDigits(row, middle.end, 6, false, text, unused);
}

int64_t Ean8SymbolReader::readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const {
    int unused = 0;
    // Four digits on each side of the middle guard, without G patterns, so no further digit is
    // derived from the parities.
    const int64_t pos = readDigits(row, startGuard.end, 4, false, text, unused);
    if (pos < 0) return -1;
    Range middle;
    if (!findGuardPattern(row, static_cast<uint64_t>(pos), true, kMiddleGuard, middle)) return -1;
    return readDigits(row, middle.end, 4, false, text, unused);
}

CountedHandle<DecodedSymbol> UpcASymbolReader::fromEan13(const DecodedSymbol& ean13) {
    const std::string text = ean13.textString();
    if (ean13.format() != static_cast<uint32_t>(BarcodeType::Ean13) || text.empty() || text[0] != '0') return {};
    // Raw bytes and points carry over unchanged, while the byte segments are left as an empty
    // handle.
    return makeCounted<DecodedSymbol>(makeCounted<CountedString>(text.substr(1)), ean13.rawBytes(), ean13.points(),
                                      static_cast<uint32_t>(BarcodeType::UpcA), ByteSegmentsHandle());
}

DecodeResult UpcASymbolReader::readRow(int32_t rowNumber, BitRow& row) {
    // The check digit has been verified over all 13 digits by now. The leading 0 adds nothing to
    // that sum, so the check holds for the remaining 12 as well.
    const DecodeResult ean13 = ean13_.readRow(rowNumber, row);
    if (!ean13.ok() || !ean13.value()) return kFailure;
    CountedHandle<DecodedSymbol> upca = fromEan13(*ean13.value());
    if (!upca) return kFailure;
    return upca;
}

int64_t UpcASymbolReader::readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const {
    // Leaves the EAN-13 text with its first digit still in place; readRow above does not come
    // through here.
    return ean13_.readMiddle(row, startGuard, text);
}

bool UpcESymbolReader::readEndGuard(const BitRow& row, uint64_t position, Range& guard) const {
    // The last digit ends in a bar, so this guard begins with a light run. It has six runs instead
    // of three, and readRow asks for as much more light after it, since that is measured by the
    // guard's width.
    return findGuardPattern(row, position, true, kUpcEEndGuard, guard);
}

int64_t UpcESymbolReader::readMiddle(const BitRow& row, const Range& startGuard, std::string& text) const {
    int lgPattern = 0;
    std::string digits;
    const int64_t pos = readDigits(row, startGuard.end, 6, true, digits, lgPattern);
    if (pos < 0) return -1;
    const auto& parities = numberSystem0Parities();
    for (int numberSystem = 0; numberSystem <= 1; ++numberSystem) {
        for (int check = 0; check < 10; ++check) {
            // Every table entry has bit 5 set and every complement has it clear, so a pattern
            // matches at most one pair. 0x34 gives number system 0 and check digit 1; its
            // complement 0x0B gives number system 1 and check digit 1.
            const int expected = numberSystem == 0 ? parities[static_cast<size_t>(check)]
                                                   : (~parities[static_cast<size_t>(check)] & 0x3F);
            if (expected != lgPattern) continue;
            text.push_back(static_cast<char>('0' + numberSystem));
            text += digits;
            text.push_back(static_cast<char>('0' + check));
            return pos;
        }
    }
    return -1;
}

std::string UpcESymbolReader::expandToUpcA(const std::string& upce) {
    if (upce.size() != 8) return {};
    const std::string_view d(upce);
    std::string upca;
    upca.reserve(12);
    upca += d.substr(0, 1);
    // The last of the six digits tells where the dropped zeros belong, and each case yields 12
    // digits. "01234505" becomes 0 12 0 0000 345 5. With 3 in that place the body is 123 00000 45,
    // with 4 it is 1234 00000 5, and from 5 up it is 12345 0000 and the digit itself.
    switch (d[6]) {
        case '0':
        case '1':
        case '2':
            upca += d.substr(1, 2);
            upca += d[6];
            upca += "0000";
            upca += d.substr(3, 3);
            break;
        case '3':
            upca += d.substr(1, 3);
            upca += "00000";
            upca += d.substr(4, 2);
            break;
        case '4':
            upca += d.substr(1, 4);
            upca += "00000";
            upca += d[5];
            break;
        default:
            upca += d.substr(1, 5);
            upca += "0000";
            upca += d[6];
            break;
    }
    upca += d[7];
    return upca;
}

bool UpcESymbolReader::verifyCheckDigit(const std::string& text) const {
    // The check digit found through the parities belongs to the 12-digit number, so the sum is
    // taken over the expanded text and not over the eight digits.
    const std::string upca = expandToUpcA(text);
    return !upca.empty() && checkStandardDigit(upca);
}

}  // namespace qzx::barcode
