/*
 * Drives a field-by-field scanning overlay against recording fakes and checks its layout,
 * recognizer setup, result handling, keyboard editing and delegate calls. The fixture builds the
 * overlay with make(), which hosts it on a RecordingRunner and reports to a Recorder. Text enters
 * through read(), which writes a parser result on the frame processing queue and then drains the
 * main queue, where the overlay's reaction becomes visible. Both fakes outlive an overlay, so
 * their counters and lists add up across repeated make() calls in one test. Order matters
 * throughout: time has to be advanced before finished moves and final frames are checked, and
 * processing has to settle before the main queue is drained.
 */
#include "CommonFramework/UI/Controllers/QZVFieldByFieldOverlayViewController.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "../Views/UiTestSupport.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

namespace {

// The screen that hosts the overlay, as far as the overlay talks to it.
class RecordingRunner : public QZVOverlayRunner, public QZVOverlayContainerViewController {
public:
    // Keeps each collection in order of arrival, so a test can check how often the overlay
    // reconfigured the runner and that it passed its own current collection by pointer.
    void reconfigureRecognizers(const std::shared_ptr<QZVRecognizerCollection>& c) override { collections.push_back(c); }
    void reconfigureCameraSettings(const std::shared_ptr<QZVCameraSettings>&) override {}
    void setMetadataDelegates(const std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>&) override {}
    void setRecognizerRunnerViewControllerDelegate(const std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate>&) override {}
    void setScanningRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate>&) override {}
    void setFrameRecognitionRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>&) override {}
    cv::Rect2d scanningRegion() const override { return region; }
    void setScanningRegion(const cv::Rect2d& r) override { region = r; }
    void pauseScanning() override { ++pauses; }
    // Stores the reset flag and not just a count, because the keyboard tests require scanning to
    // resume with false.
    void resumeScanningAndResetState(bool reset) override { resumes.push_back(reset); }

    bool isStatusBarPresented() const override { return true; }
    bool isTorchOn() const override { return false; }
    bool overlayViewControllerShouldDisplayTorch(QZVOverlayViewController&) const override { return true; }
    bool isCameraAuthorized() const override { return true; }
    // The request is recorded before the answer is given, so a refused one still appears in
    // torchRequests.
    bool overlayViewControllerWillSetTorch(QZVOverlayViewController&, bool on) override {
        torchRequests.push_back(on);
        return allowTorch;
    }
    void overlayViewControllerWillCloseCamera(QZVOverlayViewController&) override {}
    bool shouldDisplayHelpButton() const override { return false; }
    void willSetTorchOn(bool) override {}

    std::vector<std::shared_ptr<QZVRecognizerCollection>> collections;
    cv::Rect2d region{0, 0, 0, 0};
    int pauses = 0;
    std::vector<bool> resumes;
    std::vector<bool> torchRequests;
    bool allowTorch = true;
};

class Recorder : public QZVFieldByFieldOverlayViewControllerDelegate {
public:
    void fieldByFieldOverlayViewControllerDidFinishScanningWithElements(QZVFieldByFieldOverlayViewController&,
                                                                       const QZVScanElements& elements) override {
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& e : elements) values.emplace_back(e->identifier(), e->value().value_or("<none>"));
        finished.push_back(values);
    }
    void fieldByFieldOverlayViewControllerWillClose(QZVFieldByFieldOverlayViewController&) override { ++closes; }
    // A bit set of the optional callbacks this delegate claims to implement. The tests set methods
    // before make(), so that the overlay is built with the answer already in place.
    unsigned respondsTo() const override { return methods; }
    void fieldByFieldOverlayViewControllerWillPresentHelp(QZVFieldByFieldOverlayViewController&) override { ++helps; }
    void fieldByFieldOverlayViewControllerDidOutputCurrentImage(QZVFieldByFieldOverlayViewController&,
                                                                const std::shared_ptr<QZVImage>& image) override {
        images.push_back(image);
    }

    unsigned methods = 0;
    std::vector<std::vector<std::pair<std::string, std::string>>> finished;
    int closes = 0;
    int helps = 0;
    std::vector<std::shared_ptr<QZVImage>> images;
};

// Frames come out of the layout solver: equal to well within a millionth of a point.
void expectNear(const cv::Rect2d& a, const cv::Rect2d& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.width, b.width, 1e-6);
    EXPECT_NEAR(a.height, b.height, 1e-6);
}

// Owns the overlay and its two collaborators. A test may call make() repeatedly: only the overlay
// is replaced, while runner and recorder keep what they have gathered.
class QZVFieldByFieldOverlayViewControllerTest : public UiClockTest {
protected:
    // Work still on the processing queue may post to the main queue, so the former is settled
    // first and the latter drained second. Only then is the overlay released, while the base
    // class's clock is still set up.
    void TearDown() override {
        settleProcessing();
        plat::MainQueue::drain();
        overlay.reset();
        UiClockTest::TearDown();
    }

    // Builds elements that can be told apart by every property the tests read back. Element 1, for
    // example, is "field1" with "Title 1", "Tip 1" and keyboard type 1 + 4 = 5. Each parser is a
    // QZVRawParser, which the cast in read() depends on.
    static std::shared_ptr<QZVFieldByFieldOverlaySettings> settingsWith(size_t count) {
        auto elements = std::make_shared<QZVScanElements>();
        for (size_t i = 0; i < count; ++i) {
            auto element = QZVScanElement::create("field" + std::to_string(i), QZVRawParser::create());
            element->setLocalizedTitle("Title " + std::to_string(i));
            element->setLocalizedTooltip("Tip " + std::to_string(i));
            element->setKeyboardType(int64_t(i) + 4);
            elements->push_back(element);
        }
        return std::make_shared<QZVFieldByFieldOverlaySettings>(elements);
    }

    /// An overlay hosted by the recording runner, loaded and appeared in a 375 x 667 view.
    void make(std::shared_ptr<QZVFieldByFieldOverlaySettings> settings) {
        overlay = QZVFieldByFieldOverlayViewController::create(std::move(settings), recorder);
        // The one fake plays both roles, scanning runner and container, so both setters get the
        // same object before the view is loaded and laid out.
        overlay->setRecognizerRunnerViewController(runner);
        overlay->setRecognizerRunnerViewControllerInstance(runner);
        overlay->view()->setFrame({0, 0, 375, 667});
        overlay->view()->layoutIfNeeded();
        overlay->viewWillAppear(false);
        // Lets a second of test time pass and then waits for the processing queue, so a test
        // starts from a settled overlay and not in the middle of its appearance.
        advance(1.0);
        settleProcessing();
    }
    // With the default threshold of 0 a single read is enough to fill the card, which the tests
    // that are not about counting rely on.
    void make(size_t count, int64_t threshold = 0) {
        auto settings = settingsWith(count);
        settings->setConsecutiveScanThreshold(threshold);
        make(settings);
    }

    // The empty block runs behind the blocks queued earlier, so when sync returns those have
    // finished. It must not be called while a block on that queue is waiting for the calling
    // thread.
    static void settleProcessing() { QZVCoordinator::frameProcessingQueue().sync([] {}); }

    /// Recognition of the current element's field gives `text`: the parser's
    /// result is written and reported on the processing queue, as the runner
    /// does; then `after` overwrites it there, as the next frame would.
    void read(const std::string& text, const std::optional<std::string>& after = std::nullopt) {
        // The parser is looked up by the index at the time of the call. During a strip move that
        // index already names the target element, so the text goes into the new element's parser.
        auto parser =
            std::static_pointer_cast<QZVRawParser>(overlay->scanElements()[overlay->currentElementIndex()]->parser());
        // Waiting with sync makes the captures by reference valid for the whole block. It also
        // fixes the order: the result is written, reported and, if asked, overwritten before the
        // drain below starts.
        QZVCoordinator::frameProcessingQueue().sync([&] {
            parser->parser().result_.rawText_ = text;
            overlay->recognizerRunnerViewControllerDidFinishScanning(screen, QZVRecognizerResultStateValid);
            if (after) parser->parser().result_.rawText_ = *after;
        });
        // Runs what the report posted to the main queue. Without it, the card and the element
        // values would be checked before the overlay had reacted.
        plat::MainQueue::drain();
    }

    void tapNext() { overlay->buttonNext()->sendActions(plat::ControlEventTouchUpInside); }
    bool cardShown() const { return overlay->scanResultView()->shown(); }
    std::string cardText() const { return overlay->scanResultView()->textField()->text(); }

    // The overlay never reads the screen that reports to it; any reference does.
    alignas(std::max_align_t) unsigned char screenStorage[64] = {};
    QZVRecognizerRunnerViewController& screen = *reinterpret_cast<QZVRecognizerRunnerViewController*>(screenStorage);
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<QZVFieldByFieldOverlayViewController> overlay;
};

// Covers three ways of having nothing to scan: an empty list, settings whose list is null, and
// null settings. All of them must give the same exception name and reason, compared as exact text.
TEST_F(QZVFieldByFieldOverlayViewControllerTest, SettingsWithoutElementsRaiseInvalidArgument) {
    auto empty = std::make_shared<QZVFieldByFieldOverlaySettings>(std::make_shared<QZVScanElements>());
    // A copy has no elements at all.
    const auto copied = std::static_pointer_cast<QZVFieldByFieldOverlaySettings>(settingsWith(2)->copy());
    // Asserted, because with a list present the copied case would no longer test a missing one.
    ASSERT_FALSE(copied->scanElements());
    for (const auto& settings : {empty, copied, std::shared_ptr<QZVFieldByFieldOverlaySettings>()}) {
        try {
            QZVFieldByFieldOverlayViewController::create(settings, recorder);
            // Reached only when create() returns normally. Without this line a missing exception
            // would let the case pass.
            ADD_FAILURE() << "no exception";
        } catch (const QZVException& e) {
            EXPECT_EQ(e.name(), "QZX(InvalidArgumentException)");
            EXPECT_EQ(e.reason(), "Scan elements array should contain atleast one element!");
        }
    }
}

TEST_F(QZVFieldByFieldOverlayViewControllerTest, ElementCountDecidesSkipAndTheStripLayout) {
    struct Case {
        size_t count;
        bool skipHidden;
        bool centered;
    };
    // Skip is hidden only for a single element. Centring is not a simple limit on the count: of
    // these cases just three elements turn it off, and four turn it on again.
    for (const Case& c : {Case{1, true, true}, Case{2, false, true}, Case{3, false, false}, Case{4, false, true}}) {
        SCOPED_TRACE(c.count);
        make(c.count);
        EXPECT_EQ(overlay->buttonSkip()->isHidden(), c.skipHidden);
        EXPECT_EQ(overlay->pivotView()->centered(), c.centered);
        EXPECT_TRUE(overlay->buttonNext()->isHidden());
        EXPECT_FALSE(overlay->buttonNext()->isEnabled());
        EXPECT_TRUE(overlay->labelNextButton()->isHidden());
        EXPECT_TRUE(overlay->scanResultView()->isHidden());
        EXPECT_EQ(overlay->pivotView()->titles().size(), c.count);
        EXPECT_EQ(overlay->pivotView()->titles().back(), "Title " + std::to_string(c.count - 1));
        EXPECT_EQ(overlay->labelTooltip()->text(), "Tip 0");
        EXPECT_EQ(overlay->scanResultView()->textField()->keyboardType, 4);
    }
    EXPECT_FALSE(overlay->prefersStatusBarHidden());
    EXPECT_EQ(overlay->preferredStatusBarStyle(), 1);
    EXPECT_EQ(overlay->supportedInterfaceOrientations(), 26u);
}

// Checks positions in a 375 x 667 view, where the centre is at (187.5, 333.5), and then that the
// scanning region changes with the selected element.
TEST_F(QZVFieldByFieldOverlayViewControllerTest, LayoutAndScanningRegionFollowTheElement) {
    auto settings = settingsWith(2);
    (*settings->scanElements())[1]->setScanningRegionWidth(0.5f);
    (*settings->scanElements())[1]->setScanningRegionHeight(0.2f);
    make(settings);
    // Default element, 0.8 by 0.1 of 375 x 667, centred at 0.85 x the centre's y.
    const double h = 667 * double(0.1f);
    // Roughly x 37.5, y 250.125, width 300, height 66.7. The factors go through float on purpose:
    // 0.8f differs from 0.8 by about 1.2e-8, more than the 1e-9 tolerance used for the region
    // below.
    const cv::Rect2d f(187.5 - 0.5 * 375 * double(0.8f), 0.85 * 333.5 - h / 2, 375 * double(0.8f), h);
    expectNear(overlay->viewfinder()->frame(), f);
    // The region is the viewfinder inset by 10 points on each side and divided by the view's size.
    // That gives about 0.1267 for x (47.5 / 375) and 0.7467 for the width (280 / 375).
    EXPECT_NEAR(runner->region.x, (f.x + 10) / 375, 1e-9);
    EXPECT_NEAR(runner->region.y, (f.y + 10) / 667, 1e-9);
    EXPECT_NEAR(runner->region.width, (f.width - 20) / 375, 1e-9);
    EXPECT_NEAR(runner->region.height, (f.height - 20) / 667, 1e-9);
    // The shades leave the viewfinder's window, inset by 10, clear.
    const auto& shades = overlay->shades();
    // The shades come in the order top, bottom, left, right. With the frame above, the top one
    // ends at 260.125, the bottom one starts at 306.825, the left one ends at 47.5 and the right
    // one starts at 327.5.
    EXPECT_NEAR(shades[0]->frame().height, f.y + 10, 1e-6);
    EXPECT_NEAR(shades[1]->frame().y, f.y + f.height - 10, 1e-6);
    EXPECT_NEAR(shades[2]->frame().width, f.x + 10, 1e-6);
    EXPECT_NEAR(shades[3]->frame().x, f.x + f.width - 10, 1e-6);
    EXPECT_EQ(shades[0]->backgroundColor(), plat::Color::black(0.4));
    // Tooltip 4 above, Next centred 70 above the bottom, the card's place 40 below.
    EXPECT_NEAR(overlay->labelTooltip()->frame().br().y, f.y - 4, 1e-6);
    const cv::Rect2d next = overlay->buttonNext()->frame();
    EXPECT_NEAR(next.y + next.height / 2, 667 - 70, 1e-6);
    EXPECT_NEAR(next.x + next.width / 2, 187.5, 1e-6);
    // Both buttons occupy the same place, so switching their hidden flags is enough to exchange
    // one for the other.
    expectNear(overlay->buttonSkip()->frame(), next);
    // The viewfinder ends at 316.825, so the card starts at 356.825. Margins of 20 at the sides
    // and the bottom leave a width of 335 and a height of 290.175.
    const cv::Rect2d resting(20, f.y + f.height + 40, 335, 667 - 20 - (f.y + f.height + 40));
    expectNear(overlay->resultViewPlaceholder()->frame(), resting);
    expectNear(overlay->scanResultViewFrame(), resting);
    // With the keyboard up the card starts at the strip's lower edge.
    const cv::Rect2d strip = overlay->pivotViewContainer()->frame();
    EXPECT_NEAR(overlay->scanResultViewWithKeyboardFrame().y, strip.y + strip.height, 1e-6);
    EXPECT_NEAR(strip.y + strip.height, overlay->labelTooltip()->frame().y, 1e-6);
    EXPECT_EQ(overlay->dotsSubview()->frame(), cv::Rect2d(0, 0, 375, 667));

    // The second element's region once the strip has moved to it.
    overlay->pivotView()->moveForward();
    advance(1.0);
    ASSERT_EQ(overlay->currentElementIndex(), 1u);
    const double h2 = 667 * double(0.2f);
    const double w2 = 375 * double(0.5f);
    // Width 187.5 and height 133.4 around the same centre give an x of 103.75 / 375, about 0.2767,
    // and a width of 177.5 / 375, about 0.4733.
    EXPECT_NEAR(runner->region.x, (187.5 - w2 / 2 + 10) / 375, 1e-9);
    EXPECT_NEAR(runner->region.y, (0.85 * 333.5 - h2 / 2 + 10) / 667, 1e-9);
    EXPECT_NEAR(runner->region.width, (w2 - 20) / 375, 1e-9);
    EXPECT_NEAR(runner->region.height, (h2 - 20) / 667, 1e-9);
}

TEST_F(QZVFieldByFieldOverlayViewControllerTest, EachElementRunsOneTextRecognizerOverItsParser) {
    struct Case {
        unsigned methods;
        bool successImages;
        size_t recognizers;
    };
    // The delegate's image callback adds a second recognizer, the frame grabber. Successful images
    // leave the number alone, because that grabber wraps the text recognizer and takes its place
    // in the list.
    for (const Case& c : {Case{0, false, 1}, Case{kQZVFieldByFieldRespondsToDidOutputCurrentImage, false, 2},
                          Case{0, true, 1}, Case{kQZVFieldByFieldRespondsToDidOutputCurrentImage, true, 2}}) {
        SCOPED_TRACE(testing::Message() << c.methods << " " << c.successImages);
        recorder->methods = c.methods;
        // The runner is shared by all rounds of the loop, so collections from earlier overlays are
        // dropped first.
        runner->collections.clear();
        auto settings = settingsWith(2);
        settings->setOutputSuccessfulImages(c.successImages);
        make(settings);
        const auto& list = *overlay->recognizerCollection()->recognizerList();
        ASSERT_EQ(list.size(), c.recognizers);
        // Compares pointers, so the list has to hold the overlay's own object. The casts only
        // bring both branches to one type.
        EXPECT_EQ(list[0], c.successImages ? std::static_pointer_cast<QZVRecognizer>(overlay->successFrameGrabber())
                                           : std::static_pointer_cast<QZVRecognizer>(overlay->recognizer()));
        if (c.successImages) {
            EXPECT_EQ(overlay->successFrameGrabber()->slaveRecognizer(), overlay->recognizer());
        }
        EXPECT_EQ(bool(overlay->frameGrabber()), c.recognizers == 2);
        const auto& processors = overlay->recognizer()->processors();
        ASSERT_EQ(processors.size(), 1u);
        auto group = std::dynamic_pointer_cast<QZVParserGroupProcessor>(processors[0]);
        ASSERT_TRUE(group);
        // The group must hold exactly the current element's parser, the same object and not an
        // equal one, since recognition results are read from it.
        EXPECT_EQ(group->parsers(), std::vector<std::shared_ptr<QZVParser>>{overlay->scanElements()[0]->parser()});
    }
    // Moving on hands the runner the next element's recognizers.
    runner->collections.clear();
    overlay->pivotView()->moveForward();
    advance(1.0);
    // Exactly one new collection is expected for a move; a second would mean the runner was
    // reconfigured twice.
    ASSERT_EQ(runner->collections.size(), 1u);
    EXPECT_EQ(runner->collections[0], overlay->recognizerCollection());
    auto group = std::dynamic_pointer_cast<QZVParserGroupProcessor>(overlay->recognizer()->processors()[0]);
    EXPECT_EQ(group->parsers()[0], overlay->scanElements()[1]->parser());

    // Frames of the frame grabber go to the delegate at once.
    auto image = QZVImage::imageWithUIImage(plat::Image::create(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3))));
    // Called directly on the test's thread with no drain before the check, so the delegate must be
    // reached within this call.
    overlay->onFrameAvailable(image, true, 80);
    EXPECT_EQ(recorder->images, std::vector<std::shared_ptr<QZVImage>>{image});
}

// Follows the repetition count with a threshold of 3. The first five reads give counts of 1, 2, 1,
// 1, 2, so nothing may be stored or shown until the sixth read makes it 3.
TEST_F(QZVFieldByFieldOverlayViewControllerTest, CardShowsOnTheThirdIdenticalTextWithThreshold3) {
    make(2, 3);
    read("12,50");
    read("12,50");
    read("99,00");  // a different text starts the count again
    read("12,50");
    read("12,50");
    EXPECT_FALSE(cardShown());
    EXPECT_FALSE(overlay->scanElements()[0]->value());
    EXPECT_TRUE(overlay->buttonNext()->isHidden());
    read("12,50");
    EXPECT_TRUE(cardShown());
    EXPECT_EQ(cardText(), "12,50");
    EXPECT_EQ(overlay->scanElements()[0]->value(), "12,50");
    EXPECT_TRUE(overlay->scanElements()[0]->scanned());
    EXPECT_EQ(overlay->scanResultView()->labelResultTitle()->text(), "Title 0");
    EXPECT_FALSE(overlay->buttonNext()->isHidden());
    EXPECT_TRUE(overlay->buttonNext()->isEnabled());
    // Next has taken over the shared place, so Skip must be both invisible and disabled.
    EXPECT_TRUE(overlay->buttonSkip()->isHidden());
    EXPECT_FALSE(overlay->buttonSkip()->isEnabled());
    EXPECT_EQ(overlay->labelNextButton()->text(), "Continue");
    advance(0.3);
    EXPECT_TRUE(overlay->scanResultView()->isUserInteractionEnabled());

    // Three more of a new text replace the value; empty texts never count.
    read("");
    read("");
    read("");
    EXPECT_EQ(cardText(), "12,50");
    read("13,50");
    read("13,50");
    read("13,50");
    EXPECT_EQ(overlay->scanElements()[0]->value(), "13,50");
    // The element has its new value as soon as the third read is handled, while the text of a card
    // already on screen is checked only after time has passed.
    advance(1.0);
    EXPECT_EQ(cardText(), "13,50");

    // A new threshold drops the count in progress.
    read("14,50");
    // If the count survived, the next "14,50" would be the second and would be stored at once.
    // Because it starts again, two further reads are needed.
    overlay->setConsecutiveScanThreshold(2);
    read("14,50");
    EXPECT_EQ(overlay->scanElements()[0]->value(), "13,50");
    read("14,50");
    EXPECT_EQ(overlay->scanElements()[0]->value(), "14,50");
}

// The overlay has to copy the text during the report on the processing queue. A version that read
// the parser later, on the main queue, would show "garbage" here.
TEST_F(QZVFieldByFieldOverlayViewControllerTest, TextIsTakenWhenRecognitionReportsIt) {
    make(2);
    // The next frame overwrites the parser's result before the main queue runs.
    read("7,25", std::string("garbage"));
    EXPECT_EQ(cardText(), "7,25");
    EXPECT_EQ(overlay->scanElements()[0]->value(), "7,25");
}

TEST_F(QZVFieldByFieldOverlayViewControllerTest, ResultsDuringAStripMoveAreNotPushed) {
    // With a threshold of 2, the single read below leaves a run one short of completion, so a
    // further "A" that was wrongly counted would show up.
    make(3, 2);
    read("A");
    ASSERT_EQ(overlay->scanHistory()->repetitionCount(), 1u);
    overlay->pivotView()->moveForward();  // announced; the selection finishes half a move later
    ASSERT_EQ(overlay->movingPivotView(), 1);
    // The index changes as soon as the move is announced, while movingPivotView stays at 1 until
    // it ends. Code that needs a settled strip therefore cannot go by the index alone.
    EXPECT_EQ(overlay->currentElementIndex(), 1u);
    EXPECT_FALSE(overlay->buttonSkip()->isHidden());
    EXPECT_TRUE(overlay->buttonNext()->isHidden());
    EXPECT_FALSE(overlay->buttonNext()->isUserInteractionEnabled());
    read("A");  // would complete the run of two
    // The result was dropped before it reached the history: had it been pushed, the count would be
    // 2 and the card would show.
    EXPECT_EQ(overlay->scanHistory()->repetitionCount(), 1u);
    EXPECT_EQ(overlay->scanHistory()->lastResult(), "A");
    EXPECT_FALSE(cardShown());

    // A report of the first element's recognizers that is still on the
    // processing queue when the move completes is not the new element's.
    auto previous = std::static_pointer_cast<QZVRawParser>(overlay->scanElements()[0]->parser());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the queue so that the report queued behind it runs only after the move has ended.
    // Until release is set, nothing here may wait for this queue, or the test would hang;
    // settleProcessing() therefore comes after set_value().
    QZVCoordinator::frameProcessingQueue().async([released] { released.wait(); });
    // Captures locals by reference, which is valid because settleProcessing() below waits for this
    // block before the test leaves the scope.
    QZVCoordinator::frameProcessingQueue().async([&] {
        previous->parser().result_.rawText_ = "A";
        overlay->recognizerRunnerViewControllerDidFinishScanning(screen, QZVRecognizerResultStateValid);
    });
    advance(1.0);
    release.set_value();
    settleProcessing();
    plat::MainQueue::drain();
    EXPECT_EQ(overlay->movingPivotView(), 0);
    // The late report came after the move was over, so the moving count alone could not have kept
    // it out. It must be recognised as belonging to the previous element.
    EXPECT_FALSE(overlay->scanElements()[1]->value());
    EXPECT_FALSE(cardShown());
    EXPECT_TRUE(overlay->buttonNext()->isUserInteractionEnabled());
    EXPECT_EQ(overlay->labelTooltip()->text(), "Tip 1");
    EXPECT_EQ(overlay->scanResultView()->textField()->keyboardType, 5);

    // The new element's own reads count.
    read("B");
    read("B");
    EXPECT_EQ(overlay->scanElements()[1]->value(), "B");
    EXPECT_FALSE(overlay->scanElements()[0]->value());
}

TEST_F(QZVFieldByFieldOverlayViewControllerTest, KeyboardPausesScanningAndMarksTheElementEdited) {
    make(2);
    read("41,00");
    advance(0.5);
    auto& center = plat::NotificationCenter::defaultCenter();
    // Posts the keyboard notifications by hand, with setText() in place of typing, so each step of
    // the pause, edit and resume cycle can be checked separately.
    center.post(plat::kKeyboardDidShowNotification);
    center.post(plat::kKeyboardDidShowNotification);  // reported again while up: one pause
    EXPECT_EQ(runner->pauses, 1);
    EXPECT_TRUE(runner->resumes.empty());
    advance(1.0);
    expectNear(overlay->scanResultView()->frame(), overlay->scanResultViewWithKeyboardFrame());
    EXPECT_EQ(overlay->scanResultView()->backgroundColor().alpha, 1.0);
    EXPECT_EQ(overlay->dotsSubview()->alpha(), 0.0);

    overlay->scanResultView()->textField()->setText("42,00");
    center.post(plat::kKeyboardWillHideNotification);
    EXPECT_EQ(runner->resumes, std::vector<bool>{false});  // resumed without a reset
    const auto& element = overlay->scanElements()[0];
    // A correction by hand replaces the scanned state: the element counts as edited and no longer
    // as scanned.
    EXPECT_TRUE(element->edited());
    EXPECT_FALSE(element->scanned());
    EXPECT_EQ(element->value(), "42,00");
    advance(1.0);
    expectNear(overlay->scanResultView()->frame(), overlay->scanResultViewFrame());
    EXPECT_EQ(overlay->scanResultView()->backgroundColor().alpha, 0.7);
    EXPECT_EQ(overlay->dotsSubview()->alpha(), 1.0);

    // An edited element takes no further result.
    const uint64_t before = overlay->scanHistory()->repetitionCount();
    read("43,00");
    EXPECT_EQ(overlay->scanHistory()->repetitionCount(), before);
    EXPECT_EQ(element->value(), "42,00");
    EXPECT_EQ(cardText(), "42,00");

    // Next keeps the corrected text.
    tapNext();
    advance(1.0);
    EXPECT_EQ(element->value(), "42,00");
    // The card is emptied for the next element, while the previous element keeps the text stored
    // when Next was tapped.
    EXPECT_EQ(cardText(), "");

    // The strip moves back while the second element's text is being edited:
    // the text stays with the element that was edited.
    read("55,00");
    center.post(plat::kKeyboardDidShowNotification);
    overlay->scanResultView()->textField()->setText("56,00");
    // The index is 0 from here on although the keyboard is still up for element 1. Storing by the
    // current index would replace "42,00" in element 0 with "56,00", so the overlay has to
    // remember which element was being edited.
    overlay->pivotView()->moveBackward();
    ASSERT_EQ(overlay->currentElementIndex(), 0u);
    center.post(plat::kKeyboardWillHideNotification);
    EXPECT_EQ(overlay->scanElements()[1]->value(), "56,00");
    EXPECT_EQ(element->value(), "42,00");
    // The totals cover both edits in this test: one pause and one resume without a reset for each.
    EXPECT_EQ(runner->pauses, 2);
    EXPECT_EQ(runner->resumes, (std::vector<bool>{false, false}));
}

// Uses a real window and keyboard instead of posted notifications. It does not call make(),
// because here the window hosts the view and lays it out.
TEST_F(QZVFieldByFieldOverlayViewControllerTest, TypingOnTheCardInAWindowCorrectsTheValue) {
    auto settings = settingsWith(1);
    overlay = QZVFieldByFieldOverlayViewController::create(settings, recorder);
    overlay->setRecognizerRunnerViewController(runner);
    overlay->setRecognizerRunnerViewControllerInstance(runner);
    auto window = plat::Window::create({375, 667});
    window->setRootViewController(overlay);
    window->layoutTree();
    advance(1.0);
    settleProcessing();
    read("10,00");
    advance(1.0);
    window->layoutTree();
    const auto& field = overlay->scanResultView()->textField();
    const cv::Rect2d box = field->frame();
    // The frame is in the superview's coordinates while the tap needs the window's, so the centre
    // of the field is converted first.
    window->tap(field->superview()->convertPoint({box.x + box.width / 2, box.y + box.height / 2}, nullptr));
    ASSERT_TRUE(window->keyboard().isVisible());
    EXPECT_EQ(runner->pauses, 1);
    // "10,00" becomes "10,0" and then "10,05", which shows that typing starts at the end of the
    // scanned text.
    window->keyboard().backspace();
    window->keyboard().type("5");
    window->keyboard().pressReturn();  // the card's text field closes the keyboard
    EXPECT_FALSE(window->keyboard().isVisible());
    EXPECT_EQ(runner->resumes, std::vector<bool>{false});
    EXPECT_EQ(overlay->scanElements()[0]->value(), "10,05");
    EXPECT_TRUE(overlay->scanElements()[0]->edited());
    // With one element Next is already on the last one, so the finished report comes without any
    // strip move.
    tapNext();
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_EQ(recorder->finished[0], (std::vector<std::pair<std::string, std::string>>{{"field0", "10,05"}}));
}

TEST_F(QZVFieldByFieldOverlayViewControllerTest, NextOnTheLastElementReportsEveryValueAndStartsAgain) {
    make(3);
    read("first");
    tapNext();
    advance(1.0);
    ASSERT_EQ(overlay->currentElementIndex(), 1u);
    EXPECT_FALSE(cardShown());
    // Skip stores the empty card text and moves on.
    overlay->buttonSkip()->sendActions(plat::ControlEventTouchUpInside);
    advance(1.0);
    ASSERT_EQ(overlay->currentElementIndex(), 2u);
    read("third");
    // Two elements have been passed and the third is filled, yet the delegate hears nothing until
    // Next is tapped on the last one.
    EXPECT_TRUE(recorder->finished.empty());
    tapNext();
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_EQ(recorder->finished[0], (std::vector<std::pair<std::string, std::string>>{
                                         {"field0", "first"}, {"field1", ""}, {"field2", "third"}}));
    advance(1.0);
    EXPECT_EQ(overlay->currentElementIndex(), 0u);
    EXPECT_EQ(overlay->pivotView()->selectedLabelIndex(), 0u);
    EXPECT_FALSE(cardShown());
    EXPECT_FALSE(overlay->buttonSkip()->isHidden());
    EXPECT_TRUE(overlay->buttonNext()->isHidden());
    // The values stay until they are overwritten.
    EXPECT_EQ(overlay->scanElements()[2]->value(), "third");
    // Returning to the start clears the scanned flag but not the stored text, so an old value can
    // be present on an element that is not marked as scanned.
    EXPECT_FALSE(overlay->scanElements()[0]->scanned());
    read("again");
    EXPECT_EQ(overlay->scanElements()[0]->value(), "again");
}

// The torch has two separate states: lightOn() follows requests the container has accepted, and
// the button's selection follows notifications from the camera.
TEST_F(QZVFieldByFieldOverlayViewControllerTest, ButtonsFollowTheDelegateAndTheTorch) {
    make(2);
    EXPECT_TRUE(overlay->buttonHelp()->isHidden());
    EXPECT_NEAR(overlay->buttonLight()->frame().br().x, 375 - 20, 1e-6);
    EXPECT_NEAR(overlay->buttonClose()->frame().x, 20, 1e-6);
    EXPECT_NEAR(overlay->buttonClose()->frame().y, 40, 1e-6);
    // Help takes the right corner when the delegate supports it, and the light button moves from
    // there to the middle. The overlay is built again so that its layout uses the new answer.
    recorder->methods = kQZVFieldByFieldRespondsToWillPresentHelp;
    make(2);
    EXPECT_FALSE(overlay->buttonHelp()->isHidden());
    EXPECT_NEAR(overlay->buttonLight()->frame().x + overlay->buttonLight()->frame().width / 2, 187.5, 1e-6);
    EXPECT_NEAR(overlay->buttonHelp()->frame().br().x, 375 - 20, 1e-6);
    overlay->buttonHelp()->sendActions(plat::ControlEventTouchUpInside);
    overlay->buttonClose()->sendActions(plat::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->helps, 1);
    EXPECT_EQ(recorder->closes, 1);

    overlay->buttonLight()->sendActions(plat::ControlEventTouchUpInside);
    EXPECT_TRUE(overlay->lightOn());
    runner->allowTorch = false;
    overlay->buttonLight()->sendActions(plat::ControlEventTouchUpInside);
    // The second tap asked for off, as the recorded false shows. Since the container refused, the
    // state must stay on and not follow the request.
    EXPECT_TRUE(overlay->lightOn());  // refused: unchanged
    EXPECT_EQ(runner->torchRequests, (std::vector<bool>{true, false}));

    auto& center = plat::NotificationCenter::defaultCenter();
    center.post(kQZVNotificationCamera, nullptr, {{kQZVNotificationCameraKeyDidTurnOnTorch, true}});
    EXPECT_TRUE(overlay->buttonLight()->isSelected());
    // A camera notification without a torch key must leave the selection as it was.
    center.post(kQZVNotificationCamera, nullptr, {{kQZVNotificationCameraKeyDidAppear, true}});
    EXPECT_TRUE(overlay->buttonLight()->isSelected());
    center.post(kQZVNotificationCamera, nullptr, {{kQZVNotificationCameraKeyDidTurnOffTorch, true}});
    EXPECT_FALSE(overlay->buttonLight()->isSelected());
}

}  // namespace
