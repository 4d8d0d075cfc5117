// The native delegate's filters, statistics, screen transform and debug
// drawing, and the metadata delegates that set its allow-flags.

#include "CommonFramework/API/Runner/NativeRecognizerDelegate.h"

#include <cmath>

#include <gtest/gtest.h>

#include "CommonFramework/API/Runner/QZVRecognizerRunnerMetadataDelegates.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerViewControllerMetadataDelegates.h"
#include "RunnerTestFakes.h"

namespace {

using namespace runnertest;

// The native delegate refers to its owner weakly, so this pointer is what keeps the owner alive,
// and resetting it leaves the native side without one. The owner is declared first because members
// are built in that order and `native` is made from it.
struct DelegateFixture {
    std::shared_ptr<RecordingRecognitionDelegate> owner = std::make_shared<RecordingRecognitionDelegate>();
    qzx::NativeRecognizerDelegate native{owner};
};

// The six affine values may differ by rounding, but the bottom row must be exactly 0, 0, 1, so no
// perspective part is left in the matrix.
void expectTransform(const cv::Matx33d& m, const QZVAffineTransform& expected) {
    const QZVAffineTransform t = QZVAffineTransform::fromMatrix(m);
    EXPECT_NEAR(t.a, expected.a, 1e-12);
    EXPECT_NEAR(t.b, expected.b, 1e-12);
    EXPECT_NEAR(t.c, expected.c, 1e-12);
    EXPECT_NEAR(t.d, expected.d, 1e-12);
    EXPECT_NEAR(t.tx, expected.tx, 1e-12);
    EXPECT_NEAR(t.ty, expected.ty, 1e-12);
    EXPECT_EQ(m(2, 0), 0);
    EXPECT_EQ(m(2, 1), 0);
    EXPECT_EQ(m(2, 2), 1);
}

TEST(NativeRecognizerDelegateTest, ScreenTransformComposesQuadranglesRegionAndScreen) {
    const Quadrangle square({0, 0}, {10, 0}, {0, 10}, {10, 10});
    struct Case {
        const char* name;
        cv::Size size;
        // Empty quadrangles add no mapping of their own, which leaves the other steps to be seen
        // alone.
        Quadrangle a, b;
        bool reverse;
        cv::Rect_<float> roi;
        std::optional<QZVAffineTransform> screen;  // none: no owner
        QZVAffineTransform expected;
    };
    const QZVAffineTransform id = QZVAffineTransform::identity();
    // A 100 by 50 frame scales by 1/100 and 1/50. For 1920 by 1080 the scales would be about
    // 0.0005 and 0.0009, and both are raised to 0.001. The region multiplies 0.01 by its size 0.5
    // and 0.25, then shifts by its corner. With a zero-width region the frame scaling is left out
    // too, giving the identity. The half turn sends (0,0) to (10,10).
    const Case cases[] = {
        {"normalises to the frame", {100, 50}, {}, {}, false, {0, 0, 1, 1}, id, {0.01, 0, 0, 0.02, 0, 0}},
        {"small scales are raised", {1920, 1080}, {}, {}, false, {0, 0, 1, 1}, id, {0.001, 0, 0, 0.001, 0, 0}},
        {"region", {100, 100}, {}, {}, false, {0.25f, 0.5f, 0.5f, 0.25f}, id, {0.005, 0, 0, 0.0025, 0.25, 0.5}},
        {"zero-width region is left out", {100, 100}, {}, {}, false, {0.5f, 0.5f, 0, 1}, id, id},
        {"screen transform last", {1, 1}, {}, {}, false, {0, 0, 1, 1}, QZVAffineTransform{2, 0, 0, 3, 4, 5},
         {2, 0, 0, 3, 4, 5}},
        {"reverse turns by half", {1, 1}, square, square, true, {0, 0, 1, 1}, id, {-1, 0, 0, -1, 10, 10}},
        {"no owner", {10, 10}, {}, {}, false, {0, 0, 1, 1}, std::nullopt, {-0.001, 0, 0, -0.001, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DelegateFixture f;
        if (c.screen) {
            f.owner->screen = *c.screen;
        } else {
            // Dropping the one strong reference makes the native delegate's weak one expire. The
            // 10 by 10 frame then gives -0.001 on both axes, where frame scaling alone would give
            // 0.1.
            f.owner.reset();
        }
        f.native.setRoi(c.roi);
        expectTransform(f.native.computeScreenTransform(c.size, c.a, c.b, c.reverse), c.expected);
    }
}

TEST(NativeRecognizerDelegateTest, StatisticsTextFollowsTheRecognitionMode) {
    for (const int64_t mode : {0, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        DelegateFixture f;
        f.native.recognitionMode = mode;
        // Allowing the debug text is also what starts the statistics, so it has to come before the
        // first detection.
        f.native.setAllowDebugTextCallback(true);
        // Status 1 is a success and 0 is not, so this makes 3 attempts with 2 successes.
        for (uint8_t status : {1, 0, 1}) {
            f.native.onDetectionStarted();
            qzx::DisplayableQuad quad;
            quad.detectionStatus = status;
            // The return value depends on the mode and not on the status: it is false in mode 2
            // and true otherwise, even after the failed detection.
            EXPECT_EQ(f.native.onQuadDetectionFinished(quad), mode != 2);
        }
        f.native.onRecognitionStarted();
        f.native.onRecognitionFinished({true});
        const auto statistics = f.native.statistics();
        ASSERT_TRUE(statistics);
        EXPECT_EQ(statistics->detectionAttempts_, 3);
        EXPECT_EQ(statistics->successfulDetections_, 2);
        if (mode == 2) {
            // Text after every detection, without recognition lines; no
            // recognition is timed.
            ASSERT_EQ(f.owner->texts.size(), 3u);
            // The finished recognition reported above is not counted in this mode.
            EXPECT_EQ(statistics->successfulRecognitions_, 0);
            // The searched sentence is 39 characters long, so finding it at size minus 39 means
            // the text ends with it, without a closing line break.
            EXPECT_EQ(f.owner->texts[2].find("Detections: successful 2 of 3 attempts."),
                      f.owner->texts[2].size() - 39);
            EXPECT_EQ(f.owner->texts[2].find("Recognition"), std::string::npos);
        } else {
            // Outside mode 2 the text waits for the end of the recognition, so three detections
            // and one recognition send a single text.
            ASSERT_EQ(f.owner->texts.size(), 1u);
            const std::string& text = f.owner->texts[0];
            // Three line breaks make four lines: the detection time, the detection counts, the
            // recognition time and the recognition counts.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
            EXPECT_NE(text.find(" ms\nDetections: successful 2 of 3 attempts.\nLast recognition time: "),
                      std::string::npos);
            // Recognition was started once, yet the text says 2 attempts: the number matches the
            // successful detections, not the calls to onRecognitionStarted.
            EXPECT_NE(text.find(" ms\nRecognitions: successful 1 of 2 attempts."), std::string::npos);
        }
    }

    // Statistics off: nothing is counted or sent.
    DelegateFixture off;
    // A fresh delegate has the debug text off, so these calls find no statistics to count in.
    off.native.onDetectionStarted();
    off.native.onRecognitionFinished({true});
    EXPECT_FALSE(off.native.statistics());
    EXPECT_TRUE(off.owner->texts.empty());
}

TEST(NativeRecognizerDelegateTest, DebugImagesAreCopiedWithTheOrientationOfTheirCode) {
    DelegateFixture f;
    cv::Mat image(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    f.native.onDebugImage(image, 1);
    EXPECT_TRUE(f.owner->debugImages.empty()) << "not allowed";

    f.native.allowDebugImageCallback = true;
    // Codes 3 and 4 both give Down, while 0 and 7, which have no orientation of their own, fall
    // back to Right.
    const std::pair<int, plat::ImageOrientation> cases[] = {
        {1, plat::ImageOrientation::Up},   {2, plat::ImageOrientation::Left},  {3, plat::ImageOrientation::Down},
        {4, plat::ImageOrientation::Down}, {0, plat::ImageOrientation::Right}, {7, plat::ImageOrientation::Right}};
    for (const auto& [code, orientation] : cases) {
        f.native.onDebugImage(image, code);
        EXPECT_EQ(f.owner->debugImages.back()->matOrientation(), orientation) << code;
    }
    // Overwriting the source after delivery shows that the owner got its own pixels. With a shared
    // buffer the first image would now read 9, 9, 9.
    image.setTo(cv::Scalar(9, 9, 9));
    EXPECT_EQ(f.owner->debugImages[0]->mat().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

// Builds the smallest full result, one block with one line with one character, all with the same
// box. The character has no variants.
ocr::OcrResult oneCharResult(const ocr::Box& box, char16_t value, bool uncertain) {
    ocr::OcrChar c;
    c.box = box;
    c.value = value;
    c.isUncertain = uncertain;
    ocr::OcrLine line({ocr::CharWithVariants{c, {}}}, box);
    ocr::OcrBlock block({line}, box);
    return ocr::OcrResult({block}, box);
}

TEST(NativeRecognizerDelegateTest, DrawnOcrResultMarksEachCharacterBox) {
    for (const bool uncertain : {false, true}) {
        SCOPED_TRACE(uncertain ? "uncertain" : "certain");
        DelegateFixture f;
        f.native.allowDebugImageCallback = true;
        // A one-channel image also checks the conversion, since the drawing needs colour and the
        // canvas comes back with four channels.
        const cv::Mat gray(60, 100, CV_8UC1, cv::Scalar(200));
        f.native.drawOcrResult(gray, oneCharResult({20, 30, 10, 12}, u'\u00e9', uncertain), "name");

        ASSERT_EQ(f.owner->debugImages.size(), 2u);
        // The largest pixel difference is 0, so the first image is the input unchanged and the
        // marks are on the second.
        EXPECT_EQ(cv::norm(f.owner->debugImages[0]->mat(), gray, cv::NORM_INF), 0) << "the image itself first";
        const cv::Mat canvas = f.owner->debugImages[1]->mat();
        ASSERT_EQ(canvas.type(), CV_8UC4);
        // The box starts at x 20, y 30 and is 10 wide and 12 high. Row 36 is halfway down, clear
        // of the corners and of the label above.
        const cv::Vec4b edge = canvas.at<cv::Vec4b>(36, 20);  // left edge of the box
        // Blue comes first, so uncertain characters are framed in red and certain ones in green.
        // The alpha of 0 tells drawn pixels from the background, whose alpha is 255.
        EXPECT_EQ(edge, uncertain ? cv::Vec4b(0, 0, 255, 0) : cv::Vec4b(0, 255, 0, 0));
        // The label's black backing, with green text on it.
        const cv::Mat label = canvas(cv::Rect(18, 14, 15, 17));
        int black = 0, green = 0;
        for (int y = 0; y < label.rows; ++y)
            for (int x = 0; x < label.cols; ++x) {
                const cv::Vec4b p = label.at<cv::Vec4b>(y, x);
                black += p[0] == 0 && p[1] == 0 && p[2] == 0;
                // Smoothed glyph edges are darker green, so anything above 100 counts as long as
                // blue and red are 0. The minimum counts leave room for differences in how the
                // text is drawn.
                green += p[1] > 100 && p[0] == 0 && p[2] == 0;
            }
        EXPECT_GT(black, 50);
        EXPECT_GT(green, 10);
        // Row 55, column 90 is far from the box and the label, so it keeps the grey 200 with full
        // alpha.
        EXPECT_EQ(canvas.at<cv::Vec4b>(55, 90), cv::Vec4b(200, 200, 200, 255)) << "untouched elsewhere";
    }
    DelegateFixture off;
    off.native.drawOcrResult(cv::Mat(10, 10, CV_8UC3), ocr::OcrResult(), "");
    EXPECT_TRUE(off.owner->debugImages.empty());
}

TEST(NativeRecognizerDelegateTest, OcrResultGoesToTheOcrDelegateElseAsPoints) {
    struct Case {
        bool ocr, points;
        std::vector<std::string> events;
    };
    const ocr::OcrResult result = oneCharResult({10, 20, 6, 8}, u'A', false);
    // The first case allows both reports and expects only the OCR one, so the points are a
    // fallback and not an addition. With neither allowed nothing is sent.
    for (const Case& c : {Case{true, true, {"ocr field"}}, Case{false, true, {"points 1"}}, Case{false, false, {}}}) {
        DelegateFixture f;
        f.native.allowOcrResultCallback = c.ocr;
        f.native.allowPointsDetectionCallback = c.points;
        f.native.onOcrResult(result, "field");
        EXPECT_EQ(f.owner->log.events(), c.events);
        if (!f.owner->pointSets.empty()) {
            // The point is the middle of the character's box: 10 + 6/2 = 13 and 20 + 8/2 = 24.
            EXPECT_EQ(f.owner->pointSets[0]->points(), (std::vector<cv::Point2d>{{13, 24}}));
        }
    }
}

// ---- metadata delegates ----------------------------------------------------------

class ProbedDelegate : public QZVDetectionRecognizerRunnerDelegate,
                       public QZVDebugRecognizerRunnerDelegate,
                       public QZVOcrRecognizerRunnerDelegate,
                       public QZVGlareRecognizerRunnerDelegate {
public:
    // The mask says which optional methods the delegate claims to have, so a test can vary that
    // without a new class. One respondsTo answers for all four base classes.
    explicit ProbedDelegate(unsigned methods) : methods_(methods) {}
    unsigned respondsTo() const override { return methods_; }
    void recognizerRunnerDidObtainOcrResult(QZVRecognizerRunner&, const std::shared_ptr<QZVOcrLayout>&,
                                            const std::string&) override {}
    void recognizerRunnerDidFinishGlareDetectionWithResult(QZVRecognizerRunner&, bool) override {}

private:
    unsigned methods_;
};

// The order is quad, points, failed detection, debug image, debug text, OCR, glare. The expected
// lists below depend on it.
std::vector<bool> flagsOf(const qzx::NativeRecognizerDelegate& n) {
    return {n.allowQuadDetectionCallback, n.allowPointsDetectionCallback, n.allowFailedDetectionCallback,
            n.allowDebugImageCallback,    n.allowDebugTextCallback(),     n.allowOcrResultCallback,
            n.allowGlareCallback};
}

TEST(MetadataDelegatesTest, DelegatesSwitchOnExactlyTheReportsTheyTake) {
    // The empty owner is enough here, because the tests look at flags and statistics and not at
    // what gets delivered.
    auto native = std::make_shared<qzx::NativeRecognizerDelegate>(std::weak_ptr<QZVRecognitionDelegate>{});
    QZVRecognizerRunnerMetadataDelegates metadata;
    auto detection = std::make_shared<ProbedDelegate>(kQZVRespondsToDidFinishDetectionWithDisplayablePoints |
                                                      kQZVRespondsToDidFailDetection);
    metadata.setDetectionRecognizerRunnerDelegate(detection);  // before a native delegate: stored only
    metadata.setNativeDelegate(native);
    // The delegate stored earlier is probed when the native one arrives. It lacks the quad method,
    // so the first flag stays off.
    EXPECT_EQ(flagsOf(*native), (std::vector<bool>{false, true, true, false, false, false, false}));

    // A debug delegate taking images only: no statistics.
    auto imagesOnly = std::make_shared<ProbedDelegate>(kQZVRespondsToDidOutputDebugImage);
    metadata.setDebugRecognizerRunnerDelegate(imagesOnly);
    EXPECT_TRUE(native->allowDebugImageCallback);
    EXPECT_FALSE(native->statistics());

    // One taking the text: statistics start, and restart from zero when set again.
    auto withText = std::make_shared<ProbedDelegate>(kQZVRespondsToDidOutputDebugText);
    // Setting a debug delegate replaces the whole debug choice: the image flag of the one before
    // is cleared, and setting the same delegate again starts new statistics.
    metadata.setDebugRecognizerRunnerDelegate(withText);
    native->onDetectionStarted();
    EXPECT_EQ(native->statistics()->detectionAttempts_, 1);
    metadata.setDebugRecognizerRunnerDelegate(withText);
    EXPECT_EQ(native->statistics()->detectionAttempts_, 0);
    EXPECT_FALSE(native->allowDebugImageCallback);

    // OCR and glare by presence alone.
    auto other = std::make_shared<ProbedDelegate>(0);
    // The mask is 0, yet both flags go on: for these two reports a delegate being set is enough,
    // and respondsTo plays no part.
    metadata.setOcrRecognizerRunnerDelegate(other);
    metadata.setGlareRecognizerRunnerDelegate(other);
    EXPECT_EQ(flagsOf(*native), (std::vector<bool>{false, true, true, false, true, true, true}));

    // A new native delegate: the old one loses every flag, the new one gets them.
    auto next = std::make_shared<qzx::NativeRecognizerDelegate>(std::weak_ptr<QZVRecognitionDelegate>{});
    // The seven flags move over as a set. The old delegate also loses its statistics, which go
    // with its debug text flag.
    metadata.setNativeDelegate(next);
    EXPECT_EQ(flagsOf(*native), std::vector<bool>(7, false));
    EXPECT_FALSE(native->statistics());
    EXPECT_EQ(flagsOf(*next), (std::vector<bool>{false, true, true, false, true, true, true}));

    // Removing delegates clears their flags; a native delegate that is gone
    // is never touched.
    metadata.setDetectionRecognizerRunnerDelegate({});
    EXPECT_FALSE(next->allowFailedDetectionCallback);
    // The metadata object does not keep the native delegate alive: once this last reference is
    // gone its getter returns null, and setting a delegate just stores it.
    next.reset();
    metadata.setOcrRecognizerRunnerDelegate({});
    EXPECT_EQ(metadata.nativeDelegate(), nullptr);
}

// One object serves as both detection and debug delegate, and the single override answers for both
// with bits of the two kinds in one mask.
class ViewControllerDelegate : public QZVDetectionRecognizerRunnerViewControllerDelegate,
                               public QZVDebugRecognizerRunnerViewControllerDelegate {
public:
    unsigned respondsTo() const override {
        return unsigned(kQZVRespondsToDidFinishDetectionWithDisplayableQuad) | unsigned(kQZVRespondsToDidOutputDebugText);
    }
};

// The view controller's version must set the same flags from the same mask. The quad and debug
// text bits switch on the first and fifth flag and leave the others off, although one object is
// set for both roles.
TEST(MetadataDelegatesTest, ViewControllerTwinProbesTheSameWay) {
    auto native = std::make_shared<qzx::NativeRecognizerDelegate>(std::weak_ptr<QZVRecognitionDelegate>{});
    QZVRecognizerRunnerViewControllerMetadataDelegates metadata;
    metadata.setNativeDelegate(native);
    auto delegate = std::make_shared<ViewControllerDelegate>();
    metadata.setDetectionRecognizerRunnerViewControllerDelegate(delegate);
    metadata.setDebugRecognizerRunnerViewControllerDelegate(delegate);
    EXPECT_EQ(flagsOf(*native), (std::vector<bool>{true, false, false, false, true, false, false}));
    EXPECT_EQ(metadata.detectionRecognizerRunnerViewControllerDelegate(), delegate);
}

}  // namespace
