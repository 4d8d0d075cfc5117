#pragma once
// The OCR engine a parser wants for its region (classic or deep, with that
// engine's options), and how a parser group merges its parsers' wishes into
// the one set of options its single OCR pass runs with.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

#include "ocr/deep/DeepEngineOptions.h"
#include "ocr/result/TarvicEngineOptions.h"

namespace qzx {
namespace parser {

class Parser;

struct ParserEngineOptions {
    /// Alternative 0 the classic engine, alternative 1 the deep engine.
    std::variant<ocr::TarvicEngineOptions, ocr::DeepEngineOptions> options_;

    /// The classic options parsers start from (see defaultParserTarvicOptions).
    ParserEngineOptions();
    ParserEngineOptions(const ocr::TarvicEngineOptions& options) : options_(options) {}
    ParserEngineOptions(const ocr::DeepEngineOptions& options) : options_(options) {}

    bool isDeep() const { return options_.index() == 1; }
    /// The head both alternatives begin with.
    ocr::OcrEngineOptions& head();
    const ocr::OcrEngineOptions& head() const;
    /// The alternative asked for, or null when the other one is held.
    ocr::TarvicEngineOptions* tarvic() { return std::get_if<ocr::TarvicEngineOptions>(&options_); }
    const ocr::TarvicEngineOptions* tarvic() const { return std::get_if<ocr::TarvicEngineOptions>(&options_); }
    ocr::DeepEngineOptions* deep() { return std::get_if<ocr::DeepEngineOptions>(&options_); }
    const ocr::DeepEngineOptions* deep() const { return std::get_if<ocr::DeepEngineOptions>(&options_); }
};

/// The classic options of a parser that sets none of its own: the classic
/// engine's defaults with up to 3000 characters expected.
ocr::TarvicEngineOptions defaultParserTarvicOptions();
/// The classic engine's defaults with up to `maxCharsExpected` characters
/// and a whitelist of exactly `chars` (each in any font).
ocr::TarvicEngineOptions whitelistedTarvicOptions(uint32_t maxCharsExpected, std::u16string_view chars);

/// Why a parser group cannot be set up. A group that fails stays Empty; the
/// public layer refuses the mixing cases when it builds a group.
enum class ParserGroupSetupError : std::uint8_t {
    None = 0,
    /// Classic and deep options in one group.
    MixedEngines,
    /// Classic options of different document types.
    MixedDocumentTypes,
    /// Deep options of different networks.
    MixedDeepModels,
    /// A group without parsers has nothing to read with.
    NoParsers,
    /// The chosen network's model file could not be bound.
    ModelLoadFailed,
    /// The scratch memory the chosen network needs could not be reserved.
    ScratchReserveFailed,
};

/// The log text of a set-up failure; the empty string for None.
const char* parserGroupSetupMessage(ParserGroupSetupError error);

/// The one place where a failed group set-up is reported: logs the failure's
/// text at level 4 and hands the error to the installed observer (tests and
/// the public layer watch it there). None does nothing.
void reportParserGroupSetupError(ParserGroupSetupError error);
using ParserGroupSetupObserver = std::function<void(ParserGroupSetupError)>;
/// Installs the observer of reportParserGroupSetupError; an empty callable
/// removes it.
void setParserGroupSetupObserver(ParserGroupSetupObserver observer);

/// Merges `from` into `into`, both classic. Documents types that differ are
/// refused and `into` is left as it was.
ParserGroupSetupError mergeTarvicEngineOptions(ocr::TarvicEngineOptions& into, const ocr::TarvicEngineOptions& from);
/// Merges `from` into `into`, both deep. Networks that differ are refused
/// and `into` is left as it was; the layouter stays that of `into`.
ParserGroupSetupError mergeDeepEngineOptions(ocr::DeepEngineOptions& into, const ocr::DeepEngineOptions& from);
/// Merges `from` into `into` with the merge of their engine; different
/// engines are refused and `into` is left as it was.
ParserGroupSetupError mergeParserEngineOptions(ParserEngineOptions& into, const ParserEngineOptions& from);
/// The options of a group's parsers (initialized first, since a parser may
/// answer its inner parser's options) merged in list order into `merged`.
/// Stops at the first conflict; nothing is reported here.
ParserGroupSetupError mergeParserEngineOptions(std::span<const std::reference_wrapper<Parser>> parsers,
                                               ParserEngineOptions& merged);

/// Sets up the network the deep options choose for a group: binds its model
/// file from the resource bundle and reserves the scratch memory one reading
/// needs (1080 x 1920 for the general network, 400 x 1080 for the others).
ParserGroupSetupError loadDeepOcrModel(const ocr::DeepEngineOptions& options);

}  // namespace parser
}  // namespace qzx
