#pragma once
// Base of the one-dimensional symbol readers. A linear reader decodes one
// thresholded row at a time; the row scan here feeds it rows from the middle
// of the image outwards, each row forwards and then mirrored (so symbols
// printed upside down are read too). Rows are thresholded at four samples
// per pixel (FineRowSampler), so that modules of one and a half pixels keep
// their widths; a row partly in shadow is read again against local levels.
// In thorough mode the rows between the quick scan's are read only near
// patches of stripes that lie across them (StripeEvidence), and the scan
// goes on over the columns of the image (its transposed view) and then
// along lines turned by 30 and 60 degrees either way, again only through
// patches of stripes that lie across those lines: a frame without any
// reads the quick scan's rows only. Reads of the
// symbologies with weak checks (ITF, UPC-E, EAN-8) count only when
// neighbouring parallel lines read the same text. The
// measuring primitives that every linear reader uses live here as well.

#include "barcode/common/SymbolReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace qzx::barcode {

class LinearSymbolReader : public SymbolReader {
public:
    /// Score of a pattern variance that does not match at all.
    static constexpr uint32_t kNoMatch = 0x7FFFFFFF;

    using SymbolReader::decode;
    /// The row scan: rows around the middle of the image (15 rows, a 32nd
    /// of the height apart; in thorough mode every 256th of the height, those
    /// between the quick scan's rows only near stripes lying across them,
    /// then the columns, then turned lines). Points of a result are in the
    /// coordinates of `image`; they are handed to the options' sink.
    DecodeResult decode(BinaryImage& image, const DecodeOptions& options) override;

    /// Decodes the symbol on one thresholded row. The row may be changed
    /// while reading but is left as it was handed over.
    virtual DecodeResult readRow(int32_t rowNumber, BitRow& row) = 0;
    /// The same, with the row's mirror image at hand (`mirrored` holds the
    /// bits of `row` in reverse order), for readers that also search the
    /// row from its far end. By default `row` is read alone.
    virtual DecodeResult readRow(int32_t rowNumber, BitRow& row, const BitRow& mirrored) {
        return readRow(rowNumber, row);
    }

    /// How far run widths are from a pattern of relative widths, in fixed
    /// point with 8 fractional bits (lower is better). `maxIndividualVariance`
    /// (also scaled by 256, in units of one pattern unit) bounds every single
    /// run; kNoMatch when a run exceeds it or there are fewer pixels than
    /// pattern units.
    static uint32_t patternVariance(std::span<const uint32_t> counters, std::span<const uint32_t> pattern,
                                    uint32_t maxIndividualVariance) noexcept;

    /// Fills `counters` with the widths of the runs that begin at `start`
    /// (the first run has the colour of bit `start`). Fails when `start` is
    /// outside the row or the row ends before the last run has begun.
    static bool recordRunLengths(const BitRow& row, uint64_t start, std::span<uint32_t> counters) noexcept;

    enum class Window { Accept, Slide, Fail };

    /// Walks the runs of `row` from `start` (the first run has the colour of
    /// bit `start`) with a window of N runs. Each time the N-th run ends,
    /// `check(counters, patternStart, patternEnd)` decides: Accept ends the
    /// walk with success, Fail with failure, Slide moves the window on by two
    /// runs (so it always begins with a run of the first run's colour). The
    /// end of the row fails.
    template <size_t N, class Check>
    static bool slideWindow(const BitRow& row, uint64_t start, Check&& check) {
        const uint64_t size = row.size();
        if (start >= size) return false;
        uint32_t counters[N] = {};
        size_t filled = 0;
        uint64_t patternStart = start;
        uint64_t pos = start;
        bool dark = row.get(pos);
        while (pos < size) {
            const uint64_t runEnd = dark ? row.nextClear(pos) : row.nextSet(pos);
            if (runEnd >= size) return false;  // the run never ends inside the row
            counters[filled++] = static_cast<uint32_t>(runEnd - pos);
            if (filled == N) {
                switch (check(std::span<const uint32_t>(counters, N), patternStart, runEnd)) {
                    case Window::Accept: return true;
                    case Window::Fail: return false;
                    case Window::Slide: break;
                }
                patternStart += counters[0] + counters[1];
                for (size_t k = 2; k < N; ++k) counters[k - 2] = counters[k];
                counters[N - 2] = 0;
                counters[N - 1] = 0;
                filled = N - 2;
            }
            pos = runEnd;
            dark = !dark;
        }
        return false;
    }

protected:
    /// A successful result with two points on `rowNumber`.
    static DecodeResult makeResult(std::string text, bool textAsRawBytes, float x1, float x2, int32_t rowNumber,
                                   BarcodeType format);

private:
    class LineReader;
    class Stripes;

    /// One pass of the row scan over `view` (`rowStep` 0: the step the mode
    /// asks for), reading only the rows flagged in `wanted` when it is
    /// given; points in the view's coordinates.
    DecodeResult scanRows(const LuminanceView& view, bool thorough, int32_t rowStep = 0,
                          const std::vector<uint8_t>* wanted = nullptr);
    /// The passes of a thorough scan after the first: the columns, then
    /// lines at 30 and 60 degrees from the rows either way, each through the
    /// patches of stripes that lie across it.
    DecodeResult scanOtherDirections(const CountedHandle<LuminanceView>& view, Stripes& stripes);
};

// Inline: it runs for every window of runs on every row, and the pattern's
// length is then known where it is called.
inline uint32_t LinearSymbolReader::patternVariance(std::span<const uint32_t> counters,
                                                    std::span<const uint32_t> pattern,
                                                    uint32_t maxIndividualVariance) noexcept {
    if (counters.size() != pattern.size()) return kNoMatch;
    uint64_t total = 0;
    uint64_t patternLength = 0;
    for (size_t i = 0; i < counters.size(); ++i) {
        total += counters[i];
        patternLength += pattern[i];
    }
    if (patternLength == 0 || total < patternLength) return kNoMatch;
    // Widths stay far below 2^23 (a row is at most a few thousand pixels),
    // but the products are taken in 64 bits all the same.
    const uint64_t unitBarWidth = (total << 8) / patternLength;
    const uint64_t maxVariance = (static_cast<uint64_t>(maxIndividualVariance) * unitBarWidth) >> 8;
    uint64_t totalVariance = 0;
    for (size_t i = 0; i < counters.size(); ++i) {
        const int64_t counter = static_cast<int64_t>(counters[i]) << 8;
        const int64_t scaled = static_cast<int64_t>(pattern[i] * unitBarWidth);
        const uint64_t variance = static_cast<uint64_t>(std::llabs(counter - scaled));
        if (variance > maxVariance) return kNoMatch;
        totalVariance += variance;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(totalVariance / total, kNoMatch));
}

}  // namespace qzx::barcode
