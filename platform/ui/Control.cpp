/*
 * Turns touches into highlighting and control events, and keeps the flags that make up a control's
 * state. A touch accepted in touchesBegan sets tracking_, and the later handlers act only while it
 * is set, otherwise handing the touch to View. The setters call stateChanged() only on a real
 * change.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Touch.h"

namespace plat {

void Control::addTarget(Action action, unsigned events) {
    // An empty action would throw when called, and a zero mask could never match.
    if (action && events) targets_.emplace_back(events, std::move(action));
}

void Control::sendActions(ControlEvent event) {
    // An action may drop the last reference to this control or change its targets, so the call
    // holds a reference and walks a copy.
    ViewRef keep = weak_from_this().lock();
    const auto targets = targets_;
    for (const auto& [events, action] : targets)
        if (events & event) action(*this);
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Cleared directly rather than through setHighlighted(), so stateChanged() runs once for both
    // changes.
    if (!enabled) highlighted_ = false;
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateChanged();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

// A disabled control passes its touches on to its superview.

void Control::touchesBegan(const Touch& touch) {
    if (!enabled_) {
        View::touchesBegan(touch);
        return;
    }
    tracking_ = true;
    setHighlighted(true);
    sendActions(ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& touch) {
    if (!tracking_) {
        View::touchesMoved(touch);
        return;
    }
    const bool inside = pointInside(touch.locationIn(this));
    setHighlighted(inside);
    sendActions(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& touch) {
    if (!tracking_) {
        View::touchesEnded(touch);
        return;
    }
    // Tracking and highlight end before the actions run, so these see the control at rest.
    tracking_ = false;
    const bool inside = pointInside(touch.locationIn(this));
    setHighlighted(false);
    sendActions(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const Touch& touch) {
    if (!tracking_) {
        View::touchesCancelled(touch);
        return;
    }
    tracking_ = false;
    setHighlighted(false);
    sendActions(ControlEventTouchCancel);
}

}  // namespace plat
