/*
 * Builds a text row with a title label and switches that title between a place inside the field
 * and one above it. create() makes the parts once; after that the owner's mode changes swap two
 * pairs of constraints and restyle the label. Colours, title font and title text are just stored
 * by their setters and read at a mode switch. Editing callbacks from the inner field are passed on
 * to the delegate and do not change the mode themselves.
 */
#include "CommonFramework/UI/Views/QZVFloatingTextfield.h"

#include "core/runtime/Unicode.h"
#include "platform/ui/Animator.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

constexpr double kRowHeight = 24;
constexpr double kImageWidth = 36;
constexpr double kRowSpacing = 10;
constexpr double kModeSeconds = 0.1f;

plat::ConstraintRef equal(plat::View* first, LayoutAttribute attribute, plat::View* second) {
    return LayoutConstraint::make(first, attribute, LayoutRelation::Equal, second, attribute);
}

plat::ConstraintRef equal(plat::View* first, LayoutAttribute attribute, double constant) {
    return LayoutConstraint::make(first, attribute, LayoutRelation::Equal, constant);
}

std::string upper(const std::string& text) {
    std::string out;
    qzx::unicode::toUpperUtf8(out, text.data(), text.size());
    return out;
}

}  // namespace

QZVFloatingTextfield::QZVFloatingTextfield(const cv::Rect2d& frame) : plat::View(frame) {}

// Building waits until make_shared has returned, because initalizeTextfield calls
// shared_from_this, which throws std::bad_weak_ptr inside a constructor.
std::shared_ptr<QZVFloatingTextfield> QZVFloatingTextfield::create() {
    auto field = std::make_shared<QZVFloatingTextfield>();
    field->initalize();
    return field;
}

void QZVFloatingTextfield::initalize() {
    showLeadingImage_ = false;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // The mode starts at ModeNone, so the owner's first ModeIdle counts as a change and applies
    // the idle font and colour.
    setFloatingTextFieldMode(ModeNone);
    initalizeSubviews();
}

// The order is fixed: the title is placed inside the text field and tied to it, so the field must
// exist first, and the stack is filled once both of its items are made.
void QZVFloatingTextfield::initalizeSubviews() {
    initalizeStackView();
    initalizeImageView();
    initalizeTextfield();
    initializePlaceholder();
    setupStackView();
}

void QZVFloatingTextfield::initalizeStackView() {
    horizontalStackView_ = plat::StackView::create();
    horizontalStackView_->axis = plat::StackAxis::Horizontal;
    horizontalStackView_->spacing = kRowSpacing;
    horizontalStackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(horizontalStackView_);
    plat::View* stack = horizontalStackView_.get();
    // There is no top constraint: the row keeps to the bottom edge and spare height lies above it
    // for the floating title. A component 44 high has its row from 20 to 44 and leaves 20 for the
    // title.
    LayoutConstraint::activate({equal(stack, LayoutAttribute::Leading, this),
                                equal(stack, LayoutAttribute::Trailing, this),
                                equal(stack, LayoutAttribute::Bottom, this),
                                equal(stack, LayoutAttribute::Height, kRowHeight)});
}

void QZVFloatingTextfield::initalizeImageView() {
    leftImageView_ = std::make_shared<plat::ImageView>(cv::Rect2d{});
    leftImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({equal(leftImageView_.get(), LayoutAttribute::Height, kRowHeight),
                                equal(leftImageView_.get(), LayoutAttribute::Width, kImageWidth)});
    // Hidden until setupFloatMode finds showLeadingImage_ set.
    leftImageView_->setHidden(true);
}

void QZVFloatingTextfield::initalizeTextfield() {
    textField_ = plat::TextField::create();
    textField_->setTranslatesAutoresizingMaskIntoConstraints(false);
    textField_->delegate = std::static_pointer_cast<QZVFloatingTextfield>(shared_from_this());
}

void QZVFloatingTextfield::initializePlaceholder() {
    placeholderLabel_ = plat::Label::create();
    placeholderLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    placeholderLabel_->setText(originalPlaceholderText_.value_or(""));
    textField_->addSubview(placeholderLabel_);
    plat::View* title = placeholderLabel_.get();
    // The idle pair ties the title to the text field, the floating pair to the whole component, so
    // a floating title starts at the component's leading edge even when an image pushes the field
    // aside.
    idleLeading_ = equal(title, LayoutAttribute::Leading, textField_.get());
    idleMiddle_ = equal(title, LayoutAttribute::CenterY, textField_.get());
    floatingTop_ = equal(title, LayoutAttribute::Top, this);
    floatingTop_->setPriority(plat::LayoutPriorityDefaultLow);
    floatingLeading_ = equal(title, LayoutAttribute::Leading, this);
    floatingLeading_->setPriority(plat::LayoutPriorityDefaultLow);
    // Just the idle pair can go active here. The floating pair refers to the component, and the
    // text field joins its view tree later, in setupStackView; constraints need a common ancestor
    // when activated.
    LayoutConstraint::activate({idleLeading_, idleMiddle_});
}

void QZVFloatingTextfield::setupStackView() {
    horizontalStackView_->addArrangedSubview(leftImageView_);
    horizontalStackView_->addArrangedSubview(textField_);
}

void QZVFloatingTextfield::setFloatingTextFieldMode(int64_t mode) {
    // A new colour, font or title text therefore does not show by setting the current mode again;
    // it takes a switch to another mode and back.
    if (mode == floatingTextFieldMode_) return;
    floatingTextFieldMode_ = mode;
    // A component made without its parts has no look to change.
    if (!textField_) return;
    switch (mode) {
        case ModeIdle: setupIdleMode(); break;
        case ModeFloating: setupFloatMode(); break;
        case ModeEdited: setupEditedMode(); break;
        case ModeError: setupErrorMode(); break;
        // ModeNone and unknown values are stored but leave the present look as it is.
        default: break;
    }
}

void QZVFloatingTextfield::setupIdleMode() {
    // The old pair is released before the new one is activated, so the title is not held in two
    // places at once. setupFloatMode does the same in reverse.
    LayoutConstraint::deactivate({floatingTop_, floatingLeading_});
    LayoutConstraint::activate({idleLeading_, idleMiddle_});
    placeholderLabel_->setFont(textField_->font());
    placeholderLabel_->setTextColor(placeholderTextColor_);
    placeholderLabel_->setText(originalPlaceholderText_.value_or(""));
    plat::View::animate(kModeSeconds, [this] {
        leftImageView_->setHidden(true);
        // Laying out inside the block is what animates the move; the constraint change alone would
        // take effect in a later layout pass, outside the animation.
        layoutIfNeeded();
    });
}

void QZVFloatingTextfield::setupFloatMode() {
    LayoutConstraint::deactivate({idleLeading_, idleMiddle_});
    LayoutConstraint::activate({floatingTop_, floatingLeading_});
    placeholderLabel_->setFont(floatingTitleFont_);
    placeholderLabel_->setTextColor(floatingTitleFloatingModeColor_);
    // Capitals go to the label alone. The stored text keeps its case, so setupIdleMode can show it
    // again as given.
    placeholderLabel_->setText(upper(originalPlaceholderText_.value_or("")));
    plat::View::animate(kModeSeconds, [this] {
        leftImageView_->setHidden(!showLeadingImage_);
        layoutIfNeeded();
    });
}

// Recolours the title and leaves its place alone: after ModeFloating it stays above the field,
// after ModeIdle inside it. The error mode works the same way.
void QZVFloatingTextfield::setupEditedMode() { placeholderLabel_->setTextColor(floatingTitleEditedModeColor_); }

void QZVFloatingTextfield::setupErrorMode() { placeholderLabel_->setTextColor(floatingTitleErrorModeColor_); }

// ---- The text field's questions.

void QZVFloatingTextfield::textFieldDidBeginEditing(plat::TextField& field) {
    if (auto d = delegate()) d->floatingTextfieldDidBeginEditing(field);
}

bool QZVFloatingTextfield::textFieldShouldEndEditing(plat::TextField& field) {
    // The local shared pointer keeps the delegate alive during the call, as the component holds it
    // weakly.
    auto d = delegate();
    return d && d->floatingTextfieldShouldEndEditing(field);
}

bool QZVFloatingTextfield::textFieldShouldReturn(plat::TextField& field) {
    auto d = delegate();
    return d && d->floatingTextfieldShouldReturn(field);
}

bool QZVFloatingTextfield::textFieldShouldChangeCharacters(plat::TextField& field, size_t location, size_t length,
                                                           const std::string& replacement) {
    auto d = delegate();
    if (!d) return false;
    std::string after = field.text();
    // Builds the text as it would be after the edit: "abc" with location 1, length 1 and
    // replacement "X" gives "aXc". A length past the end is cut by std::string::replace, but a
    // location past the end would throw, so the text is then passed on unchanged.
    if (location <= after.size()) after.replace(location, length, replacement);
    return d->floatingTextFieldShouldChangeCharacters(field, location, length, replacement, after);
}

// ---- Properties passed to the parts.

plat::Font QZVFloatingTextfield::textFieldFont() const { return textField_ ? textField_->font() : plat::Font(); }

void QZVFloatingTextfield::setTextFieldFont(const plat::Font& font) {
    // An idle title takes over this font at the next switch to ModeIdle.
    if (textField_) textField_->setFont(font);
}

plat::ImageRef QZVFloatingTextfield::leadingImage() const { return leftImageView_ ? leftImageView_->image() : nullptr; }

void QZVFloatingTextfield::setLeadingImage(plat::ImageRef image) {
    // Setting an image does not reveal it; visibility follows showLeadingImage_ at the next switch
    // to ModeFloating.
    if (leftImageView_) leftImageView_->setImage(std::move(image));
}

int64_t QZVFloatingTextfield::keyboardType() const { return textField_ ? textField_->keyboardType : 0; }

void QZVFloatingTextfield::setKeyboardType(int64_t type) {
    if (textField_) textField_->keyboardType = type;
}

bool QZVFloatingTextfield::secureTextEntry() const { return textField_ && textField_->secureTextEntry; }

void QZVFloatingTextfield::setSecureTextEntry(bool secure) {
    if (textField_) textField_->secureTextEntry = secure;
}

std::optional<std::string> QZVFloatingTextfield::textFieldText() const {
    // Lets a caller tell a component without parts from a field whose text is empty.
    if (!textField_) return std::nullopt;
    return textField_->text();
}

void QZVFloatingTextfield::setTextFieldText(const std::string& text) {
    if (textField_) textField_->setText(text);
}
