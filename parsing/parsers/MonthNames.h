#pragma once
// Month names in seven languages (full names and abbreviations) and the
// matcher that reads one at the start of a lower-cased text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qzx::parser {

/// Index of a language row.
enum class MonthNameLanguage : uint8_t {
    English = 0,
    German = 1,
    Spanish = 2,
    Dutch = 3,
    Hungarian = 4,
    Swedish = 5,
    French = 6,
};

inline constexpr size_t kMonthNameLanguages = 7;

/// Full names, capitalised, UTF-8; rows by language, January first.
using FullMonthNames = std::array<std::array<std::string_view, 12>, kMonthNameLanguages>;
/// One to three abbreviations per language and month, in the order tried.
using AbbreviatedMonthNames = std::array<std::array<std::vector<std::string_view>, 12>, kMonthNameLanguages>;

const FullMonthNames& fullMonthNames();
const AbbreviatedMonthNames& abbreviatedMonthNames();

/// A month 1..12 and the bytes its name covers; month 0 when none matched.
struct MonthMatch {
    int month = 0;
    size_t length = 0;

    friend bool operator==(const MonthMatch&, const MonthMatch&) = default;
};

/// The month whose name `lowered` (already lower-cased UTF-8) begins with.
/// Months are tried in calendar order; within a month a full name in any of
/// `languages` wins at once, else the longest abbreviation.
MonthMatch matchMonthName(std::string_view lowered, std::span<const MonthNameLanguage> languages);

}  // namespace qzx::parser
