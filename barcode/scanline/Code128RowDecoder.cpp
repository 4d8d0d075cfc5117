/*
 * Walks the edges of a line once and takes the first start and the first stop pattern that have a
 * wide enough blank margin on their outer side. Whether an edge opens a bar or a space follows
 * from its index, even ones opening bars, so the edge list must begin with a bar. Accepted
 * patterns also append their mean bar and space deviations to the lists inherited from RowDecoder,
 * which candidate localisation averages.
 */
#include "barcode/scanline/Code128RowDecoder.h"

#include "barcode/scanline/BarcodeCandidate.h"

namespace qzx::scanline {

namespace {

// Indexes the table below and must keep its order; the three starts of each direction must stay
// adjacent. These are not the character values of the same names in Code128Detector.
enum PatternIndex { kStartA, kStartB, kStartC, kMirroredStartA, kMirroredStartB, kMirroredStartC, kStop, kMirroredStop };

}  // namespace

const std::vector<BarSpacePattern>& Code128RowDecoder::patterns() {
    static const std::vector<BarSpacePattern> table{
        {"Start A", {2, 1, 1, 4, 1, 2}, false},
        {"Start B", {2, 1, 1, 2, 1, 4}, false},
        {"Start C", {2, 1, 1, 2, 3, 2}, false},
        {"Reversed Start A", {2, 1, 4, 1, 1, 2}, true},
        {"Reversed Start B", {4, 1, 2, 1, 1, 2}, true},
        {"Reversed Start C", {2, 3, 2, 1, 1, 2}, true},
        {"Stop", {2, 3, 3, 1, 1, 1, 2}, false},
        {"Reversed Stop", {2, 1, 1, 1, 3, 3, 2}, true},
    };
    return table;
}

Code128RowDecoder::Code128RowDecoder(Ref<mv::PixelConverter> converter)
    : RowDecoder(std::move(converter), 0.7, 0.5, 2.1f) {}

// Start patterns span 11 modules, the stop with its closing bar 13.
float Code128RowDecoder::moduleWidth(const BarcodeCandidate& candidate) const {
    return hitModuleWidth(candidate, 11.0f, 13.0f);
}

int Code128RowDecoder::findStartStop(const ScanLine& line, std::span<const float> e, StartStop& found) {
    const auto& table = patterns();
    const size_t n = e.size();
    for (size_t i = 0; i < n && !(found.startFound && found.stopFound); ++i) {
        const bool even = i % 2 == 0;
        if (!found.startFound && i + 6 < n) {
            // A mirrored start has six elements and opens with its closing space, hence the odd
            // edges.
            const size_t first = even ? kStartA : kMirroredStartA;
            for (size_t p = first; p < first + 3; ++p) {
                const PatternMatch m = matchPattern(line, e, i, table[p]);
                if (!m.matched) continue;
                const float half = (e[i + 6] - e[i]) / 2;
                if (even) {
                    // The margin must be at least half the pattern's width: 11 pixels for a start
                    // 22 wide. With no edge before it, the margin counts as wide enough.
                    if (i == 0 || e[i] - e[i - 1] >= half) {
                        startBarDeviations.push_back(static_cast<float>(m.barSum / 3));
                        startSpaceDeviations.push_back(static_cast<float>(m.spaceSum / 3));
                        found.start = makeStartHit(line, m.first, m.second, false);
                        // For a mirrored start the outer side lies after the pattern.
                        found.startFound = true;
                    }
                } else if (i + 7 >= n || e[i + 7] - e[i + 6] >= half) {
                    // The mirrored pattern begins with a space: its even elements are spaces.
                    startSpaceDeviations.push_back(static_cast<float>(m.barSum / 3));
                    startBarDeviations.push_back(static_cast<float>(m.spaceSum / 3));
                    found.start = makeStartHit(line, m.first, m.second, true);
                    found.startFound = true;
                }
                // After a match the other starts are not tried at this edge, even if the margin
                // was too narrow.
                break;
            }
        }
        // With seven elements the stop begins and ends with a bar, so both directions lie on even
        // edges.
        if (!found.stopFound && even && i + 7 < n) {
            const float half = (e[i + 7] - e[i]) / 2;
            const PatternMatch m = matchPattern(line, e, i, table[kStop]);
            if (m.matched && (i + 8 >= n || e[i + 8] - e[i + 7] >= half)) {
                // The stop has four bars and three spaces, hence the different divisors.
                stopBarDeviations.push_back(static_cast<float>(m.barSum / 4));
                stopSpaceDeviations.push_back(static_cast<float>(m.spaceSum / 3));
                found.stop = makeStopHit(line, m.first, m.second, false);
                found.stopFound = true;
            }
            if (!found.stopFound) {
                const PatternMatch r = matchPattern(line, e, i, table[kMirroredStop]);
                if (r.matched && (i == 0 || e[i] - e[i - 1] >= half)) {
                    stopBarDeviations.push_back(static_cast<float>(r.barSum / 4));
                    stopSpaceDeviations.push_back(static_cast<float>(r.spaceSum / 3));
                    found.stop = makeStopHit(line, r.first, r.second, true);
                    found.stopFound = true;
                }
            }
        }
    }
    return found.startFound || found.stopFound ? ScanStatus::kSuccess : ScanStatus::kNoStartStop;
}

}  // namespace qzx::scanline
