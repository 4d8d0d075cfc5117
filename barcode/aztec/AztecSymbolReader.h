#pragma once
// The Aztec member of the symbol decoder set: finds one Aztec symbol in a
// thresholded image, samples it and decodes it. The decode options are not
// used (no points go to a point sink).

#include "barcode/aztec/AztecDecoder.h"
#include "barcode/common/SymbolReader.h"
#include "barcode/common/SymbolRegionLocator.h"

namespace qzx::barcode {

class AztecSymbolReader : public SymbolReader {
public:
    AztecSymbolReader();

    /// A `DecodedSymbol` of format Aztec with the text, the raw bytes (the
    /// same bytes), the four symbol corners as found and the byte segments.
    DecodeResult decode(BinaryImage& image) override;
    /// The same as decode(image): the options are not used.
    DecodeResult decode(BinaryImage& image, const DecodeOptions& options) override;

    const AztecDecoder& decoder() const noexcept { return *decoder_; }

    /// Factory for the decoder sets.
    static SymbolReaderHandle create(const DecodeOptions& options);

private:
    /// Decodes a detection made on the whole image or on `region` of it.
    DecodeResult decodeOutcome(const CountedHandle<AztecDetectOutcome>& outcome, const SymbolRegion* region);

    CountedHandle<AztecDecoder> decoder_;
};

}  // namespace qzx::barcode
