/*
 * Converts between 32-bit integers and decimal text without using the locale.
 */
#include "core/runtime/StringHelpers.h"

#include <charconv>

namespace qzx {

// The longest text, "-2147483648", has 11 characters and fits the buffer.
std::string& appendNumber(std::string& out, int32_t value) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
    return out;
}

// Accumulates unsigned, where overflow wraps instead of being undefined: "-1a2" gives -12, "1-2"
// gives 12.
int32_t parseSignedInt(const std::string& text) {
    uint32_t value = 0;
    bool negative = false;
    bool digitSeen = false;
    for (const char ch : text) {
        if (ch >= '0' && ch <= '9') {
            value = value * 10u + static_cast<uint32_t>(ch - '0');
            digitSeen = true;
        } else if (ch == '-' && !digitSeen) {
            negative = true;
        }
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace qzx
