#pragma once
// Every drawable property of a layer, as one value: the model (what was last
// set) and the presentation (what is on screen while animations run) are both
// layer states. Properties that animate can be read and written by key.

#include <optional>
#include <variant>
#include <vector>

#include <opencv2/core/types.hpp>

#include "platform/buffers/Image.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

namespace plat {

enum class LayerProperty {
    Position,
    Bounds,
    Transform,
    Opacity,
    BackgroundColor,
    BorderWidth,
    BorderColor,
    CornerRadius,
    ShadowColor,
    ShadowOpacity,
    ShadowOffset,
    ShadowRadius,
    Path,
    FillColor,
    StrokeColor,
    LineWidth,
    StrokeStart,
    StrokeEnd,
};

using AnimatableValue = std::variant<double, cv::Point2d, cv::Size2d, cv::Rect2d, Color, AffineTransform, Path>;

/// The value part way from `from` to `to` (t from 0 to 1). Paths blend point
/// by point when they have the same run of element kinds; values that cannot
/// blend give `to` once t reaches 1 and `from` before.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t);
bool sameValue(const AnimatableValue& a, const AnimatableValue& b);

/// How an image fills the bounds of the layer that shows it.
enum class ContentsGravity {
    Resize,            ///< stretched to the bounds
    ResizeAspect,      ///< whole image, aspect kept, centred
    ResizeAspectFill,  ///< bounds covered, aspect kept, centred and cropped
    Center,            ///< natural size in points, centred
};

struct LayerState {
    cv::Point2d position;               ///< the anchor point in the superlayer
    cv::Point2d anchorPoint{0.5, 0.5};  ///< in unit coordinates of the bounds
    cv::Rect2d bounds;
    AffineTransform transform;          ///< about the anchor point
    double opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;
    Color backgroundColor = Color::clear();
    double borderWidth = 0;
    Color borderColor = Color::black();
    double cornerRadius = 0;
    Color shadowColor = Color::black();
    double shadowOpacity = 0;
    cv::Size2d shadowOffset{0, -3};
    double shadowRadius = 3;
    std::optional<Path> shadowPath;
    /// Blurs what lies behind the layer (a frosted backdrop), in points; 0 for none.
    double backdropBlurRadius = 0;
    ImageRef contents;
    ContentsGravity contentsGravity = ContentsGravity::Resize;
    // Shape layers only.
    Path path;
    FillRule fillRule = FillRule::NonZero;
    Color fillColor = Color::black();
    Color strokeColor = Color::clear();
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;
    double strokeStart = 0;
    double strokeEnd = 1;
    std::vector<double> lineDashPattern;

    AnimatableValue get(LayerProperty property) const;
    /// Ignores a value of the wrong kind.
    void set(LayerProperty property, const AnimatableValue& value);

    /// The map from this layer's bounds coordinates to its superlayer's.
    AffineTransform toSuperlayer() const;
    /// The bounds around the anchor at `position`, through the transform (the
    /// box around them when turned), in the superlayer.
    cv::Rect2d frame() const;
};

}  // namespace plat
