#pragma once
// Finds the three finder patterns of a QR Code symbol in a thresholded image:
// rows are scanned for the 1:1:3:1:1 dark-light ratio, hits are confirmed
// across the scan direction and merged, then the best three are chosen and
// ordered bottom-left, top-left, top-right. Coordinates are image pixels, x
// to the right, y downwards.

#include <array>
#include <vector>

#include "barcode/common/BitGrid.h"
#include "barcode/common/DecodeOptions.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/Result.h"

namespace qzx::barcode {

class QrFinderCandidate : public SymbolPoint {
public:
    QrFinderCandidate(float x, float y, float estimatedModuleSize, int32_t count = 1) noexcept
        : SymbolPoint(x, y), estimatedModuleSize_(estimatedModuleSize), count_(count) {}

    float estimatedModuleSize() const noexcept { return estimatedModuleSize_; }
    /// How many row hits were merged into the candidate.
    int32_t count() const noexcept { return count_; }

private:
    float estimatedModuleSize_;
    int32_t count_;
};

using QrFinderCandidateHandle = CountedHandle<QrFinderCandidate>;

class QrFinderTriple : public CountedObject {
public:
    /// From an ordered list: bottom-left, top-left, top-right.
    explicit QrFinderTriple(const std::array<QrFinderCandidateHandle, 3>& ordered)
        : bottomLeft(ordered[0]), topLeft(ordered[1]), topRight(ordered[2]) {}

    QrFinderCandidateHandle bottomLeft;
    QrFinderCandidateHandle topLeft;
    QrFinderCandidateHandle topRight;
};

class QrFinderSearch {
public:
    using RunCounts = std::array<int32_t, 5>;

    /// Cap on the candidates kept for the triple scoring.
    static constexpr size_t kMaxScoredCandidates = 40;
    /// Cap on the candidates a search creates; further hits that merge with
    /// none of them are dropped.
    static constexpr size_t kMaxCandidates = 1024;

    QrFinderSearch(CountedHandle<BitGrid> grid, CountedHandle<SymbolPointSink> sink)
        : grid_(std::move(grid)), sink_(std::move(sink)) {}

    /// A tolerant search accepts one-module runs within three quarters of a
    /// module (instead of half) and also confirms a row hit whose cross
    /// checks fail on the exact centre column or row but pass on a
    /// neighbouring one: on modules of about two pixels one pixel taken by a
    /// neighbour, or one noisy pixel, hides a finder pattern. Used for a
    /// second look when the regular search gave no symbol.
    void setTolerant(bool tolerant) noexcept { tolerant_ = tolerant; }

    /// The whole search: row scan, selection of the best three and their
    /// order. Option bit 31 (thorough) scans every third row to the bottom.
    Result<CountedHandle<QrFinderTriple>> find(const DecodeOptions& options);

    /// Five runs dark, light, dark, light, dark in the ratio 1:1:3:1:1.
    static bool crossRatioTest(const RunCounts& counts) noexcept;
    /// The same ratio with the tolerant search's wider margins.
    static bool tolerantRatioTest(const RunCounts& counts) noexcept;

    /// After a regular search: whether a tolerant search of the same grid
    /// could find anything. A tolerant search scans the same rows as long as
    /// nothing is confirmed, so it can only find a candidate where the
    /// regular search confirmed one or passed a run set the tolerant ratio
    /// accepts.
    bool tolerantEvidence() const noexcept { return tolerantEvidence_; }

    /// Confirms a row hit ending at column j of row i across the scan
    /// direction, then merges it into an equal candidate or appends it.
    bool confirmCandidate(int32_t i, int32_t j, const RunCounts& counts);

    /// The best three candidates in list order, or failure.
    Result<std::array<QrFinderCandidateHandle, 3>> selectBest();

    /// Other plausible triples for a second look when the chosen one does not
    /// decode (perspective makes the far finder pattern look smaller, and
    /// the outlier filter may drop it): every triple of the candidates
    /// (at most kMaxScoredCandidates, most often confirmed first) whose
    /// module sizes agree within a factor of kMaxSizeRatio, best triangle
    /// first, leaving out the triple `except`; ordered.
    std::vector<CountedHandle<QrFinderTriple>> alternativeTriples(size_t maxTriples,
                                                                  const QrFinderTriple& except) const;

    static constexpr float kMaxSizeRatio = 1.6f;

    /// Orders three centres as bottom-left, top-left, top-right.
    static std::array<QrFinderCandidateHandle, 3> orderTriple(const std::array<QrFinderCandidateHandle, 3>& triple);

    const std::vector<QrFinderCandidateHandle>& candidates() const noexcept { return candidates_; }

    /// Rows between scanned rows at the start of a search of an image of
    /// `height` rows.
    static int32_t initialRowStep(int32_t height, bool thorough) noexcept;

private:
    /// crossRatioTest, or its tolerant form in a tolerant search.
    bool ratioTest(const RunCounts& counts) const noexcept;
    /// Counts the five runs of a finder pattern through `start` along one
    /// line (column `across` when `vertical`, else row `across`) and returns
    /// the pattern's centre on that line, or NAN when the runs are cut off by
    /// the image edge, longer than `maxCount`, fail the ratio test, or total
    /// `slackFifths` fifths of `originalTotal` or more away from it.
    float crossCheck(bool vertical, int32_t start, int32_t across, int32_t maxCount, int32_t originalTotal,
                     int32_t slackFifths) const;
    /// Tests the window of five runs that a light pixel at column j of row i
    /// ends and confirms it; notes the tolerant search's evidence.
    bool testWindow(int32_t i, int32_t j, const RunCounts& counts);
    /// The first candidate from `from` on whose row lies within `distance`
    /// of `row`, or the number of candidates.
    size_t nearRow(float row, float distance, size_t from) const noexcept;
    int32_t rowSkip();
    bool enoughConfirmed() const;

    CountedHandle<BitGrid> grid_;
    std::vector<QrFinderCandidateHandle> candidates_;
    std::vector<float> candidateRows_;  // y of each candidate, in list order
    bool skippedAhead_ = false;
    bool tolerant_ = false;
    bool tolerantEvidence_ = false;
    CountedHandle<SymbolPointSink> sink_;
};

}  // namespace qzx::barcode
