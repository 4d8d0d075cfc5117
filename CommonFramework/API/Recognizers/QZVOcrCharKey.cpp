/*
 * Translates public font numbers to native ones, by constant offsets where the two numberings run
 * in parallel and by a switch elsewhere.
 */
#include "CommonFramework/API/Recognizers/QZVOcrCharKey.h"

uint8_t QZVOcrCharKey::nativeFontOf(int64_t f) {
    if (f >= 1 && f <= 11) return uint8_t(f + 2);
    // The offset grows by one to skip native 14, which belongs to public 72.
    if (f >= 12 && f <= 29) return uint8_t(f + 3);
    if (f >= 31 && f <= 70) return uint8_t(f + 2);
    switch (f) {
        case 30: return 76;
        case 71: return 2;
        case 72: return 14;
        case 73: return 74;
        case 74: return 75;
        case 75: return 0;
        case 76: return 77;
        case 77: return 255;
        case 78:
        case 79:
        case 80: return uint8_t(f);
        case 81: return 73;
        default: return 1;
    }
}
