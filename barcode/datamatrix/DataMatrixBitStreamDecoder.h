#pragma once
// Interprets the data codewords of a Data Matrix (ECC 200) symbol with the
// encodation modes ASCII, C40, Text, ANSI X12, EDIFACT and Base 256.

#include "barcode/common/CountedArrays.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/Result.h"

namespace qzx::barcode {

class DataMatrixBitStreamDecoder {
public:
    /// The text of the data codewords, as a byte string. FNC1 and the macro
    /// header and trailer of codewords 236 and 237 appear as their control
    /// characters (GS 0x1D, RS 0x1E, EOT 0x04); the parameters of ECI and
    /// structured-append codewords are consumed without producing text.
    /// `rawBytes` of the outcome is `dataBytes`; it has no byte segments.
    /// Fails on an invalid codeword or when a read runs out of data.
    static Result<CountedHandle<SymbolDecodeOutcome>> decode(const ByteArrayHandle& dataBytes);
};

}  // namespace qzx::barcode
