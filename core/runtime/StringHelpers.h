#pragma once
// Small helpers for building byte strings.

#include <cstdint>
#include <string>

namespace qzx {

/// Appends the decimal text of `value` ("-" first when negative, no padding)
/// and returns `out`.
std::string& appendNumber(std::string& out, int32_t value);

}  // namespace qzx
