#pragma once
// Computes the check digits of a value whose check digits are not known yet.

#include <cstddef>
#include <string>

namespace ode {

class CheckDigitCalculator {
public:
    virtual ~CheckDigitCalculator() = default;
    virtual std::string computeCheckDigits(const char* text, size_t length) const = 0;
};

}  // namespace ode
