/*
 * Fills the camera area in one of three forms, fixed by the constructor used: a live preview
 * layer, an image view or a drawn placeholder. In the live form both setFrame and layoutSubviews
 * put the layer back at the view's bounds. The placeholder builds its tile once, and draw repeats
 * it behind a label. Later calls tell the forms apart by null tests on previewLayer_ and pattern_.
 */
#include "CommonFramework/Camera/QZVCameraView.h"

#include <cmath>

#include "CommonFramework/API/Utils/QZVException.h"
#include "platform/device/Device.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

namespace {

// Side of the tile in points. The diamond's corners are written for a side of 10, so they must
// change together with it.
constexpr double kTile = 10;

}  // namespace

QZVCameraView::QZVCameraView(const cv::Rect2d& frame, std::shared_ptr<plat::CaptureVideoPreviewLayer> previewLayer)
    : plat::View(frame), previewLayer_(std::move(previewLayer)) {
    // Set before the null test, so a view given no layer is still black.
    setBackgroundColor(plat::Color::black());
    if (!previewLayer_) return;
    layer()->setMasksToBounds(true);
    previewLayer_->setFrame(bounds());
    layer()->insertSublayer(previewLayer_, 0);
}

QZVCameraView::QZVCameraView(const cv::Rect2d& frame, std::shared_ptr<plat::ImageView> imageView) : plat::View(frame) {
    if (!imageView) return;
    imageView->setFrame(bounds());
    addSubview(imageView);
}

QZVCameraView::QZVCameraView(const cv::Rect2d& frame) : plat::View(frame) {
    pattern_ = placeholderPatternImageWithBackgroundColor(plat::Color::white(0.75, 1), plat::Color::white(0.7, 1));
    label_ = plat::Label::create(bounds());
    label_->setText(kCameraNotAvailableText);
    label_->setTextColor(plat::Color::white(0.0, 0.15));
    label_->setTextAlignment(plat::TextAlignment::Center);
    // The label follows the view's size through this mask, because setFrame and layoutSubviews
    // resize only the preview layer.
    label_->setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    addSubview(label_);
    setNeedsDisplay();
}

std::shared_ptr<QZVCameraView> QZVCameraView::initWithCoder() {
    throw QZVException(kQZVInternalInconsistencyException, "Initializer not supported");
}

void QZVCameraView::setFrame(const cv::Rect2d& frame) {
    plat::View::setFrame(frame);
    if (previewLayer_) previewLayer_->setFrame(bounds());
}

void QZVCameraView::layoutSubviews() {
    if (previewLayer_) previewLayer_->setFrame(bounds());
}

plat::ImageRef QZVCameraView::placeholderPatternImageWithBackgroundColor(const plat::Color& background,
                                                                         const plat::Color& pattern) {
    double scale = plat::Device::mainScreen().scale;
    // The form !(scale > 0) also catches NaN. Falling back to 1 for odd values keeps the bitmap at
    // 80 x 80 pixels or less; a scale of 3 gives 30 x 30.
    if (!(scale > 0) || !std::isfinite(scale) || scale > 8) scale = 1;
    const int side = int(std::lround(kTile * scale));
    cv::Mat canvas = plat::Bitmap::makeCanvas(side, side);
    {
        plat::GraphicsContext context(canvas);
        // From here on coordinates are in points, so the same numbers draw the tile at every
        // scale.
        context.scale(scale, scale);
        context.setFillColor(background);
        context.fillRect({0, 0, kTile, kTile});
        context.setFillColor(pattern);
        context.beginPath();
        context.moveTo(5, 2);
        context.lineTo(8, 5);
        context.lineTo(5, 8);
        context.lineTo(2, 5);
        context.closePath();
        context.fill();
    }
    // The scale travels with the pixels, so that 20 pixels at scale 2 still stand for 10 points.
    return plat::Image::create(plat::Bitmap::straightFromPremultiplied(canvas), scale);
}

void QZVCameraView::draw(plat::GraphicsContext& context, const cv::Rect2d& bounds) {
    // Only the placeholder has a tile. Columns start at 0, 10, 20 and so on until the far edge, so
    // a width of 25 takes three, the last one overhanging.
    if (!pattern_) return;
    // The pattern colour: the tile repeated from the view's origin.
    for (double y = 0; y < bounds.y + bounds.height; y += kTile)
        for (double x = 0; x < bounds.x + bounds.width; x += kTile)
            context.drawImage(pattern_->pixels(), cv::Rect2d(x, y, kTile, kTile));
}
