/*
 * Sizes a label to its text and keeps it near the bottom of the view. Text and frame changes both
 * end in placeLabel, which measures the label inside the margins and then positions it; a new font
 * or margin takes effect at the next such call. Resuming a scan sets the localized message at
 * once, while stopping schedules a delayed setText with an empty string.
 */
#include "CommonFramework/UI/Views/QZVToastSubview.h"

#include <algorithm>
#include <chrono>

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/UI/QZVLocalizedString.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Animator.h"

namespace {
constexpr double kPadding = 10;
}  // namespace

QZVToastSubview::QZVToastSubview(const cv::Rect2d& frame)
    : QZVSubview(frame), label_(plat::Label::create()) {
    const bool pad = DeviceInfo::currentDevice().qzx_isDeviceiPad();
    toastMargin_ = pad ? 32 : 26;
    font_ = plat::Font::systemFont(pad ? 23 : 16);
    label_->setTextColor(plat::Color::white(1.0, 0.7));
    label_->setFont(font_);
    label_->setNumberOfLines(0);
    label_->setTextAlignment(plat::TextAlignment::Center);
    label_->setBackgroundColor(plat::Color::black(0.8));
    const plat::LayerRef& layer = label_->layer();
    layer->setCornerRadius(10);
    layer->setMasksToBounds(true);
    layer->setShadowColor(plat::Color::black());
    layer->setShadowOffset({0, -1});
    layer->setShadowRadius(0.4);
    layer->setShadowOpacity(0.3);
    addSubview(label_);
}

void QZVToastSubview::setText(const std::string& text) {
    label_->setText(text);
    placeLabel();
}

void QZVToastSubview::setFrame(const cv::Rect2d& frame) {
    plat::View::setFrame(frame);
    placeLabel();
}

void QZVToastSubview::placeLabel() {
    const cv::Rect2d box = frame();
    label_->setFont(font_);
    // Clamped at zero, so a view smaller than two margins gives no negative size. With a margin of
    // 26, a 320 by 480 view leaves 268 by 428.
    const cv::Size2d room(std::max(0.0, box.width - 2 * toastMargin_), std::max(0.0, box.height - 2 * toastMargin_));
    const cv::Size2d measured = label_->text().empty() ? cv::Size2d(0, 0) : label_->sizeThatFits(room);
    // The padding is added once per axis, which leaves 5 on each side of the centred text.
    label_->setBounds({0, 0, measured.width + kPadding, measured.height + kPadding});
    label_->setCenter(positionForToastOfBounds(label_->bounds(), box));
}

cv::Point2d QZVToastSubview::positionForToastOfBounds(const cv::Rect2d& bounds, const cv::Rect2d& frame) const {
    // With a height of 480, a box 30 high and a margin of 26, the centre is at 439 and the box
    // ends at 454.
    return {frame.x + frame.width / 2, frame.y + frame.height - bounds.height / 2 - toastMargin_};
}

void QZVToastSubview::overlayDidResumeScanning() { setText(QZVLocalizedString("varnell_align_message")); }

void QZVToastSubview::overlayDidStopScanning() {
    std::weak_ptr<plat::View> weak = weak_from_this();
    plat::MainQueue::shared().after(std::chrono::seconds(1), [weak] {
        if (auto self = std::static_pointer_cast<QZVToastSubview>(weak.lock())) self->setText("");
    }, plat::Animator::shared().clock());
}
