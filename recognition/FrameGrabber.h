#pragma once
// A recognizer that hands camera frames to the application instead of
// reading them: every frame that matches its focus settings goes to a
// callback with its quality gate answer and quality score.

#include <cstdint>
#include <functional>

#include "parsing/EntityImpl.h"
#include "recognition/Recognizer.h"

namespace mv {
class ICameraFrame;
}

namespace qzx {

/// The settings, result and implementation of the frame grabber.
struct FrameGrabberKind {
    using FrameCallback = std::function<void(mv::ICameraFrame& frame, bool isFocused, double quality)>;

    struct Settings {
        /// Pass frames that pass the frame's quality gate.
        bool grabFocusedFrames = true;
        /// Pass frames that fail it.
        bool grabUnfocusedFrames = false;
        FrameCallback frameCallback;
    };
    /// The state stays Empty.
    struct Result : EntityResult {};
    /// Marks the grabber as in use.
    struct Impl {};
};

class FrameGrabber : public EntityShell<FrameGrabberKind, Recognizer_v2> {
public:
    using FrameCallback = FrameGrabberKind::FrameCallback;

    static constexpr std::uint32_t kRecognizerId = 1;
    static constexpr Descriptor kDescriptor{.canProcessFrame = true};

    FrameGrabber();
    explicit FrameGrabber(Settings settings);
    // A copy takes the settings and the descriptor only.
    FrameGrabber(const FrameGrabber&) = default;

    void initialize() override;
    void terminate() override;
    void reset(bool hard) override;
    void reconfigure() override;
    /// Nothing when given itself; otherwise terminates the other grabber and
    /// initializes this one.
    void takeOver(Entity& other) override;

    /// Computes the frame's score when it has none and has an estimator, asks
    /// the quality gate, and calls the callback when the answer matches the
    /// settings. No delegate call, no state change.
    void recognize(RecognitionContext& context) override;
    std::uint32_t recognizerId() const override { return kRecognizerId; }
};

}  // namespace qzx
