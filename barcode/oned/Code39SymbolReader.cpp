/*
 * Decodes a Code 39 symbol from one row by sorting the nine runs of each character into narrow and
 * wide. The row is searched for the start character, then characters are split, looked up in the
 * pattern table and collected until the stop character, whose light zone is checked last. The
 * split adapts to each character on its own, so no module width is carried along the row.
 */
#include "barcode/oned/Code39SymbolReader.h"

#include <algorithm>
#include <limits>

namespace qzx::barcode {

// Entry i belongs to character i of the alphabet, so both must keep the same order. 0x034 is
// 000110100 in binary: elements 3, 4 and 6 are wide, which is '0'.
const std::array<uint16_t, 44>& Code39SymbolReader::patterns() {
    static const std::array<uint16_t, 44> table = {
        0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
        0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
        0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
        0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x094,  // U-Z - . space *
        0x0A8, 0x0A2, 0x08A, 0x02A,                                            // $ / + %
    };
    return table;
}

namespace {

// Raises the narrow limit to the next larger width until exactly three
// elements are wider than it; a wide element of half the wide total or more
// makes the split implausible.
template <class T, class Sum>
int splitNarrowWide(std::span<const T> widths) noexcept {
    if (widths.size() != 9) return -1;
    T maxNarrow = 0;
    for (;;) {
        T minWidth = std::numeric_limits<T>::max();
        for (T c : widths) {
            // Finds the smallest width above the current limit. For runs 2 5 2 2 5 2 6 3 2 the
            // limit 2 leaves four wide elements; raising it to 3 leaves 5, 5 and 6, the pattern
            // 0x094.
            if (c < minWidth && c > maxNarrow) minWidth = c;
        }
        if (minWidth == std::numeric_limits<T>::max()) return -1;
        maxNarrow = minWidth;
        int wideCount = 0;
        Sum totalWide = 0;
        int pattern = 0;
        for (size_t i = 0; i < 9; ++i) {
            if (widths[i] > maxNarrow) {
                pattern |= 1 << (8 - i);
                ++wideCount;
                totalWide += widths[i];
            }
        }
        if (wideCount == 3) {
            for (T c : widths) {
                // Wide elements should be of similar size. 5, 5, 6 pass because 12 < 16; 4, 4, 9
                // fail because 18 >= 17.
                if (c > maxNarrow && 2 * static_cast<Sum>(c) >= totalWide) return -1;
            }
            return pattern;
        }
        // The count can jump past three when equal widths turn narrow together; a higher limit
        // would only lower it further.
        if (wideCount < 3) return -1;
    }
}

}  // namespace

int Code39SymbolReader::narrowWidePattern(std::span<const uint32_t> counters) noexcept {
    return splitNarrowWide<uint32_t, uint64_t>(counters);
}

int Code39SymbolReader::narrowWidePattern(std::span<const float> widths) noexcept {
    return splitNarrowWide<float, double>(widths);
}

DecodeResult Code39SymbolReader::readRow(int32_t rowNumber, BitRow& row) {
    const uint64_t first = row.nextSet(0);
    if (first >= row.size()) return kFailure;

    // The '*' start character with light for half its width before it.
    uint64_t startBegin = 0;
    uint64_t startEnd = 0;
    bool clearFailed = false;
    const bool found = slideWindow<9>(row, first, [&](std::span<const uint32_t> counters, uint64_t patternStart,
                                                      uint64_t patternEnd) {
        // '*' has its wide elements at 1, 4 and 6: they must be the three
        // widest before the full narrow/wide split is worth making.
        const uint32_t minWide = std::min({counters[1], counters[4], counters[6]});
        const uint32_t maxNarrow =
            std::max({counters[0], counters[2], counters[3], counters[5], counters[7], counters[8]});
        if (minWide <= maxNarrow || narrowWidePattern(counters) != kAsteriskPattern) return Window::Slide;
        const uint64_t half = (patternEnd - patternStart) >> 1;
        const uint64_t quietStart = patternStart > half ? patternStart - half : 0;
        const Result<bool> clear = row.isClear(quietStart, patternStart);
        // A failed range check ends the search, whereas a dark pixel in the zone only moves it on
        // to a later window.
        if (!clear.ok()) {
            clearFailed = true;
            return Window::Fail;
        }
        if (!clear.value()) return Window::Slide;
        startBegin = patternStart;
        startEnd = patternEnd;
        return Window::Accept;
    });
    if (!found || clearFailed) return kFailure;

    const auto& table = patterns();
    std::string text;
    uint32_t counters[9];
    // Characters are separated by a light gap of no fixed width, so each one starts at the next
    // dark pixel.
    uint64_t nextStart = row.nextSet(startEnd);
    uint64_t lastStart = nextStart;
    char decoded = 0;
    do {
        if (!recordRunLengths(row, nextStart, counters)) return kFailure;
        const int pattern = narrowWidePattern(counters);
        if (pattern < 0) return kFailure;
        const auto it = std::find(table.begin(), table.end(), static_cast<uint16_t>(pattern));
        if (it == table.end()) return kFailure;
        decoded = alphabet_[static_cast<size_t>(it - table.begin())];
        text.push_back(decoded);
        lastStart = nextStart;
        uint64_t width = 0;
        for (uint32_t c : counters) width += c;
        nextStart = row.nextSet(nextStart + width);
    } while (decoded != '*');
    // The loop also stored the stop character. Without data between start and stop the text is now
    // empty and is refused below.
    text.pop_back();

    // Light after the stop character for at least half a character width.
    uint64_t lastPatternSize = 0;
    for (uint32_t c : counters) lastPatternSize += c;
    // The counters still hold the stop character and nextStart is the next dark pixel after it.
    // With the stop at 300, 48 wide, and dark again at 360, the 12 light pixels fall short of 24.
    // If the row stays light to its end, no minimum applies.
    if (nextStart != row.size() && nextStart - lastStart - lastPatternSize < lastPatternSize / 2) return kFailure;
    if (text.empty()) return kFailure;

    const float x1 = static_cast<float>(startBegin + startEnd) / 2.0f;
    const float x2 = static_cast<float>(lastStart) + static_cast<float>(lastPatternSize) / 2.0f;
    return makeResult(std::move(text), true, x1, x2, rowNumber, BarcodeType::Code39);
}

}  // namespace qzx::barcode
