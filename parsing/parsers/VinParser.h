#pragma once
// The VIN parser: finds one 17-character vehicle identification number in
// the OCR result of its group and votes between the values read in
// successive frames.

#include <string>
#include <vector>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/extraction/ElementValue.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct VinParser {
    /// Digits and capital letters other than I, O and Q.
    static ParserEngineOptions defaultOcrEngineOptions();

    struct Settings {
        bool required = true;
    };
    struct Result : EntityResult {
        /// UTF-8; empty unless Valid.
        std::string vin_;
    };
    struct Impl {
        void reset() { history_.clear(); }

        ParserEngineOptions ocrEngineOptions_ = defaultOcrEngineOptions();
        std::vector<ode::ElementValue> history_;
    };
    static constexpr ParserKind kKind = ParserKind::Vin;
};

}  // namespace Parsers

using VinParserEntity = ParserImpl<Parsers::VinParser>;

/// The implementation's options; before initialize, the defaults.
template <>
ParserEngineOptions& VinParserEntity::ocrEngineOptions();
/// Valid with the VIN the frames so far voted for, else Empty; never
/// Uncertain.
template <>
void VinParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
