/*
 * Puts a plain panel at the bottom of a window and passes typed keys to the window's first
 * responder. `panel_` is the whole state: non-null means visible, and it guards `show` and `hide`
 * against repeated calls, so each change posts its pair of notifications once.
 */
#include "platform/ui/Keyboard.h"

#include <any>
#include <map>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

cv::Rect2d panelFrame(const Window& window) {
    const cv::Rect2d b = window.bounds();
    return {0, b.height - Keyboard::kHeight, b.width, Keyboard::kHeight};
}

void post(const char* name, const Window& window) {
    NotificationCenter::defaultCenter().post(name, nullptr, {{kKeyboardFrameEndUserInfoKey, std::any(panelFrame(window))}});
}

}  // namespace

cv::Rect2d Keyboard::frame() const { return panel_ ? panel_->frame() : cv::Rect2d{}; }

TextInput* Keyboard::input() const {
    if (!panel_) return nullptr;
    // Looked up for each key, so typing follows a change of first responder; the cast gives null
    // when there is none or it takes no text.
    return dynamic_cast<TextInput*>(window_.firstResponder());
}

void Keyboard::type(const std::string& text) {
    if (TextInput* in = input()) in->insertText(text);
}

void Keyboard::backspace() {
    if (TextInput* in = input()) in->deleteBackward();
}

void Keyboard::pressReturn() {
    if (TextInput* in = input()) in->returnKeyPressed();
}

void Keyboard::show() {
    if (panel_) return;
    post(kKeyboardWillShowNotification, window_);
    panel_ = View::create(panelFrame(window_));
    panel_->name = "keyboard";
    panel_->setBackgroundColor(Color::rgba8(209, 212, 217));
    panel_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    window_.addSubview(panel_);
    post(kKeyboardDidShowNotification, window_);
}

void Keyboard::hide() {
    if (!panel_) return;
    post(kKeyboardWillHideNotification, window_);
    // The local reference keeps the panel alive through its removal, while `isVisible` already
    // answers false and `frame` is empty.
    ViewRef panel = std::move(panel_);
    panel_ = nullptr;
    panel->removeFromSuperview();
    post(kKeyboardDidHideNotification, window_);
}

}  // namespace plat
