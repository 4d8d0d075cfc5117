/*
 * Resolves a preset or a custom prefix and length, composes a pattern from them and reads the
 * top-up code with the inner regex parser. During the search the group validator judges the
 * spacing of the digits; afterwards the formatter removes the spaces and returns either the bare
 * code or a full dial sequence. Validator and formatter both rely on codePart to separate the
 * digits from the prefix.
 */
#include "parsing/parsers/TopUpParser.h"

#include <algorithm>
#include <map>

#include "core/runtime/Log.h"

namespace qzx {

namespace TopUp {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string trimWhitespace(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string codePart(const std::string& text) {
    std::string code = text;
    const size_t star = code.rfind('*');
    // A star at the very end has no digits after it, so the text is then kept whole. For
    // "*123*4567#" this leaves "4567#", and the next step drops the '#'.
    if (star != std::string::npos && star + 1 < code.size()) code = code.substr(star + 1);
    if (!code.empty() && code.back() == '#') code.pop_back();
    return trimWhitespace(code);
}

int GroupLengthValidator::validate(const char* text, size_t length) {
    // The prefix must go first, or "*123*1234 5678" would count a first group of nine characters
    // instead of four.
    const std::string code = codePart(std::string(text, length));
    std::map<size_t, int> countOfLength;
    size_t start = 0;
    // The last piece sets end to the size, so start passes it and the loop stops.
    while (start <= code.size()) {
        size_t end = code.find(' ', start);
        if (end == std::string::npos) end = code.size();
        // Runs of spaces leave empty pieces, which are no digit group.
        const std::string piece = trimWhitespace(code.substr(start, end - start));
        if (!piece.empty()) ++countOfLength[piece.size()];
        start = end + 1;
    }
    const auto repeated = std::count_if(countOfLength.begin(), countOfLength.end(),
                                        [](const auto& entry) { return entry.second > 1; });
    // Groups of 4, 4 and 6 pass: two lengths, one repeated. Groups of 2, 2, 3 and 3 fail because
    // both lengths repeat. A code without groups passes.
    return countOfLength.size() <= 2 && repeated <= 1 ? 1 : 0;
}

}  // namespace TopUp

namespace parser {
namespace Parsers {

TopUpParser::Resolved TopUpParser::resolve(const Settings& settings) {
    Resolved out;
    if (const auto* preset = std::get_if<TopUp::Preset>(&settings.prefixLengthPair)) {
        switch (*preset) {
            case TopUp::Preset::Preset0: return {"123", 14};
            case TopUp::Preset::Preset1: return {"103", 14};
            case TopUp::Preset::Preset2: return {"131", 13};
            // Any keeps the defaults: an empty prefix and length -1, which the pattern reads as
            // any three digits and 13 to 16 digits.
            default: return out;
        }
    }
    const auto& pair = std::get<TopUp::PrefixAndLength>(settings.prefixLengthPair);
    out.prefix = TopUp::trimWhitespace(pair.first);
    out.codeLength = pair.second;
    if (out.codeLength > TopUp::kMaxCodeLength) {
        QZX_LOG(kLogWarning, "Top-up code length %d is above %d; reading 13 to 16 digits", out.codeLength,
                TopUp::kMaxCodeLength);
    }
    // Lengths outside 1 to 64 all become -1, so the pattern has one value to test; only those
    // above 64 are logged.
    if (out.codeLength < 1 || out.codeLength > TopUp::kMaxCodeLength) out.codeLength = -1;
    return out;
}

std::u16string TopUpParser::pattern(const Resolved& resolved, bool allowNoPrefix) {
    // Each digit may be followed by one space, so the count covers digits only, however they are
    // grouped.
    const std::u16string digits = resolved.codeLength < 1
                                      ? std::u16string(u"(\\d ?){13,16}")
                                      : u"(\\d ?){" + widen(std::to_string(resolved.codeLength)) + u"}";
    // A given prefix is escaped to match literally. Without one, three digits are taken,
    // optionally followed by a star and one more digit, as in "*105*1*".
    const std::u16string prefix = resolved.prefix.empty() ? u"\\d{3}(\\*\\d)?" : escapeRegex(widen(resolved.prefix));
    std::u16string out = u"\\*" + prefix + u"\\*" + digits + u"#?";
    // The alternation splits the whole pattern, so the second branch is the digits alone, with
    // neither stars nor '#'. For prefix 123 and length 14 the result is \*123\*(\d ?){14}#?|(\d
    // ?){14}.
    if (allowNoPrefix) out += u"|" + digits;
    return out;
}

RegexParser::Settings TopUpParser::regexSettings(const Settings& settings, const Resolved& resolved) {
    RegexParser::Settings s;
    s.regex = pattern(resolved, settings.allowNoPrefix);
    s.maxSubstitutionCost = 0.4f;
    s.substitutionCostWeight = -100;
    s.confidenceWeight = 200;
    s.referenceConfidence = 0.7f;
    s.uncertainCharWeight = -800;
    s.maxInnerWhitespace = 1;
    s.startWithWhitespace = true;
    s.endWithWhitespace = true;
    s.leadingWhitespaceBonus = 20;
    s.trailingWhitespaceBonus = 20;
    s.innerWhitespaceWeight = -10;
    s.validatorBonus = 200;
    s.allowLineBreaks = false;
    s.charWeight = 3;
    s.minMatchedChars = 0;
    s.scoreThreshold = 720;
    // Some entries map two characters to one, such as "()" to "0", for a round digit read as two
    // glyphs.
    s.substitutions = {
        {0.025f, u"O", u"0"}, {0.1f, u"()", u"0"}, {0.1f, u"D", u"0"}, {0.1f, u"Q", u"0"}, {0.15f, u"(1", u"0"},
        {0.2f, u"B", u"0"},   {0.4f, u"I", u"1"},  {0.15f, u"Z", u"2"}, {0.08f, u"S", u"5"}, {0.4f, u"B", u"8"},
        {0.4f, u"CJ", u"0"},  {0.4f, u"#", u"*"},  {0.4f, u"o", u"#"},
    };
    s.validator = std::make_shared<TopUp::GroupLengthValidator>();
    s.skippableChars = {{u' ', regex::SkippableChar{3, 0}}};
    s.charBonuses = {{u'#', 40}, {u'*', 25}};

    const bool withoutPrefix = settings.returnCodeWithoutPrefix;
    const std::string prefix = resolved.prefix;
    // Captured by value, because the function outlives the settings and the resolved prefix passed
    // in.
    s.postProcess = [withoutPrefix, prefix](const std::string& selected) {
        std::string value;
        for (char c : selected) {
            if (!TopUp::isSpace(c)) value += c;
        }
        if (withoutPrefix) return TopUp::codePart(value);
        // Bare digits get the known prefix back: with prefix 123, "1234 5678 9012 34" becomes
        // "*123*12345678901234" and then gains its '#'. With no known prefix they stay bare.
        if (!prefix.empty() && !value.empty() && value.find('*') == std::string::npos) {
            value = "*" + prefix + "*" + value;
        }
        // Tested after the prefix is added, so that a completed sequence is closed too; an
        // existing '#' is not doubled.
        if (!value.empty() && value.front() == '*' && value.back() != '#') value += '#';
        return value;
    };

    ocr::TarvicEngineOptions classic;
    classic.maxCharAlternatives_ = 0;
    classic.maxCharsExpected_ = 600;
    classic.colorDropoutEnabled_ = true;
    classic.whitelist_ = ocr::uppercaseAlphanumericKeys();
    // The pattern needs '*' and '#' for the dial sequence, so they are added to the alphanumeric
    // keys.
    for (const ocr::OcrCharKey& key : anyFontKeys(u"abdghmnpruv*#")) classic.whitelist_.insert(key);
    classic.wordProcessingEnabled_ = true;
    classic.dictionaryEnabled_ = false;
    classic.advancedImageProcessingEnabled_ = true;
    classic.removeNonTextLinesEnabled_ = false;
    classic.detectFlippedTextEnabled_ = false;
    classic.noisePostprocessingEnabled_ = false;
    classic.casePostprocessorEnabled_ = true;
    classic.ratioPostprocessorEnabled_ = true;
    classic.cutoffCharFilterEnabled_ = true;
    classic.verticalSplitPostprocessorEnabled_ = true;
    classic.horizontalSplitPostprocessorEnabled_ = true;
    classic.lineClusteringMaxAngle_ = 6.5f;
    classic.language_ = 10;
    classic.documentType_ = 15;
    classic.minimalCharHeight_ = 0;
    classic.maximalCharHeight_ = 255;
    classic.minimalLineHeight_ = 30;
    classic.maximalLineHeight_ = 200;
    s.ocrEngineOptions = ParserEngineOptions(classic);
    return s;
}

}  // namespace Parsers

template <>
ParserEngineOptions& TopUpParserEntity::ocrEngineOptions() {
    return pImpl_->settings_.ocrEngineOptions;
}

template <>
void TopUpParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    pImpl_->run(result_.state_, result_.topUp_, ocrResult, recognitionContext);
}

}  // namespace parser
}  // namespace qzx
