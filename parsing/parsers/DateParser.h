#pragma once
// The date parser: finds a date in a field's text by a pattern built from the
// accepted layouts, separators and border characters, then splits the
// winning text by the layouts and checks the calendar.

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <boost/container/flat_set.hpp>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/parsers/InnerRegexParser.h"

namespace cdc {

/// Layouts of a date, as the order of day, month number or name and year of
/// four ("Year") or two ("ShortYear") digits. Each even value and the odd
/// value after it differ only in the year width (partners).
enum class DateFormat : uint8_t {
    DayMonthYear = 0,
    DayMonthShortYear = 1,
    MonthDayYear = 2,
    MonthDayShortYear = 3,
    YearMonthDay = 4,
    ShortYearMonthDay = 5,
    DayMonthNameYear = 6,
    DayMonthNameShortYear = 7,
    MonthNameDayYear = 8,
    MonthNameDayShortYear = 9,
    YearMonthNameDay = 10,
    ShortYearMonthNameDay = 11,
    MonthYear = 12,
    MonthShortYear = 13,
    Year = 14,
    ShortYear = 15,
};

}  // namespace cdc

namespace qzx {
namespace parser {

/// A date read from text; a part the layout lacks stays 0.
struct Date {
    int32_t day_ = 0;
    int32_t month_ = 0;
    int32_t year_ = 0;
    bool successfullyParsed_ = false;
    /// UTF-8, the text the date was read from.
    std::string originalString_;
};

namespace Parsers {

struct DateParser {
    struct Settings {
        bool required = true;
        /// Characters allowed between the parts; empty: '-', '.', '/'.
        boost::container::flat_set<char16_t> separatorChars;
        /// Accepted layouts; empty: 0 to 5.
        std::set<cdc::DateFormat> dateFormats;
        /// Characters that must surround the date; empty: line feed, space.
        std::set<char16_t> regexBorderChars;
        /// Read the field with the deep engine instead of the classic one.
        bool useDeepOcr = false;
        /// How a two-digit year is completed: 0 by the split at 69 (below it
        /// the 2000s), 1 as 0 but never later than the current year, 2 always
        /// in the 2000s.
        uint8_t dateInTime = 0;
        /// May change the internal parser's settings after they were filled.
        std::function<void(RegexParser::Settings&)> reconfigureRegexParserSettings;
        /// The time the current year is taken from (mode 1 of dateInTime);
        /// empty reads the system clock.
        std::function<std::time_t()> clock;
    };
    struct Result : EntityResult {
        Date date_;
    };
    /// The effective layouts, separators and borders.
    struct Layout {
        std::set<char16_t> borderChars_;
        std::set<cdc::DateFormat> formats_;
        boost::container::flat_set<char16_t> separators_;
    };
    struct Impl : Layout {
        explicit Impl(const Settings& settings);
        void reset() { regexParser_.reset(); }

        InnerRegexParser regexParser_;
        uint8_t dateInTime_ = 0;
        std::function<std::time_t()> clock_;
    };
    static constexpr ParserKind kKind = ParserKind::Date;

    /// Fills the effective sets of `layout` and returns the internal
    /// parser's settings: pattern, matching options, confusions and allowed
    /// characters (the OCR options are set by the caller).
    static RegexParser::Settings buildDatePattern(const Settings& settings, Layout& layout);

    /// Outcome of splitting a text by one format text.
    struct Split {
        int32_t day = 0;
        int32_t month = 0;
        int32_t year = 0;
        bool success = false;
    };
    /// Splits `text` (with `lowered`, its lower-cased form of the same byte
    /// length) by a format text of parts "%d", "%m", "%b", "%Y", "%y", "%%"
    /// and literal bytes. The text must be consumed up to trailing white
    /// space. `currentYear` bounds two-digit years in mode 1.
    static Split matchDateFormat(std::string_view text, std::string_view lowered, std::string_view format,
                                 uint8_t dateInTime, int32_t currentYear);
    /// The format text of a layout joined by one separator.
    static std::string formatText(cdc::DateFormat format, char16_t separator);
};

}  // namespace Parsers

using DateParserEntity = ParserImpl<Parsers::DateParser>;

template <>
ParserEngineOptions& DateParserEntity::ocrEngineOptions();
template <>
void DateParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
