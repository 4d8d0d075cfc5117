/*
 * Reaches the options both engines share through the delegate, and turns options objects into a
 * parser's engine choice or back into views. The delegate is looked up on each call, so an expired
 * or missing one makes reads answer zero or false and writes do nothing.
 */
#include "CommonFramework/API/Recognizers/QZVBaseOcrEngineOptions.h"

#include "CommonFramework/API/Recognizers/QZVDeepOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVOcrEngineOptions.h"

std::shared_ptr<QZVBaseOcrEngineOptions> QZVBaseOcrEngineOptions::create() {
    return std::shared_ptr<QZVBaseOcrEngineOptions>(new QZVBaseOcrEngineOptions);
}

// The pointer is not owning and outlives the lock taken here, so use it at once and do not store
// it.
ocr::OcrEngineOptions* QZVBaseOcrEngineOptions::head() const {
    auto delegate = delegate_.lock();
    return delegate ? delegate->getOcrEngineOptions() : nullptr;
}

int64_t QZVBaseOcrEngineOptions::maxCharsExpected() const {
    auto* options = head();
    return options ? int64_t(options->maxCharsExpected_) : 0;
}

void QZVBaseOcrEngineOptions::setMaxCharsExpected(int64_t value) {
    modify([&] {
        // Wraps modulo 2^32: -1 is stored as 4294967295 and reads back as that.
        if (auto* options = head()) options->maxCharsExpected_ = uint32_t(value);
    });
}

bool QZVBaseOcrEngineOptions::colorDropoutEnabled() const {
    auto* options = head();
    return options && options->colorDropoutEnabled_;
}

void QZVBaseOcrEngineOptions::setColorDropoutEnabled(bool value) {
    modify([&] {
        if (auto* options = head()) options->colorDropoutEnabled_ = value;
    });
}

qzx::parser::ParserEngineOptions QZVBaseOcrEngineOptions::parserEngineOptionsOf(const QZVBaseOcrEngineOptions* options) {
    auto delegate = options ? options->delegate() : nullptr;
    return delegate ? delegate->getParserEngineOptions() : qzx::parser::ParserEngineOptions{};
}

std::shared_ptr<QZVBaseOcrEngineOptions> QZVBaseOcrEngineOptions::viewOf(
    std::shared_ptr<qzx::parser::ParserEngineOptions> held, std::function<void()> modificationCheck) {
    if (!held) return nullptr;
    // The alternative held at this moment fixes the view's class. If the choice later switches
    // engine, the view finds no native options.
    if (held->isDeep()) return QZVDeepOcrEngineOptions::createView(std::move(held), std::move(modificationCheck));
    return QZVOcrEngineOptions::createView(std::move(held), std::move(modificationCheck));
}
