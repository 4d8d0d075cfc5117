#include "ocr/tarvic/engine/TarvicEngine.h"

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/ZonePage.h"
#include "ocr/tarvic/models/RecognitionProcessor.h"
#include "ocr/tarvic/postprocessing/CandidateFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/CharFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/CharJoinerPostProcessor.h"
#include "ocr/tarvic/postprocessing/CutoffLineFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/DictionaryPostProcessor.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/LineHeightFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/NoisePostProcessor.h"
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"
#include "ocr/tarvic/postprocessing/SpacerPostProcessor.h"
#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"
#include "ocr/tarvic/postprocessing/VerticalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/WordPostProcessor.h"

namespace ocr {

TarvicEngine::TarvicEngine() : TarvicEngine(std::make_unique<TarvicModelStorage>()) {}

TarvicEngine::TarvicEngine(std::unique_ptr<TarvicModelStorage> storage) : storage_(std::move(storage)) {
    buildChain();
}

TarvicEngine::~TarvicEngine() {
    for (auto& postProcessor : postProcessors_) postProcessor.reset();
    postProcessors_.clear();
    storage_.reset();
}

void TarvicEngine::buildChain() {
    // The chain in run order.
    TarvicModelStorage* s = storage_.get();
    postProcessors_.push_back(std::make_unique<CutoffLineFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<RatioPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CasePostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CandidateFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CharJoinerPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<LineHeightFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<HorizontalSplitPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<VerticalSplitPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CandidateFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<CharFilterPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<NoisePostProcessor>(s));
    postProcessors_.push_back(std::make_unique<SpecialCasePostProcessor>(s));
    postProcessors_.push_back(std::make_unique<SpacerPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<WordPostProcessor>(s));
    postProcessors_.push_back(std::make_unique<DictionaryPostProcessor>(s));
}

OcrResult TarvicEngine::recognize(const cv::Mat& image, const TarvicEngineOptions& options,
                                  OcrEngineDelegate& delegate) {
    if (!storage_) {
        qzx::log(qzx::kLogError, "func", "line", 51, "TARVIC model not loaded");
        return OcrResult();
    }
    const int type = image.type();
    if (image.empty() || (type != CV_8UC1 && type != CV_8UC3 && type != CV_8UC4)) {
        qzx::log(qzx::kLogError, "func", "line", 56, "image of type %d and size %dx%d cannot be read", type,
                 image.cols, image.rows);
        return OcrResult();
    }
    cv::Mat gray;
    if (image.channels() > 1) {
        if (options.colorDropoutEnabled_) {
            mv::convertToGrayWithSaturation(image, gray);
        } else {
            mv::convertToGray(image, gray, 28);
        }
    } else {
        gray = image;
    }
    // The zone model reads its own page (ZonePage.h). Dark ink on even white
    // paper already, it takes the place of the advanced image processing:
    // tone-mapped once more, zones read worse (spaces put beside narrow
    // letters, more noise kept; tools/tarvic-models/measured.txt).
    const bool zone = options.documentType_ == kZoneDocumentType;
    if (zone) gray = zonePage(gray);
    if (delegate.cancel_.load()) return OcrResult();
    if (delegate.pAnalyzer_) delegate.pAnalyzer_->beginRun(gray);

    TarvicImageSet images(image, gray, gray);
    if (options.advancedImageProcessingEnabled_ && !zone &&
        !AdvancedImageProcessor::process(images, options, &delegate)) {
        return OcrResult();
    }
    if (delegate.cancel_.load()) return OcrResult();
    images.imageFlipped_ = false;
    delegate.showImage(images.processedImage_);

    TarvicResult result;
    TarvicCharRecognitionProcessor* processor = storage_->processorFor(options);
    if (!processor) return OcrResult();
    processor->run(result, images, options, delegate);
    if (delegate.cancel_.load()) return OcrResult();

    for (auto& postProcessor : postProcessors_) {
        runPostProcessor(*postProcessor, result, images, options, delegate);
        if (delegate.cancel_.load()) return OcrResult();
    }
    return toOcrResult(result, images.imageFlipped_, {0, 0}, options.maxCharAlternatives_);
}

}  // namespace ocr
