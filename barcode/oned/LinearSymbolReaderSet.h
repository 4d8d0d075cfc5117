#pragma once
// The group of linear readers that the decoder set runs for the linear
// option bits. Each row is tried with every member, forwards and then
// mirrored, before the scan moves to the next row.

#include "barcode/oned/LinearSymbolReader.h"

#include <vector>

namespace qzx::barcode {

class LinearSymbolReaderSet : public LinearSymbolReader {
public:
    /// EAN/UPC (any of their bits), Code 39, Code 128, ITF in this order, as
    /// the bits ask; all four when no linear bit is set.
    explicit LinearSymbolReaderSet(const DecodeOptions& options);

    /// The first member's result on this row.
    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;
    /// The same, each member handed the mirrored row as well.
    DecodeResult readRow(int32_t rowNumber, BitRow& row, const BitRow& mirrored) override;

    const std::vector<CountedHandle<LinearSymbolReader>>& readers() const noexcept { return readers_; }

    /// The group for `options`, as the decoder set's linear reader factory.
    static SymbolReaderHandle create(const DecodeOptions& options);

private:
    std::vector<CountedHandle<LinearSymbolReader>> readers_;
};

}  // namespace qzx::barcode
