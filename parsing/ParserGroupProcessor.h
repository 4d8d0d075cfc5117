#pragma once
// The parser group: the processor through which every text field is read. It
// reads its region with one OCR pass whose options satisfy all its parsers,
// hands the result to each parser in order, reports it under the group's
// name and derives its state from its required and optional parsers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/result/OcrResult.h"
#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/Processor.h"
#include "parsing/RecognizerDelegate.h"

namespace qzx {
namespace processor {
namespace Processors {

struct ParserGroupProcessor {
    struct Settings {
        /// The group also needs one Valid optional parser (when it has any).
        bool oneOptionalElementInGroupShouldBeValid = false;
        /// The name under which the group's OCR result is reported.
        std::string parserGroupName;
        /// Decline an input whose number equals that of the last one processed.
        bool reuseProcessingResult_ = false;
        /// The group's parsers in order; owned by their wrappers, not here.
        std::vector<std::reference_wrapper<parser::Parser>> parsers_;
    };
    struct Result : EntityResult {
        /// The OCR result of the region from the last processed input.
        ocr::OcrResult ocrResult_;
    };
    struct Impl {
        /// The parsers' merged options; absent when the group could not be
        /// set up (it then reads nothing and stays Empty).
        std::optional<parser::ParserEngineOptions> mergedOptions_;
        std::uint32_t lastInputIndex_ = 0;
    };
    static constexpr ProcessorType kType = ProcessorType::ParserGroup;

    /// One OCR pass over `image` with the engine the merged options choose,
    /// then the debug drawing and the transform from the region image onto
    /// the screen.
    static ocr::OcrResult performOcr(const parser::ParserEngineOptions& mergedOptions, const Settings& settings,
                                     ProcessorInput& input, const cv::Mat& image, const Quadrangle& location,
                                     const Quadrangle& imageCorners);
    /// The shared classic engine's reading; empty when there is none.
    static ocr::OcrResult ocrWithTarvicEngine(const cv::Mat& image, const ocr::TarvicEngineOptions& options,
                                              RecognizerDelegate& delegate);
    /// The deep network's reading, filtered, laid out into lines and limited
    /// by the options.
    static ocr::OcrResult ocrWithDeepEngine(const cv::Mat& image, const ocr::DeepEngineOptions& options,
                                            RecognizerDelegate& delegate);
};

}  // namespace Processors

using ParserGroupProcessorEntity = ProcessorImpl<Processors::ParserGroupProcessor>;

/// Clears the result; when not in use, initializes the parsers and merges
/// their options (setting up the deep network when chosen). A group that
/// cannot be set up is reported and stays Empty, in use without options.
template <>
void ParserGroupProcessorEntity::initialize();
/// Terminates the parsers, then drops the working state.
template <>
void ParserGroupProcessorEntity::terminate();
/// Clears the result; in use, resets the parsers and forgets the last input.
template <>
void ParserGroupProcessorEntity::reset(bool hard);
/// In use: reconfigures and hard-resets the parsers, forgets the last input
/// and clears the result; the merged options stay.
template <>
void ParserGroupProcessorEntity::reconfigure();
template <>
bool ParserGroupProcessorEntity::process(ProcessorInput& input, const cv::Mat& image, const Quadrangle& location,
                                         const Quadrangle& imageCorners);
template <>
bool ParserGroupProcessorEntity::shouldProcess(ProcessorInput& input);
template <>
bool ParserGroupProcessorEntity::isColorDropoutDisabled();
template <>
void ParserGroupProcessorEntity::finishResult();

}  // namespace processor
}  // namespace qzx
