#pragma once
// The built-in barcode screen: the base overlay's close and torch buttons, a
// viewfinder that follows the found symbol's outline and dots on the points
// the readers found (each when the settings ask for it), and every scanning
// result and the close tap forwarded to the application's delegate. All
// decisions (pausing, closing, reading results) are the application's.

#include <functional>
#include <memory>

#include "CommonFramework/UI/Controllers/QZVBaseOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVPermissionDeniedViewController.h"
#include "CommonFramework/UI/Settings/QZVOverlaySettings.h"
#include "CommonFramework/UI/Views/QZVDotsResultSubview.h"
#include "CommonFramework/UI/Views/QZVModernViewfinderSubview.h"

class QZVBarcodeOverlayViewController;

class QZVBarcodeOverlayViewControllerDelegate {
public:
    virtual ~QZVBarcodeOverlayViewControllerDelegate() = default;
    /// Every result the screen reports, on its processing thread.
    virtual void barcodeOverlayViewControllerDidFinishScanning(QZVBarcodeOverlayViewController& overlay,
                                                               QZVRecognizerResultState state) = 0;
    virtual void barcodeOverlayViewControllerDidTapClose(QZVBarcodeOverlayViewController& overlay) = 0;
};

class QZVBarcodeOverlayViewController : public QZVBaseOverlayViewController,
                                        public QZVScanningRecognizerRunnerViewControllerDelegate,
                                        public QZVDetectionRecognizerRunnerViewControllerDelegate,
                                        public QZVRecognizerRunnerViewControllerDelegate {
public:
    /// An overlay over `collection` with these settings (kept, not copied),
    /// registered as its own scanning and runner delegate; null without settings.
    static std::shared_ptr<QZVBarcodeOverlayViewController> create(
        std::shared_ptr<QZVBarcodeOverlaySettings> settings, std::shared_ptr<QZVRecognizerCollection> collection,
        std::weak_ptr<QZVBarcodeOverlayViewControllerDelegate> delegate);
    QZVBarcodeOverlayViewController(std::shared_ptr<QZVBarcodeOverlaySettings> settings,
                                    std::shared_ptr<QZVRecognizerCollection> collection,
                                    std::weak_ptr<QZVBarcodeOverlayViewControllerDelegate> delegate);

    /// The object given, which also answers the base overlay's reads.
    const std::shared_ptr<QZVBarcodeOverlaySettings>& settings() const { return settings_; }
    /// Views already built keep their decorations.
    void setSettings(std::shared_ptr<QZVBarcodeOverlaySettings> settings) { settings_ = std::move(settings); }
    std::shared_ptr<QZVBarcodeOverlayViewControllerDelegate> delegate() const { return delegate_.lock(); }
    /// Present when the settings asked for a viewfinder when the view loaded.
    const std::shared_ptr<QZVModernViewfinderSubview>& viewfinderSubview() const { return viewfinderSubview_; }
    /// Present when the settings asked for barcode dots when the view loaded.
    const std::shared_ptr<QZVDotsResultSubview>& modernDotsSubview() const { return modernDotsSubview_; }
    /// The screen shown over the overlay once the camera turned out not to be
    /// authorised; null before.
    const std::shared_ptr<QZVPermissionDeniedViewController>& permissionDeniedViewController() const {
        return permissionDenied_;
    }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Scanning: forwarded at once, on the calling thread.
    void recognizerRunnerViewControllerDidFinishScanning(QZVRecognizerRunnerViewController& runner,
                                                         QZVRecognizerResultState state) override;
    // Detection: handed to the decorations on the main queue.
    unsigned respondsTo() const override;
    void recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(
        QZVRecognizerRunnerViewController& controller,
        const std::shared_ptr<QZVDisplayableQuadDetection>& quad) override;
    void recognizerRunnerViewControllerDidFinishDetectionWithDisplayablePoints(
        QZVRecognizerRunnerViewController& controller,
        const std::shared_ptr<QZVDisplayablePointsDetection>& points) override;
    void recognizerRunnerViewControllerDidFailDetection(QZVRecognizerRunnerViewController& controller) override;
    // Screen events.
    /// Shows the torch button when the screen has a torch, and the permission
    /// screen over the overlay without its cancel button; a cancel from it
    /// asks the hosting screen to close the camera.
    void recognizerRunnerViewControllerUnauthorizedCamera(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerDidFindError(QZVRecognizerRunnerViewController& runner,
                                                    const plat::Error& error) override;
    void recognizerRunnerViewControllerDidClose(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerWillPresentHelp(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerDidResumeScanning(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerDidStopScanning(QZVRecognizerRunnerViewController& runner) override;

protected:
    std::shared_ptr<QZVBaseOverlaySettings> overlaySettings() const override { return settings_; }

private:
    void registerAsDelegate();
    /// Runs `work` on the main queue while the overlay lives.
    void onMain(std::function<void(QZVBarcodeOverlayViewController&)> work);

    std::shared_ptr<QZVBarcodeOverlaySettings> settings_;
    std::weak_ptr<QZVBarcodeOverlayViewControllerDelegate> delegate_;
    std::shared_ptr<QZVModernViewfinderSubview> viewfinderSubview_;
    std::shared_ptr<QZVDotsResultSubview> modernDotsSubview_;
    std::shared_ptr<QZVPermissionDeniedViewController> permissionDenied_;
};
