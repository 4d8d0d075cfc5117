#pragma once
// A one-line text field with an optional leading image and a title that sits
// inside the field (idle) or floats above it in capitals (floating); its
// colour also marks an edited or an error state. The owner sets the mode.
// The text field's editing questions go to the component's own delegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/buffers/Image.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

/// The editing questions, each with the inner text field.
class QZVFloatingTextfieldDelegate {
public:
    virtual ~QZVFloatingTextfieldDelegate() = default;
    virtual void floatingTextfieldDidBeginEditing(plat::TextField& field) = 0;
    virtual bool floatingTextfieldShouldEndEditing(plat::TextField& field) = 0;
    virtual bool floatingTextfieldShouldReturn(plat::TextField& field) = 0;
    /// `newString` is the text after the change.
    virtual bool floatingTextFieldShouldChangeCharacters(plat::TextField& field, size_t location, size_t length,
                                                         const std::string& replacement,
                                                         const std::string& newString) = 0;
};

class QZVFloatingTextfield : public plat::View, public plat::TextFieldDelegate {
public:
    enum Mode : int64_t { ModeNone = 0, ModeIdle = 1, ModeFloating = 2, ModeEdited = 3, ModeError = 4 };

    /// A plain view without the text field and its parts.
    explicit QZVFloatingTextfield(const cv::Rect2d& frame = {});
    /// The built component (stack, image view, text field, title).
    static std::shared_ptr<QZVFloatingTextfield> create();

    /// Switches the look; the same mode again does nothing.
    void setFloatingTextFieldMode(int64_t mode);
    int64_t floatingTextFieldMode() const { return floatingTextFieldMode_; }

    // The text field's questions, passed to the delegate (false without one).
    void textFieldDidBeginEditing(plat::TextField& field) override;
    bool textFieldShouldEndEditing(plat::TextField& field) override;
    bool textFieldShouldReturn(plat::TextField& field) override;
    bool textFieldShouldChangeCharacters(plat::TextField& field, size_t location, size_t length,
                                         const std::string& replacement) override;

    bool showLeadingImage() const { return showLeadingImage_; }
    void setShowLeadingImage(bool show) { showLeadingImage_ = show; }
    plat::Color placeholderTextColor() const { return placeholderTextColor_; }
    void setPlaceholderTextColor(const plat::Color& c) { placeholderTextColor_ = c; }
    plat::Color floatingTitleIdleModeColor() const { return floatingTitleIdleModeColor_; }
    void setFloatingTitleIdleModeColor(const plat::Color& c) { floatingTitleIdleModeColor_ = c; }
    plat::Color floatingTitleFloatingModeColor() const { return floatingTitleFloatingModeColor_; }
    void setFloatingTitleFloatingModeColor(const plat::Color& c) { floatingTitleFloatingModeColor_ = c; }
    plat::Color floatingTitleEditedModeColor() const { return floatingTitleEditedModeColor_; }
    void setFloatingTitleEditedModeColor(const plat::Color& c) { floatingTitleEditedModeColor_ = c; }
    plat::Color floatingTitleErrorModeColor() const { return floatingTitleErrorModeColor_; }
    void setFloatingTitleErrorModeColor(const plat::Color& c) { floatingTitleErrorModeColor_ = c; }
    const plat::Font& floatingTitleFont() const { return floatingTitleFont_; }
    void setFloatingTitleFont(const plat::Font& font) { floatingTitleFont_ = font; }
    /// Kept for the owner; the component does not validate.
    const std::string& regexValidation() const { return regexValidation_; }
    void setRegexValidation(std::string pattern) { regexValidation_ = std::move(pattern); }
    std::shared_ptr<QZVFloatingTextfieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVFloatingTextfieldDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<plat::TextField>& textField() const { return textField_; }
    const std::shared_ptr<plat::Label>& placeholderLabel() const { return placeholderLabel_; }
    const std::shared_ptr<plat::ImageView>& leftImageView() const { return leftImageView_; }
    const std::shared_ptr<plat::StackView>& horizontalStackView() const { return horizontalStackView_; }
    const plat::ConstraintRef& placeholderLabelLeadingAnchorConstraint() const { return idleLeading_; }
    const plat::ConstraintRef& placeholderLabelYMiddleAnchorConstraint() const { return idleMiddle_; }
    const plat::ConstraintRef& placeholderLabelLeadingFloatingAnchorConstraint() const { return floatingLeading_; }
    const plat::ConstraintRef& placeholderLabelTopAnchorConstraint() const { return floatingTop_; }

    // Passed to the parts (no effect, and defaults read, without a text field).
    plat::Font textFieldFont() const;
    void setTextFieldFont(const plat::Font& font);
    plat::ImageRef leadingImage() const;
    void setLeadingImage(plat::ImageRef image);
    int64_t keyboardType() const;
    void setKeyboardType(int64_t type);
    bool secureTextEntry() const;
    void setSecureTextEntry(bool secure);
    /// The title text; shown at the next switch to idle or floating.
    const std::optional<std::string>& placeholderText() const { return originalPlaceholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { originalPlaceholderText_ = std::move(text); }
    /// None without a text field.
    std::optional<std::string> textFieldText() const;
    void setTextFieldText(const std::string& text);

private:
    void initalize();
    void initalizeSubviews();
    void initalizeStackView();
    void initalizeImageView();
    void initalizeTextfield();
    void initializePlaceholder();
    void setupStackView();
    void setupIdleMode();
    void setupFloatMode();
    void setupEditedMode();
    void setupErrorMode();

    bool showLeadingImage_ = false;
    plat::Color placeholderTextColor_ = plat::Color::rgba(0.7, 0.7, 0.7);
    plat::Color floatingTitleIdleModeColor_;
    plat::Color floatingTitleFloatingModeColor_;
    plat::Color floatingTitleEditedModeColor_;
    plat::Color floatingTitleErrorModeColor_;
    plat::Font floatingTitleFont_ = plat::Font::systemFont(12);
    int64_t floatingTextFieldMode_ = ModeNone;
    std::string regexValidation_;
    std::weak_ptr<QZVFloatingTextfieldDelegate> delegate_;
    std::shared_ptr<plat::TextField> textField_;
    std::shared_ptr<plat::Label> placeholderLabel_;
    std::shared_ptr<plat::ImageView> leftImageView_;
    std::shared_ptr<plat::StackView> horizontalStackView_;
    std::optional<std::string> originalPlaceholderText_;
    plat::ConstraintRef idleLeading_;
    plat::ConstraintRef idleMiddle_;
    plat::ConstraintRef floatingLeading_;
    plat::ConstraintRef floatingTop_;
};
