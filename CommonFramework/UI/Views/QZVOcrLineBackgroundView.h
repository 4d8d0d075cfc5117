#pragma once
// Darkens the view above and below a horizontal band, leaving the band clear.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class QZVOcrLineBackgroundView : public plat::View {
public:
    /// The band runs from `upperOffset` to `lowerOffset` points from the top.
    QZVOcrLineBackgroundView(const cv::Rect2d& frame, double upperOffset, double lowerOffset);

    const std::shared_ptr<plat::ImageView>& topStrip() const { return topStrip_; }
    const std::shared_ptr<plat::ImageView>& bottomStrip() const { return bottomStrip_; }

private:
    std::shared_ptr<plat::ImageView> topStrip_;
    std::shared_ptr<plat::ImageView> bottomStrip_;
};
