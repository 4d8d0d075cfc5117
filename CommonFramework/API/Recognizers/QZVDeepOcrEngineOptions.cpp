/*
 * Reads and writes the deep OCR settings through the base class's read and write helpers, which
 * hand each lambda the native options. Thresholds are doubles outside and floats inside, so 0.3
 * reads back as about 0.30000001.
 */
#include "CommonFramework/API/Recognizers/QZVDeepOcrEngineOptions.h"

void QZVDeepOcrEngineOptions::setDeepOcrModel(int64_t) {
    write([](ocr::DeepEngineOptions& options) { options.model_ = ocr::DeepOcrModel::General; });
}

// The 0.0 is the fallback for a view left without native options.
double QZVDeepOcrEngineOptions::deepOcrPostprocessorNmsThreshold() const {
    return read([](const ocr::DeepEngineOptions& options) { return options.deepOcrPostprocessorNmsThreshold_; }, 0.0);
}

void QZVDeepOcrEngineOptions::setDeepOcrPostprocessorNmsThreshold(double value) {
    write([&](ocr::DeepEngineOptions& options) { options.deepOcrPostprocessorNmsThreshold_ = float(value); });
}

double QZVDeepOcrEngineOptions::deepOcrPostprocessorScoreThreshold() const {
    return read([](const ocr::DeepEngineOptions& options) { return options.deepOcrPostprocessorScoreThreshold_; }, 0.0);
}

void QZVDeepOcrEngineOptions::setDeepOcrPostprocessorScoreThreshold(double value) {
    write([&](ocr::DeepEngineOptions& options) { options.deepOcrPostprocessorScoreThreshold_ = float(value); });
}
