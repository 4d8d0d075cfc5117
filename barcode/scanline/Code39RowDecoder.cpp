/*
 * Finds the Code 39 start and stop characters among the edges of one scan line. findStartStop
 * tries the '*' pattern and its mirror image at every second edge and uses the quiet zones on both
 * sides to decide whether a match is a start or a stop. The first hit of each kind is kept, and
 * its bar and space deviations are appended to the matching lists at the same moment.
 */
#include "barcode/scanline/Code39RowDecoder.h"

#include "barcode/scanline/BarcodeCandidate.h"

namespace qzx::scanline {

// findStartStop relies on the order: entry 0 is '*' as printed, entry 1 the same character met
// from its other end. Both add up to 12 modules.
const std::vector<BarSpacePattern>& Code39RowDecoder::patterns() {
    static const std::vector<BarSpacePattern> table{
        {"Asterisk", {1, 2, 1, 1, 2, 1, 2, 1, 1}, false},
        {"Reversed Asterisk", {1, 1, 2, 1, 2, 1, 1, 2, 1}, true},
    };
    return table;
}

Code39RowDecoder::Code39RowDecoder(Ref<mv::PixelConverter> converter)
    : RowDecoder(std::move(converter), 0.7, 0.5, 2.1f) {}

float Code39RowDecoder::moduleWidth(const BarcodeCandidate& candidate) const {
    return hitModuleWidth(candidate, 12.0f, 12.0f);
}

int Code39RowDecoder::findStartStop(const ScanLine& line, std::span<const float> e, StartStop& found) {
    const auto& table = patterns();
    const size_t n = e.size();
    // Steps of two stay on the same kind of edge as long as the edges alternate. A character needs
    // the ten edges i to i + 9.
    for (size_t i = 0; i + 9 < n && !(found.startFound && found.stopFound); i += 2) {
        // A gap counts as quiet from half a character's width. With edges at 40 and 64, half is
        // 12: a previous edge at 25 is quiet, a next edge at 66 is not, so a '*' there is a start.
        const float half = (e[i + 9] - e[i]) / 2;
        const bool quietBefore = i == 0 || e[i] - e[i - 1] >= half;
        const bool hasAfter = i + 10 < n;
        const bool quietAfter = !hasAfter || e[i + 10] - e[i + 9] >= half;
        auto record = [&](const PatternMatch& m, bool start) {
            std::vector<float>& bars = start ? startBarDeviations : stopBarDeviations;
            std::vector<float>& spaces = start ? startSpaceDeviations : stopSpaceDeviations;
            // The factors are one over the five bars and one over the four spaces of a character,
            // which turns sums into means.
            bars.push_back(static_cast<float>(m.barSum * 0.2));
            spaces.push_back(static_cast<float>(m.spaceSum * 0.25));
        };

        const PatternMatch m = matchPattern(line, e, i, table[0]);
        if (m.matched) {
            if (quietBefore && hasAfter && !quietAfter) {
                if (!found.startFound) {
                    record(m, true);
                    found.start = makeStartHit(line, m.first, m.second, false);
                    found.startFound = true;
                }
            } else if (quietAfter && !quietBefore) {
                if (!found.stopFound) {
                    record(m, false);
                    found.stop = makeStopHit(line, m.first, m.second, false);
                    found.stopFound = true;
                }
            }
        }
        const PatternMatch r = matchPattern(line, e, i, table[1]);
        if (r.matched) {
            // In the mirrored case the sides swap: the start has its quiet zone after it. Quiet on
            // both sides, or on neither, gives no hit in either case.
            if (quietAfter && !quietBefore) {
                if (!found.startFound) {
                    record(r, true);
                    found.start = makeStartHit(line, r.first, r.second, true);
                    found.startFound = true;
                }
            } else if (quietBefore && !quietAfter) {
                if (!found.stopFound) {
                    record(r, false);
                    found.stop = makeStopHit(line, r.first, r.second, true);
                    found.stopFound = true;
                }
            }
        }
    }
    return found.startFound || found.stopFound ? ScanStatus::kSuccess : ScanStatus::kNoStartStop;
}

}  // namespace qzx::scanline
