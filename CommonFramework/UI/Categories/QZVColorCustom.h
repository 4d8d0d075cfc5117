#pragma once
// The screens' own colours and colours from 0xRRGGBB values. Fractions are
// single-precision values widened to the drawing code's doubles.

#include <cstdint>

#include "platform/graphics/Color.h"

struct QZVColorCustom {
    static plat::Color qzxBlueColor();
    static plat::Color qzxBlurColor();
    static plat::Color qzxLivenessConfirmationColor();
    static plat::Color qzxLivenessFailureColor();
    /// Red from bits 16 to 23, green from 8 to 15, blue from 0 to 7, each
    /// times 1/255; higher bits are ignored.
    static plat::Color qzx_colorWithHex(uint64_t hex, double alpha = 1.0);
};
