#pragma once
// The top-up code parser: an operator dial sequence ('*', a prefix, '*')
// followed by the voucher digits and an optional '#', or, when allowed, the
// voucher digits alone; digit groups must have a regular layout.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/parsers/InnerRegexParser.h"
#include "parsing/regex/ValueValidator.h"

namespace qzx {

namespace TopUp {

/// Operator dial sequences known by number.
enum class Preset : uint8_t {
    /// Prefix "123", 14 digits.
    Preset0 = 0,
    /// Prefix "103", 14 digits.
    Preset1 = 1,
    /// Prefix "131", 13 digits.
    Preset2 = 2,
    /// Any three-digit prefix, 13 to 16 digits.
    Any = 3,
};

/// A prefix (UTF-8, read literally) and a code length; a length below 1
/// stands for 13 to 16 digits.
using PrefixAndLength = std::pair<std::string, int32_t>;

/// The longest code length a pattern is built for.
inline constexpr int32_t kMaxCodeLength = 64;

/// `text` without leading and trailing space, tab, line feed, vertical tab,
/// form feed and carriage return.
std::string trimWhitespace(const std::string& text);
/// The voucher digits of a text: after its last '*' unless that is the last
/// character, without one final '#', trimmed of white space.
std::string codePart(const std::string& text);

/// Accepts (1) a code whose space-separated digit groups have at most two
/// lengths, at most one of which repeats; rejects (0) any other.
class GroupLengthValidator : public ode::ValueValidator {
public:
    int validate(const char* text, size_t length) override;
};

}  // namespace TopUp

namespace parser {
namespace Parsers {

struct TopUpParser {
    struct Settings {
        bool required = true;
        std::variant<TopUp::Preset, TopUp::PrefixAndLength> prefixLengthPair = TopUp::Preset::Any;
        /// The voucher digits alone also match.
        bool allowNoPrefix = false;
        /// The result holds only the voucher digits.
        bool returnCodeWithoutPrefix = false;
    };
    struct Result : EntityResult {
        std::string topUp_;
    };
    /// A prefix and a code length resolved from the settings; the length is
    /// -1 for 13 to 16 digits.
    struct Resolved {
        std::string prefix;
        int32_t codeLength = -1;
    };
    struct Impl : Resolved, InnerRegexParser {
        explicit Impl(const Settings& settings) : Impl(settings, resolve(settings)) {}
        Impl(const Settings& settings, const Resolved& resolved)
            : Resolved(resolved), InnerRegexParser(regexSettings(settings, resolved)) {}
    };
    static constexpr ParserKind kKind = ParserKind::TopUp;

    static Resolved resolve(const Settings& settings);
    /// The composed pattern with its matching and OCR options, the group
    /// validator and the result formatter.
    static RegexParser::Settings regexSettings(const Settings& settings, const Resolved& resolved);
    /// The pattern of a resolved prefix and length.
    static std::u16string pattern(const Resolved& resolved, bool allowNoPrefix);
};

}  // namespace Parsers

using TopUpParserEntity = ParserImpl<Parsers::TopUpParser>;

template <>
ParserEngineOptions& TopUpParserEntity::ocrEngineOptions();
template <>
void TopUpParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
