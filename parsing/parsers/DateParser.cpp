/*
 * Turns an OCR result into a calendar date in two stages. The settings become one regular
 * expression with costed character repairs; the inner regex parser finds a text for it, and that
 * text is stripped of its borders and split by each layout and separator until one pair yields a
 * real date. Pattern and split use the same effective sets, which buildDatePattern fills. The
 * pattern only narrows the search: 31.02.2024 or 01.02/2024 can match it, and the split turns them
 * down.
 */
#include "parsing/parsers/DateParser.h"

#include <array>
#include <vector>

#include "core/runtime/Log.h"
#include "core/runtime/Unicode.h"
#include "parsing/parsers/MonthNames.h"

namespace qzx {
namespace parser {
namespace Parsers {

namespace {

constexpr uint8_t kLastFormat = 15;

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The parts of each layout, in order.
const std::array<std::vector<const char*>, kLastFormat + 1>& formatParts() {
    // Indexed by the numeric value of DateFormat, so the rows must keep the order of that enum.
    static const std::array<std::vector<const char*>, kLastFormat + 1> parts = {{
        {"%d", "%m", "%Y"}, {"%d", "%m", "%y"}, {"%m", "%d", "%Y"}, {"%m", "%d", "%y"},
        {"%Y", "%m", "%d"}, {"%y", "%m", "%d"}, {"%d", "%b", "%Y"}, {"%d", "%b", "%y"},
        {"%b", "%d", "%Y"}, {"%b", "%d", "%y"}, {"%Y", "%b", "%d"}, {"%y", "%b", "%d"},
        {"%m", "%Y"},       {"%m", "%y"},       {"%Y"},             {"%y"},
    }};
    return parts;
}

const std::vector<regex::Substitution>& dateSubstitutions() {
    // Each rule gives a cost, the text read and the text it may stand for. One character can have
    // several meanings at different costs: S is 5 at 0.08, 8 at 0.8 and 3 at 1.0. The rules for
    // ',', '-' and space let a misread separator pass as a dot.
    static const std::vector<regex::Substitution> rules = {
        {0.025f, u"O", u"0"}, {0.1f, u"()", u"0"}, {0.1f, u"D", u"0"},    {0.1f, u"Q", u"0"},   {0.15f, u"(1", u"0"},
        {0.2f, u"B", u"0"},   {0.4f, u"C", u"0"},  {0.5f, u"U", u"0"},    {0.6f, u"G", u"0"},   {0.4f, u"I", u"1"},
        {1.3f, u"J", u"1"},   {0.15f, u"Z", u"2"}, {0.9f, u"I", u"3"},    {1.0f, u"S", u"3"},   {0.7f, u"A", u"4"},
        {1.9f, u"+", u"4"},   {1.0f, u"<", u"4"},  {1.0f, u"W", u"4"},    {0.08f, u"S", u"5"},  {1.0f, u"C", u"6"},
        {1.0f, u"E", u"6"},   {0.65f, u"Z", u"7"}, {1.0f, u"T", u"7"},    {0.4f, u"B", u"8"},   {0.8f, u"S", u"8"},
        {0.9f, u"A", u"8"},   {1.0f, u"4", u"<"},  {1.0f, u"K", u"1<"},   {1.2f, u"CK", u"0<"}, {1.3f, u"U", u"14"},
        {1.3f, u"O", u"6"},   {1.3f, u"0", u"6"},  {0.2f, u",", u"."},    {0.4f, u"()", u"0"},  {0.4f, u")", u"1"},
        {0.4f, u"(", u"1"},   {0.4f, u"l", u"1"},  {0.45f, u"i", u"1"},   {0.9f, u" ", u"."},   {0.7f, u"-", u"."},
    };
    return rules;
}

template <class Set>
std::u16string alternativesGroup(const Set& chars) {
    std::u16string out = u"(";
    bool first = true;
    for (char16_t c : chars) {
        if (!first) out += u'|';
        first = false;
        // Escaping makes '.' match a dot only, where a bare one would match other characters too.
        out += escapeRegex(std::u16string(1, c));
    }
    return out + u")";
}

// A month outside 1 to 12 falls into the 31-day default, so the caller has to check the month
// first. Century years need the 400 rule: February has 28 days in 1900 and 29 in 2000.
int32_t daysInMonth(int32_t month, int32_t year) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        case 2: return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
        default: return 31;
    }
}

// Reads at most `limit` digits ('<' counting as 0) of `lowered` from `p`.
// A four-digit year must start above "18".
int32_t readDateNumber(std::string_view lowered, size_t& p, size_t limit) {
    if (limit == 4) {
        if (lowered.size() - p < 4) return 0;
        const std::string_view head = lowered.substr(p, 2);
        // Compares characters, not numbers: 1850 is refused, 1901 goes on. Position p stays put,
        // which the caller takes as a failed part.
        if (head < std::string_view("18") || head == "18") return 0;
    }
    int32_t value = 0;
    size_t read = 0;
    while (read < limit && p < lowered.size() && ((lowered[p] >= '0' && lowered[p] <= '9') || lowered[p] == '<')) {
        value = value * 10 + (lowered[p] == '<' ? 0 : lowered[p] - '0');
        ++p;
        ++read;
    }
    return value;
}

// With 2024 as the current year, 30 becomes 2030 in modes 0 and 2, but 1930 in mode 1 because 2030
// lies ahead. In mode 0, 68 gives 2068 and 69 gives 1969.
int32_t completeTwoDigitYear(int32_t yy, uint8_t dateInTime, int32_t currentYear) {
    int32_t year = (yy < 69 || dateInTime == 2) ? 2000 + yy : 1900 + yy;
    if (dateInTime == 1 && year > currentYear) year -= 100;
    return year;
}

int32_t currentLocalYear(const std::function<std::time_t()>& clock) {
    const std::time_t now = clock ? clock() : std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_year + 1900;
}

}  // namespace

std::string DateParser::formatText(cdc::DateFormat format, char16_t separator) {
    const auto index = static_cast<uint8_t>(format);
    if (index > kLastFormat) return {};
    std::string sep;
    if (separator == u'%') {
        // A single '%' would be read as the start of a part, so it is doubled to stand for itself.
        sep = "%%";
    } else {
        unicode::appendUtf8CodePoint(separator, sep);
    }
    std::string out;
    for (const char* part : formatParts()[index]) {
        if (!out.empty()) out += sep;
        out += part;
    }
    return out;
}

// Walks format and text side by side, with p as the position in the text. Each format item must
// consume at least one byte, and a failure returns the default result with success false. Under
// %d.%m.%Y, 31.12.2024 gives 31, 12 and 2024, which then go through the calendar check.
DateParser::Split DateParser::matchDateFormat(std::string_view text, std::string_view lowered, std::string_view format,
                                              uint8_t dateInTime, int32_t currentYear) {
    Split out;
    if (text.empty() || format.empty() || lowered.size() != text.size()) return out;
    const std::string formatCopy(format);
    // 0 stands for not read yet. A second part of the same kind is only logged; it does not move
    // p, so the progress check at the end of the loop body ends the split.
    int32_t day = 0, month = 0, year = 0;
    size_t p = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const size_t before = p;
        if (format[i] == '%') {
            if (p >= text.size()) break;
            if (++i >= format.size()) return out;
            switch (format[i]) {
                case '%':
                    if (text[p] == '%') ++p;
                    break;
                case 'd':
                    if (day == 0) {
                        day = readDateNumber(lowered, p, 2);
                    } else {
                        QZX_LOG(kLogError, "Duplicate day in format: %s", formatCopy.c_str());
                    }
                    break;
                case 'm':
                    if (month == 0) {
                        month = readDateNumber(lowered, p, 2);
                    } else {
                        QZX_LOG(kLogError, "Duplicate month in format: %s", formatCopy.c_str());
                    }
                    break;
                case 'Y':
                case 'y':
                    if (year == 0) {
                        year = readDateNumber(lowered, p, format[i] == 'Y' ? 4 : 2);
                        // The position, not the value, tells whether digits were read: 00 is a
                        // real year and becomes 2000 in mode 0.
                        if (format[i] == 'y' && p > before) year = completeTwoDigitYear(year, dateInTime, currentYear);
                    } else {
                        QZX_LOG(kLogError, "Duplicate year in format: %s", formatCopy.c_str());
                    }
                    break;
                case 'b': {
                    static constexpr MonthNameLanguage kEnglish[] = {MonthNameLanguage::English};
                    const MonthMatch match = matchMonthName(lowered.substr(p), kEnglish);
                    p += match.length;
                    month = (month == 0 || month == match.month) ? match.month : 0;
                    break;
                }
                default:
                    QZX_LOG(kLogError, "Unsupported format part: %%%c in format %s", format[i], formatCopy.c_str());
                    break;
            }
        } else if (p < text.size()) {
            const char literal = format[i];
            // White space matches other white space, so a line feed may stand where the format has
            // a space. A multi-byte separator is compared byte by byte.
            if (text[p] == literal || (isAsciiSpace(text[p]) && isAsciiSpace(literal))) ++p;
        }
        if (p == before) return out;
        // The text may end before the format does; the checks after the loop decide whether the
        // parts read so far are enough. 2024-05 under %Y-%m-%d passes as month and year with day
        // 0.
        if (p >= text.size()) break;
    }
    // The whole text must be the date: only white space may follow it.
    for (size_t rest = p; rest < text.size(); ++rest) {
        // Keeps a short year from matching half of a long one: %d.%m.%y reads 01.02.20 out of
        // 01.02.2024 and fails on the remaining 24.
        if (!isAsciiSpace(text[rest])) return out;
    }
    // Three shapes pass: a full date, a month with a year, and a year alone. 31.04.2024 fails
    // because April has 30 days.
    if (day >= 1 && month >= 1 && year >= 1) {
        if (month > 12 || day > daysInMonth(month, year)) return out;
    } else if (day == 0 && month >= 1 && year >= 1) {
        if (month > 12) return out;
    } else if (!(day == 0 && month == 0 && year >= 1)) {
        return out;
    }
    out = Split{day, month, year, true};
    return out;
}

RegexParser::Settings DateParser::buildDatePattern(const Settings& settings, Layout& layout) {
    RegexParser::Settings s;
    s.maxSubstitutionCost = 2.0f;
    s.substitutionCostWeight = -50;
    s.confidenceWeight = 100;
    s.uncertainCharWeight = -50;
    s.maxInnerWhitespace = 2;
    s.leadingWhitespaceBonus = 60;
    s.trailingWhitespaceBonus = 40;
    s.validatorBonus = 100;
    s.charWeight = 20;
    s.substitutions = dateSubstitutions();

    layout.separators_ = settings.separatorChars.empty()
                             ? boost::container::flat_set<char16_t>{u'-', u'.', u'/'}
                             : settings.separatorChars;
    layout.formats_ = settings.dateFormats.empty()
                          ? std::set<cdc::DateFormat>{cdc::DateFormat::DayMonthYear, cdc::DateFormat::DayMonthShortYear,
                                                      cdc::DateFormat::MonthDayYear, cdc::DateFormat::MonthDayShortYear,
                                                      cdc::DateFormat::YearMonthDay, cdc::DateFormat::ShortYearMonthDay}
                          : settings.dateFormats;
    layout.borderChars_ =
        settings.regexBorderChars.empty() ? std::set<char16_t>{u'\n', u' '} : settings.regexBorderChars;

    for (char16_t c = u'0'; c <= u'9'; ++c) s.allowedChars.insert(c);
    bool monthNames = false;
    for (cdc::DateFormat f : layout.formats_) {
        const auto v = static_cast<uint8_t>(f);
        monthNames = monthNames || (v >= 6 && v <= 11);
    }
    if (monthNames) {
        for (char16_t c = u'a'; c <= u'z'; ++c) s.allowedChars.insert(c);
        for (char16_t c = u'A'; c <= u'Z'; ++c) s.allowedChars.insert(c);
        // Lets dates such as 5 May 2024 match. The space then counts as a separator for the
        // numeric layouts in the same settings too.
        layout.separators_.insert(u' ');
    }
    for (char16_t c : layout.separators_) s.allowedChars.insert(c);
    for (char16_t c : layout.borderChars_) s.allowedChars.insert(c);

    const std::u16string S = alternativesGroup(layout.separators_);
    const std::u16string B = alternativesGroup(layout.borderChars_);
    // Days 1 to 31 and months 1 to 12, with an optional leading zero. Whether a day fits its month
    // is left to matchDateFormat.
    const std::u16string D = u"(0?[1-9]|[12]\\d|3[01])";
    const std::u16string M = u"(0?[1-9]|1[012])";
    const std::u16string N =
        u"(JAN(UARY)?|FEB(RUARY)?|MAR(CH)?|APR(IL)?|MAY|JUNE?|JULY?|AUG(UST)?|SEP(TEMBER)?|OCT(OBER)?|NOV(EMBER)?|"
        u"DEC(EMBER)?|Jan(uary)?|Feb(ruary)?|Mar(ch)?|Apr(il)?|May|June?|July?|Aug(ust)?|Sep(tember)?|Oct(ober)?|"
        u"Nov(ember)?|Dec(ember)?)";
    const std::u16string yearFour = u"((19|2[01])\\d\\d)", yearTwo = u"(\\d\\d)", yearEither = u"((19|2[01])?\\d\\d)";
    const std::u16string P = u"(\\.)?";

    std::u16string pattern;
    std::set<uint8_t> covered;
    for (cdc::DateFormat f : layout.formats_) {
        const auto v = static_cast<uint8_t>(f);
        if (v > kLastFormat) {
            QZX_LOG(kLogWtf, "Unknown date format for date parser!");
            continue;
        }
        if (covered.count(v)) continue;
        // Flipping the lowest bit gives the partner with the other year width: 0 and 1, or 6 and
        // 7. When both are accepted, one alternative with an optional century serves both, and the
        // partner is skipped when its turn comes.
        const auto partner = static_cast<cdc::DateFormat>(v ^ 1);
        std::u16string Y = (v % 2 == 0) ? yearFour : yearTwo;
        if (layout.formats_.count(partner)) {
            Y = yearEither;
            covered.insert(v ^ 1);
        }
        std::u16string alternative;
        switch (v / 2) {
            case 0: alternative = B + D + S + M + S + Y + P + B; break;
            case 1: alternative = B + M + S + D + S + Y + P + B; break;
            case 2: alternative = B + Y + S + M + S + D + P + B; break;
            case 3: alternative = B + D + S + N + S + Y + P + B; break;
            case 4: alternative = B + N + S + D + S + Y + P + B; break;
            case 5: alternative = B + Y + S + N + S + D + P + B; break;
            case 6: alternative = B + M + S + Y + P + B; break;
            default: alternative = B + Y + P + B; break;
        }
        if (!pattern.empty()) pattern += u'|';
        pattern += alternative;
    }
    s.regex = pattern;
    return s;
}

DateParser::Impl::Impl(const Settings& settings)
    : regexParser_([&] {
          // The Layout base is built before the members, so its sets can already be filled here
          // through *this.
          RegexParser::Settings s = buildDatePattern(settings, *this);
          ocr::OcrCharKeySet whitelist;
          for (char16_t c : s.allowedChars) whitelist.insert(ocr::OcrCharKey{c, ocr::kAnyFont});
          if (settings.useDeepOcr) {
              ocr::DeepEngineOptions deep;
              deep.model_ = ocr::DeepOcrModel::IdDocument;
              deep.whitelist_ = whitelist;
              s.ocrEngineOptions = ParserEngineOptions(deep);
          } else {
              ocr::TarvicEngineOptions classic = defaultParserTarvicOptions();
              classic.maxCharsExpected_ = 600;
              classic.whitelist_ = whitelist;
              s.ocrEngineOptions = ParserEngineOptions(classic);
          }
          // Runs last, so the hook sees the complete settings. The whitelist is already built by
          // then: characters the hook adds to allowedChars do not reach it.
          if (settings.reconfigureRegexParserSettings) settings.reconfigureRegexParserSettings(s);
          return s;
      }()),
      dateInTime_(settings.dateInTime),
      clock_(settings.clock) {}

}  // namespace Parsers

template <>
ParserEngineOptions& DateParserEntity::ocrEngineOptions() {
    return pImpl_->regexParser_.settings_.ocrEngineOptions;
}

template <>
void DateParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    Parsers::DateParser::Impl& impl = *pImpl_;
    std::string value;
    impl.regexParser_.run(result_.state_, value, ocrResult, recognitionContext);
    // A shorter text leaves the state as the inner parser set it; past this point it is Uncertain
    // until a split succeeds.
    if (value.size() < 2) return;
    result_.state_ = ParserResultState::Uncertain;

    auto isBorder = [&](char c) {
        return static_cast<unsigned char>(c) < 0x80 && impl.borderChars_.count(static_cast<char16_t>(c)) > 0;
    };
    std::string text = value;
    // The pattern puts the optional dot before the closing border, so the border has to go first
    // for the dot to be found at the end.
    if (!text.empty() && isBorder(text.back())) text.pop_back();
    if (!text.empty() && isBorder(text.front())) text.erase(text.begin());
    if (!text.empty() && text.back() == '.') text.pop_back();

    std::string lowered;
    unicode::toLowerUtf8(lowered, text.data(), text.size());
    // Lower-casing may change the byte count of a non-ASCII character; the fallback touches only A
    // to Z, which keep their single byte.
    if (lowered.size() != text.size()) {
        // Positions in the text must hold in its lower-cased form too.
        lowered = text;
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const int32_t currentYear = impl.dateInTime_ == 1 ? Parsers::currentLocalYear(impl.clock_) : 0;
    // The first pair that fits wins, with layouts tried in enum order. With the default layouts
    // 03.04.2024 is 3 April, while 04.13.2024 fails there on month 13 and is then read as 13 April
    // by MonthDayYear.
    for (cdc::DateFormat format : impl.formats_) {
        if (static_cast<uint8_t>(format) > Parsers::kLastFormat) continue;
        for (char16_t separator : impl.separators_) {
            const std::string formatText = Parsers::DateParser::formatText(format, separator);
            const auto split =
                Parsers::DateParser::matchDateFormat(text, lowered, formatText, impl.dateInTime_, currentYear);
            // The pattern lets the year 1900 through; this bound turns it down.
            if (split.success && split.year >= 1901) {
                result_.date_ = Date{split.day, split.month, split.year, true, text};
                result_.state_ = ParserResultState::Valid;
                return;
            }
        }
    }
}

}  // namespace parser
}  // namespace qzx
