#pragma once
// The chain runner: runs a runner's recognizers in the application's order
// over one input at a time, with one recognition context shared by all of
// them, and keeps the best state reached in the run.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "parsing/RecognitionContext.h"
#include "parsing/ResultState.h"
#include "recognition/ICameraFrameProvider.h"
#include "recognition/Recognizer.h"

namespace qzx {

using RecognizerPredicate = bool (*)(const Recognizer_v2&);
using RecognizerChain = std::vector<std::reference_wrapper<Recognizer_v2>>;

class MasterRecognizer {
public:
    /// Empty chain, no provider, a fresh context (stop on the first success),
    /// state Empty.
    MasterRecognizer() = default;
    /// Takes the chain, the provider link, the whole context and the state;
    /// the source keeps an empty chain, no provider and an empty context.
    MasterRecognizer(MasterRecognizer&& other) noexcept;
    MasterRecognizer& operator=(MasterRecognizer&&) = delete;
    MasterRecognizer(const MasterRecognizer&) = delete;
    MasterRecognizer& operator=(const MasterRecognizer&) = delete;
    /// Terminates the recognizers of the chain in chain order, drops the
    /// provider link, empties the slots (last first) and releases the records
    /// (last first).
    ~MasterRecognizer();

    /// Makes `recognizers` the chain, in the same order; stops after a Valid
    /// state unless `allowMultipleResults`. Recognizers not yet in use are
    /// initialized in list order; those of the previous chain that are not in
    /// the new list are terminated.
    void buildChain(RecognizerChain recognizers, bool allowMultipleResults);

    /// One run over the current context: every recognizer of the chain that
    /// the predicate accepts recognizes in order; the run's state is the
    /// highest-ranked state reached (equal ranks keep the earlier one). The
    /// loop ends after a Valid state when stopping on the first success, or
    /// once the delegate's cancel flag is set. A chain member that is not in
    /// use is skipped (and logged). A null predicate accepts every recognizer.
    RecognizerResultState recognize(RecognizerPredicate predicate);

    RecognitionContext& context() { return recognitionContext_; }
    const RecognizerChain& chain() const { return currentChain_; }
    RecognizerResultState currentState() const { return currentState_; }

    void setCameraFrameProvider(ICameraFrameProvider* provider) { cameraFrameProvider_ = provider; }
    ICameraFrameProvider* cameraFrameProvider() const { return cameraFrameProvider_; }

    friend void intrusive_ptr_add_ref(const MasterRecognizer* master) {
        master->reference_count_.fetch_add(1, std::memory_order_relaxed);
    }
    friend void intrusive_ptr_release(const MasterRecognizer* master) {
        if (master->reference_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete master;
    }

    mutable std::atomic<std::uint32_t> reference_count_{0};
    RecognizerChain currentChain_;
    ICameraFrameProvider* cameraFrameProvider_ = nullptr;
    RecognitionContext recognitionContext_;
    bool shouldTerminateCameraFrameProvider_ = true;
    RecognizerResultState currentState_ = RecognizerResultState::Empty;
};

}  // namespace qzx
