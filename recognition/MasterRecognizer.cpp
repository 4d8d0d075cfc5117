/*
 * Runs a chain of recognizers over one shared context and keeps the best state of the run.
 * buildChain must come first, since it initializes the recognizers that recognize then calls; the
 * destructor terminates those still in the chain. The recognizers are held by reference and must
 * outlive it.
 */
#include "recognition/MasterRecognizer.h"

#include <algorithm>
#include <utility>

#include "core/runtime/Log.h"

namespace qzx {

bool canProcessFramePredicate(const Recognizer_v2& recognizer) { return recognizer.descriptor.canProcessFrame; }

bool canProcessStringPredicate(const Recognizer_v2& recognizer) { return recognizer.descriptor.canProcessString; }

// The count starts at zero because existing handles still point at the source. Emptying the
// source's chain keeps its destructor from terminating recognizers that now belong to this object.
MasterRecognizer::MasterRecognizer(MasterRecognizer&& other) noexcept
    : reference_count_(0),
      currentChain_(std::exchange(other.currentChain_, {})),
      cameraFrameProvider_(std::exchange(other.cameraFrameProvider_, nullptr)),
      recognitionContext_(std::move(other.recognitionContext_)),
      shouldTerminateCameraFrameProvider_(other.shouldTerminateCameraFrameProvider_),
      currentState_(other.currentState_) {}

MasterRecognizer::~MasterRecognizer() {
    for (Recognizer_v2& recognizer : currentChain_) recognizer.terminate();
    if (shouldTerminateCameraFrameProvider_) cameraFrameProvider_ = nullptr;
    // The context's destructor empties the slots (last first) and then
    // releases the records (last first).
}

void MasterRecognizer::buildChain(RecognizerChain recognizers, bool allowMultipleResults) {
    auto inList = [&recognizers](const Recognizer_v2& candidate) {
        return std::any_of(recognizers.begin(), recognizers.end(),
                           [&candidate](const Recognizer_v2& r) { return &r == &candidate; });
    };
    // Runs before currentChain_ is replaced, as the old list is needed to find the dropped
    // members. Identity is by address, so a recognizer in both lists keeps running.
    for (Recognizer_v2& old : currentChain_) {
        if (!inList(old)) old.terminate();
    }
    for (Recognizer_v2& recognizer : recognizers) {
        if (!recognizer.isInUse()) recognizer.initialize();
    }
    currentChain_ = std::move(recognizers);
    recognitionContext_.shouldStopOnFirstSuccess_ = !allowMultipleResults;
}

RecognizerResultState MasterRecognizer::recognize(RecognizerPredicate predicate) {
    currentState_ = RecognizerResultState::Empty;
    for (Recognizer_v2& recognizer : currentChain_) {
        if (predicate != nullptr && !predicate(recognizer)) continue;
        if (!recognizer.isInUse()) {
            QZX_LOG(kLogError, "Recognizer %u is not initialized; skipping it", recognizer.recognizerId());
            continue;
        }
        recognizer.recognize(recognitionContext_);
        const RecognizerResultState state = recognizer.state();
        if (resultStateRank(state) > resultStateRank(currentState_)) currentState_ = state;
        if (currentState_ == RecognizerResultState::Valid && recognitionContext_.shouldStopOnFirstSuccess_) break;
        // Checked after a recognizer has run, so its state still counts in the result.
        if (recognitionContext_.isCancelled()) break;
    }
    return currentState_;
}

}  // namespace qzx
