#pragma once
// A button: a control with a title, an image and a background image for each
// state (a state without its own falls back to the normal one). The image
// sits left of the title, the pair centred in the bounds; the background
// image fills them. Its intrinsic size is the image beside the title plus the
// content insets. The title and image insets move each of the two within
// the content: a left inset of 12 moves the centred pair's title 6 points
// right (half the difference of opposite insets), leaving the size alone.

#include <map>
#include <string>

#include "platform/buffers/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace plat {

class Button : public Control {
public:
    explicit Button(const cv::Rect2d& frame = {});
    static std::shared_ptr<Button> create(const cv::Rect2d& frame = {}) { return std::make_shared<Button>(frame); }

    void setTitle(const std::string& title, unsigned state = ControlStateNormal);
    void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
    void setImage(ImageRef image, unsigned state = ControlStateNormal);
    void setBackgroundImage(ImageRef image, unsigned state = ControlStateNormal);
    /// The values for `state`, falling back to the normal state's.
    std::string title(unsigned state) const;
    Color titleColor(unsigned state) const;
    ImageRef image(unsigned state) const;
    ImageRef backgroundImage(unsigned state) const;
    /// Only what was set for exactly `state` (null when nothing was).
    ImageRef ownImage(unsigned state) const;

    /// The values for the current state.
    std::string currentTitle() const { return title(state()); }
    ImageRef currentImage() const { return image(state()); }

    const Font& titleFont() const { return font_; }
    void setTitleFont(const Font& font);
    EdgeInsets contentEdgeInsets;
    EdgeInsets titleEdgeInsets;
    EdgeInsets imageEdgeInsets;

    cv::Size2d intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const cv::Rect2d& bounds) override;

protected:
    void stateChanged() override;

private:
    template <typename T>
    static T lookup(const std::map<unsigned, T>& table, unsigned state, T fallback);
    cv::Size2d titleSize(const std::string& title) const;

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImageRef> images_;
    std::map<unsigned, ImageRef> backgrounds_;
    Font font_ = Font::systemFont(15);
};

}  // namespace plat
