/*
 * Lays two translucent black strips over the view, one from the top down to the band and one from
 * the band to the bottom. The offsets are used only at construction; later size changes are left
 * to the autoresizing masks.
 */
#include "CommonFramework/UI/Views/QZVOcrLineBackgroundView.h"

namespace {

std::shared_ptr<plat::ImageView> strip(const cv::Rect2d& frame, unsigned mask) {
    auto view = std::make_shared<plat::ImageView>(frame);
    view->setAutoresizingMask(mask);
    view->setBackgroundColor(plat::Color::black(0.46f));
    return view;
}

}  // namespace

QZVOcrLineBackgroundView::QZVOcrLineBackgroundView(const cv::Rect2d& frame, double upperOffset, double lowerOffset)
    : plat::View(frame) {
    setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    const double w = frame.width;
    const double h = frame.height;
    topStrip_ = strip({0, 0, w, upperOffset}, plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight |
                                                  plat::AutoresizingFlexibleBottomMargin);
    // The strip reaches one point past the lower edge: with a height of 600 and an offset of 400
    // it is 201 high and ends at 601.
    bottomStrip_ = strip({0, lowerOffset, w, h + 1 - lowerOffset},
                         plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleTopMargin |
                             plat::AutoresizingFlexibleHeight);
    addSubview(topStrip_);
    addSubview(bottomStrip_);
}
