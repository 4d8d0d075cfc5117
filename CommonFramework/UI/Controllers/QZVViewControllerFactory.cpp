/*
 * Creates the runner screen for an overlay, or returns null without an overlay or when the device
 * does not support its camera type.
 */
#include "CommonFramework/UI/Controllers/QZVViewControllerFactory.h"

std::shared_ptr<QZVRecognizerRunnerViewController>
QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(
    const std::shared_ptr<QZVOverlayViewController>& overlay) {
    if (!overlay) return nullptr;
    // An overlay without camera settings is checked as type 0.
    const int64_t cameraType = overlay->cameraSettings() ? overlay->cameraSettings()->cameraType() : 0;
    plat::Error error;
    if (QZVRecognizerRunnerViewController::isDeviceNotSupportedForCameraType(cameraType, &error)) return nullptr;
    return QZVRecognizerRunnerViewController::create(overlay);
}
