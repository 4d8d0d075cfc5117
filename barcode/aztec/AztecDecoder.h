#pragma once
// Turns the sampled module grid of one Aztec symbol into text, raw bytes and
// byte segments: removes the reference grid of full-size symbols, reads the
// data layers, corrects the codewords, removes the stuffed bits and
// interprets the bits with the character modes. The reader runs the steps in
// the order removeReferenceGrid (full-size symbols only), readLayerBits,
// correctCodewords, decodeText.

#include "barcode/aztec/AztecDetector.h"
#include "barcode/common/BitGrid.h"
#include "barcode/common/BitRow.h"
#include "barcode/common/DecodedSymbol.h"

namespace qzx::barcode {

class AztecDecoder : public CountedObject {
public:
    /// A grid without the reference-grid rows and columns (every 16th from
    /// the centre).
    Result<CountedHandle<BitGrid>> removeReferenceGrid(const BitGrid& grid) const;

    /// The bits of the data layers, outermost layer first. Fails for a layer
    /// count the symbol tables do not cover. Sets codewordCount().
    Result<CountedHandle<BitRow>> readLayerBits(const BitGrid& grid, bool compact, int32_t layers);

    /// The corrected data bits, stuffed bits removed, packed from the start
    /// into codewordSize() x dataBlocks bits. Fails when the codewords cannot
    /// be corrected, when `dataBlocks` exceeds the symbol's codewords, or on
    /// a data codeword whose bits are all equal. Sets codewordSize() and
    /// stuffedBitCount().
    Result<CountedHandle<BitRow>> correctCodewords(const BitRow& bits, bool compact, int32_t layers,
                                                   int32_t dataBlocks);

    /// Text, raw bytes (the same bytes) and byte segments (each starting
    /// with a marker byte: 0 for characters, 1 for binary-shift bytes) of the
    /// corrected bits. Never fails: data that ends in the middle of a code
    /// yields what was decoded up to there. FLG(0) gives the group separator
    /// 0x1D; an ECI designator, FLG(1) to FLG(6), is consumed.
    CountedHandle<SymbolDecodeOutcome> decodeText(const BitRow& corrected, int32_t codewordSize, int32_t dataBlocks,
                                                  int32_t stuffedBitCount) const;

    /// n bits from `start`, most significant first; bits past the row read 0.
    static uint32_t readCode(const BitRow& bits, uint64_t start, int32_t n) noexcept;

    int32_t codewordCount() const noexcept { return codewordCount_; }
    int32_t codewordSize() const noexcept { return codewordSize_; }
    int32_t stuffedBitCount() const noexcept { return stuffedBitCount_; }

    /// The last successful detection (kept until the next one).
    const CountedHandle<AztecDetectOutcome>& lastOutcome() const noexcept { return lastOutcome_; }
    void setLastOutcome(CountedHandle<AztecDetectOutcome> outcome) { lastOutcome_ = std::move(outcome); }

private:
    int32_t codewordCount_ = 0;
    int32_t codewordSize_ = 0;
    CountedHandle<AztecDetectOutcome> lastOutcome_;
    int32_t stuffedBitCount_ = 0;
};

}  // namespace qzx::barcode
