/*
 * Finds which month name a text begins with, comparing bytes against lower-cased copies of two
 * constant name tables. The copies are made from the capitalised tables on the first match and
 * kept for the life of the program. The matcher walks months first and languages second, so the
 * calendar position of a month outranks the order of the languages.
 */
#include "parsing/parsers/MonthNames.h"

#include <algorithm>
#include <string>

#include "core/runtime/Unicode.h"

namespace qzx::parser {

namespace {

// Owns its strings, since lower-casing makes new text, while the source tables only hold views of
// literals.
struct LoweredTables {
    std::array<std::array<std::string, 12>, kMonthNameLanguages> full;
    std::array<std::array<std::vector<std::string>, 12>, kMonthNameLanguages> abbreviated;
};

std::string lowered(std::string_view text) {
    std::string out;
    unicode::toLowerUtf8(out, text.data(), text.size());
    return out;
}

// Built on first use; read-only afterwards.
const LoweredTables& loweredTables() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const LoweredTables tables = [] {
        LoweredTables t;
        for (size_t language = 0; language < kMonthNameLanguages; ++language) {
            for (size_t month = 0; month < 12; ++month) {
                t.full[language][month] = lowered(fullMonthNames()[language][month]);
                for (std::string_view name : abbreviatedMonthNames()[language][month]) {
                    t.abbreviated[language][month].push_back(lowered(name));
                }
            }
        }
        return t;
    }();
    return tables;
}

}  // namespace

const FullMonthNames& fullMonthNames() {
    // The rows must follow the values of MonthNameLanguage, because the matcher uses the enum
    // value as row index. No name may be empty, as every text starts with an empty string.
    static constexpr FullMonthNames names = {{
        {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
         "November", "December"},
        {"Januar", "Februar", "M\u00E4rz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
         "November", "Dezember"},
        {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre",
         "Noviembre", "Diciembre"},
        {"Januari", "Februari", "Maart", "April", "Mei", "Juni", "Juli", "Augustus", "September", "Oktober",
         "November", "December"},
        {"Janu\u00E1r", "Febru\u00E1r", "M\u00E1rcius", "\u00C1prilis", "M\u00E1jus", "J\u00FAnius", "J\u00FAlius",
         "Augusztus", "Szeptember", "Okt\u00F3ber", "November", "December"},
        {"Januari", "Februari", "Mars", "April", "Maj", "Juni", "Juli", "Augusti", "September", "Oktober", "November",
         "December"},
        {"Janvier", "F\u00E9vrier", "Mars", "Avril", "Mai", "Juin", "Juillet", "Ao\u00FBt", "Septembre", "Octobre",
         "Novembre", "D\u00E9cembre"},
    }};
    return names;
}

const AbbreviatedMonthNames& abbreviatedMonthNames() {
    // Same row order as the full names. The order of abbreviations within a month does not affect
    // the match, since the longest one is taken.
    static const AbbreviatedMonthNames names = {{
        {{{"Jan"}, {"Feb"}, {"Mar"}, {"Apr"}, {"May"}, {"Jun"}, {"Jul"}, {"Aug"}, {"Sep", "Set"}, {"Oct"}, {"Nov"},
          {"Dec"}}},
        {{{"Jan"}, {"Feb"}, {"M\u00E4r"}, {"Apr"}, {"Mai"}, {"Jun"}, {"Jul"}, {"Aug"}, {"Sep"}, {"Okt"}, {"Nov"},
          {"Dez"}}},
        {{{"Ene"}, {"Feb"}, {"Mar"}, {"Abr"}, {"Mayo", "May"}, {"Jun"}, {"Jul"}, {"Ago"}, {"Sept", "Sep", "Set"},
          {"Oct"}, {"Nov"}, {"Dic"}}},
        {{{"Jan"}, {"Feb"}, {"Maar", "Maa"}, {"Apr"}, {"Mei"}, {"Jun"}, {"Jul"}, {"Aug"}, {"Sep"}, {"Okt"}, {"Nov"},
          {"Dec"}}},
        {{{"Jan"}, {"Feb"}, {"M\u00E1r"}, {"\u00C1pr"}, {"M\u00E1j"}, {"J\u00FAn"}, {"J\u00FAl"}, {"Aug"},
          {"Szep", "Sze"}, {"Okt"}, {"Nov"}, {"Dec"}}},
        {{{"Jan"}, {"Feb"}, {"Mar"}, {"Apr"}, {"Maj"}, {"Jun"}, {"Jul"}, {"Aug"}, {"Sep"}, {"Okt"}, {"Nov"},
          {"Dec"}}},
        {{{"Jan"}, {"F\u00E9v", "Fev"}, {"Mar"}, {"Avr"}, {"Mai"}, {"Jui", "Jun"}, {"Juil", "Jul", "Jui"},
          {"Aout", "Ao\u00FB", "Aou"}, {"Sept", "Sep"}, {"Oct"}, {"Nov"}, {"D\u00E9c"}}},
    }};
    return names;
}

MonthMatch matchMonthName(std::string_view text, std::span<const MonthNameLanguage> languages) {
    const LoweredTables& tables = loweredTables();
    for (size_t month = 0; month < 12; ++month) {
        // Longest abbreviation of this month so far, over all given languages; 0 means none. For
        // the text "sept 5" in Spanish both "sept" and "sep" fit, and the result is month 9 with
        // length 4.
        size_t best = 0;
        for (MonthNameLanguage language : languages) {
            const size_t row = static_cast<size_t>(language);
            // An enum value outside the tables is skipped, because the array index below is not
            // checked.
            if (row >= kMonthNameLanguages) continue;
            const std::string& full = tables.full[row][month];
            // The first language in the given order whose full name fits decides the length, which
            // counts bytes: German "märz" gives month 3 and length 5.
            if (text.starts_with(full)) return {static_cast<int>(month) + 1, full.size()};
            for (const std::string& abbreviation : tables.abbreviated[row][month]) {
                if (text.starts_with(abbreviation)) best = std::max(best, abbreviation.size());
            }
        }
        if (best > 0) return {static_cast<int>(month) + 1, best};
    }
    return {};
}

}  // namespace qzx::parser
