#pragma once
// A white ring that pulses for 0.8 s where the user tapped to focus. Taps
// while it pulses are dropped.

#include "CommonFramework/UI/Views/QZVSubview.h"

class QZVTapToFocusSubview : public QZVSubview {
public:
    explicit QZVTapToFocusSubview(const cv::Rect2d& frame = {});

    /// `point` in this view's coordinates.
    void willFocusAtPoint(cv::Point2d point);

    const plat::ViewRef& tapView() const { return tapView_; }
    bool animating() const { return animating_; }

private:
    plat::ViewRef tapView_;
    bool animating_ = false;
};
