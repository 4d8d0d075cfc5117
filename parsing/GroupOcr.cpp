// The parser group's OCR pass: the engine the merged options choose, then
// the touches every result receives.

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/ParserGroupProcessor.h"
#include "parsing/RecognitionContext.h"
#include "parsing/SharedTarvicEngine.h"

namespace qzx {
namespace processor {
namespace Processors {

// Without a recognition context there is no delegate to read with, so an empty result is returned
// before an engine runs. Otherwise one engine reads the region, and the steps after it work on its
// result in place.
ocr::OcrResult ParserGroupProcessor::performOcr(const parser::ParserEngineOptions& mergedOptions,
                                                const Settings& settings, ProcessorInput& input, const cv::Mat& image,
                                                const Quadrangle& location, const Quadrangle& imageCorners) {
    if (input.recognitionContext == nullptr) return ocr::OcrResult();
    RecognitionContext& context = *input.recognitionContext;
    RecognizerDelegate& delegate = context.delegate();

    // isDeep() tests which alternative the options hold, so the pointer dereferenced in each
    // branch is the one for that alternative.
    ocr::OcrResult result = mergedOptions.isDeep() ? ocrWithDeepEngine(image, *mergedOptions.deep(), delegate)
                                                   : ocrWithTarvicEngine(image, *mergedOptions.tarvic(), delegate);
    if (delegate.imageShowingAvailable_) delegate.drawOcrResult(image, result, settings.parserGroupName);
    // String input has no frame: the region image stands in for it.
    const cv::Size frameSize = context.cameraFrame_ != nullptr ? context.cameraFrame_->size() : image.size();
    // This has to follow the reading, because the transform depends on the flipped_ flag that the
    // reading leaves in the result.
    result.transform_ = delegate.computeScreenTransform(frameSize, location, imageCorners, result.flipped_);
    return result;
}

ocr::OcrResult ParserGroupProcessor::ocrWithTarvicEngine(const cv::Mat& image, const ocr::TarvicEngineOptions& options,
                                                         RecognizerDelegate& delegate) {
    ocr::ClassicOcrEngine* engine = sharedTarvicEngine();
    // A missing engine is logged and gives an empty result; performOcr still sets the transform on
    // it like on any other.
    if (engine == nullptr) {
        log(kLogError, "func", "line", __LINE__, "No classic OCR engine is available; the region is not read");
        return ocr::OcrResult();
    }
    return engine->recognize(image, options, delegate);
}

}  // namespace Processors
}  // namespace processor
}  // namespace qzx
