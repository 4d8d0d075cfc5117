#pragma once
// The classic engine as its users run it: an image and the classic options
// in, the recognised page out. The engine implements this; the parser groups
// and the travel-document detector hold it through the shared slot.

#include <opencv2/core/mat.hpp>

#include "ocr/result/OcrEngineDelegate.h"
#include "ocr/result/OcrResult.h"
#include "ocr/result/TarvicEngineOptions.h"

namespace ocr {

class ClassicOcrEngine {
public:
    virtual ~ClassicOcrEngine() = default;

    /// Reads the text of `image`. Honours the delegate's cancel flag; gives
    /// the empty result when the engine cannot run or was cancelled.
    virtual OcrResult recognize(const cv::Mat& image, const TarvicEngineOptions& options,
                                OcrEngineDelegate& delegate) = 0;
};

}  // namespace ocr
