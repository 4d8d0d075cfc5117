/*
 * Blends and compares animatable values, reads and writes a layer's animatable fields by key, and
 * maps its bounds into the superlayer. The variant work goes through std::visit: Mixer picks a
 * blend and Equal a comparison from the kinds of both operands, with a template fallback for pairs
 * of different kinds. A caller can take a value with get, blend it with interpolate and hand it to
 * set, which writes only when the kind fits the field. Geometry is derived from the fields at each
 * call, so nothing needs refreshing after a change.
 */
#include "platform/ui/LayerState.h"

namespace plat {

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }
cv::Point2d mix(cv::Point2d a, cv::Point2d b, double t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t)}; }

// How many entries of an element's p count for this op. The loops below read no further, so
// leftover values in the other entries affect neither comparison nor blending.
int pointCount(Path::Op op) {
    switch (op) {
        case Path::Op::Move:
        case Path::Op::Line: return 1;
        case Path::Op::Curve: return 3;
        case Path::Op::Close: return 0;
    }
    return 0;
}

// Compares the sequence of ops alone, not the coordinates; two empty paths match.
bool sameShape(const Path& a, const Path& b) {
    if (a.elements().size() != b.elements().size()) return false;
    for (size_t i = 0; i < a.elements().size(); ++i)
        if (a.elements()[i].op != b.elements()[i].op) return false;
    return true;
}

bool samePath(const Path& a, const Path& b) {
    if (!sameShape(a, b)) return false;
    for (size_t i = 0; i < a.elements().size(); ++i)
        for (int k = 0; k < pointCount(a.elements()[i].op); ++k)
            if (a.elements()[i].p[k] != b.elements()[i].p[k]) return false;
    return true;
}

Path mixPaths(const Path& from, const Path& to, double t) {
    // Without the same ops there is no pairing of points, so the result jumps from one path to the
    // other at t = 1. Past this line both elements at index i have the same op, and b.op can stand
    // for either.
    if (!sameShape(from, to)) return t >= 1 ? to : from;
    Path out;
    for (size_t i = 0; i < to.elements().size(); ++i) {
        const Path::Element& a = from.elements()[i];
        const Path::Element& b = to.elements()[i];
        cv::Point2d p[3];
        // For example, points (0, 0) and (10, 20) at t = 0.25 give (2.5, 5).
        for (int k = 0; k < pointCount(b.op); ++k) p[k] = mix(a.p[k], b.p[k], t);
        switch (b.op) {
            case Path::Op::Move: out.moveTo(p[0].x, p[0].y); break;
            case Path::Op::Line: out.lineTo(p[0].x, p[0].y); break;
            case Path::Op::Curve: out.curveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
            case Path::Op::Close: out.close(); break;
        }
    }
    return out;
}

struct Mixer {
    double t;
    AnimatableValue operator()(double a, double b) const { return mix(a, b, t); }
    AnimatableValue operator()(cv::Point2d a, cv::Point2d b) const { return mix(a, b, t); }
    AnimatableValue operator()(cv::Size2d a, cv::Size2d b) const {
        return cv::Size2d{mix(a.width, b.width, t), mix(a.height, b.height, t)};
    }
    AnimatableValue operator()(const cv::Rect2d& a, const cv::Rect2d& b) const {
        return cv::Rect2d{mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.width, b.width, t), mix(a.height, b.height, t)};
    }
    AnimatableValue operator()(const Color& a, const Color& b) const {
        return Color{mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t), mix(a.alpha, b.alpha, t)};
    }
    AnimatableValue operator()(const AffineTransform& a, const AffineTransform& b) const {
        return AffineTransform{mix(a.a, b.a, t), mix(a.b, b.b, t), mix(a.c, b.c, t),
                               mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t)};
    }
    AnimatableValue operator()(const Path& a, const Path& b) const { return mixPaths(a, b, t); }
    // Takes pairs of different kinds, which std::visit must be able to call too. As an exact match
    // it wins over OpenCV's implicit conversions between Point2d and Size2d, so a point and a size
    // switch at t = 1 and are not blended.
    template <typename A, typename B>
    AnimatableValue operator()(const A& a, const B& b) const {
        if (t >= 1) return b;
        return a;
    }
};

struct Equal {
    bool operator()(const Path& a, const Path& b) const { return samePath(a, b); }
    // Chosen over the two-type template below when both kinds agree, because it is more
    // specialised; for two paths the plain overload above beats both. Different kinds are unequal
    // even if their numbers match.
    template <typename A>
    bool operator()(const A& a, const A& b) const { return a == b; }
    template <typename A, typename B>
    bool operator()(const A&, const B&) const { return false; }
};

template <typename T>
void assign(T& field, const AnimatableValue& value) {
    // T comes from the field, so get_if yields null for another kind and the field keeps its old
    // value. Only the kind is checked, not the range: any double can go into any double field.
    if (const T* v = std::get_if<T>(&value)) field = *v;
}

}  // namespace

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double t) {
    return std::visit(Mixer{t}, from, to);
}

bool sameValue(const AnimatableValue& a, const AnimatableValue& b) { return std::visit(Equal{}, a, b); }

AnimatableValue LayerState::get(LayerProperty property) const {
    switch (property) {
        case LayerProperty::Position: return position;
        case LayerProperty::Bounds: return bounds;
        case LayerProperty::Transform: return transform;
        case LayerProperty::Opacity: return opacity;
        case LayerProperty::BackgroundColor: return backgroundColor;
        case LayerProperty::BorderWidth: return borderWidth;
        case LayerProperty::BorderColor: return borderColor;
        case LayerProperty::CornerRadius: return cornerRadius;
        case LayerProperty::ShadowColor: return shadowColor;
        case LayerProperty::ShadowOpacity: return shadowOpacity;
        case LayerProperty::ShadowOffset: return shadowOffset;
        case LayerProperty::ShadowRadius: return shadowRadius;
        case LayerProperty::Path: return path;
        case LayerProperty::FillColor: return fillColor;
        case LayerProperty::StrokeColor: return strokeColor;
        case LayerProperty::LineWidth: return lineWidth;
        case LayerProperty::StrokeStart: return strokeStart;
        case LayerProperty::StrokeEnd: return strokeEnd;
    }
    // Each enumerator returns above; this serves only a value cast from outside the enum.
    return 0.0;
}

void LayerState::set(LayerProperty property, const AnimatableValue& v) {
    switch (property) {
        case LayerProperty::Position: assign(position, v); break;
        case LayerProperty::Bounds: assign(bounds, v); break;
        case LayerProperty::Transform: assign(transform, v); break;
        case LayerProperty::Opacity: assign(opacity, v); break;
        case LayerProperty::BackgroundColor: assign(backgroundColor, v); break;
        case LayerProperty::BorderWidth: assign(borderWidth, v); break;
        case LayerProperty::BorderColor: assign(borderColor, v); break;
        case LayerProperty::CornerRadius: assign(cornerRadius, v); break;
        case LayerProperty::ShadowColor: assign(shadowColor, v); break;
        case LayerProperty::ShadowOpacity: assign(shadowOpacity, v); break;
        case LayerProperty::ShadowOffset: assign(shadowOffset, v); break;
        case LayerProperty::ShadowRadius: assign(shadowRadius, v); break;
        case LayerProperty::Path: assign(path, v); break;
        case LayerProperty::FillColor: assign(fillColor, v); break;
        case LayerProperty::StrokeColor: assign(strokeColor, v); break;
        case LayerProperty::LineWidth: assign(lineWidth, v); break;
        case LayerProperty::StrokeStart: assign(strokeStart, v); break;
        case LayerProperty::StrokeEnd: assign(strokeEnd, v); break;
    }
}

// The anchor is moved to the origin first so that the transform turns and scales about it, and
// only then is it placed at position; another order would move the pivot. With bounds (0, 0, 100,
// 50), anchor (0.5, 0.5), an identity transform and position (200, 100), the anchor is (50, 25),
// the corner (0, 0) lands on (150, 75), and the frame is (150, 75, 100, 50).
AffineTransform LayerState::toSuperlayer() const {
    // Bounds point -> offset from the anchor -> transform -> superlayer.
    const double ax = bounds.x + anchorPoint.x * bounds.width;
    const double ay = bounds.y + anchorPoint.y * bounds.height;
    return AffineTransform::translation(-ax, -ay).concat(transform).concat(AffineTransform::translation(position.x, position.y));
}

cv::Rect2d LayerState::frame() const { return toSuperlayer().applyToRect(bounds); }

}  // namespace plat
