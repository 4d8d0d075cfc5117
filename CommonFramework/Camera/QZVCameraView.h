#pragma once
// The view at the back of every camera screen. It shows a live preview (a
// capture preview layer sized to its bounds, on black), an image view, or,
// when no camera can be had, a placeholder: a lattice of small diamonds with
// the words "Camera not available".

#include <memory>

#include "platform/buffers/Image.h"
#include "platform/capture/CaptureVideoPreviewLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class QZVCameraView : public plat::View {
public:
    /// The text of the placeholder.
    static constexpr const char* kCameraNotAvailableText = "Camera not available";

    /// The live form: black, clipping to its bounds, with `previewLayer` (when
    /// given) sized to the bounds as the first sublayer.
    QZVCameraView(const cv::Rect2d& frame, std::shared_ptr<plat::CaptureVideoPreviewLayer> previewLayer);
    /// The image form: `imageView` sized to the bounds as a subview; no background.
    QZVCameraView(const cv::Rect2d& frame, std::shared_ptr<plat::ImageView> imageView);
    /// The placeholder form.
    explicit QZVCameraView(const cv::Rect2d& frame);

    static std::shared_ptr<QZVCameraView> initWithFrame(const cv::Rect2d& frame,
                                                        std::shared_ptr<plat::CaptureVideoPreviewLayer> previewLayer) {
        return std::make_shared<QZVCameraView>(frame, std::move(previewLayer));
    }
    static std::shared_ptr<QZVCameraView> initMockWithFrame(const cv::Rect2d& frame) {
        return std::make_shared<QZVCameraView>(frame);
    }
    /// Views are not made from archives: raises NSInternalInconsistencyException.
    [[noreturn]] static std::shared_ptr<QZVCameraView> initWithCoder();

    /// Sets the frame and sizes the preview layer to the new bounds.
    void setFrame(const cv::Rect2d& frame);
    /// Keeps the preview layer at the bounds when a superview resizes this view.
    void layoutSubviews() override;

    const std::shared_ptr<plat::CaptureVideoPreviewLayer>& previewLayer() const { return previewLayer_; }
    void setPreviewLayer(std::shared_ptr<plat::CaptureVideoPreviewLayer> layer) { previewLayer_ = std::move(layer); }
    /// The placeholder's label; null in the other forms.
    const std::shared_ptr<plat::Label>& placeholderLabel() const { return label_; }
    /// The tile of the placeholder's background; null in the other forms.
    const plat::ImageRef& backgroundPattern() const { return pattern_; }

    /// A 10 x 10 point tile at the screen's scale: `background` everywhere and
    /// the diamond through (5, 2), (8, 5), (5, 8), (2, 5) in `pattern`.
    static plat::ImageRef placeholderPatternImageWithBackgroundColor(const plat::Color& background,
                                                                     const plat::Color& pattern);

    void draw(plat::GraphicsContext& context, const cv::Rect2d& bounds) override;

private:
    std::shared_ptr<plat::CaptureVideoPreviewLayer> previewLayer_;
    std::shared_ptr<plat::Label> label_;
    plat::ImageRef pattern_;
};
