/*
 * Validates IBANs and computes their check digits. A table of country formats is expanded once
 * into patterns, whose length is the length an IBAN of that country must have. Validation finds
 * the country code, moves the first four characters to the end, spells letters as numbers and
 * takes the result modulo 97, then runs a national check where one is registered. Separators are
 * ignored throughout, because the helpers look at ASCII letters and digits only. Computing check
 * digits uses the same numeric form, with zeros in the place of the digits sought.
 */
#include "parsing/validators/IbanValidator.h"

#include <functional>
#include <map>

#include "core/runtime/StringHelpers.h"
#include "core/runtime/Unicode.h"

namespace ode {
namespace {

// The format leaves out the country code and the two check digits, which expandBban() puts in
// front for every row.
struct CountryRow {
    const char* code;
    const char* bban;
};

// Country code and BBAN format: groups of a count and a class letter.
constexpr CountryRow kCountries[] = {
    {"AD", "8N12C"},   {"AT", "16N"},     {"BE", "12N"},     {"BA", "16N"},      {"BG", "4A6N8C"},
    {"HR", "17N"},     {"CY", "8N16C"},   {"CZ", "20N"},     {"DK", "14N"},      {"EE", "16N"},
    {"FI", "14N"},     {"FR", "10N11C2N"}, {"DE", "18N"},    {"GI", "4A15C"},    {"GR", "7N16C"},
    {"HU", "24N"},     {"IS", "22N"},     {"IL", "19N"},     {"IT", "1A10N12C"}, {"LV", "4A13C"},
    {"LI", "5N12C"},   {"LT", "16N"},     {"LU", "3N13C"},   {"MK", "3N10C2N"},  {"MT", "4A5N18C"},
    {"MU", "4A19N3A"}, {"MC", "10N11C2N"}, {"ME", "18N"},    {"NL", "4A10N"},    {"NO", "11N"},
    {"PL", "24N"},     {"PT", "21N"},     {"RO", "4A16C"},   {"SM", "1A10N12C"}, {"RS", "18N"},
    {"SK", "20N"},     {"SI", "15N"},     {"ES", "20N"},     {"SE", "20N"},      {"CH", "5N12C"},
    {"TR", "5N17C"},   {"GB", "4A14N"},   {"AL", "8N16C"},   {"AZ", "4C20N"},    {"BH", "4A14C"},
    {"BR", "23N1A1C"}, {"CR", "18N"},     {"DO", "4A20N"},   {"TL", "19N"},      {"FO", "14N"},
    {"GE", "2C16N"},   {"GL", "14N"},     {"GT", "24C"},     {"IE", "4C14N"},    {"JO", "4A22N"},
    {"KZ", "3N13C"},   {"XK", "16N"},     {"KW", "4A22C"},   {"LB", "4N20C"},    {"MR", "23N"},
    {"MD", "20C"},     {"PK", "4C16N"},   {"PS", "4C21N"},   {"QA", "4A21C"},    {"SA", "2N18C"},
    {"TN", "20N"},     {"AE", "19N"},     {"VG", "4C16N"},   {"BY", "4C4N16C"},  {"EG", "25N"},
    {"SV", "4A20N"},   {"IQ", "4A15N"},   {"LY", "21N"},     {"LC", "4A24C"},    {"ST", "21N"},
    {"SC", "4A20N3A"}, {"VA", "3N15N"},   {"UA", "6N19C"},   {"DZ", "20N"},      {"AO", "21N"},
    {"BJ", "2C22N"},   {"BF", "23N"},     {"BI", "12N"},     {"CM", "23N"},      {"CV", "21N"},
    {"IR", "4C18N"},   {"CI", "1A23N"},   {"MG", "23N"},     {"ML", "2C22N"},    {"MZ", "21N"},
    {"SN", "1A23N"},   {"CF", "23N"},     {"TD", "23N"},     {"KM", "23N"},      {"CG", "23N"},
    {"DJ", "23N"},     {"GQ", "23N"},     {"GA", "23N"},     {"GW", "2C19N"},    {"HN", "4A20N"},
    {"MA", "24N"},     {"NI", "4A24N"},   {"NE", "2A22N"},   {"TG", "2A22N"},
};

bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isAsciiAlnum(unsigned char c) { return isAsciiDigit(c) || isAsciiUpper(c) || isAsciiLower(c); }

// "AANN" and each group's class letter repeated its count.
std::string expandBban(const std::string& format) {
    // For example, "8N12C" becomes "AANN", eight N and twelve C, 24 characters in all.
    std::string pattern = "AANN";
    std::string count;
    for (const char ch : format) {
        if (isAsciiDigit(static_cast<unsigned char>(ch))) {
            count.push_back(ch);
            continue;
        }
        const int32_t n = qzx::parseSignedInt(count);
        if (n > 0) pattern.append(static_cast<size_t>(n), ch);
        count.clear();
    }
    return pattern;
}

const std::map<std::string, std::string>& countryPatterns() {
    // Built on the first call and not changed afterwards, so the pointers that
    // ibanPatternForCountry() hands out stay valid. If a code appeared in two rows, emplace would
    // keep the first.
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> out;
        for (const CountryRow& row : kCountries) out.emplace(row.code, expandBban(row.bban));
        return out;
    }();
    return table;
}

// The letters-or-digits of the text, in order.
std::string cleaned(const char* text, size_t length) {
    std::string out;
    for (size_t i = 0; text && i < length; ++i) {
        if (isAsciiAlnum(static_cast<unsigned char>(text[i]))) out.push_back(text[i]);
    }
    return out;
}

// The remainder modulo 97 of the number the digits spell; false when a
// character is not a digit.
bool remainder97(const std::string& digits, uint32_t& remainder) {
    // Goes from the last digit to the first with the powers of ten reduced modulo 97, so numbers
    // of any practical length fit. For "123" the weights are 1, 10 and 3: 3 + 20 + 3 = 26, which
    // is 123 modulo 97. No digits at all give 0.
    uint64_t sum = 0;
    uint32_t power = 1;
    for (size_t i = digits.size(); i-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(digits[i]);
        if (!isAsciiDigit(c)) return false;
        sum += static_cast<uint64_t>(c - '0') * power;
        power = power * 10u % 97u;
    }
    remainder = static_cast<uint32_t>(sum % 97u);
    return true;
}

// Positions 5 to 14 modulo 97 (0 counts as 97) equal positions 15 and 16.
// A letter anywhere fails.
bool belgianCheck(const std::string& iban) {
    // Expects the cleaned text without separators, as the fixed positions below depend on it.
    if (iban.size() != 16) return false;
    uint32_t remainder = 0;
    if (!remainder97(iban.substr(4, 10), remainder)) return false;
    const std::string check = iban.substr(14, 2);
    if (!isAsciiDigit(static_cast<unsigned char>(check[0])) || !isAsciiDigit(static_cast<unsigned char>(check[1])))
        return false;
    // The check number runs from 1 to 97: 0000000123 needs "26", while 0000000097 leaves 0 and
    // needs "97", so "00" cannot match.
    if (remainder == 0) remainder = 97;
    return static_cast<int32_t>(remainder) == qzx::parseSignedInt(check);
}

// The check letter at position 5 against the 22 characters after it; a
// character other than a digit or an upper-case letter fails.
bool italianCheck(const std::string& iban) {
    static constexpr uint8_t kOdd[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                         20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    // Guarantees that the last index read below, 5 + 21, exists.
    if (iban.size() != 27) return false;
    uint32_t sum = 0;
    for (size_t i = 0; i < 22; ++i) {
        const unsigned char c = static_cast<unsigned char>(iban[5 + i]);
        uint32_t value = 0;
        if (isAsciiDigit(c)) {
            value = c - '0';
        } else if (isAsciiUpper(c)) {
            value = c - 'A';
        } else {
            return false;
        }
        // Since i starts at 0, the first, third, fifth and so on of the 22 characters go through
        // kOdd and the others add their plain value. A digit and the letter of the same value
        // share an entry, such as '0' and 'A'. With 22 zeros, eleven add 1 and eleven add 0, so
        // the sum is 11 and the check letter is 'L'.
        sum += i % 2 == 0 ? kOdd[value] : value;
    }
    return iban[4] == static_cast<char>('A' + sum % 26);
}

using NationalCheck = bool (*)(const std::string&);

const std::map<std::string, NationalCheck>& nationalChecks() {
    // A country without an entry needs only the general checks. A function added here receives
    // text that validate() has already cleaned and checked for length.
    static const std::map<std::string, NationalCheck> table{{"BE", &belgianCheck}, {"IT", &italianCheck}};
    return table;
}

}  // namespace

// The code need not end in a null character, but it must match the table exactly, in upper case.
// The result belongs to the table and must not be freed.
const char* ibanPatternForCountry(const char* code, size_t length) {
    if (!code) return nullptr;
    const auto& table = countryPatterns();
    const auto it = table.find(std::string(code, length));
    return it == table.end() ? nullptr : it->second.c_str();
}

std::string ibanCountryCode(const char* text, size_t length) {
    std::string code;
    for (size_t i = 0; text && i < length && code.size() < 2; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Separators before or between the letters are passed over, so " D-E12" gives "DE". A
        // digit or lower-case letter in either place gives an empty code.
        if (!isAsciiAlnum(c)) continue;
        if (!isAsciiUpper(c)) return {};
        code.push_back(static_cast<char>(c));
    }
    return code.size() == 2 ? code : std::string();
}

uint32_t ibanExpectedLength(const char* text, size_t length) {
    const std::string code = ibanCountryCode(text, length);
    if (code.empty()) return kNoIbanLength;
    const char* pattern = ibanPatternForCountry(code.data(), code.size());
    // For "DE" the pattern is "AANN" and 18 N, which makes 22.
    return pattern ? static_cast<uint32_t>(std::char_traits<char>::length(pattern)) : kNoIbanLength;
}

std::string ibanToNumeric(const char* text, size_t length) {
    const std::string chars = cleaned(text, length);
    if (chars.size() < 4) return {};
    // "AB12CD3" is rearranged to "CD3AB12" and, with A as 10 up to Z as 35, becomes "12133101112".
    // Lower-case letters count like upper-case ones.
    const std::string rearranged = chars.substr(4) + chars.substr(0, 4);
    std::string out;
    for (const char ch : rearranged) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isAsciiDigit(c)) {
            out.push_back(ch);
        } else {
            qzx::appendNumber(out, 10 + (isAsciiUpper(c) ? c - 'A' : c - 'a'));
        }
    }
    return out;
}

std::string ibanMod97CheckDigits(const char* digits, size_t length) {
    uint32_t remainder = 0;
    // Missing or empty input keeps the remainder at 0 and gives "98", which validate() does not
    // accept; a character that is not a digit gives an empty string.
    if (digits && length > 0 && !remainder97(std::string(digits, length), remainder)) return {};
    std::string out;
    // No leading zero is added here: a remainder of 90 gives "8".
    qzx::appendNumber(out, static_cast<int32_t>(98 - remainder));
    return out;
}

IbanValidator& IbanValidator::instance() {
    static IbanValidator validator;
    return validator;
}

int IbanValidator::validate(const char* text, size_t length) {
    const uint32_t expected = ibanExpectedLength(text, length);
    if (expected == kNoIbanLength) return 0;
    const std::string numeric = ibanToNumeric(text, length);
    // A correct IBAN leaves the remainder 1, and 98 - 1 is 97. Text with fewer than four letters
    // or digits has an empty numeric form and fails here.
    const bool checkPasses = ibanMod97CheckDigits(numeric.data(), numeric.size()) == "97";
    const std::string chars = cleaned(text, length);
    if (!checkPasses || chars.size() != expected) return 0;
    const auto& checks = nationalChecks();
    // National checks come last because they read fixed positions and rely on the length having
    // been confirmed.
    const auto it = checks.find(chars.substr(0, 2));
    if (it == checks.end()) return 1;
    return it->second(chars) ? 1 : 0;
}

int IbanValidator::validate(const char16_t* text, size_t length) {
    std::string utf8;
    // Each code unit is converted by itself, without joining surrogate pairs; the byte version
    // then looks at ASCII letters and digits only.
    for (size_t i = 0; text && i < length; ++i) qzx::unicode::appendUtf8CodePoint(text[i], utf8);
    return validate(utf8.data(), utf8.size());
}

std::string IbanValidator::computeCheckDigits(const char* text, size_t length) const {
    std::string copy(text ? text : "", text ? length : 0);
    size_t seen = 0;
    for (char& ch : copy) {
        if (!isAsciiAlnum(static_cast<unsigned char>(ch))) continue;
        ++seen;
        if (seen == 3 || seen == 4) ch = '0';
        if (seen == 4) break;
    }
    if (seen < 4) return {};
    // With zeros in the last two places of the numeric form and a remainder r, adding 98 - r
    // brings the remainder to 1, which is what validate() looks for.
    const std::string numeric = ibanToNumeric(copy.data(), copy.size());
    std::string digits = ibanMod97CheckDigits(numeric.data(), numeric.size());
    // Check digits take two places, so "8" becomes "08".
    if (digits.size() == 1) digits.insert(digits.begin(), '0');
    return digits;
}

}  // namespace ode
