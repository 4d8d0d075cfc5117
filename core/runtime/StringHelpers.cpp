#include "core/runtime/StringHelpers.h"

#include <charconv>

namespace qzx {

std::string& appendNumber(std::string& out, int32_t value) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
    return out;
}

}  // namespace qzx
