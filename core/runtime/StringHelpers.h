#pragma once
// Small helpers for building byte strings.

#include <cstdint>
#include <string>

namespace qzx {

/// Appends the decimal text of `value` ("-" first when negative, no padding)
/// and returns `out`.
std::string& appendNumber(std::string& out, int32_t value);

/// Every decimal digit of `text` accumulated left to right (value x 10 +
/// digit, wrapping past 32 bits), every other character skipped; negative
/// when a '-' comes before the first digit. The empty text gives 0.
int32_t parseSignedInt(const std::string& text);

}  // namespace qzx
