/*
 * Exposes native deep engine options that are owned, wrapped or viewed inside a parser's choice.
 * The creation functions all go through make(), and the threshold and model setters go through
 * write(), which does nothing when there are no native options.
 */
#include "CommonFramework/API/QZVDeepOcrEngineOptions.h"

std::shared_ptr<QZVDeepOcrEngineOptions> QZVDeepOcrEngineOptions::make(
    qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions> native) {
    std::shared_ptr<QZVDeepOcrEngineOptions> options(new QZVDeepOcrEngineOptions(std::move(native)));
    // The object is its own delegate, which needs a shared pointer and so can only be set after
    // construction.
    options->setDelegate(options);
    return options;
}

std::shared_ptr<QZVDeepOcrEngineOptions> QZVDeepOcrEngineOptions::create() {
    return make(qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions>::owned());
}

std::shared_ptr<QZVDeepOcrEngineOptions> QZVDeepOcrEngineOptions::createWithOcrEngineOptions(
    ocr::DeepEngineOptions* options) {
    return make(qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions>::wrapped(options));
}

std::shared_ptr<QZVDeepOcrEngineOptions> QZVDeepOcrEngineOptions::createView(
    std::shared_ptr<qzx::parser::ParserEngineOptions> held, std::function<void()> modificationCheck) {
    auto options = make(qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions>::view(std::move(held)));
    options->setModificationCheck(std::move(modificationCheck));
    return options;
}

void QZVDeepOcrEngineOptions::setDeepOcrModel(int64_t) {
    write([](ocr::DeepEngineOptions& options) { options.model_ = ocr::DeepOcrModel::General; });
}

double QZVDeepOcrEngineOptions::deepOcrPostprocessorNmsThreshold() const {
    auto* options = native_.get();
    // Without native options the threshold reads as 0.0.
    return options ? options->deepOcrPostprocessorNmsThreshold_ : 0.0;
}

void QZVDeepOcrEngineOptions::setDeepOcrPostprocessorNmsThreshold(double value) {
    // Narrowing to float shows on reading back: 0.3 returns as about 0.30000001, so do not compare
    // for equality.
    write([&](ocr::DeepEngineOptions& options) { options.deepOcrPostprocessorNmsThreshold_ = float(value); });
}

double QZVDeepOcrEngineOptions::deepOcrPostprocessorScoreThreshold() const {
    auto* options = native_.get();
    return options ? options->deepOcrPostprocessorScoreThreshold_ : 0.0;
}

void QZVDeepOcrEngineOptions::setDeepOcrPostprocessorScoreThreshold(double value) {
    write([&](ocr::DeepEngineOptions& options) { options.deepOcrPostprocessorScoreThreshold_ = float(value); });
}

qzx::parser::ParserEngineOptions QZVDeepOcrEngineOptions::getParserEngineOptions() const {
    auto* options = native_.get();
    return options ? qzx::parser::ParserEngineOptions(*options) : qzx::parser::ParserEngineOptions{};
}

void QZVDeepOcrEngineOptions::setDeepOcrEngineOptions(ocr::DeepEngineOptions* options) {
    native_ = qzv_detail::NativeEngineOptionsRef<ocr::DeepEngineOptions>::wrapped(options);
}

std::shared_ptr<QZVDeepOcrEngineOptions> QZVDeepOcrEngineOptions::copy() const {
    // Starting from create() gives the copy native options and a delegate of its own, even when
    // the source is a wrapper or a view. The source's modification check is not carried over, and
    // without native options the copy keeps the defaults.
    auto copy = create();
    if (auto* options = native_.get()) *copy->native_.get() = *options;
    return copy;
}
