#pragma once
// Makes the scanning screen for an application's overlay.

#include <memory>

#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"

class QZVViewControllerFactory {
public:
    /// A runner hosting `overlay`; null without an overlay or when the device
    /// has no camera at the position the overlay's camera settings ask for.
    static std::shared_ptr<QZVRecognizerRunnerViewController> recognizerRunnerViewControllerWithOverlayViewController(
        const std::shared_ptr<QZVOverlayViewController>& overlay);
};
