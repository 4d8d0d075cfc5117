#pragma once
// A layer: a rectangle in its superlayer with a background, border, rounded
// corners, shadow, optional image contents and mask, and ordered sublayers
// (later ones drawn on top). Setting an animatable property inside an
// animation block animates it from the value on screen; `presentation()` gives
// what is on screen now, the getters give the model.
//
// Layers live on the main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/LayerState.h"

namespace plat {

class Layer;
using LayerRef = std::shared_ptr<Layer>;

class GraphicsContext;

/// Draws a layer's own content above its background and below its
/// sublayers, in the layer's bounds coordinates; views are the delegates of
/// their layers.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    virtual void drawLayer(const Layer& layer, const LayerState& state, GraphicsContext& context) = 0;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerRef create();
    virtual ~Layer();

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry (model values).
    cv::Rect2d bounds() const { return model_.bounds; }
    void setBounds(const cv::Rect2d& bounds) { change(LayerProperty::Bounds, bounds); }
    cv::Point2d position() const { return model_.position; }
    void setPosition(cv::Point2d position) { change(LayerProperty::Position, position); }
    cv::Point2d anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(cv::Point2d anchor) { model_.anchorPoint = anchor; }
    AffineTransform affineTransform() const { return model_.transform; }
    void setAffineTransform(const AffineTransform& t) { change(LayerProperty::Transform, t); }
    /// The bounds around the anchor through the transform, in the superlayer.
    cv::Rect2d frame() const { return model_.frame(); }
    /// Sets position and bounds size so that the untransformed frame is `frame`.
    void setFrame(const cv::Rect2d& frame);

    // Look.
    double opacity() const { return model_.opacity; }
    void setOpacity(double opacity) { change(LayerProperty::Opacity, opacity); }
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool hidden) { model_.hidden = hidden; }
    bool masksToBounds() const { return model_.masksToBounds; }
    void setMasksToBounds(bool masks) { model_.masksToBounds = masks; }
    Color backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const Color& c) { change(LayerProperty::BackgroundColor, c); }
    double borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(double w) { change(LayerProperty::BorderWidth, w); }
    Color borderColor() const { return model_.borderColor; }
    void setBorderColor(const Color& c) { change(LayerProperty::BorderColor, c); }
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double r) { change(LayerProperty::CornerRadius, r); }
    Color shadowColor() const { return model_.shadowColor; }
    void setShadowColor(const Color& c) { change(LayerProperty::ShadowColor, c); }
    double shadowOpacity() const { return model_.shadowOpacity; }
    void setShadowOpacity(double o) { change(LayerProperty::ShadowOpacity, o); }
    cv::Size2d shadowOffset() const { return model_.shadowOffset; }
    void setShadowOffset(cv::Size2d s) { change(LayerProperty::ShadowOffset, s); }
    double shadowRadius() const { return model_.shadowRadius; }
    void setShadowRadius(double r) { change(LayerProperty::ShadowRadius, r); }
    const std::optional<Path>& shadowPath() const { return model_.shadowPath; }
    void setShadowPath(std::optional<Path> path) { model_.shadowPath = std::move(path); }
    double backdropBlurRadius() const { return model_.backdropBlurRadius; }
    void setBackdropBlurRadius(double r) { model_.backdropBlurRadius = r > 0 ? r : 0; }
    const ImageRef& contents() const { return model_.contents; }
    void setContents(ImageRef image) { model_.contents = std::move(image); }
    ContentsGravity contentsGravity() const { return model_.contentsGravity; }
    void setContentsGravity(ContentsGravity g) { model_.contentsGravity = g; }
    /// A layer whose opaque parts show this one (its own frame is in this
    /// layer's bounds coordinates); null for none.
    const LayerRef& mask() const { return mask_; }
    void setMask(LayerRef mask) { mask_ = std::move(mask); }

    /// Whether the layer is drawn once into a bitmap of `rasterizationScale`
    /// pixels per point and reused (a caching hint; pictures look the same).
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool rasterize) { shouldRasterize_ = rasterize; }
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double scale) { rasterizationScale_ = scale; }

    std::string name;

    // Tree.
    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerRef>& sublayers() const { return sublayers_; }
    /// Adds on top; a layer already elsewhere is moved.
    void addSublayer(const LayerRef& layer);
    void insertSublayer(const LayerRef& layer, size_t index);
    void insertSublayerBelow(const LayerRef& layer, const Layer* sibling);
    void insertSublayerAbove(const LayerRef& layer, const Layer* sibling);
    void removeFromSuperlayer();

    // Animation.
    /// The model with the running animations applied at the clock's now.
    LayerState presentation() const;
    const LayerState& model() const { return model_; }
    /// Animates `property` from `from` (the presentation value when empty) to
    /// `to` without changing the model; the model shows again when it ends.
    /// Replaces (cuts short) a running animation of the same property.
    void addAnimation(LayerProperty property, std::optional<AnimatableValue> from, const AnimatableValue& to,
                      const AnimationOptions& options, std::function<void(bool finished)> completion = {});
    bool isAnimating(LayerProperty property) const;
    size_t animationCount() const { return animations_.size(); }
    /// Cuts every running animation short.
    void removeAllAnimations();
    /// Drops the animations of an ended group (called by the animator).
    void removeAnimations(const AnimationGroup& group);

    /// The view that owns this layer, if any.
    LayerDelegate* delegate() const { return delegate_; }
    void setDelegate(LayerDelegate* delegate) { delegate_ = delegate; }

    /// Shape layers answer true.
    virtual bool isShapeLayer() const { return false; }

protected:
    Layer() = default;
    /// Sets a model property, animating it inside an animation block.
    void change(LayerProperty property, const AnimatableValue& value);

    LayerState model_;

private:
    /// A key-frame window: from `from` to `to` between the shares t0 and t1.
    struct Segment {
        double t0, t1;
        AnimatableValue from, to;
    };
    struct Running {
        LayerProperty property;
        AnimatableValue from;
        AnimatableValue to;
        std::shared_ptr<AnimationGroup> group;
        std::vector<Segment> segments;  ///< key frames; empty for a plain animation
        AnimatableValue valueAt(Clock::TimePoint now) const;
    };
    void start(LayerProperty property, const AnimatableValue& from, const AnimatableValue& to,
               const std::shared_ptr<AnimationGroup>& group);
    void detachFromSuperlayer();

    Layer* superlayer_ = nullptr;
    std::vector<LayerRef> sublayers_;
    LayerRef mask_;
    LayerDelegate* delegate_ = nullptr;
    std::vector<Running> animations_;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1;
};

/// A layer that fills and strokes a path in its bounds coordinates.
class ShapeLayer final : public Layer {
public:
    static std::shared_ptr<ShapeLayer> create();

    const Path& path() const { return model_.path; }
    void setPath(const Path& path) { change(LayerProperty::Path, path); }
    Color fillColor() const { return model_.fillColor; }
    void setFillColor(const Color& c) { change(LayerProperty::FillColor, c); }
    Color strokeColor() const { return model_.strokeColor; }
    void setStrokeColor(const Color& c) { change(LayerProperty::StrokeColor, c); }
    double lineWidth() const { return model_.lineWidth; }
    void setLineWidth(double w) { change(LayerProperty::LineWidth, w); }
    LineCap lineCap() const { return model_.lineCap; }
    void setLineCap(LineCap cap) { model_.lineCap = cap; }
    LineJoin lineJoin() const { return model_.lineJoin; }
    void setLineJoin(LineJoin join) { model_.lineJoin = join; }
    double strokeStart() const { return model_.strokeStart; }
    void setStrokeStart(double s) { change(LayerProperty::StrokeStart, s); }
    double strokeEnd() const { return model_.strokeEnd; }
    void setStrokeEnd(double e) { change(LayerProperty::StrokeEnd, e); }
    FillRule fillRule() const { return model_.fillRule; }
    void setFillRule(FillRule rule) { model_.fillRule = rule; }
    const std::vector<double>& lineDashPattern() const { return model_.lineDashPattern; }
    void setLineDashPattern(std::vector<double> pattern) { model_.lineDashPattern = std::move(pattern); }

    bool isShapeLayer() const override { return true; }

private:
    ShapeLayer() = default;
};

}  // namespace plat
