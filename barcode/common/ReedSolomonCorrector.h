#pragma once
// Reed-Solomon error correction over a binary extension field: syndromes, the
// extended Euclidean algorithm for the error locator and evaluator, a root
// search for the error positions and Forney's formula for the magnitudes.

#include "barcode/common/GaloisField.h"

#include <vector>

namespace qzx::barcode {

class ReedSolomonCorrector {
public:
    explicit ReedSolomonCorrector(const GaloisField& field) noexcept : field_(&field) {}

    const GaloisField& field() const noexcept { return *field_; }

    /// Corrects `received` (data then `twoS` error-correction codewords) in
    /// place. Succeeds only when the corrected block is a codeword that
    /// differs from the received one in at most twoS / 2 positions; on
    /// failure the block is left unchanged. Also fails for an empty block, a
    /// negative twoS, a value outside the field, or a block longer than the
    /// field's code length (size - 1). `correctedCount`, when given, receives
    /// the number of codewords changed.
    Result<void> decode(std::vector<int32_t>& received, int32_t twoS, int32_t* correctedCount = nullptr) const;

private:
    const GaloisField* field_;
};

}  // namespace qzx::barcode
