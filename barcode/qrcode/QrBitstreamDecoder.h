#pragma once
// Turns the corrected data codewords of a QR Code symbol into its text: a
// sequence of segments, each introduced by a 4-bit mode indicator. The text
// is a byte string; nothing is converted: digits and alphanumeric characters
// are ASCII, byte segments stay as they are, Kanji stays Shift_JIS and Hanzi
// GB2312, whatever ECI designator the symbol carries.

#include <array>
#include <cstdint>
#include <string_view>

#include "barcode/common/BitReader.h"
#include "barcode/common/CountedArrays.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/Result.h"
#include "barcode/qrcode/QrFormatInfo.h"

namespace qzx::barcode {

struct QrSegmentMode {
    std::array<int32_t, 3> countBits;  // versions 1-9, 10-26, 27-40
    std::string_view name;

    /// Character-count width for a version.
    int32_t countBitsFor(int32_t version) const noexcept {
        return version < 10 ? countBits[0] : version < 27 ? countBits[1] : countBits[2];
    }

    /// The mode of a 4-bit indicator; null for 14 and 15. Indicators 6, 10,
    /// 11 and 12 give the "INVALID_MODE" record.
    static const QrSegmentMode* forIndicator(uint32_t indicator) noexcept;

    enum Indicator : uint32_t {
        kTerminator = 0,
        kNumeric = 1,
        kAlphanumeric = 2,
        kStructuredAppend = 3,
        kByte = 4,
        kFnc1First = 5,
        kEci = 7,
        kKanji = 8,
        kFnc1Second = 9,
        kHanzi = 13,
    };
};

class QrBitstreamDecoder {
public:
    /// Decodes the data codewords of a symbol of `version` (1..40). The
    /// outcome carries the text, a copy of its bytes as raw bytes, the byte
    /// segments in order and the level's name. Any malformed segment (a bad
    /// indicator, too few bits, a value out of range, an unknown ECI
    /// designator, a Hanzi subset other than GB2312) fails the whole decode.
    static Result<CountedHandle<SymbolDecodeOutcome>> decode(const ByteArrayHandle& bytes, int32_t version,
                                                             const QrEcLevel& level);

    /// Hanzi subset indicator of GB2312, the only subset read.
    static constexpr uint32_t kHanziSubsetGb2312 = 1;
};

}  // namespace qzx::barcode
