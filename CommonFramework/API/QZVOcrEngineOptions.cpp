/*
 * Builds an options object over native classic-engine options that are owned, wrapped or viewed,
 * and reads and writes their fields in place. The three factories differ in the reference they
 * pass to make(), which also registers the object as its own delegate. Getters fetch the native
 * pointer on each call and answer zero or false without one. Field setters pass through the base
 * class's modification check first, then skip the native write if there is nothing to write to.
 */
#include "CommonFramework/API/QZVOcrEngineOptions.h"

QZVOcrEngineOptions::QZVOcrEngineOptions(qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions> native)
    : native_(std::move(native)) {}

std::shared_ptr<QZVOcrEngineOptions> QZVOcrEngineOptions::make(
    qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions> native) {
    std::shared_ptr<QZVOcrEngineOptions> options(new QZVOcrEngineOptions(std::move(native)));
    // The object is its own delegate, so the base class can reach native_. The base holds it
    // weakly, so this makes no ownership cycle; without this call the base's shared options would
    // read as zero.
    options->setDelegate(options);
    return options;
}

std::shared_ptr<QZVOcrEngineOptions> QZVOcrEngineOptions::create() {
    return make(qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions>::owned());
}

std::shared_ptr<QZVOcrEngineOptions> QZVOcrEngineOptions::createWithOcrEngineOptions(ocr::TarvicEngineOptions* options) {
    return make(qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions>::wrapped(options));
}

std::shared_ptr<QZVOcrEngineOptions> QZVOcrEngineOptions::createView(
    std::shared_ptr<qzx::parser::ParserEngineOptions> held, std::function<void()> modificationCheck) {
    auto options = make(qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions>::view(std::move(held)));
    // Installed after make(), which writes no native field, so each later setter call on the view
    // meets the check.
    options->setModificationCheck(std::move(modificationCheck));
    return options;
}

int64_t QZVOcrEngineOptions::minimalLineHeight() const {
    auto* options = native_.get();
    return options ? options->minimalLineHeight_ : 0;
}

void QZVOcrEngineOptions::setMinimalLineHeight(int64_t value) {
    // The cast wraps rather than clamps: 300 is stored as 44.
    write([&](ocr::TarvicEngineOptions& options) { options.minimalLineHeight_ = uint8_t(value); });
}

int64_t QZVOcrEngineOptions::maximalLineHeight() const {
    auto* options = native_.get();
    return options ? options->maximalLineHeight_ : 0;
}

void QZVOcrEngineOptions::setMaximalLineHeight(int64_t value) {
    // Wraps above 65535: 70000 is stored as 4464.
    write([&](ocr::TarvicEngineOptions& options) { options.maximalLineHeight_ = uint16_t(value); });
}

bool QZVOcrEngineOptions::imageProcessingEnabled() const {
    auto* options = native_.get();
    return options && options->advancedImageProcessingEnabled_;
}

void QZVOcrEngineOptions::setImageProcessingEnabled(bool value) {
    write([&](ocr::TarvicEngineOptions& options) { options.advancedImageProcessingEnabled_ = value; });
}

uint8_t QZVOcrEngineOptions::nativeDocumentTypeOf(int64_t publicType) {
    switch (publicType) {
        case 1: return 18;
        case 2: return 19;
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
    auto* options = native_.get();
    return options ? publicDocumentTypeOf(options->documentType_) : 0;
}

void QZVOcrEngineOptions::setDocumentType(int64_t value) {
    // An unlisted value does not survive the round trip: 7 is stored as 15 and reads back as 0.
    write([&](ocr::TarvicEngineOptions& options) { options.documentType_ = nativeDocumentTypeOf(value); });
}

void QZVOcrEngineOptions::setCharWhitelist(std::optional<CharWhitelist> keys) {
    modify([&] {
        // Built apart from the live options and then moved in whole, so the old whitelist is
        // replaced, not merged. An absent list leaves this set empty.
        ocr::OcrCharKeySet native;
        if (keys) {
            for (const auto& key : *keys) {
                if (key) native.insert(ocr::OcrCharKey{uint16_t(key->code()), QZVOcrCharKey::nativeFontOf(key->font())});
            }
        }
        if (auto* options = native_.get()) options->whitelist_ = std::move(native);
        // Moved last because the loop above still reads the keys. They are remembered even when
        // there are no native options.
        charWhitelist_ = std::move(keys);
    });
}

qzx::parser::ParserEngineOptions QZVOcrEngineOptions::getParserEngineOptions() const {
    auto* options = native_.get();
    return options ? qzx::parser::ParserEngineOptions(*options) : qzx::parser::ParserEngineOptions{};
}

void QZVOcrEngineOptions::setTarvicOcrEngineOptions(ocr::TarvicEngineOptions* options) {
    native_ = qzv_detail::NativeEngineOptionsRef<ocr::TarvicEngineOptions>::wrapped(options);
}

std::shared_ptr<QZVOcrEngineOptions> QZVOcrEngineOptions::copy() const {
    auto copy = create();
    // create() gives the copy owned options, so its pointer is not null here. Without source
    // options the copy keeps the defaults. The modification check is not carried over.
    if (auto* options = native_.get()) *copy->native_.get() = *options;
    copy->charWhitelist_ = charWhitelist_;
    return copy;
}
