#pragma once
// The Data Matrix member of the symbol decoder set: finds one symbol in a
// thresholded image, reports its corners to the options' point sink and
// decodes it.

#include "barcode/common/SymbolReader.h"
#include "barcode/datamatrix/DataMatrixDecoder.h"

namespace qzx::barcode {

class DataMatrixSymbolReader : public SymbolReader {
public:
    using SymbolReader::decode;
    /// A `DecodedSymbol` of format Data Matrix with the text, the corrected
    /// data codewords as raw bytes and the corners top-left, bottom-left,
    /// top-right, bottom-right. The corners go to the options' sink (then one
    /// flush) as soon as a symbol is located, whether or not it then decodes.
    DecodeResult decode(BinaryImage& image, const DecodeOptions& options) override;

    /// Factory for the decoder sets.
    static SymbolReaderHandle create(const DecodeOptions& options);

private:
    DataMatrixDecoder decoder_;
};

}  // namespace qzx::barcode
