#pragma once
// The interface of every symbol reader of the decoder family.

#include "barcode/common/Binarizer.h"
#include "barcode/common/DecodeOptions.h"
#include "barcode/common/DecodedSymbol.h"

namespace qzx::barcode {

using DecodeResult = Result<CountedHandle<DecodedSymbol>>;

class SymbolReader : public CountedObject {
public:
    /// Decodes with `defaultDecodeOptions()`.
    virtual DecodeResult decode(BinaryImage& image) { return decode(image, defaultDecodeOptions()); }
    /// Decodes one symbol. Failures carry status 0; a successful result always
    /// holds a symbol. The image is lent for the call; the options (and the
    /// sink reference they hold) are the caller's. (Derived readers add
    /// `using SymbolReader::decode;`.)
    virtual DecodeResult decode(BinaryImage& image, const DecodeOptions& options) = 0;
};

using SymbolReaderHandle = CountedHandle<SymbolReader>;

}  // namespace qzx::barcode
