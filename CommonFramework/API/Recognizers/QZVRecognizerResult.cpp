/*
 * Reads a native result through a borrowed pointer and turns it into a public state, text or a
 * snapshot. Each state query passes through getRecognizerResultStateFor(), so an unknown byte
 * shows as Empty in the text too. Nothing is cached, so two calls can differ when the native
 * result changes in between.
 */
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"

#include <cstdio>

QZVRecognizerResultState QZVRecognizerResult::getRecognizerResultStateFor(uint8_t nativeState) {
    // The public values equal the native bytes 0 to 3, so 3 casts to StageValid and 4 becomes
    // Empty.
    return nativeState <= 3 ? static_cast<QZVRecognizerResultState>(nativeState) : QZVRecognizerResultStateEmpty;
}

QZVRecognizerResultState QZVRecognizerResult::resultState() const {
    if (!recognizerResult_v2_) return QZVRecognizerResultStateEmpty;
    return getRecognizerResultStateFor(static_cast<uint8_t>(recognizerResult_v2_->state_));
}

std::string QZVRecognizerResult::resultStateString() const {
    switch (resultState()) {
        case QZVRecognizerResultStateStageValid: return "StageValid";
        case QZVRecognizerResultStateValid: return "Valid";
        case QZVRecognizerResultStateUncertain: return "Uncertain";
        default: return "Empty";
    }
}

std::string QZVRecognizerResult::description() const {
    char head[128];
    std::snprintf(head, sizeof head, "<%s: %p>", className(), static_cast<const void*>(this));
    std::string text = head;
    text += "\n";
    for (const QZVDescribedProperty& property : describedProperties()) {
        if (property.name == "documentDataMatch") continue;
        switch (property.kind) {
            case QZVDescribedProperty::Kind::String:
                // Leaves the switch, not the loop: an empty String is dropped, while a Value is
                // listed even with empty text.
                if (property.text.empty()) break;
                [[fallthrough]];
            case QZVDescribedProperty::Kind::Value:
                text += property.name + ": " + property.text + "\n";
                break;
            default:
                break;
        }
    }
    return text;
}

std::shared_ptr<QZVRecognizerResult> QZVRecognizerResult::copy() const {
    // Only the state is carried over, so a family class must override copy() to keep its own
    // fields.
    qzx::EntityResult head;
    if (recognizerResult_v2_) head.state_ = recognizerResult_v2_->state_;
    return std::make_shared<QZVRecognizerResultOwner<QZVRecognizerResult>>(head);
}
