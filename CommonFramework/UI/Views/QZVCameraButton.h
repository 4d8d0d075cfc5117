#pragma once
// A rounded, translucent text-and-icon button of the camera screens: it
// styles itself, lightens while pressed and dims while disabled.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"

class QZVCameraButton : public plat::Button {
public:
    /// With no frame: square corners until a frame is set, black titles.
    QZVCameraButton();
    /// With a frame: corners rounded to half its height; the platform's title colour.
    explicit QZVCameraButton(const cv::Rect2d& frame);
    static std::shared_ptr<QZVCameraButton> create() { return std::make_shared<QZVCameraButton>(); }
    static std::shared_ptr<QZVCameraButton> create(const cv::Rect2d& frame) {
        return std::make_shared<QZVCameraButton>(frame);
    }

    /// Touch down: opaque white background.
    void highlight(plat::Control& sender);
    /// Touch up, inside or outside: back to the translucent background.
    void pressed(plat::Control& sender);

    void setEnabled(bool enabled);
    /// Also makes the title black for that state.
    void setTitle(const std::string& title, unsigned state = plat::ControlStateNormal);
    /// Also rounds the corners to half the new height.
    void setFrame(const cv::Rect2d& frame);
    /// Fits title and image with a margin, keeping the origin.
    void sizeToFit();

private:
    void applyAppearance();
};
