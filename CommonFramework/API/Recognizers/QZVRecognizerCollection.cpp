/*
 * Turns a shared list of recognizers into the chain of native recognizers for a run. The list
 * pointer is never null, because the constructors and the setter put an empty list in place of
 * null, so the loops dereference it unchecked. Entries may still be null, and both loops test for
 * that.
 */
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"

#include "core/runtime/Log.h"

QZVRecognizerCollection::QZVRecognizerCollection(std::shared_ptr<QZVRecognizerList> recognizers) {
    setRecognizerList(std::move(recognizers));
}

QZVRecognizerCollection::QZVRecognizerCollection(QZVRecognizerList recognizers)
    : recognizerList_(std::make_shared<QZVRecognizerList>(std::move(recognizers))) {}

void QZVRecognizerCollection::setRecognizerList(std::shared_ptr<QZVRecognizerList> list) {
    recognizerList_ = list ? std::move(list) : std::make_shared<QZVRecognizerList>();
}

std::shared_ptr<QZVRecognizerCollection> QZVRecognizerCollection::copy() const {
    auto collection = std::make_shared<QZVRecognizerCollection>();
    collection->allowMultipleResults_ = allowMultipleResults_;
    collection->frameQualityEstimationMode_ = frameQualityEstimationMode_;
    collection->partialRecognitionTimeout_ = partialRecognitionTimeout_;
    collection->recognitionDebugMode_ = recognitionDebugMode_;
    // Shares the list object itself: a recognizer added to it shows in both collections, while a
    // later setRecognizerList() on one leaves the other alone.
    collection->recognizerList_ = recognizerList_;
    return collection;
}

qzx::RecognizerChain QZVRecognizerCollection::recognizerVector() const {
    qzx::RecognizerChain chain;
    chain.reserve(recognizerList_->size());
    for (const auto& recognizer : *recognizerList_) {
        // Null entries and entries without a native recognizer are both skipped, so chain
        // positions can differ from list positions.
        qzx::Recognizer_v2* native = recognizer ? recognizer->recognizerImpl() : nullptr;
        if (!native) {
            qzx::log(qzx::kLogError, "func", "line", __LINE__, "Skipping a collection entry without a recognizer");
            continue;
        }
        chain.push_back(*native);
    }
    return chain;
}

int QZVRecognizerCollection::getOptimalHudOrientation() const {
    // One landscape answer decides for all: 30, 24, 30 returns 24 at the second entry.
    for (const auto& recognizer : *recognizerList_)
        if (recognizer && recognizer->getOptimalHudOrientation() == kQZVInterfaceOrientationMaskLandscape)
            return kQZVInterfaceOrientationMaskLandscape;
    return kQZVInterfaceOrientationMaskAll;
}
