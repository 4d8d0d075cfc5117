#pragma once
// The screen that hosts an overlay, as the overlay asks it questions and
// passes on the user's requests (status bar, torch, camera permission, help,
// closing).

class QZVOverlayViewController;

class QZVOverlayContainerViewController {
public:
    virtual ~QZVOverlayContainerViewController() = default;
    virtual bool isStatusBarPresented() const = 0;
    virtual bool isTorchOn() const = 0;
    virtual bool overlayViewControllerShouldDisplayTorch(QZVOverlayViewController& overlay) const = 0;
    virtual bool isCameraAuthorized() const = 0;
    /// Switches the torch; true when it was switched.
    virtual bool overlayViewControllerWillSetTorch(QZVOverlayViewController& overlay, bool on) = 0;
    virtual void overlayViewControllerWillCloseCamera(QZVOverlayViewController& overlay) = 0;
    virtual bool shouldDisplayHelpButton() const = 0;
    virtual void willSetTorchOn(bool on) = 0;
};

/// Told when the overlay's view has laid out its subviews.
class QZVOverlayViewControllerLayoutDelegate {
public:
    virtual ~QZVOverlayViewControllerLayoutDelegate() = default;
    virtual void overlayViewControllerDidLayoutSubviews(QZVOverlayViewController& overlay) = 0;
};
