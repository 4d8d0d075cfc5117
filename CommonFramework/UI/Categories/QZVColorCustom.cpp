/*
 * Supplies fixed colours and unpacks packed integers into colour fractions.
 */
#include "CommonFramework/UI/Categories/QZVColorCustom.h"

namespace {
// The float parameters round each value to single precision first, so 0.698f does not equal the
// double 0.698.
constexpr plat::Color fractions(float r, float g, float b, float a) { return plat::Color{r, g, b, a}; }
}  // namespace

plat::Color QZVColorCustom::qzxBlueColor() { return fractions(0.282f, 0.698f, 0.91f, 1.0f); }
plat::Color QZVColorCustom::qzxBlurColor() { return fractions(0.0f, 0.0f, 0.0f, 0.2f); }
plat::Color QZVColorCustom::qzxLivenessConfirmationColor() { return fractions(0.0f, 0.749f, 0.647f, 1.0f); }
plat::Color QZVColorCustom::qzxLivenessFailureColor() { return fractions(1.0f, 0.176f, 0.333f, 1.0f); }

// 0xFF8000 gives red 1, green 128/255 (about 0.502) and blue 0. Alpha is passed on as given,
// without clamping.
plat::Color QZVColorCustom::qzx_colorWithHex(uint64_t hex, double alpha) {
    constexpr double kScale = 0.00392156862745098;  // 1/255
    return plat::Color{static_cast<double>((hex >> 16) & 0xFF) * kScale,
                       static_cast<double>((hex >> 8) & 0xFF) * kScale,
                       static_cast<double>(hex & 0xFF) * kScale, alpha};
}
