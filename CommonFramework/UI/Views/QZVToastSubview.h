#pragma once
// A rounded dark hint box, centred horizontally with its bottom edge
// toastMargin above the subview's bottom edge. It shows the align message
// when scanning resumes and empties one second after scanning stops.

#include <cstdint>
#include <string>

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/ui/Label.h"

class QZVToastSubview : public QZVSubview {
public:
    explicit QZVToastSubview(const cv::Rect2d& frame = {});

    std::string text() const { return label_->text(); }
    /// Sets the text, sizes the box to it and places it.
    void setText(const std::string& text);
    void setFrame(const cv::Rect2d& frame);
    /// Centre of a toast of `bounds` in `frame`.
    cv::Point2d positionForToastOfBounds(const cv::Rect2d& bounds, const cv::Rect2d& frame) const;
    void overlayDidResumeScanning();
    /// Empties the text one second later (not cancelled by a resume).
    void overlayDidStopScanning();

    double toastMargin() const { return toastMargin_; }
    void setToastMargin(double margin) { toastMargin_ = margin; }
    const plat::Font& font() const { return font_; }
    void setFont(const plat::Font& font) { font_ = font; }
    const std::shared_ptr<plat::Label>& label() const { return label_; }
    uint64_t numConsecutiveFailedDetections() const { return numConsecutiveFailedDetections_; }
    void setNumConsecutiveFailedDetections(uint64_t count) { numConsecutiveFailedDetections_ = count; }

private:
    void placeLabel();

    double toastMargin_;
    plat::Font font_;
    std::shared_ptr<plat::Label> label_;
    uint64_t numConsecutiveFailedDetections_ = 0;
};
