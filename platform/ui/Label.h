#pragma once
// A label: text in one font and colour, set on one line (or up to
// `numberOfLines`, wrapping at `preferredMaxLayoutWidth` or the bounds),
// centred vertically in its bounds. Its intrinsic size is the text's size,
// rounded up to whole points. Labels take no touches by default.

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace plat {

class Label : public View {
public:
    explicit Label(const cv::Rect2d& frame = {});
    static std::shared_ptr<Label> create(const cv::Rect2d& frame = {}) { return std::make_shared<Label>(frame); }

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    /// 0 for as many as it takes.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    double preferredMaxLayoutWidth() const { return preferredWidth_; }
    void setPreferredMaxLayoutWidth(double width);

    /// Extra space between lines, in points (0 by default).
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing);
    /// The style the text is set in when laid out `width` wide (0: unbounded).
    TextStyle textStyle(double width) const;

    cv::Size2d intrinsicContentSize() const override;
    cv::Size2d sizeThatFits(cv::Size2d size) const override;
    void draw(GraphicsContext& context, const cv::Rect2d& bounds) override;

private:
    void changed();
    std::string text_;
    Font font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    double preferredWidth_ = 0;
    double lineSpacing_ = 0;
};

}  // namespace plat
