/*
 * Runs the document detector on rendered scenes with known corners and checks the detection code,
 * the published quadrangle and the other result fields. An image is wrapped in a camera frame, the
 * context is pointed at that frame, and detect leaves its findings in result(), where code 2 goes
 * with a reported document and 0 with none. Stability is kept in the detector from one frame to
 * the next, while line segments are kept in the context and shared by the detectors that use it.
 * The last tests rely on that split, and on the cancel flag of the context's delegate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "recognition/detectors/DocumentDetector.h"
#include "recognition/detectors/DocumentSegmentsCache.h"
#include "tests/recognition/detectors/DocumentScenes.h"
#include "tests/recognition/detectors/MrzScenes.h"

namespace qzx::detector::Detectors {
namespace {

using scanner::DocumentSpecification;

// The still flag decides whether a single detection is reported at once or has to pass the
// stability threshold. Orientation 1 is the one in which published corners keep the order they
// have in the image.
std::unique_ptr<mv::MatCameraFrame> makeFrame(const cv::Mat& bgr, bool still, int orientation = 1) {
    mv::MatFrameOptions options;
    options.isStillImage = still;
    options.orientation = orientation;
    return std::make_unique<mv::MatCameraFrame>(bgr, options, nullptr, nullptr);
}

// Returns a detector that is already initialized. With the default threshold of 1, one detection
// is enough, so tests on a single frame need not care about the history.
DocumentDetectorEntity makeDetector(std::vector<int> presets, std::uint8_t threshold = 1) {
    DocumentDetector::Settings settings;
    settings.numStableDetectionsThreshold = threshold;
    for (int p : presets) settings.specifications.push_back(DocumentSpecification::createFromPreset(p));
    DocumentDetectorEntity detector(settings);
    detector.initialize();
    return detector;
}

struct SceneCase {
    const char* name;
    int preset;
    scenes::Scene scene;
};

// The largest distance over the four corners, so one bad corner is enough to fail a scene. Corners
// are compared index by index: the right points in a different order count as an error.
double cornerError(const Quadrangle& q, const std::array<cv::Point2f, 4>& expected) {
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, double(std::hypot(q.points_[i].x - expected[i].x, q.points_[i].y - expected[i].y)));
    return worst;
}

TEST(DocumentDetectorTest, FindsDocumentsOnSyntheticFrames) {
    // The scenes take their proportions from the same presets the detector is given, so a miss
    // cannot come from a mismatch between the two.
    const double card = DocumentSpecification::createFromPreset(0).aspectRatio_;
    const double cheque = DocumentSpecification::createFromPreset(4).aspectRatio_;
    const double a4 = DocumentSpecification::createFromPreset(5).aspectRatio_;
    const SceneCase cases[] = {
        {"card upright", 0, {card, {1280, 720}, 0.8, 0, 0, {0, 0}, 1}},
        {"card rotated", 0, {card, {1280, 720}, 0.6, 15, 0, {20, -10}, 2}},
        {"card rotated back", 0, {card, {1920, 1080}, 0.7, -12, 0, {0, 0}, 3}},
        {"card tilted", 0, {card, {1280, 720}, 0.75, 0, 15, {0, 0}, 4}},
        {"card rotated and tilted", 0, {card, {1920, 1080}, 0.6, 10, -15, {0, 0}, 5}},
        {"card small", 0, {card, {1280, 720}, 0.45, 5, 0, {-100, 40}, 6}},
        {"card filling the frame", 0, {card, {1280, 720}, 0.97, 0, 0, {0, 0}, 7}},
        {"cheque", 4, {cheque, {1280, 720}, 0.85, 8, 0, {0, 0}, 8}},
        {"cheque tilted", 4, {cheque, {1920, 1080}, 0.7, -5, 12, {0, 0}, 9}},
        {"A4 page", 5, {a4, {1280, 720}, 0.9, 0, 0, {0, 0}, 10}},
        {"A4 page rotated", 5, {a4, {1920, 1080}, 0.7, 15, 0, {0, 0}, 11}},
        {"A4 page tilted", 5, {a4, {1280, 720}, 0.8, -7, 15, {0, 0}, 12}},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const scenes::RenderedScene rendered = scenes::render(c.scene);
        auto frame = makeFrame(rendered.bgr, true);
        RecognitionContext context;
        // The context holds a plain pointer, so the frame must stay alive for as long as detect
        // may use it.
        context.cameraFrame_ = frame.get();
        // A still image is reported at once, whatever the stability threshold.
        DocumentDetectorEntity detector = makeDetector({c.preset}, 5);
        // False even though a document is found: the return value turns true when the run is
        // cancelled, and the findings are read from result().
        EXPECT_FALSE(detector.detect(context));
        const DocumentDetector::Result& r = detector.result();
        ASSERT_EQ(r.detectionCode_, 2);
        // The segments of the quarter-size image put the corners 3 to 4
        // pixels off; on the frame's own edges they come within a pixel and
        // a half (one pixel in each direction).
        EXPECT_LE(cornerError(r.detectionLocation_, rendered.corners), 1.5);
        // The specification is identified by the name of its first decoding info, which tells
        // which preset was matched.
        EXPECT_EQ(r.specification_.decodingInfos_.at(0).name,
                  DocumentSpecification::createFromPreset(c.preset).decodingInfos_.at(0).name);
    }
}

// Ties a frame to a fresh context, so each run starts without cached line segments. The frame is
// declared before the context and is therefore destroyed after it.
struct FrameRun {
    std::unique_ptr<mv::MatCameraFrame> frame;
    RecognitionContext context;
    explicit FrameRun(const cv::Mat& bgr, bool still = true, int orientation = 1) : frame(makeFrame(bgr, still, orientation)) {
        context.cameraFrame_ = frame.get();
    }
};

// A still, slightly rotated card that should be found; tests change single fields of it to build
// their own variants. The ratio 1.5858 is 85.6 / 53.98 rounded.
scenes::Scene cardScene() { return {1.5858, {1280, 720}, 0.8, 4, 0, {0, 0}, 21}; }

TEST(DocumentDetectorTest, FindsNothingWithoutAFittingDocument) {
    const scenes::Scene base = cardScene();
    scenes::Scene tooSmall = base, tooTilted = base;
    tooSmall.scale = 0.25;
    tooTilted.rotationDegrees = 40;
    tooTilted.scale = 0.6;
    const cv::Mat empty = geometry_test::texturedBackground({1280, 720}, 5);
    const struct {
        const char* name;
        cv::Mat image;
    } cases[] = {{"no document", empty},
                 {"too small", scenes::render(tooSmall).bgr},
                 {"tilted 40 degrees", scenes::render(tooTilted).bgr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRun run(c.image);
        DocumentDetectorEntity detector = makeDetector({0});
        detector.detect(run.context);
        EXPECT_EQ(detector.result().detectionCode_, 0);
        // The status is checked along with the code, since a miss must leave both at zero.
        EXPECT_EQ(detector.result().detectionStatus_, 0);
    }
}

TEST(DocumentDetectorTest, CircuitBoardIsNoCard) {
    // Traces, chips and silkscreen outlines draw card-sized rectangles of
    // long straight lines; the surface is the same on both sides of them.
    for (unsigned seed : {3u, 6u, 9u}) {
        mrz_scenes::Photo photo;
        photo.withDocument = false;
        photo.backgroundKind = 2;
        photo.seed = seed;
        FrameRun run(mrz_scenes::renderPhoto(photo).bgr);
        // With two presets, a rectangle on the board that fits either of them would count as a
        // false find.
        DocumentDetectorEntity detector = makeDetector({0, 1});
        detector.detect(run.context);
        EXPECT_EQ(detector.result().detectionCode_, 0) << seed;
    }
}

// Every frame gets its own context, so the count of agreeing detections can only live in the
// detector. With a threshold of 3, the first two frames give 0, and the third and fourth give 2.
TEST(DocumentDetectorTest, CameraFramesNeedStableDetections) {
    const cv::Mat image = scenes::render(cardScene()).bgr;
    DocumentDetectorEntity detector = makeDetector({0}, 3);
    const int expected[] = {0, 0, 2, 2};
    for (int code : expected) {
        FrameRun run(image, false);
        detector.detect(run.context);
        EXPECT_EQ(detector.result().detectionCode_, code);
    }
    // A reset forgets the history.
    detector.reset(false);
    // The same image that was stable a moment ago is now a first detection again, one of the three
    // needed.
    FrameRun run(image, false);
    detector.detect(run.context);
    EXPECT_EQ(detector.result().detectionCode_, 0);
}

TEST(DocumentDetectorTest, PublishesResultFields) {
    const cv::Mat image = scenes::render(cardScene()).bgr;
    // Both passes expect the specification to carry its ratio; the setting only decides whether
    // the result also has an aspectRatio_ of its own.
    for (bool useRatio : {true, false}) {
        SCOPED_TRACE(useRatio);
        DocumentDetector::Settings settings;
        settings.useSpecificationAspectRatio = useRatio;
        settings.specifications = {DocumentSpecification::createFromPreset(0)};
        DocumentDetectorEntity detector(settings);
        detector.initialize();
        FrameRun run(image);
        detector.detect(run.context);
        const DocumentDetector::Result& r = detector.result();
        ASSERT_EQ(r.detectionCode_, 2);
        EXPECT_EQ(r.detectionStatus_, 1);
        EXPECT_EQ(r.physicalHeightInInches_, 2.12f);
        EXPECT_EQ(r.specification_.aspectRatio_, 85.6 / 53.98);
        // The result holds its specification by value, so no counted reference to it exists.
        EXPECT_EQ(r.specification_.referenceCount(), 0u);
        EXPECT_EQ(r.aspectRatio_.has_value(), useRatio);
        if (useRatio) {
            // The result stores a float, so the expected ratio is narrowed in the same way before
            // the exact comparison.
            EXPECT_EQ(*r.aspectRatio_, float(85.6 / 53.98));
        }
        // The base class view must be the very same object, not a copy that could fall out of step
        // with the result.
        EXPECT_EQ(&detector.quadWithSizeResult(), static_cast<const QuadWithSizeDetectorResult*>(&r));
        EXPECT_EQ(detector.detectorId(), 1u);
    }
}

TEST(DocumentDetectorTest, CornersBeyondTheWindowMarginAreNotSearched) {
    // Corners are searched up to 10 pixels outside the window (here the whole
    // frame): a card whose corner lies 40 pixels outside is not reported.
    scenes::Scene s = cardScene();
    s.rotationDegrees = 8;
    s.scale = 0.7;
    const std::array<cv::Point2f, 4> at = scenes::sceneCorners(s);
    // Moves the upper-left corner to x = -40 wherever it was before: a corner at x = 200 gets a
    // shift of -240. That is 30 pixels beyond the 10 that are searched.
    s.shift = {-(at[0].x + 40.0), 0.0};
    FrameRun run(scenes::render(s).bgr);
    DocumentDetectorEntity detector = makeDetector({0});
    detector.detect(run.context);
    EXPECT_EQ(detector.result().detectionCode_, 0);
}

TEST(DocumentDetectorTest, CornersFollowTheFrameOrientation) {
    const cv::Mat landscape = scenes::render(cardScene()).bgr;
    scenes::Scene upright = cardScene();
    // Inverting the ratio stands the card upright, as orientations 0 and 2 need.
    upright.aspectRatio = 1.0 / upright.aspectRatio;
    const cv::Mat portrait = scenes::render(upright).bgr;
    const struct {
        int orientation;
        const cv::Mat* image;
        std::array<int, 4> order;  // published corner i is found corner order[i]
    } cases[] = {{1, &landscape, {0, 1, 2, 3}},
                 {3, &landscape, {3, 2, 1, 0}},
                 {0, &portrait, {2, 0, 3, 1}},
                 {2, &portrait, {1, 3, 0, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        FrameRun run(*c.image, true, c.orientation);
        DocumentDetectorEntity detector = makeDetector({0});
        detector.detect(run.context);
        ASSERT_EQ(detector.result().detectionCode_, 2);
        // To undo the reordering, each image corner is looked up by its position in order. With
        // orientation 0, order is 2, 0, 3, 1: the value 0 sits at position 1, so the upper-left
        // corner of the image is published as points_[1]. A wrong permutation breaks at least one
        // of the comparisons below.
        const Quadrangle& q = detector.result().detectionLocation_;
        // In image axes the found corners are upper-left, upper-right, lower-left, lower-right.
        const Quadrangle found(q.points_[std::find(c.order.begin(), c.order.end(), 0) - c.order.begin()],
                               q.points_[std::find(c.order.begin(), c.order.end(), 1) - c.order.begin()],
                               q.points_[std::find(c.order.begin(), c.order.end(), 2) - c.order.begin()],
                               q.points_[std::find(c.order.begin(), c.order.end(), 3) - c.order.begin()]);
        EXPECT_LT(found.upperLeft().x, found.upperRight().x);
        EXPECT_LT(found.upperLeft().y, found.lowerLeft().y);
        EXPECT_LT(found.lowerLeft().x, found.lowerRight().x);
        EXPECT_LT(found.upperRight().y, found.lowerRight().y);
    }
}

TEST(DocumentDetectorTest, PortraitFrameWithLandscapeOnlySpecificationsFindsNothing) {
    scenes::Scene upright = cardScene();
    upright.aspectRatio = 1.0 / upright.aspectRatio;
    FrameRun run(scenes::render(upright).bgr, true, 0);
    DocumentDetector::Settings settings;
    settings.specifications = {DocumentSpecification::createFromPreset(0)};
    // Orientation 0 needs an upright document, which this mode rules out although the card in the
    // image would fit.
    settings.specifications[0].scanningMode_ = DocumentSpecification::kLandscapeOnly;
    DocumentDetectorEntity detector(settings);
    detector.initialize();
    detector.detect(run.context);
    EXPECT_EQ(detector.result().detectionCode_, 0);
    // The empty slot shows that no line segments were stored, so the miss is not just a search
    // that found no match.
    EXPECT_EQ(run.context.objectAt(kCacheSlotLineSegments), nullptr);
}

TEST(DocumentDetectorTest, DetectorsOfOneFrameShareOneLineDetection) {
    FrameRun run(scenes::render(cardScene()).bgr);
    DocumentDetectorEntity first = makeDetector({0});
    DocumentDetectorEntity second = makeDetector({6});  // another document, the same union
    first.detect(run.context);
    // The context keeps the segments of the first run. Finding the same address after the second
    // run shows that its detector did not replace them.
    CacheObject* stored = run.context.objectAt(kCacheSlotLineSegments);
    ASSERT_NE(dynamic_cast<DocumentSegmentsCache*>(stored), nullptr);
    second.detect(run.context);
    EXPECT_EQ(run.context.objectAt(kCacheSlotLineSegments), stored);
    // Only the first result is checked, because the image shows the document of preset 0, not that
    // of preset 6.
    EXPECT_EQ(first.result().detectionCode_, 2);
}

// A frame that raises the cancel flag when the detector takes its gray image.
class CancellingFrame : public mv::MatCameraFrame {
public:
    // Keeps a reference to the flag, so the flag's owner must outlive the frame.
    CancellingFrame(const cv::Mat& bgr, std::atomic<bool>& cancel)
        : MatCameraFrame(bgr, mv::MatFrameOptions{.isStillImage = true}, nullptr, nullptr), cancel_(cancel) {}
    const cv::Mat& grayImage() override {
        // Raised before the image is handed over, so the flag is already set when the detector
        // starts working on the gray pixels.
        cancel_ = true;
        return MatCameraFrame::grayImage();
    }

private:
    std::atomic<bool>& cancel_;
};

TEST(DocumentDetectorTest, CancelDuringLineDetectionFindsNothingAndKeepsTheSlot) {
    // Declared before the frame, because the frame refers to the cancel flag of this context's
    // delegate.
    RecognitionContext context;
    CancellingFrame frame(scenes::render(cardScene()).bgr, context.delegate().cancel_);
    context.cameraFrame_ = &frame;
    // An entry that is in the slot before the run. The local pointer keeps it alive, so the
    // address compared at the end cannot belong to a newer object placed in freed memory.
    boost::intrusive_ptr<CacheObject> earlier(new DocumentSegmentsCache({1, 2, 3, 4}, {}));
    context.store(kCacheSlotLineSegments, earlier);
    DocumentDetectorEntity detector = makeDetector({0});
    // Here the answer is true because the run was cancelled. The card in the image could be found,
    // so code 0 comes from the cancel and not from the scene.
    EXPECT_TRUE(detector.detect(context));
    EXPECT_EQ(detector.result().detectionCode_, 0);
    EXPECT_EQ(context.objectAt(kCacheSlotLineSegments), earlier.get());
}

}  // namespace
}  // namespace qzx::detector::Detectors
