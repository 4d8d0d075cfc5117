#pragma once
// Wraps another recognizer (its slave): runs the slave on each frame and
// keeps a copy of the frame on which the slave became Valid, so that the
// application gets the image that produced the result.

#include <cstdint>

#include <opencv2/core.hpp>

#include "parsing/EntityImpl.h"
#include "recognition/Recognizer.h"

namespace qzx {

/// The settings, result and implementation of the success frame grabber.
struct SuccessFrameGrabberKind {
    struct Settings {
        /// The wrapped recognizer, owned by its public wrapper.
        Recognizer_v2* slave_ = nullptr;
    };
    struct Result : EntityResult {
        /// Deep copy of the colour image of the last frame on which the slave
        /// was Valid.
        cv::Mat successFrame_;
        /// Orientation code of the last frame.
        std::int32_t frameOrientation_ = 0;
    };
    struct Impl {};
};

class SuccessFrameGrabber : public EntityShell<SuccessFrameGrabberKind, Recognizer_v2> {
public:
    /// Takes a copy of the slave's descriptor; without a slave every flag is
    /// off.
    explicit SuccessFrameGrabber(Recognizer_v2* slave);
    // A copy takes the settings and the descriptor only.
    SuccessFrameGrabber(const SuccessFrameGrabber&) = default;

    /// Empties the result, initializes the slave, then makes a new
    /// implementation.
    void initialize() override;
    void terminate() override;
    void reset(bool hard) override;
    /// In use: terminates and re-initializes the slave; the result is kept.
    void reconfigure() override;
    void takeOver(Entity& other) override;

    /// Runs the slave, mirrors its state, records the frame's orientation and,
    /// when the slave is Valid, keeps a deep copy of the frame's colour image.
    void recognize(RecognitionContext& context) override;
    /// The slave's id (0 without a slave).
    std::uint32_t recognizerId() const override;
};

}  // namespace qzx
