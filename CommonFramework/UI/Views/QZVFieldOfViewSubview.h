#pragma once
// A field of view: everything outside a centred window is darkened. While
// scanning runs the window shakes (shrinks by 5 % vertically and grows back,
// twice) at once and every 2.2 s; when results arrive it stops and the window
// morphs to the last detected quadrangle.
//
// Corners go upper left, upper right, lower left, lower right. Main thread
// only, except the two messages that move themselves to the main queue.

#include <array>
#include <memory>

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

class QZVOldRecognizerResult;

class QZVFieldOfViewSubview : public QZVSubview, public QZVQuadDetectorSubview {
public:
    using Corners = std::array<cv::Point2d, 4>;

    explicit QZVFieldOfViewSubview(const cv::Rect2d& frame = {});
    /// A field of view that takes `frame` at once.
    static std::shared_ptr<QZVFieldOfViewSubview> create(const cv::Rect2d& frame);
    ~QZVFieldOfViewSubview() override;

    /// Takes the frame and morphs the window back to the default one.
    void setFrame(const cv::Rect2d& frame);
    /// Keeps the detection's corners on screen for the next morph.
    void detectionFinishedWithDisplayableQuad(const QZVDisplayableQuadDetection& detection) override;

    // Overlay messages.
    /// On the main queue: a double shake now and every 2.2 s.
    void overlayDidResumeScanning();
    /// On the main queue: stops shaking; morphs only for Valid (2).
    void overlayDidOutputResultsForState(int state);
    /// Stops shaking and morphs.
    void overlayDidOutputResults();
    void overlayDidFinishRecognitionWithResult(std::shared_ptr<QZVOldRecognizerResult> result);
    /// Stops the timer and the window's animations, unreported.
    void overlayWillRemoveAllAnimations();

    /// The window's height fraction from the mask layer's current size,
    /// within [minHeight, maxHeight]; the width fraction becomes 1.
    void recalculateWidthHeight();
    /// The centred window of a rectangle's size (its origin is not used).
    Corners allocCornerPointsForFrame(const cv::Rect2d& frame, double width, double height) const;
    /// The mask layer's outline with the window cut out (even-odd).
    plat::Path allocMaskPathWithCoordinates(const Corners& corners) const;
    void setShadePath();
    void animateMaskPathWithDuration(double duration);
    void animateShakeInitialCorners(const Corners& initial, const Corners& narrow, double duration);
    void startShakeAnimation();
    const Corners& narrowCornerCoordinates() const { return cornerCoordinates_; }

    const std::shared_ptr<plat::ShapeLayer>& shadeLayer() const { return shadeLayer_; }
    const std::shared_ptr<plat::ShapeLayer>& maskLayer() const { return maskLayer_; }
    const Corners& cornerCoordinates() const { return cornerCoordinates_; }
    void setCornerCoordinates(const Corners& corners) { cornerCoordinates_ = corners; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    double aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(double ratio) { aspectRatio_ = ratio; }
    double minHeight() const { return minHeight_; }
    void setMinHeight(double fraction) { minHeight_ = fraction; }
    double maxHeight() const { return maxHeight_; }
    void setMaxHeight(double fraction) { maxHeight_ = fraction; }
    double width() const { return width_; }
    double height() const { return height_; }
    double centerHeight() const { return centerHeight_; }
    void setCenterHeight(double fraction) { centerHeight_ = fraction; }
    const std::shared_ptr<QZVOldRecognizerResult>& result() const { return result_; }
    /// True while the repeating shake timer runs.
    bool hasAnimationTimer() const { return animationTimer_ != nullptr; }
    bool shakeInProgress() const { return shakeInProgress_; }

private:
    void animationDidStop(bool finished);
    void stopShaking();
    void invalidateTimer();
    void armTimer(plat::Clock::TimePoint deadline);
    plat::AnimationOptions timed(double duration) const;

    std::shared_ptr<plat::ShapeLayer> shadeLayer_;
    std::shared_ptr<plat::ShapeLayer> maskLayer_;
    Corners cornerCoordinates_{};
    double animationDuration_ = 0;
    double aspectRatio_ = 16.0f / 9.0f;
    double minHeight_ = 0.5;
    double maxHeight_ = 0.74f;
    double width_ = 1;
    double height_ = 0;
    double centerHeight_ = 0.53;
    std::shared_ptr<QZVOldRecognizerResult> result_;
    std::unique_ptr<plat::OneShotTimer> animationTimer_;
    bool shakeInProgress_ = false;
};
