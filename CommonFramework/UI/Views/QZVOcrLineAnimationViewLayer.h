#pragma once
// A horizontal scanning band: two lines across a shape layer with small
// corner brackets inside the band. The caller adds `detectionLayer` to a
// view's layer.

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

class QZVOcrLineAnimationViewLayer {
public:
    /// The band's lines at `upper` and `lower` times the frame's height.
    QZVOcrLineAnimationViewLayer(const cv::Rect2d& frame, double upperOffsetPercentage,
                                 double lowerOffsetPercentage, const plat::Color& initialColor);
    ~QZVOcrLineAnimationViewLayer();

    /// Gives the layer the frame and redraws the band.
    void setFrame(const cv::Rect2d& frame);
    void showScanWindow();
    /// Removes the band's path: nothing is drawn.
    void hideScanWindow();
    /// The band for a frame's size (its origin is not used).
    plat::Path allocWindowPathForFrame(const cv::Rect2d& frame, const plat::Color& color) const;
    /// Moves the stroke colour from what is on screen to `color` over 0.5 s.
    void animateDetectionLayerToColor(const plat::Color& color);
    /// 7 on a tablet, else 5.
    static double getStrokeWidth();

    const std::shared_ptr<plat::ShapeLayer>& detectionLayer() const { return detectionLayer_; }
    double upperOffsetPercentage() const { return upperOffsetPercentage_; }
    void setUpperOffsetPercentage(double fraction) { upperOffsetPercentage_ = fraction; }
    double lowerOffsetPercentage() const { return lowerOffsetPercentage_; }
    void setLowerOffsetPercentage(double fraction) { lowerOffsetPercentage_ = fraction; }

private:
    std::shared_ptr<plat::ShapeLayer> detectionLayer_;
    double upperOffsetPercentage_;
    double lowerOffsetPercentage_;
};
