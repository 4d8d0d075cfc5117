#include "barcode/aztec/AztecLayout.h"

namespace qzx::barcode {

int32_t AztecLayout::dimension(bool compact, int32_t layers) noexcept {
    if (!isValid(compact, layers)) return 0;
    if (compact) return 4 * layers + 11;
    // From the centre module outwards: the 7 modules of the core, 2 per
    // layer, and a reference-grid line at every 16th module.
    const int32_t withoutGrid = 7 + 2 * layers;
    int32_t lines = 0;
    while (16 * (lines + 1) <= withoutGrid + lines) ++lines;
    return 2 * (withoutGrid + lines) + 1;
}

int32_t AztecLayout::totalBits(bool compact, int32_t layers) noexcept {
    if (!isValid(compact, layers)) return 0;
    return ((compact ? 88 : 112) + 16 * layers) * layers;
}

int32_t AztecLayout::codewordSize(int32_t layers) noexcept {
    if (layers <= 2) return 6;
    if (layers <= 8) return 8;
    if (layers <= 22) return 10;
    return 12;
}

int32_t AztecLayout::codewordCount(bool compact, int32_t layers) noexcept {
    if (!isValid(compact, layers)) return 0;
    return totalBits(compact, layers) / codewordSize(layers);
}

}  // namespace qzx::barcode
