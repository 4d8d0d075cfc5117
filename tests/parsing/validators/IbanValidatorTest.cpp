/*
 * Checks the IBAN validator from its parts up to its verdict: country patterns and lengths, the
 * numeric form, the MOD 97 check digits and then whole IBANs. Whole texts go to the shared
 * validator instance, which returns 1 for a valid one. Hand-written values cover the parts and the
 * edge cases, and a table file read at run time compares both the MOD 97 result and the verdict
 * across countries.
 */
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "parsing/validators/IbanValidator.h"

namespace ode {
namespace {

bool valid(const std::string& text) { return IbanValidator::instance().validate(text.data(), text.size()) == 1; }

// A null result means that the code has no pattern; "(none)" makes that comparable as a string.
std::string pattern(const std::string& code) {
    const char* p = ibanPatternForCountry(code.data(), code.size());
    return p ? p : "(none)";
}

TEST(IbanValidatorTest, CountryPatternsAndLengths) {
    // A pattern has one character per IBAN character, so its length is that of the IBAN: 4 + 11 =
    // 15 for NO, as ibanExpectedLength also gives below.
    EXPECT_EQ(pattern("NO"), "AANN" + std::string(11, 'N'));
    EXPECT_EQ(pattern("DE"), "AANN" + std::string(18, 'N'));
    EXPECT_EQ(pattern("VA"), "AANN" + std::string(18, 'N'));
    EXPECT_EQ(pattern("BR"), "AANN" + std::string(23, 'N') + "AC");
    EXPECT_EQ(pattern("MU"), "AANNAAAA" + std::string(19, 'N') + "AAA");
    EXPECT_EQ(pattern("IT"), "AANNA" + std::string(10, 'N') + std::string(12, 'C'));
    for (const char* code : {"de", "XX", "D", "DEU", ""}) EXPECT_EQ(pattern(code), "(none)") << code;

    // Leading separators are skipped but a leading digit is not: "  NO" gives 15, while "1DE"
    // gives no length.
    const std::pair<const char*, uint32_t> lengths[] = {
        {"DE89", 22}, {"  NO", 15}, {"-LC-", 32}, {"NI", 32}, {"BE", 16}, {"de89", kNoIbanLength},
        {"D1", kNoIbanLength}, {"1DE", kNoIbanLength}, {"XX00", kNoIbanLength}, {"", kNoIbanLength},
    };
    for (const auto& [text, length] : lengths) {
        EXPECT_EQ(ibanExpectedLength(text, std::char_traits<char>::length(text)), length) << text;
    }
    // The code is returned on its form alone, so "ZZ" passes although no country has it.
    const std::pair<const char*, const char*> codes[] = {
        {"DE89", "DE"}, {" -D.E", "DE"}, {"dE", ""}, {"D9", ""}, {"D", ""}, {"ZZ", "ZZ"},
    };
    for (const auto& [text, code] : codes) EXPECT_EQ(ibanCountryCode(text, std::char_traits<char>::length(text)), code);
}

TEST(IbanValidatorTest, NumericFormAndCheckDigits) {
    const std::string de = "DE89 3704 0044 0532 0130 00";
    // The first four characters move to the end, separators drop out and letters become numbers
    // from A = 10, so "DE89" ends up as 13 14 89. Fewer than four characters give an empty string.
    EXPECT_EQ(ibanToNumeric(de.data(), de.size()), "370400440532013000131489");
    EXPECT_EQ(ibanToNumeric("abCD", 4), "10111213");
    EXPECT_EQ(ibanToNumeric("DE8", 3), "");
    EXPECT_EQ(ibanToNumeric("DE89", 0), "");

    // The result is 98 minus the number modulo 97: 9999999999 leaves 48 and gives 50, and an empty
    // string counts as 0. A number that includes correct check digits leaves 1 and gives 97.
    // Nothing is padded here, so 96 gives "2".
    const std::pair<const char*, const char*> mod97[] = {
        {"", "98"}, {"1", "97"}, {"97", "98"}, {"96", "2"}, {"370400440532013000131489", "97"}, {"9999999999", "50"},
    };
    for (const auto& [digits, check] : mod97) {
        EXPECT_EQ(ibanMod97CheckDigits(digits, std::char_traits<char>::length(digits)), check) << digits;
    }

    const IbanValidator& v = IbanValidator::instance();
    // The check digits already in the text have no influence: DE00 and DE89 both give 89. Unlike
    // above, the result is padded to two digits, as in "02".
    const std::pair<const char*, const char*> computed[] = {
        {"DE00370400440532013000", "89"}, {"DE89370400440532013000", "89"}, {"GB00WEST12345698765432", "82"},
        {"DE00370400440532013014", "02"}, {"DE0", ""},
    };
    for (const auto& [text, check] : computed) {
        EXPECT_EQ(v.computeCheckDigits(text, std::char_traits<char>::length(text)), check) << text;
    }
}

TEST(IbanValidatorTest, SeparatorsCaseAndCount) {
    const std::pair<const char*, bool> cases[] = {
        {"DE89370400440532013000", true},
        {"DE89 3704 0044 0532 0130 00", true},
        {"DE89-3704-0044-0532-0130-00", true},
        {"DE89370400440532013001", false},   // a digit changed
        {"DE893704004405320130000", false},  // one digit too many
        {"de89370400440532013000", false},   // lower-case country code
        {"GB82WEST12345698765432", true},
        {"GB82west12345698765432", true},    // account letters convert either way
        {"NO9700000000331", true},
        {"XX89370400440532013000", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(valid(text), expected) << text;

    const std::u16string wide = u"DE89 3704 0044 0532 0130 00";
    EXPECT_EQ(IbanValidator::instance().validate(wide.data(), wide.size()), 1);
    const std::u16string accented = u"DÉ89370400440532013000";
    EXPECT_EQ(IbanValidator::instance().validate(accented.data(), accented.size()), 0);
}

TEST(IbanValidatorTest, ItalianCheckRefusesCharactersOutsideItsTable) {
    // "L" is the check letter of the account with "A" where "a" stands; the
    // table covers upper-case letters only, so the lower-case one fails the
    // check instead of being read past the table's end.
    EXPECT_TRUE(valid("IT60X0542811101000000123456"));
    const char* lower = "IT00L05428111010000001234a6";
    std::string text = lower;
    // Fills in matching check digits, and the assertion below confirms them, so the refusal at the
    // end cannot come from MOD 97.
    text.replace(2, 2, IbanValidator::instance().computeCheckDigits(lower, text.size()));
    ASSERT_EQ(ibanMod97CheckDigits(ibanToNumeric(text.data(), text.size()).data(),
                                   ibanToNumeric(text.data(), text.size()).size()),
              "97");
    EXPECT_FALSE(valid(text)) << text;
}

// Rows generated once by make_iban_table.py with python3-stdnum's MOD 97-10.
TEST(IbanValidatorTest, EveryCountryAgreesWithTheReferenceTable) {
    std::ifstream in(KELVATRI_SOURCE_DIR "/tests/parsing/validators/iban_table.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::set<std::string> validCountries;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Declared inside the loop, so a short row leaves its missing columns empty instead of
        // keeping values from the row before.
        std::string country, kind, text, mod97, expected;
        std::getline(fields, country, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, text, '\t');
        std::getline(fields, mod97, '\t');
        std::getline(fields, expected, '\t');
        const std::string numeric = ibanToNumeric(text.data(), text.size());
        // MOD 97 and the verdict have separate columns because a text can pass the first and still
        // be refused, as the Italian case above shows.
        EXPECT_EQ(ibanMod97CheckDigits(numeric.data(), numeric.size()) == "97", mod97 == "1") << kind << " " << text;
        EXPECT_EQ(valid(text), expected == "1") << kind << " " << text;
        if (kind == "valid") {
            EXPECT_EQ(ibanExpectedLength(text.data(), text.size()), text.size()) << text;
            validCountries.insert(country);
        }
    }
    // Counting distinct countries also catches a table that is empty or has lost a country.
    EXPECT_EQ(validCountries.size(), 104u);
}

}  // namespace
}  // namespace ode
