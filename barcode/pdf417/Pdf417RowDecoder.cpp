/*
 * Slides along the edges of a scan line and tests whether a PDF417 start or stop pattern, in
 * either reading direction, begins there. The first start and the first stop are searched for
 * independently in one pass, which ends early once both are found. Each match also appends its
 * mean bar and space deviations to lists that findStartStop itself does not clear.
 */
#include "barcode/pdf417/Pdf417RowDecoder.h"

namespace qzx::barcode {

using scanline::BarSpacePattern;
using scanline::PatternMatch;

namespace {

// Indexes the table of patterns(), so both must keep the same order.
enum PatternIndex { kStart, kStartReversed, kStop, kStopReversed };

}  // namespace

const std::vector<BarSpacePattern>& Pdf417RowDecoder::patterns() {
    // Widths in modules: the start has 8 elements adding up to 17, the stop 9 adding up to 18.
    // Hence the deviation sums are divided by 4 and 4 for the start, by 5 and 4 for the stop.
    static const std::vector<BarSpacePattern> table{
        {"Start", {8, 1, 1, 1, 1, 1, 1, 3}, false},
        {"Reversed Start", {3, 1, 1, 1, 1, 1, 1, 8}, true},
        {"Stop", {7, 1, 1, 3, 1, 1, 1, 2, 1}, false},
        {"Reversed Stop", {1, 2, 1, 1, 1, 3, 1, 1, 7}, true},
    };
    return table;
}

Pdf417RowDecoder::Pdf417RowDecoder(Ref<mv::PixelConverter> converter)
    : RowDecoder(std::move(converter), kMaxElementDeviation, kMaxMeanDeviation, kPreferredModuleWidth) {}

// The base is built anew, not copied: the converter is not taken over, and a further field that
// copies need must be assigned here by hand.
Pdf417RowDecoder::Pdf417RowDecoder(const Pdf417RowDecoder& other)
    : RowDecoder({}, other.maxElementDeviation, other.maxMeanDeviation, other.preferredModuleWidth) {
    scanRegion = other.scanRegion;
    regionPixels = other.regionPixels;
}

float Pdf417RowDecoder::moduleWidth(const scanline::BarcodeCandidate& candidate) const {
    return hitModuleWidth(candidate, 17.0f, 18.0f);
}

int Pdf417RowDecoder::findStartStop(const scanline::ScanLine& line, std::span<const float> e,
                                    scanline::StartStop& found) {
    found.startFound = false;
    found.stopFound = false;
    const auto& table = patterns();
    const size_t n = e.size();
    for (size_t i = 0; i < n && !(found.startFound && found.stopFound); ++i) {
        const bool even = i % 2 == 0;
        // Eight elements lie between nine edges, so edge i + 8 must exist.
        if (!found.startFound && i + 8 < n) {
            const PatternMatch m = matchPattern(line, e, i, table[even ? kStart : kStartReversed]);
            if (m.matched) {
                // Read backwards the pattern begins with a space: its even
                // elements are spaces.
                (even ? startBarDeviations : startSpaceDeviations).push_back(static_cast<float>(m.barSum / 4));
                (even ? startSpaceDeviations : startBarDeviations).push_back(static_cast<float>(m.spaceSum / 4));
                found.start = makeStartHit(line, m.first, m.second, !even);
                found.startFound = true;
            } else if (!even) {
                continue;
            }
        } else if (!found.startFound && !even) {
            continue;
        }
        // The stop's nine elements begin and end with a bar, so it starts on an even edge in both
        // directions; the start read backwards begins on an odd one.
        if (even && !found.stopFound && i + 9 < n) {
            for (const PatternIndex p : {kStop, kStopReversed}) {
                const PatternMatch m = matchPattern(line, e, i, table[p]);
                if (!m.matched) continue;
                stopBarDeviations.push_back(static_cast<float>(m.barSum / 5));
                stopSpaceDeviations.push_back(static_cast<float>(m.spaceSum / 4));
                found.stop = makeStopHit(line, m.first, m.second, p == kStopReversed);
                found.stopFound = true;
            }
        }
    }
    return found.startFound || found.stopFound ? scanline::ScanStatus::kSuccess : scanline::ScanStatus::kNoStartStop;
}

}  // namespace qzx::barcode
