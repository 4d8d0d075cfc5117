#pragma once
// Reed-Solomon errors-and-erasures correction of a PDF417 codeword matrix
// over GF(929): syndromes, the erasure locator, the extended Euclidean
// algorithm on the erasure-modified syndromes, a root search for the
// positions and Forney's formula for the magnitudes.

#include "barcode/pdf417/Pdf417Field.h"

#include <vector>

namespace qzx::barcode {

class Pdf417ErrorCorrector {
public:
    /// Most codewords a symbol (and the code) can hold.
    static constexpr int32_t kMaxCodewords = 928;

    /// Corrects `received` (the whole matrix in row-major order, check
    /// codewords last) in place. `erasures` lists positions known to be
    /// unreadable (their values are ignored). Succeeds only when the
    /// corrected word is a codeword and 2 * errors + erasures <= nEC; on
    /// failure the word is left unchanged. Also fails for an empty word, a
    /// word longer than 928, nEC outside 1 .. size - 1, a value above 928 or
    /// an erasure position outside the word. `correctedCount`, when given,
    /// receives the number of codewords changed.
    static Result<void> decode(std::vector<int32_t>& received, int32_t nEC, const std::vector<int32_t>& erasures = {},
                               int32_t* correctedCount = nullptr);

    /// The roots' inverses of the locator sigma (the error locations);
    /// fails unless sigma has exactly degree(sigma) roots among 1 .. 928.
    static Result<std::vector<int32_t>> locateErrors(const Pdf417Polynomial& sigma);
    /// One magnitude per location by Forney's formula; fails for a constant
    /// locator, a location 0 or a vanishing derivative.
    static Result<std::vector<int32_t>> computeErrorMagnitudes(const Pdf417Polynomial& omega, const Pdf417Polynomial& sigma,
                                                               const std::vector<int32_t>& locations);

    /// S_j = R(3^j) for j = 1 .. nEC; all zero for a codeword.
    static std::vector<int32_t> syndromes(const std::vector<int32_t>& received, int32_t nEC);
};

}  // namespace qzx::barcode
