#pragma once
// A viewfinder of four white corner brackets (two short strokes each) inside a
// margin rectangle. At rest the brackets pulse every two seconds; a
// successful quadrangle detection springs them onto its corners and makes them
// glow green; two failures in a row spring them back to rest.
//
// Coordinates are in points in the view's own space, y down; corners go
// upper left, upper right, lower left, lower right. Main thread only.

#include <memory>
#include <vector>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

class QZVModernViewfinderSubview : public QZVSubview, public QZVQuadDetectorSubview {
public:
    /// Strokes and defaults; the strokes get frames once the view has one.
    QZVModernViewfinderSubview();
    /// A viewfinder that takes `frame` at once (resting brackets).
    static std::shared_ptr<QZVModernViewfinderSubview> create(const cv::Rect2d& frame = {});
    ~QZVModernViewfinderSubview() override;

    /// Takes the frame, then makes every stroke plain and rests the brackets.
    void setFrame(const cv::Rect2d& frame);

    /// Maps the detection onto the screen and tracks it; ignored when the
    /// viewfinder is not movable or the detection has no location.
    void detectionFinishedWithDisplayableQuad(const QZVDisplayableQuadDetection& detection) override;
    /// Corners in corner order and a public detection status.
    void updateViewfinderWithPoints(const std::vector<cv::Point2d>& points, int64_t status);

    /// Rests the brackets at the margins (once: nothing while they rest).
    void resetPositions();
    /// Rests the brackets even when they already rest.
    void forceResetPositions();
    /// Grow, shrink and settle again, then wait for the next pulse.
    void pulse();

    // Stroke style.
    void applyStyle(plat::View& stroke);
    void applyNonGlowAll();
    void applyGlowStyleGreen(plat::View& stroke);
    void applyGlowStyleYellow(plat::View& stroke);
    void applyGlowStyleWithColor(plat::View& stroke, const plat::Color& strokeColor, const plat::Color& glowColor);
    /// The stroke's drawing layer: its only sublayer when that is a shape
    /// layer, else a new shape layer that replaces all its sublayers.
    static std::shared_ptr<plat::ShapeLayer> shapeLayerForView(plat::View& view);

    // Stroke geometry.
    /// The frame whose diagonal, `length` long, points from p1 toward p2; empty
    /// (at p1) when the two points coincide.
    static cv::Rect2d frameBetweenFirstPoint(cv::Point2d p1, cv::Point2d p2, double length);
    void setViewBetweenPoints(plat::View& view, cv::Point2d p1, cv::Point2d p2, double length);
    void setPositionsWithTopLeft(cv::Point2d tl, cv::Point2d tr, cv::Point2d bl, cv::Point2d br, double length);

    void applyTransformAll(const plat::AffineTransform& transform);
    /// Each stroke scales about its corner.
    void applyInitialAnchors();
    /// Each stroke scales about its middle.
    void applyMovingAnchors();

    const plat::ViewRef& topLeftHorizontal() const { return topLeftHorizontal_; }
    const plat::ViewRef& topLeftVertical() const { return topLeftVertical_; }
    const plat::ViewRef& topRightHorizontal() const { return topRightHorizontal_; }
    const plat::ViewRef& topRightVertical() const { return topRightVertical_; }
    const plat::ViewRef& bottomRightHorizontal() const { return bottomRightHorizontal_; }
    const plat::ViewRef& bottomRightVertical() const { return bottomRightVertical_; }
    const plat::ViewRef& bottomLeftHorizontal() const { return bottomLeftHorizontal_; }
    const plat::ViewRef& bottomLeftVertical() const { return bottomLeftVertical_; }

    bool moveable() const { return moveable_; }
    void setMoveable(bool moveable) { moveable_ = moveable; }
    const plat::EdgeInsets& portraitMargins() const { return portraitMargins_; }
    void setPortraitMargins(const plat::EdgeInsets& margins) { portraitMargins_ = margins; }
    const plat::EdgeInsets& landscapeMargins() const { return landscapeMargins_; }
    void setLandscapeMargins(const plat::EdgeInsets& margins) { landscapeMargins_ = margins; }

private:
    std::vector<plat::View*> strokes() const;
    void schedulePulse();
    void cancelPulse();

    plat::ViewRef topLeftHorizontal_, topLeftVertical_, topRightHorizontal_, topRightVertical_;
    plat::ViewRef bottomRightHorizontal_, bottomRightVertical_, bottomLeftHorizontal_, bottomLeftVertical_;
    bool moveable_ = true;
    plat::EdgeInsets portraitMargins_;
    plat::EdgeInsets landscapeMargins_;
    unsigned failed_ = 0;
    bool reset_ = false;
    std::unique_ptr<plat::OneShotTimer> pulseTimer_;
};
