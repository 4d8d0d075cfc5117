/*
 * Turns a thickness number into a font weight; 3 has no case and reaches 400 through the default,
 * as 0 or 9 does.
 */
#include "CommonFramework/UI/Categories/QZVFontThickness.h"

int QZVFontThickness::weightForThickness(int64_t thickness) {
    switch (thickness) {
        case 1: return 200;  // thin
        case 2: return 300;  // light
        case 4: return 500;  // medium
        case 5: return 700;  // bold
        default: return 400;
    }
}

plat::Font QZVFontThickness::systemFontOfSize(double size, int64_t thickness) {
    return plat::Font::systemFont(size, weightForThickness(thickness));
}
