/*
 * Turns one thresholded row into a string of digit pairs by fixing both ends first and then
 * decoding what lies between. The start guard is searched on the row itself and the end guard on
 * its mirror image, whose range is converted back to row positions. Runs are then read ten at a
 * time from the first guard to the second, each five matched against the digit table. Any mismatch
 * along the way fails the whole row, so no partial text is returned.
 */
#include "barcode/oned/ItfSymbolReader.h"

#include <algorithm>

namespace qzx::barcode {

namespace {

// Variances are in 256ths of a narrow width: 0.8 * 256 gives 204 and 0.42 * 256 gives 107, rounded
// down.
constexpr uint32_t kItfMaxIndividualVariance = 204;  // 0.8 of a narrow width
constexpr uint32_t kItfMaxAverageVariance = 107;     // 0.42 of a narrow width
constexpr uint32_t kStartGuard[] = {1, 1, 1, 1};
constexpr uint32_t kEndGuardFromRight[] = {1, 1, 3};

struct Range {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The first guard from the row's first dark pixel with `narrowWidths`
// narrow widths in all, preceded by the quiet zone.
template <size_t N>
bool findGuard(const BitRow& row, const uint32_t (&guard)[N], uint32_t narrowWidths, Range& found) {
    const uint64_t first = row.nextSet(0);
    if (first >= row.size()) return false;
    return LinearSymbolReader::slideWindow<N>(row, first, [&](std::span<const uint32_t> counters, uint64_t patternStart,
                                                              uint64_t patternEnd) {
        if (LinearSymbolReader::patternVariance(counters, guard, kItfMaxIndividualVariance) >= kItfMaxAverageVariance) {
            return LinearSymbolReader::Window::Slide;
        }
        // Scales the guard's measured length to ten narrow widths: a start guard of 32 samples
        // over 4 widths needs 80 clear samples before it. Multiplying first keeps the division
        // from losing precision.
        const uint64_t quiet = (patternEnd - patternStart) * ItfSymbolReader::kQuietZoneModules / narrowWidths;
        // The positions are unsigned, so this must precede the subtraction below. A quiet zone cut
        // off by the row's edge counts as missing.
        if (patternStart < quiet) return LinearSymbolReader::Window::Slide;
        const Result<bool> clear = row.isClear(patternStart - quiet, patternStart);
        if (!clear.ok() || !clear.value()) return LinearSymbolReader::Window::Slide;
        found = Range{patternStart, patternEnd};
        return LinearSymbolReader::Window::Accept;
    });
}

// Returns the table index with the smallest variance, or -1 when none is below the limit; on a tie
// the lower digit stays.
int decodeDigit(std::span<const uint32_t> counters) {
    const auto& table = ItfSymbolReader::patterns();
    uint32_t best = kItfMaxAverageVariance;
    int bestDigit = -1;
    for (size_t digit = 0; digit < table.size(); ++digit) {
        const uint32_t variance = LinearSymbolReader::patternVariance(counters, table[digit], kItfMaxIndividualVariance);
        if (variance < best) {
            best = variance;
            bestDigit = static_cast<int>(digit);
        }
    }
    return bestDigit;
}

}  // namespace

const std::array<std::array<uint32_t, 5>, 10>& ItfSymbolReader::patterns() {
    static const std::array<std::array<uint32_t, 5>, 10> table = {{
        {1, 1, 3, 3, 1},  // 0
        {3, 1, 1, 1, 3},  // 1
        {1, 3, 1, 1, 3},  // 2
        {3, 3, 1, 1, 1},  // 3
        {1, 1, 3, 1, 3},  // 4
        {3, 1, 3, 1, 1},  // 5
        {1, 3, 3, 1, 1},  // 6
        {1, 1, 1, 3, 3},  // 7
        {3, 1, 1, 3, 1},  // 8
        {1, 3, 1, 3, 1},  // 9
    }};
    return table;
}

DecodeResult ItfSymbolReader::readRow(int32_t rowNumber, BitRow& row) {
    BitRow mirrored(row.size());
    std::copy(row.words().begin(), row.words().end(), mirrored.mutableWords().begin());
    mirrored.reverse();
    return readRow(rowNumber, row, mirrored);
}

DecodeResult ItfSymbolReader::readRow(int32_t rowNumber, BitRow& row, const BitRow& mirrored) {
    if (mirrored.size() != row.size()) return kFailure;
    Range start;
    if (!findGuard(row, kStartGuard, 4, start)) return kFailure;

    // The end guard is searched from the right on the mirrored row.
    Range fromRight;
    if (!findGuard(mirrored, kEndGuardFromRight, 5, fromRight)) return kFailure;
    // Mirroring swaps the ends of the half-open range: in a row of 1000, 100 to 140 from the right
    // becomes 860 to 900.
    const Range end{row.size() - fromRight.end, row.size() - fromRight.start};
    if (end.start < start.end) return kFailure;

    std::string text;
    uint32_t counters[10];
    uint32_t bars[5];
    uint32_t spaces[5];
    uint64_t pos = start.end;
    while (pos < end.start) {
        // Each pass starts on a bar, because the start guard and every pair end with a space.
        if (!recordRunLengths(row, pos, counters)) return kFailure;
        for (size_t k = 0; k < 5; ++k) {
            bars[k] = counters[2 * k];
            spaces[k] = counters[2 * k + 1];
        }
        const int first = decodeDigit(bars);
        const int second = decodeDigit(spaces);
        if (first < 0 || second < 0) return kFailure;
        text.push_back(static_cast<char>('0' + first));
        text.push_back(static_cast<char>('0' + second));
        for (uint32_t c : counters) pos += c;
        if (text.size() > kMaxDigits) return kFailure;
    }
    // The digit pairs must fill the space between the guards exactly.
    if (pos != end.start) return kFailure;
    if (text.size() < kMinDigits || text.size() % 2 != 0) return kFailure;

    // The points are the guards' inner edges, in samples of the row passed in.
    return makeResult(std::move(text), false, static_cast<float>(start.end), static_cast<float>(end.start), rowNumber,
                      BarcodeType::Itf);
}

}  // namespace qzx::barcode
