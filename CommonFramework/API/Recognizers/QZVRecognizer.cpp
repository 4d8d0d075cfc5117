/*
 * Answers what a recognizer needs from the camera out of its native descriptor; without a native
 * recognizer the answers are false and 30.
 */
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"

bool QZVRecognizer::requiresBgraFrame() const {
    return recognizerImpl_ && recognizerImpl_->descriptor.requiresBGRAFrame;
}

int QZVRecognizer::getOptimalHudOrientation() const {
    const bool landscape = recognizerImpl_ && recognizerImpl_->descriptor.requiresLandscapeMode;
    return landscape ? kQZVInterfaceOrientationMaskLandscape : kQZVInterfaceOrientationMaskAll;
}
