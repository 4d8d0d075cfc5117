#pragma once
// The IBAN parser: finds one International Bank Account Number in the OCR
// result of its group, repairing only what its confusion table allows, and
// votes between the values read in successive frames.

#include <memory>
#include <string>
#include <vector>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/extraction/CandidateCollector.h"
#include "parsing/extraction/ElementValue.h"
#include "parsing/parsers/IbanExtractor.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct IbanParser {
    /// Capital letters, digits and '-', up to 150 characters.
    static ParserEngineOptions defaultOcrEngineOptions();

    struct Settings {
        bool required = true;
        ode::IbanExtractorOptions extractorOptions;
        ParserEngineOptions ocrEngineOptions = defaultOcrEngineOptions();
        std::shared_ptr<ode::ElementEmptyValidator> emptyValidator;
    };
    struct Result : EntityResult {
        /// UTF-8; empty unless Valid.
        std::string iban_;
    };
    struct Impl {
        explicit Impl(const Settings& settings);
        void reset() { history_.clear(); }

        std::vector<ode::ElementValue> history_;
        ode::IbanExtractor extractor_;
        ode::CandidateCollector collector_;
        bool emptyIsValid_ = false;
    };
    static constexpr ParserKind kKind = ParserKind::Iban;
};

}  // namespace Parsers

using IbanParserEntity = ParserImpl<Parsers::IbanParser>;

template <>
ParserEngineOptions& IbanParserEntity::ocrEngineOptions();
/// Valid with the IBAN when this input holds one; Uncertain when it holds
/// none but an earlier input did (the value stays empty); Empty when nothing
/// was ever found.
template <>
void IbanParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
