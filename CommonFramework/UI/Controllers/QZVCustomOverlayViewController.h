#pragma once
// The public base of an application's own overlay: an overlay over a given
// collection, or over an empty one with default camera settings.

#include "CommonFramework/UI/Controllers/QZVOverlayViewController.h"

class QZVCustomOverlayViewController : public QZVOverlayViewController {
public:
    /// An empty collection and new default camera settings.
    QZVCustomOverlayViewController();
    QZVCustomOverlayViewController(std::shared_ptr<QZVRecognizerCollection> collection,
                                   std::shared_ptr<QZVCameraSettings> cameraSettings);
};
