#pragma once
// The document outline of the document-capture screen: a full-screen view
// that takes no touches and draws the detected document as a filled and
// outlined quadrangle. Each detection moves the quadrangle (fading it in at
// its place when hidden, gliding over 0.5 s when shown); four detections in a
// row without a usable quadrangle hide it again.
//
// Points are in this view's coordinates, in the order upper left, upper
// right, lower left, lower right. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core/types.hpp>

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"

class QZVDocumentCaptureSubview : public QZVSubview, public QZVQuadDetectorSubview {
public:
    static constexpr double kFadeInSeconds = 0.1;
    static constexpr double kGlideSeconds = 0.5;
    static constexpr double kResetSeconds = 0.1;
    /// Failed detections in a row that hide the quadrangle.
    static constexpr uint64_t kFailuresToReset = 4;

    /// Styled and hidden.
    QZVDocumentCaptureSubview();
    /// Built, not styled again and not hidden.
    explicit QZVDocumentCaptureSubview(const cv::Rect2d& frame);

    const plat::ViewRef& detectionView() const { return detectionView_; }
    const std::shared_ptr<plat::ShapeLayer>& borderLayer() const { return borderLayer_; }
    /// The fill layer of the quadrangle.
    std::shared_ptr<plat::ShapeLayer> fillLayer() const;
    uint64_t failed() const { return failed_; }
    bool isReset() const { return reset_; }

    /// The quadrangle's fill colour (this view has no background of its own:
    /// these take the place of the view's background colour).
    plat::Color backgroundColor() const;
    void setBackgroundColor(const plat::Color& color);
    plat::Color borderColor() const;
    void setBorderColor(const plat::Color& color);
    /// The fill layer's opacity; the outline stays fully opaque within it.
    double alphaOpacity() const;
    void setAlphaOpacity(double opacity);

    void initializeViews();
    void applyStyle(plat::View& view);
    /// The view layer's one shape layer, made afresh when the layer holds
    /// anything else.
    static std::shared_ptr<plat::ShapeLayer> shapeLayerForView(plat::View& view);
    void applyNonGlowAll();

    void setPositions(cv::Point2d topLeft, cv::Point2d topRight, cv::Point2d bottomLeft, cv::Point2d bottomRight);
    /// The view spans the top-left and bottom-right corners; the path joins
    /// all four.
    void setViewBetweenPoints(plat::View& view, cv::Point2d topLeft, cv::Point2d topRight, cv::Point2d bottomLeft,
                              cv::Point2d bottomRight);
    void updateViewfinderWithPoints(const std::vector<cv::Point2d>& points, int64_t status);
    void applyPoints(cv::Point2d topLeft, cv::Point2d topRight, cv::Point2d bottomLeft, cv::Point2d bottomRight,
                     double detectionViewAlpha);
    /// Hides the quadrangle unless already hidden.
    void resetPositions();
    /// Hides it in any case.
    void forceResetPositions();
    void applyTransformAll(const plat::AffineTransform& transform);

    /// Nothing without a location; else its corners through its transform.
    void detectionFinishedWithDisplayableQuad(const QZVDisplayableQuadDetection& detection) override;

private:
    plat::ViewRef detectionView_;
    std::shared_ptr<plat::ShapeLayer> borderLayer_;
    uint64_t failed_ = 0;
    bool reset_ = false;
};
