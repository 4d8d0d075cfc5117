#pragma once
// A view: a layer plus a place in the view tree, touch handling, layout
// (constraints, automatic resizing and layoutSubviews) and its own drawing.
// Geometry and look are the layer's; frame, center and bounds are in the
// superview's and the view's own coordinates as usual. Views live on the main
// thread and are held by shared pointers; a superview holds its subviews.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

namespace plat {

class View;
class Window;
class GestureRecognizer;
class LayoutConstraint;
struct Touch;
using ViewRef = std::shared_ptr<View>;
using ConstraintRef = std::shared_ptr<LayoutConstraint>;

/// Bits of the automatic resizing mask.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1,
    AutoresizingFlexibleWidth = 2,
    AutoresizingFlexibleRightMargin = 4,
    AutoresizingFlexibleTopMargin = 8,
    AutoresizingFlexibleHeight = 16,
    AutoresizingFlexibleBottomMargin = 32,
};

/// How a view with an image (or its own drawing) fills its bounds.
enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

/// The size a view asks for by itself; `NoIntrinsicMetric` in a dimension
/// that it leaves to its constraints.
constexpr double NoIntrinsicMetric = -1;

class View : public std::enable_shared_from_this<View>, public LayerDelegate {
public:
    /// A plain view with a frame.
    static ViewRef create(const cv::Rect2d& frame = {});
    explicit View(const cv::Rect2d& frame = {}, LayerRef layer = nullptr);
    ~View() override;

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const LayerRef& layer() const { return layer_; }

    // Geometry.
    cv::Rect2d frame() const { return layer_->frame(); }
    void setFrame(const cv::Rect2d& frame);
    cv::Rect2d bounds() const { return layer_->bounds(); }
    void setBounds(const cv::Rect2d& bounds);
    cv::Point2d center() const { return layer_->position(); }
    void setCenter(cv::Point2d center) { layer_->setPosition(center); }
    AffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const AffineTransform& t) { layer_->setAffineTransform(t); }

    // Look.
    double alpha() const { return layer_->opacity(); }
    void setAlpha(double alpha) { layer_->setOpacity(alpha); }
    bool isHidden() const { return layer_->isHidden(); }
    /// Hiding or showing a view asks its superview for a new layout.
    void setHidden(bool hidden);
    Color backgroundColor() const { return layer_->backgroundColor(); }
    void setBackgroundColor(const Color& c) { layer_->setBackgroundColor(c); }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    int tag = 0;
    std::string name;  ///< for finding views in tests and logs

    // Tree. Subviews are kept back to front.
    View* superview() const { return superview_; }
    const std::vector<ViewRef>& subviews() const { return subviews_; }
    /// Adds on top; a view that is elsewhere is moved. Refuses the view itself
    /// and its own ancestors.
    void addSubview(const ViewRef& view);
    void insertSubview(const ViewRef& view, size_t index);
    void insertSubviewBelow(const ViewRef& view, const View* sibling);
    void insertSubviewAbove(const ViewRef& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const;
    /// The window at the root of the tree, or null.
    Window* window() const;
    /// The first view in this subtree (itself included) with that tag or name.
    View* viewWithTag(int tag);
    View* viewNamed(const std::string& name);

    // Coordinates.
    /// Maps a point from this view's bounds to `other`'s (null: the root's).
    cv::Point2d convertPoint(cv::Point2d p, const View* other) const;
    cv::Point2d convertPointFrom(cv::Point2d p, const View* other) const;
    cv::Rect2d convertRect(const cv::Rect2d& r, const View* other) const;

    // Layout.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    /// Constraints held by this view (each refers to it or its descendants).
    const std::vector<ConstraintRef>& constraints() const { return constraints_; }
    void addConstraint(const ConstraintRef& constraint);
    void addConstraints(const std::vector<ConstraintRef>& constraints);
    void removeConstraint(const ConstraintRef& constraint);
    void removeConstraints(const std::vector<ConstraintRef>& constraints);
    /// Asks for a layout pass on the next layoutIfNeeded.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    /// Lays out this view (when asked for) and then its subviews: solves the
    /// constraints held in this subtree, then calls layoutSubviews.
    void layoutIfNeeded();
    /// Arranges subviews by hand; the default does nothing.
    virtual void layoutSubviews() {}
    /// Brings the constraints this view makes for itself up to date; called at
    /// the start of its layout pass. The default does nothing.
    virtual void updateConstraints() {}
    virtual cv::Size2d intrinsicContentSize() const { return {NoIntrinsicMetric, NoIntrinsicMetric}; }
    /// Tells the layout that the intrinsic size changed.
    void invalidateIntrinsicContentSize();
    virtual cv::Size2d sizeThatFits(cv::Size2d size) const;
    void sizeToFit();

    // Drawing.
    /// Marks the view's own drawing as stale (for hosts that cache).
    void setNeedsDisplay() { ++displayGeneration_; }
    uint64_t displayGeneration() const { return displayGeneration_; }
    /// The view's own drawing in its bounds, above its background and below
    /// its subviews; the default draws nothing.
    virtual void draw(GraphicsContext& context, const cv::Rect2d& bounds);
    void drawLayer(const Layer& layer, const LayerState& state, GraphicsContext& context) override;

    // Touches.
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool enabled) { userInteraction_ = enabled; }
    bool isMultipleTouchEnabled() const { return false; }
    /// The deepest visible view under `p` (in this view's bounds) that takes
    /// touches, front to back; null when none.
    virtual View* hitTest(cv::Point2d p);
    virtual bool pointInside(cv::Point2d p) const;
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);

    // First responder (text input).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    /// Resigns the first responder if it is this view or one of its
    /// descendants (`force`: without asking it). True when none is left there.
    bool endEditing(bool force = false);

    /// The controller whose root view this is (set by view controllers).
    class ViewController* viewController() const { return controller_; }

    /// Animation blocks on the shared animator (see Animator::animate).
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    /// Cross-dissolves `view` from how it looks now to how it looks after
    /// `changes`: a picture of the old look lies over the view and fades out
    /// over `duration` seconds, then is removed.
    static void transitionCrossDissolve(View& view, double duration, const std::function<void()>& changes,
                                        std::function<void(bool)> completion = {});

protected:
    /// Called around changes of the tree.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    /// Called by the window when this view gains or loses first-responder status.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    /// The bounds size changed from `old`: subviews resize by their masks.
    void resizeSubviews(cv::Size2d old);

private:
    friend class ViewController;
    friend class Window;
    void detach();
    void attach(View* superview);
    void notifyWindowChange(Window* oldWindow);

    LayerRef layer_;
    View* superview_ = nullptr;
    std::vector<ViewRef> subviews_;
    std::vector<ConstraintRef> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool translatesMask_ = true;
    bool userInteraction_ = true;
    bool needsLayout_ = true;
    uint64_t displayGeneration_ = 0;
    class ViewController* controller_ = nullptr;
};

}  // namespace plat
