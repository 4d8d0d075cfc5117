/*
 * Gives the application typed access to the native engine options and translates between public
 * and native numbering. Scalar options go through read() and write(), while the whitelist is kept
 * in two forms, native and public, that must change together.
 */
#include "CommonFramework/API/Recognizers/QZVOcrEngineOptions.h"

int64_t QZVOcrEngineOptions::minimalLineHeight() const {
    return read([](const ocr::TarvicEngineOptions& options) { return options.minimalLineHeight_; }, int64_t(0));
}

void QZVOcrEngineOptions::setMinimalLineHeight(int64_t value) {
    // Narrowed to eight bits, so only 0 to 255 survive unchanged; 300 would be stored as 44.
    write([&](ocr::TarvicEngineOptions& options) { options.minimalLineHeight_ = uint8_t(value); });
}

int64_t QZVOcrEngineOptions::maximalLineHeight() const {
    return read([](const ocr::TarvicEngineOptions& options) { return options.maximalLineHeight_; }, int64_t(0));
}

void QZVOcrEngineOptions::setMaximalLineHeight(int64_t value) {
    write([&](ocr::TarvicEngineOptions& options) { options.maximalLineHeight_ = uint16_t(value); });
}

bool QZVOcrEngineOptions::imageProcessingEnabled() const {
    return read([](const ocr::TarvicEngineOptions& options) { return options.advancedImageProcessingEnabled_; }, false);
}

void QZVOcrEngineOptions::setImageProcessingEnabled(bool value) {
    write([&](ocr::TarvicEngineOptions& options) { options.advancedImageProcessingEnabled_ = value; });
}

uint8_t QZVOcrEngineOptions::nativeDocumentTypeOf(int64_t publicType) {
    switch (publicType) {
        case 1: return 18;
        case 2: return 19;
        // An unknown public type does not round-trip: 7 is stored as 15 and reads back as 0.
        default: return 15;
    }
}

int64_t QZVOcrEngineOptions::publicDocumentTypeOf(uint8_t nativeType) {
    switch (nativeType) {
        case 18: return 1;
        case 19: return 2;
        default: return 0;
    }
}

int64_t QZVOcrEngineOptions::documentType() const {
    return read([](const ocr::TarvicEngineOptions& options) { return publicDocumentTypeOf(options.documentType_); },
                int64_t(0));
}

void QZVOcrEngineOptions::setDocumentType(int64_t value) {
    write([&](ocr::TarvicEngineOptions& options) { options.documentType_ = nativeDocumentTypeOf(value); });
}

void QZVOcrEngineOptions::setCharWhitelist(std::optional<CharWhitelist> keys) {
    modify([&] {
        ocr::OcrCharKeySet native;
        if (keys) {
            for (const auto& key : *keys) {
                // Null keys are skipped, and the character code is narrowed to 16 bits.
                if (key) native.insert(ocr::OcrCharKey{uint16_t(key->code()), QZVOcrCharKey::nativeFontOf(key->font())});
            }
        }
        if (auto* options = nativeOptions()) options->whitelist_ = std::move(native);
        // The keys are moved last because the loop above still reads them. The public form is kept
        // since the native set cannot tell an absent list from an empty one.
        charWhitelist_ = std::move(keys);
    });
}

std::shared_ptr<QZVOcrEngineOptions> QZVOcrEngineOptions::copy() const {
    auto copy = copyNative();
    // The public whitelist lives in this wrapper rather than in the native options, so it is
    // carried over separately.
    copy->charWhitelist_ = charWhitelist_;
    return copy;
}
