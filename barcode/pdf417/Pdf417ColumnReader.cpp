/*
 * Turns grey profiles taken across a codeword column into codewords. Each profile is reduced to
 * nine edges, the edges to eight whole module widths that sum to 17, and the widths to a bar
 * pattern that is looked up in the table. A profile that fails on the way yields an unread
 * codeword, so results stay aligned with the profiles. The edge lists are members reused by every
 * call, so one reader cannot serve two threads at once. The bar and space corrections must be set
 * before codewords are read.
 */
#include "barcode/pdf417/Pdf417ColumnReader.h"

#include "barcode/pdf417/Pdf417PatternTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qzx::barcode {

namespace {

// PDF417 uses just these three of the nine possible clusters, in turn from row to row.
bool validCluster(int32_t c) { return c == 0 || c == 3 || c == 6; }

/// Moves one module between bar k and its neighbour so that the cluster
/// changes by one in the given direction; the cheapest move wins.
bool repairCluster(std::array<int32_t, 8>& w, std::array<float, 8>& raw, bool down, float& cost) {
    // Stays infinite, and is handed out as the cost, when no move is possible.
    float best = std::numeric_limits<float>::infinity();
    int grown = -1, shrunk = -1;
    for (int k = 0; k <= 6; k += 2) {
        // Bars 0 and 4 count positively in the cluster, bars 2 and 6 negatively.
        const bool barGrows = (k == 0 || k == 4) != down;
        for (const int neighbour : {k - 1, k + 1}) {
            if (neighbour < 0) continue;
            const int g = barGrows ? k : neighbour;
            const int s = barGrows ? neighbour : k;
            // Keeps both widths within 1 to 6 modules; the sum of 17 is untouched because one
            // gains what the other loses.
            if (w[static_cast<size_t>(g)] >= 6 || w[static_cast<size_t>(s)] < 2) continue;
            // The cost is how far the new widths lie from the measured ones. Growing a 2 measured
            // as 2.4 and shrinking a 3 measured as 2.6 costs 0.6 + 0.6 = 1.2.
            const float c = (static_cast<float>(w[static_cast<size_t>(g)] + 1) - raw[static_cast<size_t>(g)]) +
                            (raw[static_cast<size_t>(s)] - static_cast<float>(w[static_cast<size_t>(s)] - 1));
            if (c < best) {
                best = c;
                grown = g;
                shrunk = s;
            }
        }
    }
    cost = best;
    if (grown < 0) return false;
    w[static_cast<size_t>(grown)] += 1;
    w[static_cast<size_t>(shrunk)] -= 1;
    raw[static_cast<size_t>(grown)] = static_cast<float>(w[static_cast<size_t>(grown)]);
    raw[static_cast<size_t>(shrunk)] = static_cast<float>(w[static_cast<size_t>(shrunk)]);
    return true;
}

}  // namespace

Pdf417ColumnReader::Pdf417ColumnReader(Ref<mv::PixelConverter> converter) : extractor_(std::move(converter)) {
    extractor_.selectParameters(0);
    barStarts_.positions.reserve(40);
    barEnds_.positions.reserve(40);
    merged_.positions.reserve(30);
}

// Leaves the edge positions in `edges`, in order along the profile. With `pattern` set the merged
// edges are the result; otherwise the bar start that closes the codeword is added as the ninth.
int Pdf417ColumnReader::findEdges(const std::vector<uint8_t>& profile, std::vector<float>& edges, bool pattern) {
    edges.clear();
    if (profile.empty()) return scanline::ScanStatus::kNothingFound;
    const cv::Mat line(1, static_cast<int>(profile.size()), CV_8UC1, const_cast<uint8_t*>(profile.data()));
    const int startEnds = pattern ? 0 : static_cast<int>(profile.size() / 17);
    const int status = extractor_.findEdgesBothPolarities(line, startEnds, true, barStarts_, barEnds_);
    if (status != scanline::ScanStatus::kSuccess) return status;
    const size_t wanted = pattern ? kPatternEdges : kCodewordEdges;
    extractor_.mergeEdges(barStarts_, barEnds_, false, merged_);
    // Surplus edges are removed by dropping the weakest bar end and merging again, until the count
    // fits or no bar ends remain. Too few edges cannot be mended and fail below.
    while (merged_.size() > wanted && barEnds_.size() > 0) {
        const auto weakest = std::min_element(barEnds_.strengths.begin(), barEnds_.strengths.end());
        const auto at = weakest - barEnds_.strengths.begin();
        barEnds_.strengths.erase(weakest);
        barEnds_.positions.erase(barEnds_.positions.begin() + at);
        extractor_.mergeEdges(barStarts_, barEnds_, false, merged_);
    }
    if (merged_.size() != wanted) return scanline::ScanStatus::kNothingFound;
    edges = merged_.positions;
    if (pattern) return scanline::ScanStatus::kSuccess;
    // The closing edge: the strongest bar start at or after the last edge,
    // the later one on equal strength.
    const float last = edges.back();
    int best = -1;
    // Runs from the back, so the strict comparison keeps the later of two equally strong edges.
    for (size_t i = barStarts_.size(); i-- > 0;) {
        if (barStarts_.positions[i] < last) break;
        if (best < 0 || barStarts_.strengths[i] > barStarts_.strengths[static_cast<size_t>(best)]) {
            best = static_cast<int>(i);
        }
    }
    if (best < 0) return scanline::ScanStatus::kNothingFound;
    edges.push_back(barStarts_.positions[static_cast<size_t>(best)]);
    return scanline::ScanStatus::kSuccess;
}

// Appends one entry per profile without clearing `codewords`, so several calls can build up one
// list.
void Pdf417ColumnReader::readCodewords(const std::vector<std::vector<uint8_t>>& profiles,
                                       std::vector<Pdf417Codeword>& codewords) {
    for (const std::vector<uint8_t>& profile : profiles) {
        if (findEdges(profile, edges_, false) != scanline::ScanStatus::kSuccess || edges_.size() != 9) {
            codewords.push_back(unreadCodeword());
            continue;
        }
        std::array<float, 9> e{};
        std::copy(edges_.begin(), edges_.end(), e.begin());
        codewords.push_back(codewordFromEdges(e));
    }
}

// Differs from a default codeword, which is an erasure with value -1: here value and cluster are
// -2 and the erasure flag is off.
Pdf417Codeword Pdf417ColumnReader::unreadCodeword() {
    Pdf417Codeword cw;
    cw.value = -2;
    cw.cluster = -2;
    cw.erasure = false;
    cw.unread = true;
    cw.widths.fill(0);
    cw.rawWidths.fill(0.0f);
    return cw;
}

int32_t Pdf417ColumnReader::clusterOf(const std::array<int32_t, 8>& w) {
    // The remainder of a negative number is negative in C++, so 9 is added: bars 1, 4, 1, 1 give
    // -3 and thus cluster 6.
    return ((w[0] - w[2] + w[4] - w[6]) % 9 + 9) % 9;
}

Pdf417Codeword Pdf417ColumnReader::codewordFromEdges(const std::array<float, 9>& edges) const {
    const float span = edges[8] - edges[0];
    if (!(span > 0.0f) || !std::isfinite(span)) return unreadCodeword();
    Pdf417Codeword cw;
    cw.erasure = false;
    std::array<float, 8> error{};
    int32_t sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (!(edges[i + 1] > edges[i])) return unreadCodeword();
        // Scales the nine edges to 17 modules and takes off the correction for bars or spaces.
        // With a span of 34 pixels, a 5 pixel bar is 2.5 modules; a correction of 0.2 leaves 2.3,
        // rounded to 2 with error 0.3.
        cw.rawWidths[i] = (edges[i + 1] - edges[i]) * 17.0f / span - (i % 2 == 0 ? barCorrection : spaceCorrection);
        cw.widths[i] = static_cast<int32_t>(std::lround(cw.rawWidths[i]));
        error[i] = std::fabs(static_cast<float>(cw.widths[i]) - cw.rawWidths[i]);
        sum += cw.widths[i];
    }
    if (sum < 14 || sum > 20) return unreadCodeword();
    // While the sum is not 17, the element with the largest rounding error moves by one module.
    // Its error is then cleared, even if its width could not move, so that the next step turns to
    // another element.
    for (int step = 0; step < 5 && sum != 17; ++step) {
        size_t worst = 0;
        for (size_t i = 1; i < 8; ++i) {
            if (error[i] > error[worst]) worst = i;
        }
        int32_t& w = cw.widths[worst];
        if (sum < 17 && w < 6) {
            ++w;
            cw.rawWidths[worst] = static_cast<float>(w) - error[worst];
            ++sum;
        } else if (sum > 17 && w >= 2) {
            --w;
            cw.rawWidths[worst] = static_cast<float>(w) + error[worst];
            --sum;
        }
        error[worst] = 0.0f;
    }
    if (sum != 17) return unreadCodeword();
    // Rounding alone can give widths outside 1 to 6, and a sum of 17 does not rule that out.
    for (const int32_t w : cw.widths) {
        if (w < 1 || w > 6) return unreadCodeword();
    }

    cw.cluster = clusterOf(cw.widths);
    if (!validCluster(cw.cluster)) {
        // Every invalid cluster is one step from a valid one: 1, 4 and 7 go down, 2, 5 and 8 go
        // up, with 8 wrapping round to 0. If no module can move, the cluster stays invalid and the
        // lookup still runs.
        const bool down = validCluster((cw.cluster + 8) % 9) || !validCluster((cw.cluster + 1) % 9);
        if (repairCluster(cw.widths, cw.rawWidths, down, cw.cost)) cw.cluster = clusterOf(cw.widths);
    }

    uint32_t pattern = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Builds 17 bits from the left, ones for bars and zeros for spaces: widths 2, 1, 3 begin
        // 110111.
        for (int32_t m = 0; m < cw.widths[i]; ++m) pattern = pattern << 1 | (i % 2 == 0 ? 1u : 0u);
    }
    cw.value = Pdf417PatternTable::valueOf(pattern);
    return cw;
}

}  // namespace qzx::barcode
