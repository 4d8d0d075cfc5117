#pragma once
// The field-by-field screen: reads a form one field at a time. The
// application lists the fields as scan elements (each with its parser,
// title, tooltip, keyboard and scanning-region size) in the settings; the
// screen shows a strip of their titles, a viewfinder sized for the current
// field, and a result card that grows out of the Next button once the same
// text has been read the configured number of times in a row. The user may
// correct the card's text with the keyboard; Next (or Skip) keeps the card's
// text as the field's value and moves on, and on the last field the
// delegate receives every element and the screen starts again at the first.
//
// For the current field the screen runs one text recognizer whose only
// processor is a parser group holding the field's parser (wrapped in a
// success frame grabber when successful images are asked for, followed by a
// frame grabber when the delegate takes frames).
//
// Threads: view work on the main thread. Scanning and detection reports
// arrive on the frame processing queue; the recognised text (and the
// success frame) is copied there, at once, from the parser of the
// recognizers that ran, and the copy is handled on the main queue. Frames of
// the frame grabber are handed to the delegate on the processing queue.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVFrameGrabberRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVSuccessFrameGrabberRecognizer.h"
#include "CommonFramework/UI/Controllers/QZVOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVScanResultHistory.h"
#include "CommonFramework/UI/Settings/QZVOverlaySettings.h"
#include "CommonFramework/UI/Settings/QZVScanElement.h"
#include "CommonFramework/UI/Views/QZVDotsResultSubview.h"
#include "CommonFramework/UI/Views/QZVPivotView.h"
#include "CommonFramework/UI/Views/QZVScanResultView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

class QZVFieldByFieldOverlayViewController;

using QZVScanElements = std::vector<std::shared_ptr<QZVScanElement>>;

/// Bits of QZVFieldByFieldOverlayViewControllerDelegate::respondsTo().
enum QZVFieldByFieldOverlayDelegateMethod : unsigned {
    kQZVFieldByFieldRespondsToWillPresentHelp = 1u << 0,
    kQZVFieldByFieldRespondsToDidOutputCurrentImage = 1u << 1,
};

class QZVFieldByFieldOverlayViewControllerDelegate {
public:
    virtual ~QZVFieldByFieldOverlayViewControllerDelegate() = default;
    /// Next or Skip on the last element: every element, with its value (main thread).
    virtual void fieldByFieldOverlayViewControllerDidFinishScanningWithElements(
        QZVFieldByFieldOverlayViewController& overlay, const QZVScanElements& elements) = 0;
    /// The close button.
    virtual void fieldByFieldOverlayViewControllerWillClose(QZVFieldByFieldOverlayViewController& overlay) = 0;
    /// The optional methods below that the delegate takes
    /// (QZVFieldByFieldOverlayDelegateMethod bits). Without the help method the
    /// screen has no help button; without the image method no frame grabber.
    virtual unsigned respondsTo() const { return 0; }
    /// The help button.
    virtual void fieldByFieldOverlayViewControllerWillPresentHelp(QZVFieldByFieldOverlayViewController& /*overlay*/) {}
    /// Every frame the frame grabber hands out, on the frame processing queue.
    virtual void fieldByFieldOverlayViewControllerDidOutputCurrentImage(
        QZVFieldByFieldOverlayViewController& /*overlay*/, const std::shared_ptr<QZVImage>& /*image*/) {}
};

class QZVFieldByFieldOverlayViewController : public QZVOverlayViewController,
                                             public QZVPivotViewDelegate,
                                             public QZVScanningRecognizerRunnerViewControllerDelegate,
                                             public QZVDetectionRecognizerRunnerViewControllerDelegate,
                                             public QZVFrameGrabberRecognizerDelegate {
public:
    /// Fixed values of the screen.
    static constexpr double kViewfinderCenterYFactor = 0.85;
    static constexpr double kViewfinderStartInset = 20;
    static constexpr double kViewfinderStartHeight = 80;
    static constexpr double kWindowInset = 10;
    static constexpr double kShadeAlpha = 0.4;
    static constexpr double kTooltipFontSize = 13;
    static constexpr double kTooltipWidthFactor = 0.7;
    static constexpr double kTooltipGap = 4;
    static constexpr double kNextCaptionFontSize = 22;
    static constexpr double kNextCaptionWidthFactor = 0.6;
    static constexpr double kNextCaptionGap = 12;
    static constexpr double kButtonInset = 20;
    static constexpr double kButtonTop = 40;
    static constexpr double kNextCenterFromBottom = 70;
    static constexpr double kPlaceholderInset = 20;
    static constexpr double kPlaceholderGap = 40;
    static constexpr double kRegionAnimationSeconds = 0.5;
    static constexpr double kCardAnimationSeconds = 0.3;
    static constexpr double kCardRestingAlpha = 0.7;
    static constexpr double kCardEditingAlpha = 1.0;
    static constexpr uint64_t kSupportedOrientations = 26;
    static constexpr const char* kScanResultViewNibName = "QZX(ScanResultView)";
    static constexpr const char* kNoElementsReason = "Scan elements array should contain atleast one element!";

    /// The screen over the settings' elements (the list is copied, the
    /// elements are shared) with a weakly held delegate. Raises
    /// "QZX(InvalidArgumentException)" when there is no element (or no settings).
    static std::shared_ptr<QZVFieldByFieldOverlayViewController> create(
        std::shared_ptr<QZVFieldByFieldOverlaySettings> settings,
        std::weak_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate);
    ~QZVFieldByFieldOverlayViewController() override;

    /// A new history with this threshold; a count in progress is lost.
    void setConsecutiveScanThreshold(uint64_t threshold);

    // View controller.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool prefersStatusBarHidden() const override { return false; }
    int preferredStatusBarStyle() const override { return 1; }
    uint64_t supportedInterfaceOrientations() const override { return kSupportedOrientations; }

    // Reports of the runner (frame processing queue).
    void recognizerRunnerViewControllerDidFinishScanning(QZVRecognizerRunnerViewController& runner,
                                                         QZVRecognizerResultState state) override;
    unsigned respondsTo() const override;
    void recognizerRunnerViewControllerDidFinishDetectionWithDisplayablePoints(
        QZVRecognizerRunnerViewController& runner,
        const std::shared_ptr<QZVDisplayablePointsDetection>& points) override;
    void onFrameAvailable(const std::shared_ptr<QZVImage>& image, bool isFocused, double frameQuality) override;

    // The strip (main thread).
    void pivotViewWillSelectIndex(QZVPivotView& pivot, uint64_t index) override;
    void pivotViewDidSelectIndex(QZVPivotView& pivot, uint64_t index) override;

    // Button actions.
    void didPressClose();
    void didPressHelp();
    void didPressLight();
    /// Next and Skip.
    void didTapNext();

    // Keyboard and torch (main thread).
    void keyboardWasShown();
    void keyboardWillBeHidden();
    void torchWillChangeState(const plat::Notification& notification);

    /// The resting frame of the card and its frame while the keyboard is up.
    cv::Rect2d scanResultViewFrame();
    cv::Rect2d scanResultViewWithKeyboardFrame();
    /// Sizes the viewfinder for the current element and hands its window to
    /// the runner as the scanning region.
    void updateScanningRegion();

    // Properties.
    bool lightOn() const { return lightOn_; }
    void setLightOn(bool on) { lightOn_ = on; }
    bool showOcrDots() const { return showOcrDots_; }
    void setShowOcrDots(bool show) { showOcrDots_ = show; }
    bool outputSuccessfulImages() const { return outputSuccessfulImages_; }
    void setOutputSuccessfulImages(bool output) { outputSuccessfulImages_ = output; }
    /// A system sound slot; the screen plays nothing from it.
    uint32_t sound() const { return sound_; }
    void setSound(uint32_t sound) { sound_ = sound; }
    /// Strip moves announced and not yet finished; results are ignored while not 0.
    int32_t movingPivotView() const { return movingPivotView_; }
    std::shared_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<QZVDotsResultSubview>& dotsSubview() const { return dotsSubview_; }
    uint64_t currentElementIndex() const { return currentElementIndex_; }
    const std::vector<plat::ConstraintRef>& currentConstraints() const { return currentConstraints_; }
    const std::shared_ptr<QZVScanResultHistory>& scanHistory() const { return scanHistory_; }
    const std::shared_ptr<QZVFennoraRecognizer>& recognizer() const { return recognizer_; }
    const std::shared_ptr<QZVSuccessFrameGrabberRecognizer>& successFrameGrabber() const { return successFrameGrabber_; }
    const std::shared_ptr<QZVFrameGrabberRecognizer>& frameGrabber() const { return frameGrabber_; }
    const QZVScanElements& scanElements() const { return scanElements_; }
    const plat::ViewRef& viewfinder() const { return viewfinder_; }
    const std::shared_ptr<QZVPivotView>& pivotView() const { return pivotView_; }
    const plat::ViewRef& pivotViewContainer() const { return pivotViewContainer_; }
    const std::shared_ptr<QZVScanResultView>& scanResultView() const { return scanResultView_; }
    const plat::ViewRef& resultViewPlaceholder() const { return resultViewPlaceholder_; }
    const std::shared_ptr<plat::Label>& labelNextButton() const { return labelNextButton_; }
    const std::shared_ptr<plat::Label>& labelTooltip() const { return labelTooltip_; }
    const std::shared_ptr<plat::Button>& buttonClose() const { return buttonClose_; }
    const std::shared_ptr<plat::Button>& buttonHelp() const { return buttonHelp_; }
    const std::shared_ptr<plat::Button>& buttonLight() const { return buttonLight_; }
    const std::shared_ptr<plat::Button>& buttonNext() const { return buttonNext_; }
    const std::shared_ptr<plat::Button>& buttonSkip() const { return buttonSkip_; }
    const std::optional<plat::Color>& scanResultViewColor() const { return scanResultViewColor_; }
    const std::shared_ptr<QZVFieldByFieldOverlaySettings>& settings() const { return settings_; }
    /// The shades around the viewfinder: top, bottom, left, right.
    const std::vector<plat::ViewRef>& shades() const { return shades_; }

protected:
    QZVFieldByFieldOverlayViewController(std::shared_ptr<QZVFieldByFieldOverlaySettings> settings,
                                         std::weak_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate);

private:
    std::weak_ptr<QZVFieldByFieldOverlayViewController> weakSelf();
    unsigned delegateMethods() const;
    void initUI();
    void addButtonActions();
    void initConstraints();
    std::vector<std::string> pivotViewTitles() const;
    std::shared_ptr<QZVRecognizerCollection> setupCollectionWithScanElement(const QZVScanElement& element);
    /// Builds the element's recognizers and hands them to the runner.
    void useRecognizersOf(const QZVScanElement& element);
    /// On the main queue: a text copied on the processing queue from
    /// `parser`'s result, with the success frame of the same moment.
    void processOcrRecognizerResult(const std::shared_ptr<QZVParser>& parser, const std::string& text,
                                    const std::shared_ptr<QZVImage>& successImage);
    void showResultView();
    /// Moves the card to `frame` with its background at `cardAlpha`, and
    /// fades the dots to `dotsAlpha`, over the strip's move duration.
    void animateCard(const cv::Rect2d& frame, double cardAlpha, double dotsAlpha);
    void hideResultView();
    void registerForKeyboardNotifications();
    void registerForTorchNotifications();
    void setButtonImage(plat::Button& button, const char* name, unsigned state);
    plat::ConstraintRef constrain(const plat::ViewRef& first, plat::LayoutAttribute firstAttribute,
                                  const plat::ViewRef& second, plat::LayoutAttribute secondAttribute,
                                  double multiplier = 1.0, double constant = 0.0,
                                  plat::LayoutRelation relation = plat::LayoutRelation::Equal);

    bool lightOn_ = false;
    bool showOcrDots_ = false;
    bool outputSuccessfulImages_ = false;
    uint32_t sound_ = 0;
    int32_t movingPivotView_ = 0;
    std::weak_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate_;
    std::shared_ptr<QZVDotsResultSubview> dotsSubview_;
    uint64_t currentElementIndex_ = 0;
    std::vector<plat::ConstraintRef> currentConstraints_;
    std::shared_ptr<QZVScanResultHistory> scanHistory_;
    std::shared_ptr<QZVFennoraRecognizer> recognizer_;
    std::shared_ptr<QZVSuccessFrameGrabberRecognizer> successFrameGrabber_;
    std::shared_ptr<QZVFrameGrabberRecognizer> frameGrabber_;
    QZVScanElements scanElements_;
    plat::ViewRef viewfinder_;
    std::shared_ptr<QZVPivotView> pivotView_;
    plat::ViewRef pivotViewContainer_;
    std::shared_ptr<QZVScanResultView> scanResultView_;
    plat::ViewRef resultViewPlaceholder_;
    std::shared_ptr<plat::Label> labelNextButton_;
    std::shared_ptr<plat::Label> labelTooltip_;
    std::shared_ptr<plat::Button> buttonClose_;
    std::shared_ptr<plat::Button> buttonHelp_;
    std::shared_ptr<plat::Button> buttonLight_;
    std::shared_ptr<plat::Button> buttonNext_;
    std::shared_ptr<plat::Button> buttonSkip_;
    std::optional<plat::Color> scanResultViewColor_;
    std::shared_ptr<QZVFieldByFieldOverlaySettings> settings_;
    std::vector<plat::ViewRef> shades_;

    // The element whose text the card shows while the keyboard is up; the
    // keyboard's hiding writes the card's text into it.
    std::optional<uint64_t> editingElementIndex_;
    std::vector<plat::NotificationCenter::Token> observers_;

    // What the processing queue reads results from: the parser (and success
    // frame grabber) of the recognizers running there. Set on the processing
    // queue after the runner's own reconfiguration, so that it always names
    // the recognizers whose report arrives.
    std::mutex runningMutex_;
    std::shared_ptr<QZVParser> runningParser_;
    std::shared_ptr<QZVSuccessFrameGrabberRecognizer> runningSuccessFrameGrabber_;
};
