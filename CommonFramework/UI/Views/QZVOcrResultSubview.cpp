/*
 * Collects text layouts by identifier and paints them all over the view. New layouts and clearing
 * both request a redraw, and drawing renders the layouts into a transparent pixel picture that is
 * then placed on the context. A new frame or a rotation discards the stored layouts.
 */
#include "CommonFramework/UI/Views/QZVOcrResultSubview.h"

#include "platform/graphics/GraphicsContext.h"

QZVOcrResultSubview::QZVOcrResultSubview(const cv::Rect2d& frame) : QZVSubview(frame) {
    setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    setBackgroundColor(plat::Color::clear());
    setClipsToBounds(false);
    setUserInteractionEnabled(false);
}

void QZVOcrResultSubview::ocrLayoutObtained(const QZVOcrLayout& layout, const std::string& identifier) {
    // Stores its own copy; a later layout with the same identifier replaces the earlier one, while
    // others stay.
    ocrLayouts_[identifier] = std::make_shared<QZVOcrLayout>(layout);
    setNeedsDisplay();
}

void QZVOcrResultSubview::clear() {
    ocrLayouts_.clear();
    setNeedsDisplay();
}

void QZVOcrResultSubview::setFrame(const cv::Rect2d& frame) {
    plat::View::setFrame(frame);
    clear();
}

void QZVOcrResultSubview::willRotateToInterfaceOrientation(int /*orientation*/, double /*duration*/) { clear(); }

void QZVOcrResultSubview::draw(plat::GraphicsContext& context, const cv::Rect2d& /*bounds*/) {
    if (ocrLayouts_.empty() || !context.valid()) return;
    // The layouts draw into pixels: a clear picture of the whole target,
    // through the context's current transform, laid over it.
    const plat::AffineTransform t = context.transform();
    const QZVAffineTransform ctm{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cv::Mat picture(context.height(), context.width(), CV_8UC4, cv::Scalar::all(0));
    for (const auto& [identifier, layout] : ocrLayouts_) layout->draw(picture, ctm);
    // The drawing leaves colours weighted by their coverage; the context
    // takes them straight.
    for (int y = 0; y < picture.rows; ++y) {
        auto* row = picture.ptr<cv::Vec4b>(y);
        for (int x = 0; x < picture.cols; ++x) {
            const int alpha = row[x][3];
            // Zero alpha would divide by zero, and full alpha needs no change.
            if (alpha == 0 || alpha == 255) continue;
            // Undoes the weighting: a stored 40 at alpha 102 becomes 40 * 255 / 102 = 100.
            for (int c = 0; c < 3; ++c) row[x][c] = cv::saturate_cast<uint8_t>(row[x][c] * 255.0 / alpha);
        }
    }
    context.save();
    // The layouts were already drawn through the context's transform, so it is reset here to keep
    // it from being applied twice.
    context.setTransform(plat::AffineTransform::identity());
    context.drawImage(picture, cv::Rect2d(0, 0, picture.cols, picture.rows));
    context.restore();
}
