/*
 * Both constructors only forward to the overlay base. The default one builds an empty collection
 * and new camera settings, and the other passes its arguments on without checking them for null.
 */
#include "CommonFramework/UI/Controllers/QZVCustomOverlayViewController.h"

QZVCustomOverlayViewController::QZVCustomOverlayViewController()
    : QZVOverlayViewController(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{}),
                               std::make_shared<QZVCameraSettings>()) {}

QZVCustomOverlayViewController::QZVCustomOverlayViewController(std::shared_ptr<QZVRecognizerCollection> collection,
                                                               std::shared_ptr<QZVCameraSettings> cameraSettings)
    : QZVOverlayViewController(std::move(collection), std::move(cameraSettings)) {}
