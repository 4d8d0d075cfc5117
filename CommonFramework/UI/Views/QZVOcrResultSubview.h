#pragma once
// Draws the characters of the latest OCR layouts over the preview, one layout
// per identifier (a newer one replaces the older). A new frame or a rotation
// clears them, since their positions no longer fit.

#include <map>
#include <memory>
#include <string>

#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/UI/Views/QZVSubview.h"

class QZVOcrResultSubview : public QZVSubview, public QZVOcrLayoutSubview {
public:
    /// Flexible width and height, clear, not clipping, no touches.
    explicit QZVOcrResultSubview(const cv::Rect2d& frame = {});
    static std::shared_ptr<QZVOcrResultSubview> create(const cv::Rect2d& frame = {}) {
        return std::make_shared<QZVOcrResultSubview>(frame);
    }

    /// Keeps a copy under `identifier` and asks for a redraw.
    void ocrLayoutObtained(const QZVOcrLayout& layout, const std::string& identifier) override;
    /// Forgets every layout and asks for a redraw.
    void clear();
    /// Takes the frame, then clears.
    void setFrame(const cv::Rect2d& frame);
    void willRotateToInterfaceOrientation(int orientation, double duration);

    /// Every stored layout, in identifier order, under its own transform.
    void draw(plat::GraphicsContext& context, const cv::Rect2d& bounds) override;

    const std::map<std::string, std::shared_ptr<QZVOcrLayout>>& ocrLayouts() const { return ocrLayouts_; }

private:
    std::map<std::string, std::shared_ptr<QZVOcrLayout>> ocrLayouts_;
};
