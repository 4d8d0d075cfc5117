#pragma once
// The keyboard stand-in: shown while a text input is the first responder, as
// a panel over the bottom of the window, with the platform's keyboard
// notifications posted on the default centre around each change. Tests type
// into it and press its return key.

#include <string>

#include <opencv2/core/types.hpp>

#include "platform/ui/View.h"

namespace plat {

class Window;

/// Notification names and the user-information key of the keyboard's frame
/// (a cv::Rect2d in window coordinates).
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

/// The view that text input implements to take keys.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    /// The return key.
    virtual void returnKeyPressed() = 0;
};

class Keyboard {
public:
    /// Height of the panel in points.
    static constexpr double kHeight = 216;

    explicit Keyboard(Window& window) : window_(window) {}

    bool isVisible() const { return panel_ != nullptr; }
    /// The panel's frame in the window (empty when hidden).
    cv::Rect2d frame() const;

    /// Types into the first responder (nothing when the keyboard is hidden).
    void type(const std::string& text);
    void backspace();
    void pressReturn();

    // Called by the window.
    void show();
    void hide();

private:
    TextInput* input() const;
    Window& window_;
    ViewRef panel_;
};

}  // namespace plat
