/*
 * Builds the outline of a scanning band as one path and gives it to a shape layer that this class
 * owns but does not attach to a view. The two offsets are fractions of the layer's height and are
 * read each time the path is built, so a changed offset shows only after the next redraw. Hiding
 * empties the path and leaves the layer in place.
 */
#include "CommonFramework/UI/Views/QZVOcrLineAnimationViewLayer.h"

#include "CommonFramework/UI/Categories/QZVTimingFunction.h"
#include "CommonFramework/UI/Views/QZVUiConstants.h"

namespace {

// Bracket arm and its inset, as shares of the band's height (single precision).
constexpr double kBracketShare = 0.15f;
// Twice the inset, so the left arms end as far from their edge as the right arms, which are
// computed as 2 * c.
constexpr double kBracketEndShare = 0.3f;
constexpr double kColorSeconds = 0.5;

}  // namespace

QZVOcrLineAnimationViewLayer::QZVOcrLineAnimationViewLayer(const cv::Rect2d& frame, double upperOffsetPercentage,
                                                           double lowerOffsetPercentage,
                                                           const plat::Color& initialColor)
    : detectionLayer_(plat::ShapeLayer::create()),
      upperOffsetPercentage_(upperOffsetPercentage),
      lowerOffsetPercentage_(lowerOffsetPercentage) {
    detectionLayer_->setFrame(frame);
    detectionLayer_->setContentsGravity(plat::ContentsGravity::Resize);
    detectionLayer_->setStrokeColor(initialColor);
    detectionLayer_->setFillColor(plat::Color::clear());
    detectionLayer_->setOpacity(1);
    detectionLayer_->setMasksToBounds(true);
    detectionLayer_->setLineWidth(getStrokeWidth());
    detectionLayer_->setPath(allocWindowPathForFrame(frame, initialColor));
}

QZVOcrLineAnimationViewLayer::~QZVOcrLineAnimationViewLayer() = default;

double QZVOcrLineAnimationViewLayer::getStrokeWidth() { return QZVUiConstants::isTabletIdiom() ? 7 : 5; }

// Redrawing also brings back a band that was hidden before.
void QZVOcrLineAnimationViewLayer::setFrame(const cv::Rect2d& frame) {
    detectionLayer_->setFrame(frame);
    showScanWindow();
}

void QZVOcrLineAnimationViewLayer::showScanWindow() {
    detectionLayer_->setPath(allocWindowPathForFrame(detectionLayer_->frame(), detectionLayer_->strokeColor()));
}

void QZVOcrLineAnimationViewLayer::hideScanWindow() { detectionLayer_->setPath(plat::Path()); }

plat::Path QZVOcrLineAnimationViewLayer::allocWindowPathForFrame(const cv::Rect2d& frame,
                                                                 const plat::Color& /*color*/) const {
    const double w = frame.width;
    // For a frame of 300 by 200 with offsets 0.3 and 0.7, the lines lie at y 60 and 140, c is 12
    // and c2 is 24. The upper right bracket then runs from (276, 72) over (288, 72) to (288, 84).
    const double u = upperOffsetPercentage_ * frame.height;
    const double l = lowerOffsetPercentage_ * frame.height;
    const double c = kBracketShare * (l - u);
    const double c2 = kBracketEndShare * (l - u);
    plat::Path path;
    // The first point of each list starts a new subpath, so the lines and brackets are not joined
    // to each other.
    auto polyline = [&path](std::initializer_list<cv::Point2d> points) {
        bool first = true;
        for (const cv::Point2d& p : points) {
            if (first) path.moveTo(p.x, p.y);
            else path.lineTo(p.x, p.y);
            first = false;
        }
    };
    polyline({{0, u}, {w, u}});
    polyline({{0, l}, {w, l}});
    polyline({{w - 2 * c, u + c}, {w - c, u + c}, {w - c, u + 2 * c}});
    polyline({{w - c, l - 2 * c}, {w - c, l - c}, {w - 2 * c, l - c}});
    polyline({{c2, l - c}, {c, l - c}, {c, l - 2 * c}});
    polyline({{c, u + 2 * c}, {c, u + c}, {c2, u + c}});
    return path;
}

void QZVOcrLineAnimationViewLayer::animateDetectionLayerToColor(const plat::Color& color) {
    plat::AnimationOptions options;
    options.duration = kColorSeconds;
    options.curve = QZVTimingFunction::qzx_customTimingFunctionFor(0)->curve();
    options.removedOnCompletion = false;
    // The colour on screen is read before the layer's own colour changes, so a call during a
    // running animation continues from the visible shade without a jump.
    const plat::Color onScreen = detectionLayer_->presentation().strokeColor;
    // The layer itself takes the final colour, and later redraws read it from there.
    detectionLayer_->setStrokeColor(color);
    detectionLayer_->addAnimation(plat::LayerProperty::StrokeColor, onScreen, color, options);
}
