#pragma once
// The result card of the field-by-field screen: a coloured panel with the
// element's title over a large editable text field. It grows out of the
// centre of one view into the frame of another and shrinks back to a centre,
// by constraints in its superview. The return key closes the keyboard.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class QZVScanResultView : public plat::View, public plat::TextFieldDelegate {
public:
    /// A card made by the constructor, the delegate of its own text field,
    /// whose font shrinks to fit the width. The name is not used.
    static std::shared_ptr<QZVScanResultView> allocFromNibName(const std::string& name);

    /// Builds the card, its text field, underline and title label.
    QZVScanResultView();

    /// Collapses the card onto `from`'s centre at once, then grows it over
    /// `duration` seconds into `to`'s frame (centre and size).
    void animateShowFromViewCenter(plat::View& from, plat::View& to, double duration,
                                   std::function<void(bool finished)> completion);
    /// Shrinks the card over `duration` seconds onto `to`'s centre, then hides
    /// it at alpha 0 and calls `completion` (may be empty).
    void animateHideToViewCenter(plat::View& to, double duration,
                                 std::function<void(bool finished)> completion = {});

    /// Places the text field, underline and title in the card's bounds.
    void layoutSubviews() override;

    /// Resigns the text field and answers false.
    bool textFieldShouldReturn(plat::TextField& field) override;

    /// True after a show animation started, false after a hide started.
    bool shown() const { return shown_; }
    const std::shared_ptr<plat::TextField>& textField() const { return textField_; }
    const std::shared_ptr<plat::Label>& labelResultTitle() const { return labelResultTitle_; }
    /// The white line under the text.
    const plat::ViewRef& underline() const { return underline_; }
    /// The four constraints that place the card in its superview now.
    const std::vector<plat::ConstraintRef>& currentConstraints() const { return currentConstraints_; }

private:
    std::vector<plat::ConstraintRef> placeAt(plat::View& target, bool collapsed);

    bool shown_ = false;
    std::shared_ptr<plat::TextField> textField_;
    std::shared_ptr<plat::Label> labelResultTitle_;
    plat::ViewRef underline_;
    std::vector<plat::ConstraintRef> currentConstraints_;
};
