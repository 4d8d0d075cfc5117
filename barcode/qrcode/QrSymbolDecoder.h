#pragma once
// Decodes a sampled QR Code module grid: format and version information,
// data mask removal, codeword reading, de-interleaving into error-correction
// blocks, Reed-Solomon correction and the bit-stream decoding. A grid that
// fails is tried once more mirrored about its main diagonal.

#include <algorithm>
#include <optional>
#include <vector>

#include "barcode/common/BitGrid.h"
#include "barcode/common/CountedArrays.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/ReedSolomonCorrector.h"
#include "barcode/common/Result.h"
#include "barcode/qrcode/QrFormatInfo.h"
#include "barcode/qrcode/QrVersionSpec.h"

namespace qzx::barcode {

/// Reads format information, version information and codewords from one
/// sampled grid, remembering what it has read.
class QrCodewordReader {
public:
    explicit QrCodewordReader(CountedHandle<BitGrid> grid) : grid_(std::move(grid)) {}

    Result<QrFormatInfo> readFormatInfo();
    Result<const QrVersionSpec*> readVersionInfo();
    /// Codewords in placement order, the function modules of `version`
    /// skipped; fails unless exactly the version's total results.
    Result<ByteArrayHandle> readCodewords(const QrVersionSpec& version);

    /// Forgets the cached version and format.
    void forget() noexcept {
        cachedVersion_ = nullptr;
        cachedFormat_.reset();
    }

    BitGrid& grid() noexcept { return *grid_; }
    int32_t dimension() const noexcept { return static_cast<int32_t>(grid_->width()); }

private:
    CountedHandle<BitGrid> grid_;
    const QrVersionSpec* cachedVersion_ = nullptr;
    std::optional<QrFormatInfo> cachedFormat_;
};

struct QrCodewordBlock {
    int32_t dataCodewords = 0;
    std::vector<int32_t> codewords;  // data, then error correction

    /// Splits the interleaved codewords of a symbol into its blocks; fails
    /// when the codeword count does not match the layout.
    static Result<std::vector<QrCodewordBlock>> deinterleave(const std::vector<uint8_t>& codewords,
                                                             const QrVersionSpec& version, const QrEcLevel& level);
};

class QrSymbolDecoder {
public:
    QrSymbolDecoder() : corrector_(GaloisField::qrCode()) {}

    /// The outcome of a sampled square grid (at least 21 modules, 1 mod 4).
    /// The grid is changed: it is unmasked and, for the second attempt,
    /// mirrored.
    Result<CountedHandle<SymbolDecodeOutcome>> decode(const CountedHandle<BitGrid>& grid);

    /// One attempt on the grid of `reader`.
    Result<CountedHandle<SymbolDecodeOutcome>> decodeOnce(QrCodewordReader& reader);

    /// Corrects one block in place. Fails when the block holds more wrong
    /// codewords than the level can correct (the misdecode-protection
    /// codewords of small symbols are not spent on correction).
    Result<void> correctBlock(QrCodewordBlock& block, int32_t maxCorrections) const;

    /// Number of codewords the last successful decode corrected.
    int32_t lastCorrections() const noexcept { return lastCorrections_; }

private:
    ReedSolomonCorrector corrector_;
    int32_t lastCorrections_ = 0;
    bool unmasked_ = false;  // the current attempt has removed the data mask
};

}  // namespace qzx::barcode
