#pragma once
// The round take-picture button of the document-capture screen, drawn with
// shape layers only: a white disc of diameter 56 and, around it, a quarter
// ring of radius 36 that spins (one eased turn a second) while the screen
// looks for a document. Asked to confirm, the ring finishes its turn, then a
// three-quarter ring is drawn out over 0.5 s to close the circle, and the
// delegate hears that the confirmation is over.
//
// Modes: 0 initial, 1 reset (rings back to rest), 2 detecting (spinning),
// 3 confirming. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

class QZVDocumentCaptureCameraButton;

class QZVDocumentCaptureCameraButtonDelegate {
public:
    virtual ~QZVDocumentCaptureCameraButtonDelegate() = default;
    virtual void documentCaptureCameraButtonDidFinishConfirming(QZVDocumentCaptureCameraButton& button) = 0;
};

class QZVDocumentCaptureCameraButton : public plat::Button {
public:
    static constexpr double kInnerCircleDiameter = 56;
    static constexpr double kRingRadius = 36;
    static constexpr double kRingLineWidth = 4;
    static constexpr double kRingOpacity = 0.4;
    static constexpr double kTurnSeconds = 1.0;
    static constexpr double kConfirmationSeconds = 0.5;
    static constexpr double kDegreesToRadians = 0.017453292519943295;
    static constexpr const char* kRotationKey = "detection.animation.sensing";
    static constexpr const char* kConfirmationKey = "detection.confirmed";

    explicit QZVDocumentCaptureCameraButton(const cv::Rect2d& frame = {});

    bool isDetecting() const { return isDetecting_; }
    bool isConfirming() const { return isConfirming_; }
    uint64_t cameraButtonMode() const { return mode_; }
    /// Nothing for the current mode; 1 resets, 2 starts spinning, 3 confirms
    /// once the current turn has ended; other values are only stored.
    void setCameraButtonMode(uint64_t mode);
    std::shared_ptr<QZVDocumentCaptureCameraButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVDocumentCaptureCameraButtonDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<plat::ShapeLayer>& innerCircleLayer() const { return innerCircleLayer_; }
    const std::shared_ptr<plat::ShapeLayer>& detectingRingLayer() const { return detectingRingLayer_; }
    /// Made at each confirmation; null before the first and after a reset.
    const std::shared_ptr<plat::ShapeLayer>& detectingConfirmationRingLayer() const { return confirmationRingLayer_; }
    /// True while a turn of the ring runs.
    bool isTurning() const { return turning_; }

    void startDetecting();
    void stopDetecting();
    void startConfirming();
    void stopConfirming();
    void resetPaths();
    void layoutSubviews() override;

    /// One arc around the rectangle's origin (its size is not used), from
    /// `startAngle` to `endAngle` degrees, drawn clockwise on the screen.
    static plat::Path detectionPathWithRect(const cv::Rect2d& rect, double radius, double startAngle, double endAngle);

private:
    void applyStyle();
    void setupPaths();
    /// Starts one turn of the ring, replacing any turn in progress.
    void addRotation();
    /// The end of a turn (finished or cut short).
    void animationDidStop(uint64_t turn, bool finished);

    bool isDetecting_ = false;
    bool isConfirming_ = false;
    bool turning_ = false;
    uint64_t mode_ = 0;
    uint64_t turn_ = 0;  // numbers the turns, so that only the current one's end counts
    uint64_t confirmation_ = 0;
    std::weak_ptr<QZVDocumentCaptureCameraButtonDelegate> delegate_;
    std::shared_ptr<plat::ShapeLayer> innerCircleLayer_;
    std::shared_ptr<plat::ShapeLayer> detectingRingLayer_;
    std::shared_ptr<plat::ShapeLayer> confirmationRingLayer_;
};
