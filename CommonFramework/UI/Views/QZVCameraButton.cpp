/*
 * Draws a rounded, bordered button whose white background turns opaque while a finger holds it
 * down. Both constructors apply the same look and register the touch handlers on the button
 * itself. Sizing to the content ends in setFrame, which keeps the ends round by setting the corner
 * radius to half the height.
 */
#include "CommonFramework/UI/Views/QZVCameraButton.h"

#include <algorithm>
#include <cmath>

#include "CommonFramework/UI/Views/QZVUiConstants.h"
#include "platform/graphics/GraphicsContext.h"

namespace {
// Used both at setup and on release, so a released button returns to the background it started
// with.
constexpr double kRestingBackgroundAlpha = 0.6;
}

QZVCameraButton::QZVCameraButton() : plat::Button() {
    applyAppearance();
    setTitleColor(plat::Color::black());
}

QZVCameraButton::QZVCameraButton(const cv::Rect2d& frame) : plat::Button(frame) {
    applyAppearance();
    // Set here as well because the base constructor cannot reach this class's setFrame.
    layer()->setCornerRadius(frame.height / 2);
}

void QZVCameraButton::applyAppearance() {
    layer()->setBorderWidth(1);
    layer()->setBorderColor(plat::Color::white(0, 1));
    setTitleFont(plat::Font::boldSystemFont(QZVUiConstants::isTabletIdiom() ? 16 : 14));
    setBackgroundColor(plat::Color::white(1, kRestingBackgroundAlpha));
    setAlpha(0.8);
    setContentMode(plat::ContentMode::ScaleAspectFit);
    addTarget([this](plat::Control& sender) { pressed(sender); },
              plat::ControlEventTouchUpInside | plat::ControlEventTouchUpOutside);
    addTarget([this](plat::Control& sender) { highlight(sender); }, plat::ControlEventTouchDown);
}

void QZVCameraButton::highlight(plat::Control&) { setBackgroundColor(plat::Color::white(1, 1.0)); }

void QZVCameraButton::pressed(plat::Control&) { setBackgroundColor(plat::Color::white(1, kRestingBackgroundAlpha)); }

void QZVCameraButton::setEnabled(bool enabled) {
    plat::Button::setEnabled(enabled);
    setAlpha(enabled ? 0.8 : 0.5);
}

void QZVCameraButton::setTitle(const std::string& title, unsigned state) {
    plat::Button::setTitle(title, state);
    setTitleColor(plat::Color::black(), state);
}

void QZVCameraButton::setFrame(const cv::Rect2d& frame) {
    plat::Button::setFrame(frame);
    layer()->setCornerRadius(frame.height / 2);
}

void QZVCameraButton::sizeToFit() {
    plat::Button::sizeToFit();
    const std::string title = currentTitle();
    cv::Size2d text{0, 0};
    if (!title.empty()) {
        const plat::TextMetrics m = plat::GraphicsContext::measureText(title, titleFont().style(plat::Color::black()));
        text = m.size;
    }
    cv::Size2d image{0, 0};
    if (plat::ImageRef img = currentImage()) image = {double(img->size().width), double(img->size().height)};

    double width;
    if (image.width > 0) {
        // A title 50 wide with an image 20 wide gives 50 + 36 + 20 = 106; without an image it
        // would be 50 + 24 = 74.
        width = text.width + 36 + image.width;
        titleEdgeInsets = {0, 12, 0, 0};
        imageEdgeInsets = {0, -6, 0, 0};
    } else {
        width = text.width + 24;
    }
    const double height = std::max(text.height, image.height) + 16;
    const cv::Rect2d f = frame();
    // Goes through the override so the corners match the new height: text 17 high beside an image
    // 20 high gives 20 + 16 = 36 and a radius of 18.
    setFrame({f.x, f.y, width, height});
}
