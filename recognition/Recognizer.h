#pragma once
// The recognizer interface: an entity that turns a camera frame or an input
// string into a result, with a descriptor of what it needs and accepts.

#include <cstdint>

#include "parsing/Entity.h"
#include "parsing/ResultState.h"

namespace qzx {

class RecognitionContext;

class Recognizer_v2 : public Entity {
public:
    /// What a recognizer needs from the runner and which inputs it takes; set
    /// when the recognizer is built and never changed.
    struct Descriptor {
        bool requiresFrameQualityEstimation = false;
        bool requiresOCREngine = false;
        bool requiresGPUAcceleration = false;
        bool requiresAutofocus = false;
        bool requiresLandscapeMode = false;
        bool requiresBGRAFrame = false;
        bool canProcessFrame = false;
        bool canProcessString = false;

        bool operator==(const Descriptor&) const = default;
    };

    /// Reads the context's input, updates the result and reports through the
    /// context's delegate.
    virtual void recognize(RecognitionContext& context) = 0;
    virtual std::uint32_t recognizerId() const = 0;

    /// The state byte at the head of the result.
    RecognizerResultState state() const { return lastResult_->state_; }

    /// The recognizer's settings, inside the same object.
    void* settings_ = nullptr;
    /// The recognizer's result, inside the same object.
    EntityResult* lastResult_ = nullptr;
    Descriptor descriptor;

protected:
    explicit Recognizer_v2(const Descriptor& descriptor) : descriptor(descriptor) {}
    Recognizer_v2(const Recognizer_v2&) = default;
    Recognizer_v2& operator=(const Recognizer_v2&) = default;
    ~Recognizer_v2() = default;
};

/// The predicates of the master recognizer: the descriptor's canProcessFrame
/// (frames and images) and canProcessString (strings).
bool canProcessFramePredicate(const Recognizer_v2& recognizer);
bool canProcessStringPredicate(const Recognizer_v2& recognizer);

}  // namespace qzx
