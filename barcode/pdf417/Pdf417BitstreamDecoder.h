#pragma once
// Turns the corrected data codewords of a PDF417 symbol into text and byte
// segments: text compaction with its four sub-modes and the byte shift,
// byte compaction (901 and 924) and numeric compaction. ECI designators
// (925 to 927) and their parameters are consumed without producing text; a
// macro control block (928 up to the end of the data) is consumed too.

#include "barcode/common/CountedArrays.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/Result.h"

#include <string>

namespace qzx::barcode {

class Pdf417BitstreamDecoder {
public:
    static constexpr int32_t kTextLatch = 900;
    static constexpr int32_t kByteLatch = 901;
    static constexpr int32_t kNumericLatch = 902;
    static constexpr int32_t kByteShift = 913;
    static constexpr int32_t kMacroOptionalField = 923;
    static constexpr int32_t kMacroTerminator = 922;
    static constexpr int32_t kByteLatchSix = 924;
    static constexpr int32_t kEciUserDefined = 925;
    static constexpr int32_t kEciGeneralPurpose = 926;
    static constexpr int32_t kEciCharacterSet = 927;
    static constexpr int32_t kMacroControlBlock = 928;

    /// Decodes codewords[1 .. L - 1], L = codewords[0] (the symbol length
    /// descriptor, which counts itself). The outcome's text holds every
    /// character and byte in order; each byte segment starts with a kind
    /// flag (1 for bytes of byte compaction, 0 otherwise) followed by its
    /// bytes, and the segments joined without their flags equal the text.
    /// Fails for L < 1 or L beyond the codewords, a codeword above 928, a
    /// byte shift or ECI without its parameter inside the data, a byte group
    /// whose value exceeds six bytes and a numeric group without its leading 1.
    static Result<CountedHandle<SymbolDecodeOutcome>> decode(const IntArrayHandle& codewords);

    /// The decimal digits of a numeric compaction group of 1 to 15 base-900
    /// digits without its leading '1'; fails when the value does not begin
    /// with 1 or the group is empty or too long.
    static Result<std::string> numericGroup(const int32_t* digits, size_t count);
};

}  // namespace qzx::barcode
