#include "parsing/ParserGroupProcessor.h"

#include <opencv2/imgproc.hpp>

#include "parsing/RecognitionContext.h"

namespace qzx {
namespace processor {

namespace {

using Group = Processors::ParserGroupProcessor;

bool cancelled(const ProcessorInput& input) {
    return input.recognitionContext != nullptr && input.recognitionContext->isCancelled();
}

// Each y of the quadrangle halved in single precision, truncated toward zero.
Quadrangle halveHeight(const Quadrangle& q) {
    Quadrangle out = q;
    for (auto& p : out.points_) p.y = static_cast<short>(static_cast<float>(p.y) * 0.5f);
    return out;
}

// Whether the parsers' states make the group Valid: every required parser
// Valid and, when asked, one Valid optional parser among the optional ones.
bool groupIsValid(const Group::Settings& settings) {
    bool someOptional = false;
    bool someOptionalValid = false;
    for (const parser::Parser& p : settings.parsers_) {
        const bool valid = p.state() == ParserResultState::Valid;
        if (p.isRequired()) {
            if (!valid) return false;
        } else {
            someOptional = true;
            someOptionalValid = someOptionalValid || valid;
        }
    }
    return !(settings.oneOptionalElementInGroupShouldBeValid && someOptional && !someOptionalValid);
}

}  // namespace

template <>
void ParserGroupProcessorEntity::initialize() {
    result_ = Result{};
    if (pImpl_) return;
    pImpl_ = std::make_unique<Impl>();
    for (parser::Parser& p : settings_.parsers_) p.initialize();
    parser::ParserEngineOptions merged;
    parser::ParserGroupSetupError error = parser::mergeParserEngineOptions(settings_.parsers_, merged);
    if (error == parser::ParserGroupSetupError::None && merged.isDeep()) error = parser::loadDeepOcrModel(*merged.deep());
    if (error != parser::ParserGroupSetupError::None) {
        parser::reportParserGroupSetupError(error);
        return;
    }
    pImpl_->mergedOptions_ = std::move(merged);
}

template <>
void ParserGroupProcessorEntity::terminate() {
    if (!pImpl_) return;
    for (parser::Parser& p : settings_.parsers_) p.terminate();
    pImpl_.reset();
}

template <>
void ParserGroupProcessorEntity::reset(bool hard) {
    result_ = Result{};
    if (!pImpl_) return;
    for (parser::Parser& p : settings_.parsers_) p.reset(hard);
    pImpl_->lastInputIndex_ = 0;
}

template <>
void ParserGroupProcessorEntity::reconfigure() {
    if (!pImpl_) return;
    for (parser::Parser& p : settings_.parsers_) p.reconfigure();
    for (parser::Parser& p : settings_.parsers_) p.reset(true);
    pImpl_->lastInputIndex_ = 0;
    result_ = Result{};
}

template <>
bool ParserGroupProcessorEntity::process(ProcessorInput& input, const cv::Mat& image, const Quadrangle& location,
                                         const Quadrangle& imageCorners) {
    // A group that is not in use, could not be set up or has no run to
    // report to reads nothing.
    if (!pImpl_ || !pImpl_->mergedOptions_ || input.recognitionContext == nullptr) return false;
    pImpl_->lastInputIndex_ = input.frameIndex;
    const parser::ParserEngineOptions& options = *pImpl_->mergedOptions_;
    RecognitionContext& context = *input.recognitionContext;

    result_.ocrResult_ = Group::performOcr(options, settings_, input, image, location, imageCorners);
    if (cancelled(input)) return true;

    for (parser::Parser& p : settings_.parsers_) {
        p.parse(result_.ocrResult_, context);
        // Top-up codes print small: a top-up parser that is not yet Valid
        // gets a second reading of the region squeezed to half its height.
        // An image of one row has no half to read.
        if (p.kind() == parser::ParserKind::TopUp && p.state() != ParserResultState::Valid && image.rows >= 2) {
            cv::Mat half;
            cv::resize(image, half, cv::Size(), 1.0, 0.5, cv::INTER_LINEAR);
            result_.ocrResult_ =
                Group::performOcr(options, settings_, input, half, halveHeight(location), halveHeight(imageCorners));
            p.parse(result_.ocrResult_, context);
        }
        if (p.state() != ParserResultState::Empty) {
            if (result_.state_ == ParserResultState::Empty) result_.state_ = ParserResultState::Uncertain;
            input.imageReturnEnabled = true;
        }
        if (cancelled(input)) return true;
    }

    context.delegate().onOcrResult(result_.ocrResult_, settings_.parserGroupName);
    if (groupIsValid(settings_)) result_.state_ = ParserResultState::Valid;
    return false;
}

template <>
bool ParserGroupProcessorEntity::shouldProcess(ProcessorInput& input) {
    if (!settings_.reuseProcessingResult_) return true;
    const std::uint32_t last = pImpl_ ? pImpl_->lastInputIndex_ : 0;
    return input.frameIndex != last;
}

template <>
bool ParserGroupProcessorEntity::isColorDropoutDisabled() {
    if (!pImpl_ || !pImpl_->mergedOptions_) return false;
    return !pImpl_->mergedOptions_->head().colorDropoutEnabled_;
}

template <>
void ParserGroupProcessorEntity::finishResult() {}

}  // namespace processor
}  // namespace qzx
