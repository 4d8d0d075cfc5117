/*
 * Reads money amounts by configuring the general regex parser and tidying its output. The settings
 * select Latin or Arabic-Indic digits, join the allowed notations into one pattern, and add the
 * OCR corrections and engine options that suit it. Parsing then runs that parser, strips the
 * spaces from its text and derives the state from what remains.
 */
#include "parsing/parsers/AmountParser.h"

#include <algorithm>

namespace qzx {
namespace parser {
namespace Parsers {

namespace {

// Alternatives of the amount pattern, one set per digit script. The tables fill the fields by
// position, so both must keep this order.
struct AmountPieces {
    const char* integer;
    const char* thousands;
    const char* decimals;
    const char* thousandsWithDecimals;
    const char* spaceGrouped;
};

// In field order these match, for example, 1234, then 1.234.567, then 0,50, then 1.234,50, then 12
// 345 678. The pattern knows the dot only for grouping and the comma only for decimals; the free
// swaps in the substitutions cover the opposite style.
constexpr AmountPieces kLatin = {
    "([1-9]\\d*)",
    "([1-9]\\d{0,2}(\\.\\d{3})+)",
    "(([1-9]\\d*|0),\\d{2})",
    "([1-9]\\d{0,2}(\\.\\d{3})+,\\d{2})",
    "([1-9]\\d{0,2} (\\d{3} )*\\d{3})",
};

constexpr AmountPieces kArabicIndic = {
    "([١٢٣٤٥٦٧٨٩][٠١٢٣٤٥٦٧٨٩]*)",
    "([١٢٣٤٥٦٧٨٩][٠١٢٣٤٥٦٧٨٩]{0,2}(\\.[٠١٢٣٤٥٦٧٨٩]{3})+)",
    "(([١٢٣٤٥٦٧٨٩][٠١٢٣٤٥٦٧٨٩]*|[٠]),[٠١٢٣٤٥٦٧٨٩]{2})",
    "([١٢٣٤٥٦٧٨٩][٠١٢٣٤٥٦٧٨٩]{0,2}(\\.[٠١٢٣٤٥٦٧٨٩]{3})+,[٠١٢٣٤٥٦٧٨٩]{2})",
    "([١٢٣٤٥٦٧٨٩][٠١٢٣٤٥٦٧٨٩]{0,2} ([٠١٢٣٤٥٦٧٨٩]{3} )*[٠١٢٣٤٥٦٧٨٩]{3})",
};

// Each rule gives a cost, the text read and the text it may stand for. One read text can have
// several rules: S becomes 5 at 0.08, 8 at 0.8 and 3 at 1.0. Swapping dot and comma costs nothing,
// so 1,234.50 can match as 1.234,50.
const std::vector<regex::Substitution>& amountSubstitutions() {
    static const std::vector<regex::Substitution> rules = {
        {0.0f, u".", u","},     {0.0f, u",", u"."},     {0.0f, u"*", u","},     {0.0f, u"_", u"-"},
        {0.5f, u" ", u"."},     {0.5f, u". ", u"."},    {0.5f, u". ", u","},    {0.5f, u", ", u","},
        {0.5f, u", ", u"."},    {0.5f, u" .", u"."},    {0.5f, u" .", u","},    {0.5f, u" ,", u","},
        {0.5f, u" ,", u"."},    {0.5f, u" , ", u"."},   {0.5f, u" , ", u","},   {0.5f, u" . ", u"."},
        {0.5f, u" . ", u","},   {0.025f, u"O", u"0"},   {0.4f, u"B", u"8"},     {0.8f, u"S", u"8"},
        {0.9f, u"A", u"8"},     {0.1f, u"D", u"0"},     {0.1f, u"Q", u"0"},     {0.15f, u"(1", u"0"},
        {0.2f, u"B", u"0"},     {0.4f, u"C", u"0"},     {0.5f, u"U", u"0"},     {0.6f, u"G", u"0"},
        {0.4f, u"I", u"1"},     {1.3f, u"J", u"1"},     {0.15f, u"Z", u"2"},    {0.9f, u"I", u"3"},
        {1.0f, u"S", u"3"},     {0.7f, u"A", u"4"},     {1.9f, u"+", u"4"},     {1.0f, u"<", u"4"},
        {1.0f, u"W", u"4"},     {0.08f, u"S", u"5"},    {1.0f, u"C", u"6"},     {1.0f, u"E", u"6"},
        {0.65f, u"Z", u"7"},    {1.0f, u"T", u"7"},
    };
    return rules;
}

}  // namespace

RegexParser::Settings AmountParser::regexSettings(const Settings& settings) {
    RegexParser::Settings s;
    s.leadingWhitespaceBonus = 30;
    s.trailingWhitespaceBonus = 30;
    s.charWeight = 15;

    const AmountPieces& p = settings.arabicIndicMode ? kArabicIndic : kLatin;
    // With negative amounts allowed, the sign takes the first capture group and the amount moves
    // to the second.
    std::string pattern = settings.allowNegativeAmounts ? " ?([-]?)(" : " ?(";
    pattern += std::string(p.thousandsWithDecimals) + "|" + p.decimals;
    if (settings.allowMissingDecimals) pattern += std::string("|") + p.thousands + "|" + p.integer;
    // This form has no decimals and does not depend on allowMissingDecimals.
    if (settings.allowSpaceSeparators) pattern += std::string("|") + p.spaceGrouped;
    // The optional spaces at both ends belong to the match, which is one reason why parse removes
    // spaces afterwards.
    pattern += ") ?";
    s.regex = widen(pattern);

    s.substitutions = amountSubstitutions();
    // The Arabic-Indic zero is drawn as a dot, so a dot may be one. The rule goes into this copy
    // and leaves the shared list unchanged.
    if (settings.arabicIndicMode) s.substitutions.push_back({0.5f, u".", u"\u0660"});

    ocr::TarvicEngineOptions classic = defaultParserTarvicOptions();
    classic.maxCharsExpected_ = 600;
    if (settings.arabicIndicMode) {
        classic.documentType_ = 19;
        classic.whitelist_ = anyFontKeys(u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669");
    } else {
        classic.documentType_ = 15;
        // Letters are admitted although amounts contain none, because the substitutions need to
        // see an O or S before they can turn it into a digit.
        classic.whitelist_ = ocr::uppercaseAlphanumericKeys();
    }
    for (const ocr::OcrCharKey& key : anyFontKeys(u"()+-_<.,*=$\u00A3\u00A5\u20AC")) classic.whitelist_.insert(key);
    s.ocrEngineOptions = ParserEngineOptions(classic);
    // The hook runs last, so it can override everything set above.
    if (settings.reconfigureRegexParserSettings) settings.reconfigureRegexParserSettings(s);
    return s;
}

}  // namespace Parsers

// Refers to the options stored behind pImpl_, which must exist when this is called.
template <>
ParserEngineOptions& AmountParserEntity::ocrEngineOptions() {
    return pImpl_->settings_.ocrEngineOptions;
}

template <>
void AmountParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    // Without an implementation the previous result_ stays as it was.
    if (!pImpl_) return;
    ParserResultState innerState = ParserResultState::Empty;
    std::string value;
    pImpl_->run(innerState, value, ocrResult, recognitionContext);
    // Removes group separators as well as outer spaces, so 12 345 with a space at each end becomes
    // 12345; dots and commas stay.
    value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    result_.amount_ = std::move(value);
    // The text left after stripping decides the state, so a match made only of spaces counts as
    // Empty whatever innerState says.
    result_.state_ = result_.amount_.empty() ? ParserResultState::Empty : ParserResultState::Valid;
}

}  // namespace parser
}  // namespace qzx
