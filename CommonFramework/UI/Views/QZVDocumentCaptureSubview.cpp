/*
 * Shows each detection as a quadrangle, or hides it after repeated failures.
 * detectionFinishedWithDisplayableQuad maps the corners into view coordinates and hands them to
 * updateViewfinderWithPoints, which keeps the failure count and leads on to applyPoints or
 * resetPositions. applyPoints goes by the alpha of detectionView_, where 0 means hidden, and
 * setPositions gives the fill layer and its border the same path. reset_ records that the
 * quadrangle has been hidden, so that resetPositions does not repeat its work.
 */
#include "CommonFramework/UI/Views/QZVDocumentCaptureSubview.h"

#include <algorithm>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"

QZVDocumentCaptureSubview::QZVDocumentCaptureSubview() : QZVSubview() {
    initializeViews();
    applyNonGlowAll();
    // Alpha 0 makes applyPoints place the first quadrangle directly and fade it in, with no glide
    // from an empty frame.
    forceResetPositions();
}

QZVDocumentCaptureSubview::QZVDocumentCaptureSubview(const cv::Rect2d& frame) : QZVSubview(frame) {
    initializeViews();
}

void QZVDocumentCaptureSubview::initializeViews() {
    failed_ = 0;
    reset_ = false;
    setUserInteractionEnabled(false);
    detectionView_ = plat::View::create();
    detectionView_->name = "document";
    applyStyle(*detectionView_);
    addSubview(detectionView_);
}

std::shared_ptr<plat::ShapeLayer> QZVDocumentCaptureSubview::shapeLayerForView(plat::View& view) {
    const plat::LayerRef& layer = view.layer();
    const auto& sublayers = layer->sublayers();
    // The border is a sublayer of the fill layer, not of the view's layer, so it does not count
    // here and a styled view keeps its layer. Were it added beside the fill, the next call would
    // discard both, with their path and colours.
    if (sublayers.size() == 1 && sublayers.front()->isShapeLayer())
        return std::static_pointer_cast<plat::ShapeLayer>(sublayers.front());
    while (!layer->sublayers().empty()) layer->sublayers().back()->removeFromSuperlayer();
    auto shape = plat::ShapeLayer::create();
    layer->addSublayer(shape);
    return shape;
}

void QZVDocumentCaptureSubview::applyStyle(plat::View& view) {
    view.setBackgroundColor(plat::Color::clear());
    auto fill = shapeLayerForView(view);
    fill->setLineWidth(1);
    fill->setShouldRasterize(true);
    borderLayer_ = plat::ShapeLayer::create();
    borderLayer_->setLineWidth(1);
    borderLayer_->setFillColor(plat::Color::clear());
    fill->addSublayer(borderLayer_);
}

void QZVDocumentCaptureSubview::applyNonGlowAll() { applyStyle(*detectionView_); }

std::shared_ptr<plat::ShapeLayer> QZVDocumentCaptureSubview::fillLayer() const {
    return shapeLayerForView(*detectionView_);
}

plat::Color QZVDocumentCaptureSubview::backgroundColor() const { return fillLayer()->fillColor(); }
void QZVDocumentCaptureSubview::setBackgroundColor(const plat::Color& color) { fillLayer()->setFillColor(color); }
plat::Color QZVDocumentCaptureSubview::borderColor() const { return borderLayer_->strokeColor(); }
void QZVDocumentCaptureSubview::setBorderColor(const plat::Color& color) { borderLayer_->setStrokeColor(color); }
double QZVDocumentCaptureSubview::alphaOpacity() const { return fillLayer()->opacity(); }

void QZVDocumentCaptureSubview::setAlphaOpacity(double opacity) {
    fillLayer()->setOpacity(opacity);
    borderLayer_->setOpacity(1.0);
}

void QZVDocumentCaptureSubview::setPositions(cv::Point2d topLeft, cv::Point2d topRight, cv::Point2d bottomLeft,
                                             cv::Point2d bottomRight) {
    setViewBetweenPoints(*detectionView_, topLeft, topRight, bottomLeft, bottomRight);
}

void QZVDocumentCaptureSubview::setViewBetweenPoints(plat::View& view, cv::Point2d topLeft, cv::Point2d topRight,
                                                     cv::Point2d bottomLeft, cv::Point2d bottomRight) {
    // The frame spans the top-left and bottom-right corners only; the other
    // two may lie outside it and are still drawn.
    const double x = std::min(topLeft.x, bottomRight.x), y = std::min(topLeft.y, bottomRight.y);
    // For corners (10, 20), (110, 10), (5, 90) and (100, 100) the frame is (10, 20, 90, 80). The
    // upper right becomes (100, -10) and the lower left (-5, 70), both outside the frame. Taking
    // min and max keeps the size from going negative when the two spanning corners are swapped.
    view.setFrame({x, y, std::max(topLeft.x, bottomRight.x) - x, std::max(topLeft.y, bottomRight.y) - y});
    const cv::Point2d origin(x, y);
    const cv::Point2d tl = topLeft - origin, tr = topRight - origin, bl = bottomLeft - origin,
                      br = bottomRight - origin;
    plat::Path path;
    // The path goes round the outline, so the lower right comes before the lower left, unlike in
    // the parameters; their order would make two sides cross.
    path.moveTo(tl.x, tl.y);
    path.lineTo(tr.x, tr.y);
    path.lineTo(br.x, br.y);
    path.lineTo(bl.x, bl.y);
    path.close();
    shapeLayerForView(view)->setPath(path);
    // borderLayer_ belongs to the view last passed to applyStyle, so `view` has to be that view
    // for fill and outline to match.
    borderLayer_->setPath(path);
}

void QZVDocumentCaptureSubview::updateViewfinderWithPoints(const std::vector<cv::Point2d>& points, int64_t status) {
    if (status == kQZVDetectionStatusFail) ++failed_;
    if (failed_ >= kFailuresToReset) {
        std::weak_ptr<plat::View> weak = weak_from_this();
        plat::View::animate(kResetSeconds, [weak] {
            if (auto self = std::static_pointer_cast<QZVDocumentCaptureSubview>(weak.lock())) self->resetPositions();
        });
        return;
    }
    if (points.size() != 4) return;
    const cv::Point2d &topLeft = points[0], &topRight = points[1], &bottomLeft = points[2], &bottomRight = points[3];
    failed_ = 0;
    // With reset_ still set, a later resetPositions would return early and leave the quadrangle on
    // screen.
    reset_ = false;
    // One corner at exactly (0, 0) makes the whole set unusable: the quadrangle stays where it is,
    // although the failure count has already been cleared.
    for (const cv::Point2d& p : points)
        if (p == cv::Point2d(0, 0)) return;
    applyPoints(topLeft, topRight, bottomLeft, bottomRight, detectionView_->alpha());
}

void QZVDocumentCaptureSubview::applyPoints(cv::Point2d topLeft, cv::Point2d topRight, cv::Point2d bottomLeft,
                                            cv::Point2d bottomRight, double detectionViewAlpha) {
    std::weak_ptr<plat::View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<QZVDocumentCaptureSubview>(weak.lock()); };
    if (detectionViewAlpha == 0) {
        // Hidden: placed at once, then faded in.
        plat::View::performWithoutAnimation([&] {
            applyTransformAll(plat::AffineTransform::identity());
            setPositions(topLeft, topRight, bottomLeft, bottomRight);
        });
        plat::View::animate(kFadeInSeconds, [self] {
            if (auto s = self()) s->detectionView_->setAlpha(1.0);
        });
        return;
    }
    // The block holds the corners by reference, so it relies on being run before animate returns.
    // Alpha is not touched on this path.
    plat::View::animate(kGlideSeconds, [&] {
        applyTransformAll(plat::AffineTransform::identity());
        setPositions(topLeft, topRight, bottomLeft, bottomRight);
    });
}

void QZVDocumentCaptureSubview::resetPositions() {
    if (reset_) return;
    reset_ = true;
    applyTransformAll(plat::AffineTransform::identity());
    // Frame and path stay as they are. The change fades when made inside an animation block, as in
    // updateViewfinderWithPoints, and not when the constructor makes it.
    detectionView_->setAlpha(0);
}

void QZVDocumentCaptureSubview::forceResetPositions() {
    reset_ = false;
    resetPositions();
}

void QZVDocumentCaptureSubview::applyTransformAll(const plat::AffineTransform& transform) {
    detectionView_->setTransform(transform);
}

void QZVDocumentCaptureSubview::detectionFinishedWithDisplayableQuad(const QZVDisplayableQuadDetection& detection) {
    // Returning here leaves the failure count alone, whatever the detection's status.
    if (!detection.detectionLocation()) return;
    const auto onScreen = detection.detectionLocation()->quadrangleWithTransformation(detection.transform());
    updateViewfinderWithPoints(onScreen->toPointsArray(), detection.detectionStatus());
}
