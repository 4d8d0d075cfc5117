#pragma once
// The system font in one of five thicknesses: 1 thin, 2 light, 3 regular,
// 4 medium, 5 bold; any other value is regular.

#include <cstdint>

#include "platform/ui/Font.h"

struct QZVFontThickness {
    static int weightForThickness(int64_t thickness);
    static plat::Font systemFontOfSize(double size, int64_t thickness);
};
