#pragma once
// The structure of the 40 QR Code versions: dimension, alignment pattern
// centres, error-correction block layouts per level, version information
// codes and the function modules that carry no data.

#include <array>
#include <cstdint>
#include <vector>

#include "barcode/common/BitGrid.h"
#include "barcode/common/Result.h"
#include "barcode/qrcode/QrFormatInfo.h"

namespace qzx::barcode {

struct QrEcBlockGroup {
    int32_t blocks = 0;
    int32_t dataCodewords = 0;  // per block
};

struct QrEcBlockLayout {
    int32_t ecCodewordsPerBlock = 0;
    std::array<QrEcBlockGroup, 2> groups{};  // the second has 0 blocks when unused
    /// Error-correction codewords of each block that only guard against
    /// misdecoding (small symbols); they are not used for correction.
    int32_t misdecodeProtection = 0;

    int32_t blockCount() const noexcept { return groups[0].blocks + groups[1].blocks; }
    int32_t dataCodewords() const noexcept {
        return groups[0].blocks * groups[0].dataCodewords + groups[1].blocks * groups[1].dataCodewords;
    }
    /// Codewords a block may have wrong and still be corrected.
    int32_t correctableErrorsPerBlock() const noexcept { return (ecCodewordsPerBlock - misdecodeProtection) / 2; }
};

class QrVersionSpec {
public:
    static constexpr int32_t kMinVersion = 1;
    static constexpr int32_t kMaxVersion = 40;

    /// The version record for 1 <= n <= 40, else failure.
    static Result<const QrVersionSpec*> byNumber(int32_t n) noexcept;

    /// The version whose 18-bit information code is nearest to `bits` (an
    /// exact match, else the smallest distance with the lowest version on a
    /// tie) when at most 3 bits away; failure otherwise.
    static Result<const QrVersionSpec*> decodeVersionInfo(uint32_t bits) noexcept;

    /// The 18-bit version information code of versions 7..40 (0 below).
    static uint32_t versionInfoCode(int32_t version) noexcept;

    uint32_t number() const noexcept { return number_; }
    int32_t dimension() const noexcept { return 4 * static_cast<int32_t>(number_) + 17; }
    const std::vector<int32_t>& alignmentCentres() const noexcept { return alignmentCentres_; }
    const QrEcBlockLayout& layout(const QrEcLevel& level) const noexcept { return layouts_[level.ordinal & 3]; }
    uint32_t totalCodewords() const noexcept { return totalCodewords_; }

    /// A dimension x dimension grid with every function module set (finder
    /// patterns with separators and format areas, alignment patterns, timing
    /// patterns and, from version 7, the version information blocks).
    CountedHandle<BitGrid> buildFunctionPattern() const;

    QrVersionSpec(uint32_t number, std::vector<int32_t> alignmentCentres, std::array<QrEcBlockLayout, 4> layouts);

private:
    uint32_t number_;
    std::vector<int32_t> alignmentCentres_;
    std::array<QrEcBlockLayout, 4> layouts_;
    uint32_t totalCodewords_;
};

}  // namespace qzx::barcode
