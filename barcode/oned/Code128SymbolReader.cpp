/*
 * Decodes a Code 128 symbol from the run lengths of one row. The row is first searched for a start
 * character, then read six runs at a time, each group matched to the closest entry of the pattern
 * table, until the stop pattern appears. The collected values must then pass the light zone and
 * checksum tests before they are turned into text. That last step is a small state machine over
 * the three code sets and needs only the values, not the row.
 */
#include "barcode/oned/Code128SymbolReader.h"

#include <algorithm>
#include <vector>

namespace qzx::barcode {

namespace {

// Variances are fixed-point numbers in which 256 is one module: 0.7 * 256 is about 179 and 0.25 *
// 256 is 64. This one limits a single element, the next the pattern as a whole.
constexpr uint32_t kMaxIndividualVariance = 179;  // 0.7 of a module
constexpr uint32_t kMaxAverageVariance = 64;      // 0.25 of a module
constexpr char kGroupSeparator = 0x1D;

struct StartPattern {
    uint64_t start = 0;
    uint64_t end = 0;
    int code = -1;
};

// The start character nearest the left of the row with at least half its
// width of light before it.
bool findStartPattern(const BitRow& row, StartPattern& found) {
    // The search begins at the first dark pixel, and a row without one fails at once.
    const uint64_t first = row.nextSet(0);
    if (first >= row.size()) return false;
    const auto& table = Code128SymbolReader::patterns();
    return LinearSymbolReader::slideWindow<6>(row, first, [&](std::span<const uint32_t> counters, uint64_t patternStart,
                                                              uint64_t patternEnd) {
        // Starting at the limit makes it exclusive: a variance of exactly 64 is no match. Between
        // equal matches the lower code wins.
        uint32_t best = kMaxAverageVariance;
        int bestCode = -1;
        for (int code = Code128SymbolReader::kStartA; code <= Code128SymbolReader::kStartC; ++code) {
            const uint32_t variance =
                LinearSymbolReader::patternVariance(counters, table[static_cast<size_t>(code)], kMaxIndividualVariance);
            if (variance < best) {
                best = variance;
                bestCode = code;
            }
        }
        if (bestCode < 0) return LinearSymbolReader::Window::Slide;
        const uint64_t width = patternEnd - patternStart;
        // Clamped at the row's start, as the unsigned subtraction would wrap. A pattern 110 pixels
        // wide at 200 needs light from 145 on; at 40 it needs light only from 0.
        const uint64_t quietStart = patternStart > width / 2 ? patternStart - width / 2 : 0;
        const Result<bool> clear = row.isClear(quietStart, patternStart);
        if (!clear.ok() || !clear.value()) return LinearSymbolReader::Window::Slide;
        found = StartPattern{patternStart, patternEnd, bestCode};
        return LinearSymbolReader::Window::Accept;
    });
}

// The symbol value whose pattern is closest to the six runs, or -1.
int decodeValue(std::span<const uint32_t> counters) {
    const auto& table = Code128SymbolReader::patterns();
    uint32_t best = kMaxAverageVariance;
    int bestValue = -1;
    for (size_t value = 0; value < table.size(); ++value) {
        const uint32_t variance = LinearSymbolReader::patternVariance(counters, table[value], kMaxIndividualVariance);
        if (variance < best) {
            best = variance;
            bestValue = static_cast<int>(value);
        }
    }
    return bestValue;
}

}  // namespace

// The index is the symbol value, so the order must not change. Widths alternate bar and space,
// starting with a bar, and add up to 11 modules, as in 2+1+2+2+2+2 for value 0.
const std::array<std::array<uint32_t, 6>, 107>& Code128SymbolReader::patterns() {
    static const std::array<std::array<uint32_t, 6>, 107> table = {{
        {2, 1, 2, 2, 2, 2}, {2, 2, 2, 1, 2, 2}, {2, 2, 2, 2, 2, 1}, {1, 2, 1, 2, 2, 3}, {1, 2, 1, 3, 2, 2},
        {1, 3, 1, 2, 2, 2}, {1, 2, 2, 2, 1, 3}, {1, 2, 2, 3, 1, 2}, {1, 3, 2, 2, 1, 2}, {2, 2, 1, 2, 1, 3},
        {2, 2, 1, 3, 1, 2}, {2, 3, 1, 2, 1, 2}, {1, 1, 2, 2, 3, 2}, {1, 2, 2, 1, 3, 2}, {1, 2, 2, 2, 3, 1},
        {1, 1, 3, 2, 2, 2}, {1, 2, 3, 1, 2, 2}, {1, 2, 3, 2, 2, 1}, {2, 2, 3, 2, 1, 1}, {2, 2, 1, 1, 3, 2},
        {2, 2, 1, 2, 3, 1}, {2, 1, 3, 2, 1, 2}, {2, 2, 3, 1, 1, 2}, {3, 1, 2, 1, 3, 1}, {3, 1, 1, 2, 2, 2},
        {3, 2, 1, 1, 2, 2}, {3, 2, 1, 2, 2, 1}, {3, 1, 2, 2, 1, 2}, {3, 2, 2, 1, 1, 2}, {3, 2, 2, 2, 1, 1},
        {2, 1, 2, 1, 2, 3}, {2, 1, 2, 3, 2, 1}, {2, 3, 2, 1, 2, 1}, {1, 1, 1, 3, 2, 3}, {1, 3, 1, 1, 2, 3},
        {1, 3, 1, 3, 2, 1}, {1, 1, 2, 3, 1, 3}, {1, 3, 2, 1, 1, 3}, {1, 3, 2, 3, 1, 1}, {2, 1, 1, 3, 1, 3},
        {2, 3, 1, 1, 1, 3}, {2, 3, 1, 3, 1, 1}, {1, 1, 2, 1, 3, 3}, {1, 1, 2, 3, 3, 1}, {1, 3, 2, 1, 3, 1},
        {1, 1, 3, 1, 2, 3}, {1, 1, 3, 3, 2, 1}, {1, 3, 3, 1, 2, 1}, {3, 1, 3, 1, 2, 1}, {2, 1, 1, 3, 3, 1},
        {2, 3, 1, 1, 3, 1}, {2, 1, 3, 1, 1, 3}, {2, 1, 3, 3, 1, 1}, {2, 1, 3, 1, 3, 1}, {3, 1, 1, 1, 2, 3},
        {3, 1, 1, 3, 2, 1}, {3, 3, 1, 1, 2, 1}, {3, 1, 2, 1, 1, 3}, {3, 1, 2, 3, 1, 1}, {3, 3, 2, 1, 1, 1},
        {3, 1, 4, 1, 1, 1}, {2, 2, 1, 4, 1, 1}, {4, 3, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 4}, {1, 1, 1, 4, 2, 2},
        {1, 2, 1, 1, 2, 4}, {1, 2, 1, 4, 2, 1}, {1, 4, 1, 1, 2, 2}, {1, 4, 1, 2, 2, 1}, {1, 1, 2, 2, 1, 4},
        {1, 1, 2, 4, 1, 2}, {1, 2, 2, 1, 1, 4}, {1, 2, 2, 4, 1, 1}, {1, 4, 2, 1, 1, 2}, {1, 4, 2, 2, 1, 1},
        {2, 4, 1, 2, 1, 1}, {2, 2, 1, 1, 1, 4}, {4, 1, 3, 1, 1, 1}, {2, 4, 1, 1, 1, 2}, {1, 3, 4, 1, 1, 1},
        {1, 1, 1, 2, 4, 2}, {1, 2, 1, 1, 4, 2}, {1, 2, 1, 2, 4, 1}, {1, 1, 4, 2, 1, 2}, {1, 2, 4, 1, 1, 2},
        {1, 2, 4, 2, 1, 1}, {4, 1, 1, 2, 1, 2}, {4, 2, 1, 1, 1, 2}, {4, 2, 1, 2, 1, 1}, {2, 1, 2, 1, 4, 1},
        {2, 1, 4, 1, 2, 1}, {4, 1, 2, 1, 2, 1}, {1, 1, 1, 1, 4, 3}, {1, 1, 1, 3, 4, 1}, {1, 3, 1, 1, 4, 1},
        {1, 1, 4, 1, 1, 3}, {1, 1, 4, 3, 1, 1}, {4, 1, 1, 1, 1, 3}, {4, 1, 1, 3, 1, 1}, {1, 1, 3, 1, 4, 1},
        {1, 1, 4, 1, 3, 1}, {3, 1, 1, 1, 4, 1}, {4, 1, 1, 1, 3, 1}, {2, 1, 1, 4, 1, 2}, {2, 1, 1, 2, 1, 4},
        {2, 1, 1, 2, 3, 2}, {2, 3, 3, 1, 1, 1},
    }};
    return table;
}

// Tracks the code set in force and a shift that lasts for one value. Values that only change the
// set, and functions without text, add nothing, so valid data can also give an empty string.
std::string Code128SymbolReader::valuesToText(int startCode, std::span<const int> data) {
    enum Set { A, B, C };
    Set set = startCode == kStartA ? A : startCode == kStartB ? B : C;
    bool shifted = false;
    std::string text;
    for (const int value : data) {
        // One value outside 0 to 102 discards the text gathered so far.
        if (value < 0 || value >= kStartA) return {};
        // A shift swaps A and B for this value only and leaves the set in force alone. It is
        // cleared before the switch so that value 98 can set it again for the next one.
        const Set current = shifted ? (set == A ? B : A) : set;
        shifted = false;
        switch (current) {
            case A:
                if (value < 64) {
                    // Value 33 becomes 32 + 33 = 65, the letter A.
                    text.push_back(static_cast<char>(' ' + value));
                } else if (value < 96) {
                    // Values 64 to 95 are the control characters 0 to 31: value 77 gives 13, a
                    // carriage return.
                    text.push_back(static_cast<char>(value - 64));
                } else if (value == 98) {
                    shifted = true;
                } else if (value == 99) {
                    set = C;
                } else if (value == 100) {
                    set = B;
                } else if (value == 102) {
                    text.push_back(kGroupSeparator);
                }  // 96 FNC3, 97 FNC2, 101 FNC4: no text
                break;
            case B:
                if (value < 96) {
                    text.push_back(static_cast<char>(' ' + value));
                } else if (value == 98) {
                    shifted = true;
                } else if (value == 99) {
                    set = C;
                } else if (value == 101) {
                    set = A;
                } else if (value == 102) {
                    text.push_back(kGroupSeparator);
                }  // 96 FNC3, 97 FNC2, 100 FNC4: no text
                break;
            case C:
                if (value < 100) {
                    // Each value is two digits and keeps its leading zero: 7 becomes "07".
                    text.push_back(static_cast<char>('0' + value / 10));
                    text.push_back(static_cast<char>('0' + value % 10));
                } else if (value == 100) {
                    set = B;
                } else if (value == 101) {
                    set = A;
                } else if (value == 102) {
                    text.push_back(kGroupSeparator);
                }
                break;
        }
    }
    return text;
}

DecodeResult Code128SymbolReader::readRow(int32_t rowNumber, BitRow& row) {
    StartPattern start;
    if (!findStartPattern(row, start)) return kFailure;

    // Every value from the start character to the stop pattern.
    std::vector<int> values{start.code};
    uint64_t nextStart = start.end;
    uint64_t lastStart = nextStart;
    uint32_t counters[6];
    for (;;) {
        if (!recordRunLengths(row, nextStart, counters)) return kFailure;
        const int value = decodeValue(counters);
        // A start value inside the symbol means the runs were misread or are out of step, so the
        // row is given up.
        if (value < 0 || (value >= kStartA && value <= kStartC)) return kFailure;
        values.push_back(value);
        lastStart = nextStart;
        // Characters follow each other without a gap, so the sum of the six runs leads straight to
        // the next one. lastStart keeps the beginning of the character just read, which after the
        // loop is the stop pattern.
        for (uint32_t c : counters) nextStart += c;
        if (value == kStop) break;
    }

    // The stop pattern's final bar, then light for at least half its width.
    nextStart = row.nextClear(nextStart);
    // The width here includes the final bar. A stop pattern 26 pixels wide asks for 13 light
    // pixels, or for as many as the row still has.
    const uint64_t quietEnd = std::min<uint64_t>(row.size(), nextStart + (nextStart - lastStart) / 2);
    const Result<bool> clear = row.isClear(nextStart, quietEnd);
    if (!clear.ok() || !clear.value()) return kFailure;

    // start, data..., check, stop: the weighted sum of the start and data
    // values modulo 103 is the check value.
    if (values.size() < 4) return kFailure;
    const size_t checkIndex = values.size() - 2;
    uint64_t checksum = static_cast<uint64_t>(values[0]);
    // The start value has weight 1, like the first data value. Start B with the single value 33
    // gives 104 + 1 * 33 = 137, and 137 modulo 103 is 34, the check value expected.
    for (size_t i = 1; i < checkIndex; ++i) checksum += static_cast<uint64_t>(i) * static_cast<uint64_t>(values[i]);
    if (static_cast<int>(checksum % 103) != values[checkIndex]) return kFailure;

    std::string text = valuesToText(start.code, std::span<const int>(values).subspan(1, checkIndex - 1));
    if (text.empty()) return kFailure;

    // The two reported positions are the centres of the start character and of the whole stop
    // pattern.
    const float x1 = static_cast<float>(start.start + start.end) / 2.0f;
    const float x2 = static_cast<float>(lastStart + nextStart) / 2.0f;
    return makeResult(std::move(text), true, x1, x2, rowNumber, BarcodeType::Code128);
}

}  // namespace qzx::barcode
