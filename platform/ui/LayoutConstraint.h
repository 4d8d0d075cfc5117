#pragma once
// A layout constraint: a linear relation between two attributes of views,
//   first.attribute  (=, <= or >=)  second.attribute * multiplier + constant,
// or, without a second view, first.attribute relation constant. A view holds
// the constraints that it installs; the stored constant can be edited later,
// which asks the holder for a new layout.

#include <memory>
#include <vector>

namespace plat {

class View;
class LayoutConstraint;
using ConstraintRef = std::shared_ptr<LayoutConstraint>;

enum class LayoutAttribute { NotAnAttribute, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

/// Priorities: required constraints must hold; lower ones hold as far as the
/// required ones allow, higher priorities first.
constexpr float LayoutPriorityRequired = 1000;
constexpr float LayoutPriorityDefaultHigh = 750;
constexpr float LayoutPriorityDefaultLow = 250;

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    static ConstraintRef make(View* first, LayoutAttribute firstAttribute, LayoutRelation relation, View* second,
                              LayoutAttribute secondAttribute, double multiplier = 1.0, double constant = 0.0);
    /// first.attribute relation constant.
    static ConstraintRef make(View* first, LayoutAttribute attribute, LayoutRelation relation, double constant);
    /// first.attribute = second.attribute + constant (the same attribute).
    static ConstraintRef equal(View* first, LayoutAttribute attribute, View* second, double constant = 0.0);
    /// first.attribute = constant.
    static ConstraintRef equal(View* first, LayoutAttribute attribute, double constant);

    View* firstItem() const;
    View* secondItem() const;
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    /// Changes the constant and asks the holding view for a new layout.
    void setConstant(double constant);
    float priority() const { return priority_; }
    void setPriority(float priority);

    /// True while a view holds the constraint.
    bool isActive() const { return holder_ != nullptr; }
    /// Activating installs it on the nearest common ancestor of its views
    /// (the first view alone when there is no second); deactivating removes it.
    void setActive(bool active);
    static void activate(const std::vector<ConstraintRef>& constraints);
    static void deactivate(const std::vector<ConstraintRef>& constraints);
    View* holder() const { return holder_; }

private:
    friend class View;
    LayoutConstraint() = default;

    std::weak_ptr<View> first_;
    std::weak_ptr<View> second_;
    LayoutAttribute firstAttribute_ = LayoutAttribute::NotAnAttribute;
    LayoutAttribute secondAttribute_ = LayoutAttribute::NotAnAttribute;
    LayoutRelation relation_ = LayoutRelation::Equal;
    double multiplier_ = 1.0;
    double constant_ = 0.0;
    float priority_ = LayoutPriorityRequired;
    View* holder_ = nullptr;
};

}  // namespace plat
