/*
 * Keeps a tree of layers and the animations running on them. A property setter goes through
 * `change`, which writes the model at once and, inside an animation block, has `start` record how
 * to get there from the value on screen. `presentation` lays those records over a copy of the
 * model at the animator's current time. Parents own their sublayers through shared pointers, while
 * the link upwards is a raw pointer that has to be cleared whenever a layer leaves its parent.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

namespace plat {

LayerRef Layer::create() { return LayerRef(new Layer()); }

std::shared_ptr<ShapeLayer> ShapeLayer::create() { return std::shared_ptr<ShapeLayer>(new ShapeLayer()); }

Layer::~Layer() {
    // Sublayers held elsewhere can outlive this layer, so their raw pointers to it are cleared.
    for (const LayerRef& sub : sublayers_) sub->superlayer_ = nullptr;
}

void Layer::setFrame(const cv::Rect2d& frame) {
    const cv::Point2d anchor = model_.anchorPoint;
    setBounds(cv::Rect2d{model_.bounds.x, model_.bounds.y, frame.width, frame.height});
    // The position is where the anchor lies: with anchor (0.5, 0.5), a 100 by 40 frame at (10, 20)
    // gives (60, 40).
    setPosition({frame.x + anchor.x * frame.width, frame.y + anchor.y * frame.height});
}

void Layer::detachFromSuperlayer() {
    if (!superlayer_) return;
    auto& list = superlayer_->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const LayerRef& l) { return l.get() == this; }), list.end());
    superlayer_ = nullptr;
}

void Layer::addSublayer(const LayerRef& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const LayerRef& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    for (const Layer* up = this; up; up = up->superlayer_)
        if (up == layer.get()) return;  // would make a cycle
    // `layer` may refer to an entry of the very list that the detach erases from, so a copy holds
    // the layer until it is inserted.
    LayerRef keep = layer;
    keep->detachFromSuperlayer();
    // Clamped after the detach because a move within the same parent shortens the list: re-adding
    // the first of three passes 3, but only 2 is left as the end.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
}

void Layer::insertSublayerBelow(const LayerRef& layer, const Layer* sibling) {
    if (layer.get() == sibling) return;
    LayerRef keep = layer;
    // Detached before the search so that the sibling's index is counted without the moved layer.
    // An unknown sibling puts the layer at the bottom here, and on top in `insertSublayerAbove`.
    if (keep) keep->detachFromSuperlayer();
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [sibling](const LayerRef& l) { return l.get() == sibling; });
    insertSublayer(keep, it == sublayers_.end() ? 0 : size_t(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const LayerRef& layer, const Layer* sibling) {
    if (layer.get() == sibling) return;
    LayerRef keep = layer;
    if (keep) keep->detachFromSuperlayer();
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [sibling](const LayerRef& l) { return l.get() == sibling; });
    insertSublayer(keep, it == sublayers_.end() ? sublayers_.size() : size_t(it - sublayers_.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
    // The parent's list may hold the last reference; this one keeps the layer alive while the
    // detach still writes to it.
    LayerRef keep = superlayer_ ? shared_from_this() : nullptr;
    detachFromSuperlayer();
}

LayerState Layer::presentation() const {
    LayerState state = model_;
    if (animations_.empty()) return state;
    const Clock::TimePoint now = Animator::shared().clock().now();
    for (const Running& r : animations_) state.set(r.property, r.valueAt(now));
    return state;
}

// With key frames, the value holds between windows. For windows 0 to 0.25 and 0.5 to 1, a share of
// 0.3 gives the second window's `from`, and 0.75 is halfway through it. The scan expects the
// windows in order of time.
AnimatableValue Layer::Running::valueAt(Clock::TimePoint now) const {
    if (segments.empty()) return interpolate(from, to, group->progressAt(now));
    const double t = group->elapsedShare(now);
    if (t <= segments.front().t0) return segments.front().from;
    for (const Segment& s : segments) {
        if (t < s.t0) return s.from;  // holding between windows
        if (t < s.t1) return interpolate(s.from, s.to, (t - s.t0) / (s.t1 - s.t0));
    }
    return segments.back().to;
}

void Layer::change(LayerProperty property, const AnimatableValue& value) {
    auto group = Animator::shared().currentGroup();
    const Keyframe* key = Animator::shared().currentKeyframe();
    if (group && key) {
        const double t0 = std::clamp(key->start, 0.0, 1.0);
        const double t1 = std::clamp(key->start + key->duration, t0, 1.0);
        for (Running& r : animations_) {
            if (r.property != property || r.group != group) continue;
            // Each window starts from the value where the previous one ended. The tiny minimum
            // length keeps `valueAt` from dividing by zero when a key frame has no duration.
            r.segments.push_back({t0, std::max(t1, t0 + 1e-9), r.segments.back().to, value});
            r.to = value;
            model_.set(property, value);
            return;
        }
        // Read before the model changes; with nothing running, the presentation is the model, and
        // the start would equal the target.
        const AnimatableValue from = presentation().get(property);
        model_.set(property, value);
        start(property, from, value, group);
        animations_.back().segments.push_back({t0, std::max(t1, t0 + 1e-9), from, value});
        return;
    }
    if (group) {
        const AnimatableValue from = presentation().get(property);
        // An equal value still needs a new animation if one is running, as the old one would carry
        // on to its own target.
        if (!sameValue(from, value) || isAnimating(property)) {
            model_.set(property, value);
            start(property, from, value, group);
            return;
        }
    }
    model_.set(property, value);
}

// Keeps at most one record per property and puts the new one at the back, where `change` looks for
// it to add the first key frame. A record from the same group is replaced without a second
// `attach`; one from another group is reported through `detachCut`.
void Layer::start(LayerProperty property, const AnimatableValue& from, const AnimatableValue& to,
                  const std::shared_ptr<AnimationGroup>& group) {
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if (it->property != property) continue;
        auto old = it->group;
        animations_.erase(it);
        if (old == group) {
            // The same block changed it twice: one animation to the last value.
            animations_.push_back({property, from, to, group, {}});
            return;
        }
        Animator::shared().detachCut(old);
        break;
    }
    animations_.push_back({property, from, to, group, {}});
    Animator::shared().attach(group, shared_from_this());
}

void Layer::addAnimation(LayerProperty property, std::optional<AnimatableValue> from, const AnimatableValue& to,
                         const AnimationOptions& options, std::function<void(bool)> completion) {
    auto group = Animator::shared().startGroup(options, std::move(completion));
    // The start value must be read before `start` drops the animation that is producing it.
    const AnimatableValue start_ = from ? *from : presentation().get(property);
    start(property, start_, to, group);
}

bool Layer::isAnimating(LayerProperty property) const {
    return std::any_of(animations_.begin(), animations_.end(), [property](const Running& r) { return r.property == property; });
}

void Layer::removeAllAnimations() {
    // The list is emptied before the animator is told, so code that reaches this layer from
    // `detachCut` finds no animations.
    auto running = std::move(animations_);
    animations_.clear();
    for (const Running& r : running) Animator::shared().detachCut(r.group);
}

void Layer::removeAnimations(const AnimationGroup& group) {
    std::erase_if(animations_, [&group](const Running& r) { return r.group.get() == &group; });
}

}  // namespace plat
