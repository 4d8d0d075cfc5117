#pragma once
// Root of the values that overlays draw: each carries the transform that
// brings it onto the screen.

#include "CommonFramework/API/Images/QZVAffineTransform.h"

class QZVDisplayableObject {
public:
    virtual ~QZVDisplayableObject() = default;

    /// All zero unless set.
    const QZVAffineTransform& transform() const { return transform_; }
    void setTransform(const QZVAffineTransform& transform) { transform_ = transform; }

private:
    QZVAffineTransform transform_;
};
