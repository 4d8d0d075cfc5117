/*
 * Builds a field-by-field recognizer that holds its processors twice: as native entries in the
 * settings and as the shared wrappers that own those entities.
 */
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"

std::shared_ptr<QZVRecognizerResult> QZVFennoraRecognizerResult::copy() const {
    return std::make_shared<QZVFennoraRecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVFennoraRecognizer> QZVFennoraRecognizer::create(std::vector<std::shared_ptr<QZVProcessor>> processors) {
    std::shared_ptr<QZVFennoraRecognizer> recognizer(new QZVFennoraRecognizer);
    // Nulls must go first, because the loop dereferences each entry.
    std::erase(processors, nullptr);
    for (const auto& processor : processors) {
        recognizer->recognizer().settings_.processors_.emplace_back(*processor->processorImpl());
    }
    recognizer->processors_ = std::move(processors);
    return recognizer;
}
