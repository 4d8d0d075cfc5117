#pragma once
// A stack view: lines up its arranged subviews in a row or a column with a
// fixed spacing, by constraints that it remakes at each of its layout
// passes. Every arranged subview fills the stack across the axis; along it,
// each keeps its own size (its constraints, else its intrinsic size) and the
// one that hugs its content least stretches to fill the rest. Hidden
// arranged subviews take no room.

#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace plat {

enum class StackAxis { Horizontal, Vertical };

class StackView : public View {
public:
    explicit StackView(const cv::Rect2d& frame = {});
    static std::shared_ptr<StackView> create(const cv::Rect2d& frame = {}) { return std::make_shared<StackView>(frame); }

    StackAxis axis = StackAxis::Horizontal;
    double spacing = 0;

    /// Adds `view` as a subview and as the last arranged subview.
    void addArrangedSubview(const ViewRef& view);
    void removeArrangedSubview(const View* view);
    const std::vector<ViewRef>& arrangedSubviews() const { return arranged_; }

    void updateConstraints() override;

private:
    std::vector<ViewRef> arranged_;
    std::vector<ConstraintRef> made_;
};

}  // namespace plat
