#pragma once
// A recognizer that hands camera frames to the application instead of
// reading them: every frame that matches its focus settings goes to a
// callback with its quality gate answer and quality score.

#include <cstdint>
#include <functional>
#include <memory>

#include "recognition/Recognizer.h"

namespace mv {
class ICameraFrame;
}

namespace qzx {

class FrameGrabber : public Recognizer_v2 {
public:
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

    static constexpr std::uint32_t kRecognizerId = 1;
    static constexpr Descriptor kDescriptor{.canProcessFrame = true};

    FrameGrabber();
    explicit FrameGrabber(Settings settings);
    FrameGrabber(const FrameGrabber& other);
    FrameGrabber& operator=(const FrameGrabber&) = delete;
    ~FrameGrabber() = default;

    void initialize() override;
    void terminate() override;
    void reset(bool hard) override;
    void reconfigure() override;
    /// Nothing when given itself; otherwise terminates the other grabber and
    /// initializes this one.
    void takeOver(Entity& other) override;
    bool isInUse() const override { return pImpl_ != nullptr; }

    /// Computes the frame's score when it has none and has an estimator, asks
    /// the quality gate, and calls the callback when the answer matches the
    /// settings. No delegate call, no state change.
    void recognize(RecognitionContext& context) override;
    std::uint32_t recognizerId() const override { return kRecognizerId; }

    Settings settings_;
    Result result_;
    std::unique_ptr<Impl> pImpl_;

private:
    void bind();
};

}  // namespace qzx
