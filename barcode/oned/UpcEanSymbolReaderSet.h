#pragma once
// The EAN/UPC readers the option bits select, tried in order on each row.

#include "barcode/oned/UpcEanSymbolReader.h"

#include <vector>

namespace qzx::barcode {

class UpcEanSymbolReaderSet : public LinearSymbolReader {
public:
    /// EAN-13 (or else UPC-A), EAN-8, UPC-E as the bits ask; EAN-13, EAN-8
    /// and UPC-E when no EAN/UPC bit is set.
    explicit UpcEanSymbolReaderSet(const DecodeOptions& options);

    /// The first member's result; an EAN-13 symbol whose first digit is 0 is
    /// reported as UPC-A.
    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;

    const std::vector<CountedHandle<UpcEanSymbolReader>>& readers() const noexcept { return readers_; }

private:
    std::vector<CountedHandle<UpcEanSymbolReader>> readers_;
};

}  // namespace qzx::barcode
