#include "recognition/DocumentCaptureRecognizer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/MatCameraFrame.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/deep/DeepModelBinding.h"
#include "tests/recognition/IdCardScene.h"
#include "tests/recognition/RecognitionFakes.h"

namespace qzx {
namespace {

using State = RecognizerResultState;
using Corners = std::array<cv::Point2f, 4>;

// A card under a perspective tilt in a 4:3 frame.
const Corners kTilted{cv::Point2f(180, 170), {1100, 210}, {150, 780}, {1130, 760}};
const cv::Size kFrame{1280, 960};

class DocumentCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources/deep"); }
    void TearDown() override { setResourcesBundlePath(""); }

    /// Runs `r` on a frame of `bgr` and returns the detections it reported.
    /// Without `estimator` the quality gate answers `focused`.
    std::vector<DisplayableQuad> run(DocumentCaptureRecognizerEntity& r, const cv::Mat& bgr, bool still,
                                 bool focused = true, fq::FrameQualityEstimator* estimator = nullptr) {
        mv::MatCameraFrame frame(bgr, mv::MatFrameOptions{.isStillImage = still, .isFocused = focused}, nullptr,
                                 estimator);
        fakes::RecordingDelegate delegate;
        RecognitionContext context;
        context.setDelegate(&delegate);
        context.cameraFrame_ = &frame;
        r.recognize(context);
        context.setDelegate(nullptr);
        return delegate.quads;
    }
};

double cornerError(const Quadrangle& found, const Corners& truth) {
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, cv::norm(cv::Point2f(found.points_[i].x, found.points_[i].y) - truth[i]));
    return worst;
}

// What straightening the frame along `found` must give when the frame shows
// `flat` at `truth`: the flat card seen through the detected corners.
cv::Mat expectedStraightened(const cv::Mat& flat, const Corners& truth, const Quadrangle& found, cv::Size size) {
    const Corners card{cv::Point2f(0, 0), cv::Point2f(float(flat.cols), 0), cv::Point2f(0, float(flat.rows)),
                       cv::Point2f(float(flat.cols), float(flat.rows))};
    const Corners target{cv::Point2f(0, 0), cv::Point2f(float(size.width), 0), cv::Point2f(0, float(size.height)),
                         cv::Point2f(float(size.width), float(size.height))};
    Corners detected;
    for (int i = 0; i < 4; ++i) detected[i] = cv::Point2f(found.points_[i].x, found.points_[i].y);
    const cv::Mat cardToFrame = cv::getPerspectiveTransform(card.data(), truth.data());
    const cv::Mat targetToFrame = cv::getPerspectiveTransform(target.data(), detected.data());
    const cv::Mat cardToTarget = targetToFrame.inv() * cardToFrame;
    cv::Mat out;
    cv::warpPerspective(flat, out, cardToTarget, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

TEST_F(DocumentCaptureTest, StillCardIsStraightenedAtOnce) {
    const cv::Mat flat = id_card::card();
    const id_card::Frame f = id_card::place(flat, kFrame, kTilted);
    DocumentCaptureRecognizerEntity r;
    r.settings_.rawImage = true;
    r.settings_.encodedImage = true;
    r.initialize();
    ASSERT_TRUE(r.isInUse());
    const std::vector<DisplayableQuad> quads = run(r, f.bgr, true);

    ASSERT_EQ(r.state(), State::Valid);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].detectionStatus, 1);
    EXPECT_EQ(quads[0].transform, cv::Matx33d(1280, 0, 0, 0, 960, 0, 0, 0, 1));
    const Quadrangle& found = r.result_.detectionLocation_;
    // The trained network places the corners within 1 % of the frame's
    // diagonal on this card (2.8 pixels off); on the card's own edges they
    // come within 2 pixels.
    EXPECT_LT(cornerError(found, kTilted), 2.0);

    const cv::Mat& image = r.result_.fullDocumentImage_.rawImage_;
    ASSERT_FALSE(image.empty());
    // The straightened height is the mean of the detected vertical sides.
    const int left = int(cv::norm(found.upperLeft() - found.lowerLeft()));
    const int right = int(cv::norm(found.upperRight() - found.lowerRight()));
    EXPECT_NEAR(image.rows, (left + right) / 2, 1);
    // Straightened as the found corners say: compared inside a margin of
    // 8 pixels, since corners a pixel or two outside the card take in some
    // of the background, which the expected image does not hold.
    const cv::Rect inner(8, 8, image.cols - 16, image.rows - 16);
    EXPECT_GT(cv::PSNR(image(inner), expectedStraightened(flat, kTilted, found, image.size())(inner)), 30.0);
    cv::Mat flatAtSize;
    cv::resize(flat, flatAtSize, image.size(), 0, 0, cv::INTER_AREA);
    // With the corners on the card's border no strip of the background
    // comes along (21 dB with the network's corners alone).
    EXPECT_GT(cv::PSNR(image, flatAtSize), 27.0);

    const std::vector<std::uint8_t>& bytes = r.result_.fullDocumentImage_.encodedImage_;
    const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_GT(cv::PSNR(decoded, image), 30.0);

    r.terminate();
}

TEST_F(DocumentCaptureTest, MarginsWidenTheStraightenedRegion) {
    // Margins of a tenth on every side: a region 1.2 times the document's
    // size, straightened to the document's own height, the document itself
    // in the middle. The card faces the camera, so that fractions along its
    // sides are fractions of the card.
    const id_card::Frame f =
        id_card::place(id_card::card(), kFrame, {cv::Point2f(240, 200), {1040, 200}, {240, 704}, {1040, 704}});
    DocumentCaptureRecognizerEntity plain, margins;
    plain.settings_.rawImage = true;
    margins.settings_.rawImage = true;
    margins.settings_.extensions = std::array<float, 4>{0.1f, 0.1f, 0.1f, 0.1f};
    plain.initialize();
    margins.initialize();
    run(plain, f.bgr, true);
    run(margins, f.bgr, true);
    ASSERT_EQ(plain.state(), State::Valid);
    ASSERT_EQ(margins.state(), State::Valid);
    const cv::Mat& image = plain.result_.fullDocumentImage_.rawImage_;
    const cv::Mat& wide = margins.result_.fullDocumentImage_.rawImage_;
    EXPECT_EQ(wide.rows, image.rows);
    EXPECT_NEAR(wide.cols, image.cols, 2.0);
    const cv::Rect inner(int(std::lround(wide.cols / 12.0)), int(std::lround(wide.rows / 12.0)),
                         int(std::lround(wide.cols / 1.2)), int(std::lround(wide.rows / 1.2)));
    cv::Mat middle;
    cv::resize(wide(inner), middle, image.size(), 0, 0, cv::INTER_LINEAR);
    EXPECT_GT(cv::PSNR(middle, image), 25.0);
    plain.terminate();
    margins.terminate();
}

TEST_F(DocumentCaptureTest, StillCardWithoutImagesGivesTheLocationOnly) {
    const id_card::Frame f = id_card::place(id_card::card(), kFrame, kTilted);
    DocumentCaptureRecognizerEntity r;
    r.initialize();
    run(r, f.bgr, true);
    EXPECT_EQ(r.state(), State::Valid);
    EXPECT_LT(cornerError(r.result_.detectionLocation_, kTilted), 16.0);
    EXPECT_TRUE(r.result_.fullDocumentImage_.rawImage_.empty());
    EXPECT_TRUE(r.result_.fullDocumentImage_.encodedImage_.empty());

    // A later frame without a document turns the result Uncertain and is
    // reported as nothing found.
    const cv::Mat empty(960, 1280, CV_8UC3, cv::Scalar(60, 60, 60));
    const std::vector<DisplayableQuad> quads = run(r, empty, true);
    EXPECT_EQ(r.state(), State::Uncertain);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].detectionStatus, 0);
    EXPECT_EQ(quads[0].transform, cv::Matx33d::zeros());
    r.terminate();
}

TEST_F(DocumentCaptureTest, LiveFramesWaitForStabilityAndTheImageReturn) {
    const cv::Mat flat = id_card::card();
    const cv::Mat sharp = id_card::place(flat, kFrame, kTilted).bgr;
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(0, 0), 2.5);

    DocumentCaptureRecognizerEntity location;  // threshold 2 by default
    location.initialize();
    run(location, sharp, false);
    EXPECT_EQ(location.state(), State::Empty);
    run(location, sharp, false);
    EXPECT_EQ(location.state(), State::Valid);
    // A frame under the quality gate is not looked at.
    const std::vector<DisplayableQuad> unfocused = run(location, sharp, false, false);
    EXPECT_EQ(location.state(), State::Uncertain);
    ASSERT_EQ(unfocused.size(), 1u);
    EXPECT_EQ(unfocused[0].detectionStatus, 0);
    location.terminate();

    DocumentCaptureRecognizerEntity images;
    images.settings_.rawImage = true;
    images.initialize();
    run(images, sharp, false);
    EXPECT_EQ(images.state(), State::Empty);
    run(images, sharp, false);  // stable; the processor has seen one frame of two
    EXPECT_EQ(images.state(), State::Empty);
    run(images, blurred, false);
    ASSERT_EQ(images.state(), State::Valid);
    // The sharper of the two straightened frames is kept.
    const cv::Mat& kept = images.result_.fullDocumentImage_.rawImage_;
    ASSERT_FALSE(kept.empty());
    cv::Mat lap;
    cv::Laplacian(kept, lap, CV_32F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    cv::Mat blurredLap;
    cv::Mat flatBlurred;
    cv::resize(blurred, flatBlurred, kept.size());  // any blurred view of the scene is far smoother
    cv::Laplacian(flatBlurred, blurredLap, CV_32F);
    cv::Scalar mean2, dev2;
    cv::meanStdDev(blurredLap, mean2, dev2);
    EXPECT_GT(dev[0], 2.0 * dev2[0]);
    images.terminate();
}

TEST_F(DocumentCaptureTest, ASlidingCardIsCapturedOnlyOnceItRests) {
    // An upright card slides in from the right by 40 pixels a frame. The
    // network sees its left part only, a quadrangle that keeps its size and
    // shape from frame to frame: stable, but moving.
    const cv::Mat flat = id_card::card();
    const auto at = [](float left) {
        return Corners{cv::Point2f(left, 200), {left + 900, 200}, {left, 767}, {left + 900, 767}};
    };
    DocumentCaptureRecognizerEntity r;  // threshold 2, no images: Valid as soon as a frame is accepted
    r.initialize();
    int accepted = 0;
    for (const float left : {880.0f, 840.0f, 800.0f, 760.0f}) {
        const std::vector<DisplayableQuad> quads = run(r, id_card::place(flat, kFrame, at(left)).bgr, false);
        ASSERT_EQ(quads.size(), 1u);
        accepted += quads[0].detectionStatus == 1;
        EXPECT_EQ(r.state(), State::Empty) << left;
    }
    EXPECT_GE(accepted, 3);  // seen, large enough and inside the frame
    // The card comes to rest wholly in the frame: the first frame there
    // starts again, the second captures the whole card.
    const Corners rest = at(190);
    const cv::Mat resting = id_card::place(flat, kFrame, rest).bgr;
    run(r, resting, false);
    EXPECT_EQ(r.state(), State::Empty);
    run(r, resting, false);
    ASSERT_EQ(r.state(), State::Valid);
    EXPECT_LT(cornerError(r.result_.detectionLocation_, rest), 16.0);
    r.terminate();
}

TEST_F(DocumentCaptureTest, SmallDocumentIsReportedButNeverCaptured) {
    // The card's vertical sides are 40 % of the frame's height.
    const Corners small{cv::Point2f(400, 290), {880, 290}, {400, 674}, {880, 674}};
    const id_card::Frame f = id_card::place(id_card::card(), kFrame, small);
    DocumentCaptureRecognizerEntity r;
    r.settings_.numStableDetectionsThreshold = 1;
    r.initialize();
    for (int i = 0; i < 3; ++i) {
        const std::vector<DisplayableQuad> quads = run(r, f.bgr, false);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].detectionStatus, 2);
        EXPECT_EQ(r.state(), State::Empty);
    }
    r.settings_.minDocumentScale = 0.35f;
    r.reconfigure();
    run(r, f.bgr, false);
    EXPECT_EQ(r.state(), State::Valid);
    r.terminate();
}

TEST_F(DocumentCaptureTest, CameraFramesAreTalliedByTheGateThatStopsThem) {
    using Tally = Recognizers::DocumentCaptureRecognizer::Tally;
    const cv::Mat flat = id_card::card();
    const cv::Mat sharp = id_card::place(flat, kFrame, kTilted).bgr;
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, cv::Size(0, 0), 2.5);
    const cv::Mat empty = geometry_test::texturedBackground(kFrame, 3) * 0.45;
    const cv::Mat small =
        id_card::place(flat, kFrame, Corners{cv::Point2f(400, 290), {880, 290}, {400, 674}, {880, 674}}).bgr;

    DocumentCaptureRecognizerEntity r;  // threshold 2: the first accepted frame is not yet stable
    r.initialize();
    EXPECT_EQ(r.tally(), Tally{});
    fq::FrameQualityEstimator estimator;
    run(r, sharp, false, false);  // no score, unfocused: under the gate
    run(r, blurred, false, true, &estimator);
    run(r, sharp, false, true, &estimator);
    run(r, empty, false);
    run(r, small, false);
    EXPECT_EQ(r.state(), State::Empty);
    EXPECT_EQ(r.tally(), (Tally{.frames = 5, .blurred = 2, .notFound = 1, .tooSmall = 1, .unsteady = 1}));
    // Stills are not tallied; a reset starts over.
    run(r, sharp, true);
    EXPECT_EQ(r.tally().frames, 5u);
    r.reset(false);
    EXPECT_EQ(r.tally(), Tally{});
    run(r, sharp, false);
    run(r, sharp, false);
    EXPECT_EQ(r.state(), State::Valid);
    EXPECT_EQ(r.tally(), (Tally{.frames = 2, .unsteady = 1}));
    r.terminate();
    EXPECT_EQ(r.tally(), Tally{});
}

TEST_F(DocumentCaptureTest, MissingModelLeavesTheRecognizerOutOfUse) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("capture_no_model_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setResourcesBundlePath(dir.string());
    DocumentCaptureRecognizerEntity r;
    r.initialize();
    EXPECT_FALSE(r.isInUse());
    EXPECT_FALSE(ocr::isDeepModelBound(ocr::DeepModelId::DocumentDetector));
    run(r, id_card::place(id_card::card(), kFrame, kTilted).bgr, true);
    EXPECT_EQ(r.state(), State::Empty);
    r.terminate();
    fs::remove_all(dir);
}

TEST_F(DocumentCaptureTest, NetworkUsesFollowTheRecognizers) {
    const ocr::DeepModelBinding& binding = ocr::deepModelBinding(ocr::DeepModelId::DocumentDetector);
    DocumentCaptureRecognizerEntity a, b;
    a.initialize();
    b.initialize();
    EXPECT_EQ(binding.useCount, 2u);
    a.initialize();  // the new implementation replaces the old one
    EXPECT_EQ(binding.useCount, 2u);

    // Takeover exchanges implementations; differing settings restart the
    // taken one's search.
    b.settings_.rawImage = true;
    run(a, id_card::place(id_card::card(), kFrame, kTilted).bgr, false);
    b.takeOver(a);
    EXPECT_TRUE(a.isInUse());
    EXPECT_TRUE(b.isInUse());
    EXPECT_EQ(binding.useCount, 2u);
    EXPECT_TRUE(b.pImpl_->history.entries().empty());

    a.result_.state_ = State::Valid;
    a.result_.detectionLocation_ = Quadrangle({1, 2}, {3, 4}, {5, 6}, {7, 8});
    a.result_.fullDocumentImage_.encodedImage_ = {1, 2, 3};
    b.consumeResult(a.result_);
    EXPECT_EQ(b.state(), State::Valid);
    EXPECT_EQ(a.state(), State::Empty);
    EXPECT_EQ(b.result_.fullDocumentImage_.encodedImage_, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(a.result_.fullDocumentImage_.encodedImage_.empty());
    EXPECT_EQ(b.result_.detectionLocation_, a.result_.detectionLocation_);

    a.terminate();
    EXPECT_EQ(binding.useCount, 1u);
    b.terminate();
    EXPECT_FALSE(ocr::isDeepModelBound(ocr::DeepModelId::DocumentDetector));
}

}  // namespace
}  // namespace qzx
