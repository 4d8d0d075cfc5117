#pragma once
// International Bank Account Numbers: the BBAN format of every supported
// country, the MOD 97-10 check and the Belgian and Italian national checks.
// All texts are 8-bit; characters other than ASCII letters and digits
// (spaces, dashes) are ignored wherever a text is read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "parsing/regex/ValueValidator.h"
#include "parsing/validators/CheckDigitCalculator.h"

namespace ode {

/// What ibanExpectedLength answers for a text without a known country.
constexpr uint32_t kNoIbanLength = 0xFFFFFFFFu;

/// The expanded character-class pattern of a whole IBAN of the country: "AANN"
/// followed by one class letter per BBAN position (N digit, A letter, C letter
/// or digit); null when the code (compared exactly) is not a supported
/// country. The pattern lives until the process exits.
const char* ibanPatternForCountry(const char* code, size_t length);
/// The first two letters-or-digits when both are upper-case ASCII letters,
/// else empty.
std::string ibanCountryCode(const char* text, size_t length);
/// Length of a whole IBAN of the text's country, or kNoIbanLength.
uint32_t ibanExpectedLength(const char* text, size_t length);
/// The decimal digits the check is computed on: the letters-or-digits after
/// the fourth, then the first four; a letter becomes 10 (A or a) to 35 (Z or
/// z). Empty for fewer than four letters-or-digits.
std::string ibanToNumeric(const char* text, size_t length);
/// 98 - (n mod 97) as decimal text, n the number the digits spell ("98" for
/// no digits).
std::string ibanMod97CheckDigits(const char* digits, size_t length);

class IbanValidator : public ValueValidator, public CheckDigitCalculator {
public:
    /// The process-wide instance.
    static IbanValidator& instance();

    /// 1 when the text is a whole IBAN of a supported country whose check
    /// digits and national check hold, else 0.
    int validate(const char* text, size_t length) override;
    /// The UTF-16 text, every code unit encoded on its own, validated as above.
    int validate(const char16_t* text, size_t length);
    /// The two check digits of the text with its third and fourth
    /// letters-or-digits taken as "00"; empty for fewer than four
    /// letters-or-digits.
    std::string computeCheckDigits(const char* text, size_t length) const override;
};

}  // namespace ode
