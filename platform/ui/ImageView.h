#pragma once
// An image view: shows a platform image (upright, at its scale) in its bounds
// by its content mode; the highlighted image while highlighted. Its
// intrinsic size is the image's size in points. Image views take no touches
// by default.

#include "platform/buffers/Image.h"
#include "platform/ui/View.h"

namespace plat {

class ImageView : public View {
public:
    explicit ImageView(const cv::Rect2d& frame = {});
    /// Sized to the image when no frame is given.
    explicit ImageView(ImageRef image);
    static std::shared_ptr<ImageView> create(ImageRef image = nullptr) { return std::make_shared<ImageView>(std::move(image)); }

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    const ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    cv::Size2d intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const cv::Rect2d& bounds) override;

    /// Where an image of `imageSize` points goes in `bounds` under `mode`.
    static cv::Rect2d placement(cv::Size2d imageSize, const cv::Rect2d& bounds, ContentMode mode);

private:
    const ImageRef& shown() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }
    ImageRef image_;
    ImageRef highlightedImage_;
    bool highlighted_ = false;
};

/// Draws `image` in `bounds` by `mode`, clipped to the bounds (shared by the
/// views that show images).
void drawImageInRect(GraphicsContext& context, const Image& image, const cv::Rect2d& bounds, ContentMode mode);

}  // namespace plat
