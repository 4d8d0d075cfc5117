/*
 * Checks the constraint solver by laying out small view trees and comparing the resulting frames
 * with values worked out by hand. Constraints are attached to a view, layoutIfNeeded or a direct
 * call to ConstraintSolver::solve turns them into frames, and editing or replacing them asks for a
 * new layout. The Overlay struct builds a full screen that several tests share, while the later
 * tests use small trees for priorities, conflicts and stack views. The sizes of images and text
 * enter as intrinsic sizes, so many views have no size constraint of their own.
 */
#include "platform/ui/ConstraintSolver.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace plat {
namespace {

using A = LayoutAttribute;
constexpr LayoutRelation kEq = LayoutRelation::Equal;
constexpr LayoutRelation kLe = LayoutRelation::LessThanOrEqual;

// An opaque white image whose side becomes the intrinsic size of the image view or button that
// shows it. That is what sizes the buttons below.
ImageRef square(int side) { return Image::create(cv::Mat(side, side, CV_8UC4, cv::Scalar(255, 255, 255, 255))); }

// Frames are in the superview's coordinates, so a corner image is compared relative to the
// viewfinder, not the root.
void expectFrame(const View& v, double x, double y, double w, double h) {
    const cv::Rect2d f = v.frame();
    EXPECT_NEAR(f.x, x, 1e-6) << v.name;
    EXPECT_NEAR(f.y, y, 1e-6) << v.name;
    EXPECT_NEAR(f.width, w, 1e-6) << v.name;
    EXPECT_NEAR(f.height, h, 1e-6) << v.name;
}

// The field-by-field overlay's layout: a viewfinder at 0.85 of the root's
// centre, shades around it, buttons along the top and a Next button near
// the bottom, the title strip's container and the result placeholder.
struct Overlay {
    ViewRef root = View::create({0, 0, 375, 667});
    ViewRef viewfinder = View::create();
    ViewRef shades[4] = {View::create(), View::create(), View::create(), View::create()};  // top, bottom, left, right
    std::shared_ptr<Label> tooltip = Label::create();
    std::shared_ptr<Button> close = Button::create(), light = Button::create(), help = Button::create();
    std::shared_ptr<Button> next = Button::create(), skip = Button::create();
    std::shared_ptr<Label> caption = Label::create();
    ViewRef pivotContainer = View::create(), placeholder = View::create();
    std::shared_ptr<ImageView> corners[4];
    // Element 0 is the leading inset and element 1 the height. Tests rely on this order when they
    // edit one, and replace the whole list to resize the viewfinder.
    std::vector<ConstraintRef> current;  // the viewfinder's size

    // Builds a.aa = multiplier * b.ba + constant, or the inequality given by r, and has the root
    // hold it. The root is an ancestor of the views named here, so it can hold a constraint
    // between two of them.
    ConstraintRef add(View* a, A aa, View* b, A ba, double multiplier = 1, double constant = 0, LayoutRelation r = kEq) {
        auto c = LayoutConstraint::make(a, aa, r, b, ba, multiplier, constant);
        root->addConstraint(c);
        return c;
    }

    // Views join the tree before the constraints that name them are added. Without help the light
    // button takes the place of the help button, which is hidden but still laid out.
    explicit Overlay(bool withHelp) {
        View* r = root.get();
        auto prepare = [&](const ViewRef& v, const char* name) {
            v->name = name;
            // Otherwise the view's existing frame would be turned into constraints too and would
            // compete with those added below.
            v->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(v);
        };
        prepare(viewfinder, "viewfinder");
        const char* shadeNames[4] = {"top shade", "bottom shade", "left shade", "right shade"};
        for (int i = 0; i < 4; ++i) {
            prepare(shades[i], shadeNames[i]);
            // The shades overlap the viewfinder by 10 points, so they go beneath it in the
            // stacking order.
            root->insertSubviewBelow(shades[i], viewfinder.get());
        }
        prepare(tooltip, "tooltip");
        prepare(close, "close");
        prepare(light, "light");
        prepare(help, "help");
        prepare(next, "next");
        prepare(skip, "skip");
        prepare(caption, "caption");
        prepare(pivotContainer, "pivot container");
        prepare(placeholder, "placeholder");
        tooltip->setFont(Font::systemFont(13));
        // Long enough to be wider than 0.7 of the root at this font size, so that the width limit
        // below takes effect.
        tooltip->setText("Point the camera at the amount to pay, then hold it steady for a moment");
        caption->setFont(Font::systemFont(22));
        caption->setText("Next");
        close->setImage(square(30));
        light->setImage(square(30));
        help->setImage(square(30));
        next->setImage(square(60));
        skip->setImage(square(60));

        View* vf = viewfinder.get();
        add(vf, A::CenterX, r, A::CenterX);
        // The centre is at 0.85 * 333.5 = 283.475, which with a height of 80 puts the top at
        // 243.475.
        add(vf, A::CenterY, r, A::CenterY, 0.85);
        // No width is given: with the centre fixed at 187.5, a leading edge at 20 makes the width
        // 2 * 167.5 = 335.
        current.push_back(add(vf, A::Leading, r, A::Leading, 1, 20));
        current.push_back(add(vf, A::Height, nullptr, A::NotAnAttribute, 1, 80));
        // Indices run top left, top right, bottom left, bottom right: the first two sit at the
        // top, and odd ones at the right. These constraints are held by the viewfinder, the
        // superview of the corners.
        for (int i = 0; i < 4; ++i) {
            corners[i] = ImageView::create(square(20));
            corners[i]->setTranslatesAutoresizingMaskIntoConstraints(false);
            viewfinder->addSubview(corners[i]);
            View* c = corners[i].get();
            viewfinder->addConstraint(LayoutConstraint::make(c, i < 2 ? A::Top : A::Bottom, kEq, vf, i < 2 ? A::Top : A::Bottom));
            viewfinder->addConstraint(LayoutConstraint::make(c, i % 2 ? A::Right : A::Left, kEq, vf, i % 2 ? A::Right : A::Left));
        }
        View* top = shades[0].get();
        View* bottom = shades[1].get();
        View* left = shades[2].get();
        View* right = shades[3].get();
        add(top, A::Leading, r, A::Leading);
        add(top, A::Top, r, A::Top);
        add(top, A::Trailing, r, A::Trailing);
        // Reaches 10 points into the viewfinder, as the other three shades do on their sides,
        // leaving a clear area of 315 by 60 in a viewfinder of 335 by 80.
        add(top, A::Bottom, vf, A::Top, 1, 10);
        add(bottom, A::Leading, r, A::Leading);
        add(bottom, A::Trailing, r, A::Trailing);
        add(bottom, A::Bottom, r, A::Bottom);
        add(bottom, A::Top, vf, A::Bottom, 1, -10);
        // The side shades hang between the top and bottom ones, so they follow the viewfinder's
        // height without naming it.
        add(left, A::Top, top, A::Bottom);
        add(left, A::Bottom, bottom, A::Top);
        add(left, A::Leading, r, A::Leading);
        add(left, A::Trailing, vf, A::Leading, 1, 10);
        add(right, A::Top, top, A::Bottom);
        add(right, A::Bottom, bottom, A::Top);
        add(right, A::Trailing, r, A::Trailing);
        add(right, A::Leading, vf, A::Trailing, 1, -10);
        add(tooltip.get(), A::CenterX, r, A::CenterX);
        add(tooltip.get(), A::Bottom, vf, A::Top, 1, -4);
        // An upper limit, 262.5 here: a shorter text would keep its own width, while this one is
        // squeezed to the limit.
        add(tooltip.get(), A::Width, r, A::Width, 0.7, 0, kLe);
        add(close.get(), A::Leading, r, A::Leading, 1, 20);
        add(close.get(), A::Top, r, A::Top, 1, 40);
        add(light.get(), A::Top, r, A::Top, 1, 40);
        if (withHelp) add(light.get(), A::CenterX, r, A::CenterX);
        else add(light.get(), A::Trailing, r, A::Trailing, 1, -20);
        add(help.get(), A::Trailing, r, A::Trailing, 1, -20);
        add(help.get(), A::Top, r, A::Top, 1, 40);
        help->setHidden(!withHelp);
        add(next.get(), A::CenterX, r, A::CenterX);
        // Ties a centre to a bottom edge, which works because both are positions on the vertical
        // axis: 667 - 70 = 597, so a 60-high button starts at 567.
        add(next.get(), A::CenterY, r, A::Bottom, 1, -70);
        // Skip copies the centre and size of Next, so the two buttons share one frame.
        for (A a : {A::CenterX, A::CenterY, A::Width, A::Height}) add(skip.get(), a, next.get(), a);
        add(caption.get(), A::CenterX, r, A::CenterX);
        add(caption.get(), A::Bottom, next.get(), A::Top, 1, -12);
        add(caption.get(), A::Width, r, A::Width, 0.6, 0, kLe);
        add(pivotContainer.get(), A::Leading, r, A::Leading);
        add(pivotContainer.get(), A::Trailing, r, A::Trailing);
        add(pivotContainer.get(), A::Top, close.get(), A::Bottom);
        add(pivotContainer.get(), A::Bottom, tooltip.get(), A::Top);
        add(placeholder.get(), A::Leading, r, A::Leading, 1, 20);
        add(placeholder.get(), A::Trailing, r, A::Trailing, 1, -20);
        add(placeholder.get(), A::Bottom, r, A::Bottom, 1, -20);
        add(placeholder.get(), A::Top, vf, A::Bottom, 1, 40);
    }
};

// Expected frames are written in terms of the viewfinder's top where they depend on it. Text sizes
// are read from the labels, since they vary with the fonts.
TEST(ConstraintSolverTest, FieldByFieldOverlayIn375By667) {
    for (bool withHelp : {true, false}) {
        SCOPED_TRACE(withHelp ? "with help" : "without help");
        Overlay o(withHelp);
        o.root->layoutIfNeeded();
        const double vfTop = 0.85 * 333.5 - 40;  // 243.475
        expectFrame(*o.viewfinder, 20, vfTop, 335, 80);
        expectFrame(*o.shades[0], 0, 0, 375, vfTop + 10);
        expectFrame(*o.shades[1], 0, vfTop + 70, 375, 667 - (vfTop + 70));
        expectFrame(*o.shades[2], 0, vfTop + 10, 30, 60);
        expectFrame(*o.shades[3], 345, vfTop + 10, 30, 60);
        expectFrame(*o.corners[0], 0, 0, 20, 20);
        expectFrame(*o.corners[3], 315, 60, 20, 20);
        // The long tooltip is held to 0.7 of the width, one line high.
        const double tipHeight = o.tooltip->intrinsicContentSize().height;
        // Makes sure the limit really binds; with a narrower text the next check would expect the
        // wrong width.
        ASSERT_GT(o.tooltip->intrinsicContentSize().width, 262.5);
        expectFrame(*o.tooltip, 56.25, vfTop - 4 - tipHeight, 262.5, tipHeight);
        expectFrame(*o.close, 20, 40, 30, 30);
        expectFrame(*o.help, 325, 40, 30, 30);
        expectFrame(*o.light, withHelp ? 172.5 : 325, 40, 30, 30);
        expectFrame(*o.next, 157.5, 567, 60, 60);
        expectFrame(*o.skip, 157.5, 567, 60, 60);
        const cv::Size2d cap = o.caption->intrinsicContentSize();
        // The caption ends 12 above the Next button, at 567 - 12 = 555, and keeps its intrinsic
        // width because that is below the limit of 225.
        expectFrame(*o.caption, 187.5 - cap.width / 2, 555 - cap.height, cap.width, cap.height);
        expectFrame(*o.pivotContainer, 0, 70, 375, vfTop - 4 - tipHeight - 70);
        expectFrame(*o.placeholder, 20, vfTop + 120, 335, 667 - 20 - (vfTop + 120));
    }
}

// The centre stays at 283.475, so growing the height from 80 to 120 moves the top up by 20.
// Shades, corners and placeholder must follow, though their own constraints are untouched.
TEST(ConstraintSolverTest, EditingAConstantLaysOutAgain) {
    Overlay o(true);
    o.root->layoutIfNeeded();
    o.current[1]->setConstant(120);
    EXPECT_TRUE(o.root->needsLayout());
    o.root->layoutIfNeeded();
    const double vfTop = 0.85 * 333.5 - 60;
    expectFrame(*o.viewfinder, 20, vfTop, 335, 120);
    expectFrame(*o.shades[2], 0, vfTop + 10, 30, 100);
    expectFrame(*o.corners[3], 315, 100, 20, 20);
    expectFrame(*o.placeholder, 20, vfTop + 160, 335, 667 - 20 - (vfTop + 160));
}

// Swaps the constraints first and runs the layout inside the animation block, so the frame changes
// made by the solver are what gets animated.
TEST(ConstraintSolverTest, ReplacedSizeConstraintsAnimateTheLayout) {
    ManualClock clock;
    Animator::shared().setClock(&clock);
    Overlay o(true);
    o.root->layoutIfNeeded();
    // The scanning-region update: 0.8 of the width by 0.1 of the height.
    o.root->removeConstraints(o.current);
    EXPECT_FALSE(o.current[0]->isActive());
    // The old leading constraint has to be gone by now: with the fixed centre it demands a width
    // of 335, against the 0.8 * 375 = 300 asked for here.
    o.current = {LayoutConstraint::make(o.viewfinder.get(), A::Height, kEq, o.root.get(), A::Height, 0.1),
                 LayoutConstraint::make(o.viewfinder.get(), A::Width, kEq, o.root.get(), A::Width, 0.8)};
    o.root->addConstraints(o.current);
    AnimationOptions linear;
    linear.duration = 0.5;
    linear.curve = TimingCurve::linear();
    Animator::shared().animate(linear, [&] { o.root->layoutIfNeeded(); });
    // The model frame is final as soon as animate returns: the left edge is (375 - 300) / 2 = 37.5
    // and the height 0.1 * 667 = 66.7.
    expectFrame(*o.viewfinder, 37.5, 283.475 - 33.35, 300, 66.7);
    const cv::Rect2d f = o.viewfinder->frame();
    // The clear area between the shades, 10 in from each edge of the viewfinder, as a fraction of
    // the root.
    EXPECT_NEAR((f.x + 10) / 375, 47.5 / 375, 1e-12);
    EXPECT_NEAR((f.height - 20) / 667, 46.7 / 667, 1e-9);
    clock.advance(std::chrono::milliseconds(250));
    const cv::Rect2d mid = o.viewfinder->layer()->presentation().frame();
    EXPECT_NEAR(mid.width, (335 + 300) / 2.0, 1e-6);
    EXPECT_NEAR(mid.height, (80 + 66.7) / 2.0, 1e-6);
    // There is no fixture here to do this, and the Animator must let go of the local clock before
    // it is destroyed. The expectations above do not end the test on failure, so this line is
    // still reached.
    Animator::shared().setClock(nullptr);
}

TEST(ConstraintSolverTest, PrioritiesAndConflicts) {
    auto root = View::create({0, 0, 200, 100});
    auto box = View::create({5, 5, 1, 1});
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(box);
    auto width = LayoutConstraint::make(box.get(), A::Width, kEq, 50);
    auto wider = LayoutConstraint::make(box.get(), A::Width, kEq, 80);
    wider->setPriority(LayoutPriorityDefaultHigh);
    // Activation picks the holder itself, unlike addConstraint, where the caller names it.
    LayoutConstraint::activate({width, wider});
    EXPECT_EQ(width->holder(), box.get()) << "a one-view constraint is held by its view";
    root->layoutIfNeeded();
    EXPECT_NEAR(box->frame().width, 50, 1e-9) << "required beats high";
    // Unconstrained values keep what they were.
    EXPECT_NEAR(box->frame().x, 5, 1e-9);
    EXPECT_NEAR(box->frame().height, 1, 1e-9);

    // Required constraints that contradict each other: reported, closest fit.
    auto other = LayoutConstraint::make(box.get(), A::Width, kEq, 70);
    root->addConstraint(other);
    // The required widths 50 and 70 cannot both hold, so solve returns false and settles on their
    // mean, 60. The weaker wish for 80 does not pull the result further.
    EXPECT_FALSE(ConstraintSolver::solve(*root));
    EXPECT_NEAR(box->frame().width, 60, 1e-6);
    other->setActive(false);
    // The width of 80 is still unmet, but an optional constraint that gives way is not a conflict.
    EXPECT_TRUE(ConstraintSolver::solve(*root));

    // Removing the view drops the constraints held above that name it.
    root->addConstraint(LayoutConstraint::make(box.get(), A::Left, kEq, root.get(), A::Left, 1, 3));
    // The two width constraints are held by the box itself and the deactivated one has already
    // left the root, so the left edge constraint is the last one the root has to drop.
    box->removeFromSuperview();
    EXPECT_TRUE(root->constraints().empty());
}

}  // namespace
}  // namespace plat

#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace plat {
namespace {

// The field has no width constraint and takes what is left of the row: 300 - 36 - 10 = 254,
// starting at 46. The helpers from above are visible here because the reopened unnamed namespace
// is the same one.
TEST(StackViewTest, RowOfFixedImageAndStretchingField) {
    // The floating text field's row: an image 36 wide, spacing 10, then the field.
    auto stack = StackView::create({0, 0, 300, 24});
    stack->spacing = 10;
    auto image = ImageView::create(square(24));
    auto field = TextField::create();
    field->setText("abc");
    stack->addArrangedSubview(image);
    stack->addArrangedSubview(field);
    // Overrides the image's intrinsic width of 24, so a row that ignored constraints on its
    // arranged views would put the field at 34.
    LayoutConstraint::activate({LayoutConstraint::make(image.get(), A::Width, kEq, 36)});
    stack->layoutIfNeeded();
    expectFrame(*image, 0, 0, 36, 24);
    expectFrame(*field, 46, 0, 254, 24);

    // A hidden view gives up both its width and the spacing next to it, even with its width
    // constraint still active, so the field gets the full 300.
    image->setHidden(true);
    stack->layoutIfNeeded();
    expectFrame(*field, 0, 0, 300, 24);
}

}  // namespace
}  // namespace plat
