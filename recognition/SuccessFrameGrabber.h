#pragma once
// Wraps another recognizer (its slave): runs the slave on each frame and
// keeps a copy of the frame on which the slave became Valid, so that the
// application gets the image that produced the result.

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "recognition/Recognizer.h"

namespace qzx {

class SuccessFrameGrabber : public Recognizer_v2 {
public:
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

    /// Takes a copy of the slave's descriptor; without a slave every flag is
    /// off.
    explicit SuccessFrameGrabber(Recognizer_v2* slave);
    SuccessFrameGrabber(const SuccessFrameGrabber& other);
    SuccessFrameGrabber& operator=(const SuccessFrameGrabber&) = delete;
    ~SuccessFrameGrabber() = default;

    /// Empties the result, initializes the slave, then makes a new
    /// implementation.
    void initialize() override;
    void terminate() override;
    void reset(bool hard) override;
    /// In use: terminates and re-initializes the slave; the result is kept.
    void reconfigure() override;
    void takeOver(Entity& other) override;
    bool isInUse() const override { return pImpl_ != nullptr; }

    /// Runs the slave, mirrors its state, records the frame's orientation and,
    /// when the slave is Valid, keeps a deep copy of the frame's colour image.
    void recognize(RecognitionContext& context) override;
    /// The slave's id (0 without a slave).
    std::uint32_t recognizerId() const override;

    Settings settings_;
    Result result_;
    std::unique_ptr<Impl> pImpl_;

private:
    void bind();
};

}  // namespace qzx
