// Native camera frames made by the frame factory from sample buffers, pixel
// buffers, matrices and platform images.

#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/CommonFramework/API/ApiTestImages.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "core/imaging/FrameRoi.h"

namespace {

using apitest::LogCapture;

double maxDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

TEST(CameraFrameFactory, BgraBufferWithPaddedRowsIsReadInPlaceAndUnlockedWithTheFrame) {
    const cv::Mat scene = apitest::renderScene({640, 480});
    auto pixels = apitest::makeBgraBuffer(scene, 2600);
    auto image = QZVImage::imageWithCmSampleBuffer(plat::SampleBuffer::create(pixels));
    QZVCameraFrameFactory factory;

    auto frame = image->allocFrameWithFactory(factory);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pixels->lockCount(), 1);
    const cv::Mat& bgra = frame->bgraImage();
    EXPECT_EQ(bgra.data, static_cast<uint8_t*>(pixels->baseAddress()));
    EXPECT_EQ(bgra.step[0], 2600u);
    EXPECT_FALSE(bgra.isContinuous());
    EXPECT_EQ(frame->size(), cv::Size(640, 480));
    EXPECT_EQ(frame->fullSize(), cv::Size(640, 480));
    EXPECT_FALSE(frame->isYuvFrame());
    EXPECT_EQ(frame->sourceImage(), image);
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(maxDifference(bgr, scene), 0);

    frame.reset();
    EXPECT_EQ(pixels->lockCount(), 0);
}

TEST(CameraFrameFactory, RegionOfInterestIsASubMatrixOfTheBuffer) {
    auto pixels = apitest::makeBgraBuffer(apitest::renderScene({640, 480}), 2600);
    auto image = QZVImage::imageWithCvPixelBuffer(pixels);
    image->setRoi({0.1, 0.2, 0.5, 0.3});
    QZVCameraFrameFactory factory;
    auto frame = image->allocFrameWithFactory(factory);
    ASSERT_NE(frame, nullptr);

    const cv::Rect expected = mv::computeFrameRoi(640, 480, 0.1f, 0.2f, 0.5f, 0.3f, false);
    EXPECT_EQ(frame->size(), expected.size());
    EXPECT_EQ(frame->bgraImage().data,
              static_cast<uint8_t*>(pixels->baseAddress()) + expected.y * 2600 + expected.x * 4);
}

TEST(CameraFrameFactory, FullRange420BufferBecomesOneLumaChromaMatrix) {
    const cv::Mat scene = apitest::renderScene({1920, 1080});
    const apitest::Yuv420Planes planes = apitest::toYuv420(scene);
    auto pixels = apitest::makeYuvBuffer(planes);
    auto image = QZVImage::imageWithCmSampleBuffer(plat::SampleBuffer::create(pixels));
    QZVCameraFrameFactory factory;

    auto frame = image->allocFrameWithFactory(factory);
    ASSERT_NE(frame, nullptr);
    auto* yuv = dynamic_cast<YuvVideoCameraFrame*>(frame.get());
    ASSERT_NE(yuv, nullptr);
    EXPECT_TRUE(frame->isYuvFrame());
    EXPECT_EQ(yuv->yuvImage().rows, 1620);
    EXPECT_EQ(yuv->yuvImage().cols, 1920);
    EXPECT_EQ(yuv->yuvImage().type(), CV_8UC1);
    EXPECT_EQ(yuv->yuvImage().step[0], 1920u);
    EXPECT_EQ(yuv->yuvImage().data, static_cast<uint8_t*>(pixels->baseAddress()));
    EXPECT_EQ(frame->fullSize(), cv::Size(1920, 1080));

    const cv::Mat& gray = frame->grayImage();
    EXPECT_EQ(gray.size(), cv::Size(1920, 1080));
    EXPECT_EQ(gray.data, static_cast<uint8_t*>(pixels->baseAddress()));

    cv::Mat expected;
    cv::cvtColor(planes.combined(), expected, cv::COLOR_YUV2BGRA_NV12);
    EXPECT_EQ(maxDifference(frame->colorImage(), expected), 0);
    cv::Mat expectedBgr;
    cv::cvtColor(planes.combined(), expectedBgr, cv::COLOR_YUV2BGR_NV12);
    EXPECT_EQ(maxDifference(frame->bgrImage(), expectedBgr), 0);
    EXPECT_EQ(pixels->lockCount(), 1);
    frame.reset();
    EXPECT_EQ(pixels->lockCount(), 0);
}

TEST(CameraFrameFactory, PaddedOrSplit420BuffersGiveTheSamePixelsAsPackedOnes) {
    const cv::Mat scene = apitest::renderScene({320, 240});
    const apitest::Yuv420Planes planes = apitest::toYuv420(scene);
    QZVCameraFrameFactory factory;
    auto packed = factory.allocFrame(apitest::makeYuvBuffer(planes), {0, 0, 1, 1}, false, 0, nullptr);
    ASSERT_NE(packed, nullptr);

    struct Layout {
        size_t bytesPerRow;
        bool separateChroma;
    };
    for (const Layout layout : {Layout{384, false}, Layout{0, true}, Layout{352, true}}) {
        SCOPED_TRACE(testing::Message() << layout.bytesPerRow << " " << layout.separateChroma);
        auto frame = factory.allocFrame(apitest::makeYuvBuffer(planes, layout.bytesPerRow, layout.separateChroma),
                                        {0, 0, 1, 1}, false, 0, nullptr);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(maxDifference(frame->grayImage(), planes.luma), 0);
        EXPECT_EQ(maxDifference(frame->colorImage(), packed->colorImage()), 0);
    }
}

TEST(CameraFrameFactory, OddSized420BufferLeavesTheLastRowAndColumnOut) {
    auto pixels = plat::PixelBuffer::create(33, 25, plat::PixelFormat::BiPlanar420FullRange);
    cv::Mat luma = pixels->planeMat(0);
    cv::randu(luma, 0, 256);
    cv::Mat chroma = pixels->planeMat(1);
    chroma.setTo(cv::Scalar(128, 128));
    QZVCameraFrameFactory factory;
    auto frame = factory.allocFrame(pixels, {0, 0, 1, 1}, false, 0, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->fullSize(), cv::Size(32, 24));
    EXPECT_EQ(maxDifference(frame->grayImage(), luma(cv::Rect(0, 0, 32, 24))), 0);
    EXPECT_EQ(frame->colorImage().size(), cv::Size(32, 24));
}

TEST(CameraFrameFactory, MirroredRegionsAgreeBetweenPackedAndPlanarBuffers) {
    // The region is taken in the mirrored picture for every buffer format.
    const cv::Mat scene = apitest::renderScene({320, 240});
    const apitest::Yuv420Planes planes = apitest::toYuv420(scene);
    cv::Mat lumaAsBgr;
    cv::cvtColor(planes.luma, lumaAsBgr, cv::COLOR_GRAY2BGR);
    QZVCameraFrameFactory factory;
    const cv::Rect2d region{0.05, 0.1, 0.4, 0.5};
    for (int flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE(flags);
        auto yuv = factory.allocFrame(apitest::makeYuvBuffer(planes), region, false, flags, nullptr);
        auto bgra = factory.allocFrame(apitest::makeBgraBuffer(lumaAsBgr), region, false, flags, nullptr);
        ASSERT_TRUE(yuv && bgra);
        EXPECT_EQ(yuv->size(), bgra->size());
        cv::Mat bgraLuma;
        cv::extractChannel(bgra->bgraImage(), bgraLuma, 1);
        EXPECT_EQ(maxDifference(yuv->grayImage(), bgraLuma), 0);
    }
}

TEST(CameraFrameFactory, ArgbBufferIsReadInItsOwnChannelOrder) {
    const cv::Mat scene = apitest::renderScene({160, 120});
    auto image = plat::Image::create(scene);
    auto argb = QZVImage::pixelBufferFromCGImage(image);
    ASSERT_NE(argb, nullptr);
    ASSERT_EQ(argb->pixelFormat(), plat::PixelFormat::ARGB32);
    QZVCameraFrameFactory factory;
    auto frame = factory.allocFrame(plat::SampleBuffer::create(argb), {0, 0, 1, 1}, false, 0, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(maxDifference(frame->bgrImage(), scene), 0);
    frame.reset();
    EXPECT_EQ(argb->lockCount(), 0);
}

TEST(CameraFrameFactory, BuffersWithoutPixelsAreRefusedWithALog) {
    QZVCameraFrameFactory factory;
    for (plat::PixelFormat format : {plat::PixelFormat::BGRA32, plat::PixelFormat::BiPlanar420FullRange}) {
        auto unbacked = plat::PixelBuffer::createUnbacked(64, 48, format);
        LogCapture log;
        auto image = QZVImage::imageWithCvPixelBuffer(unbacked);
        EXPECT_EQ(image->allocFrameWithFactory(factory), nullptr);
        EXPECT_TRUE(log.contains("Refusing", qzx::kLogError));
        EXPECT_EQ(unbacked->lockCount(), 0);
    }
}

TEST(CameraFrameFactory, ImagesCarryTheirAttributesIntoTheFrame) {
    QZVCameraFrameFactory factory;
    const cv::Mat scene = apitest::renderScene({128, 96});
    std::vector<std::shared_ptr<QZVImage>> images = {
        QZVImage::imageWithCmSampleBuffer(plat::SampleBuffer::create(apitest::makeBgraBuffer(scene))),
        QZVImage::imageWithCvPixelBuffer(apitest::makeYuvBuffer(apitest::toYuv420(scene))),
        QZVImage::allocImageWithCvMat(scene, plat::ImageOrientation::Up),
    };
    for (const auto& image : images) {
        image->setFocused(false);
        image->setShaking(true);
        image->setOrientation(2);
        image->setCameraFrame(false);
        auto frame = image->allocFrameWithFactory(factory);
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->isFocused());
        EXPECT_TRUE(frame->isShaking());
        EXPECT_FALSE(frame->isGoodQuality());
        EXPECT_EQ(frame->orientation(), 3);
        EXPECT_TRUE(frame->isStillImage());
        EXPECT_EQ(frame->qualityEstimator(), nullptr);
        EXPECT_EQ(frame->whiteBalanceAnalyzer(), &factory.wbAnalyzer());

        image->setEstimateFrameQuality(true);
        EXPECT_EQ(image->allocFrameWithFactory(factory)->qualityEstimator(), &factory.fqEstimator());
    }
}

TEST(CameraFrameFactory, MatrixImagesBecomeFramesOfTheirChannels) {
    const cv::Mat bgr = apitest::renderScene({200, 100});
    cv::Mat gray, bgra;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    QZVCameraFrameFactory factory;
    for (const cv::Mat& source : {bgr, gray, bgra}) {
        auto frame = QZVImage::allocImageWithCvMat(source, plat::ImageOrientation::Up)->allocFrameWithFactory(factory);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->colorImage().channels(), source.channels() == 3 ? 3 : 4);
        cv::Mat color;
        cv::cvtColor(frame->bgraImage(), color, cv::COLOR_BGRA2BGR);
        cv::Mat expected = source;
        if (source.channels() == 1) cv::cvtColor(source, expected, cv::COLOR_GRAY2BGR);
        if (source.channels() == 4) cv::cvtColor(source, expected, cv::COLOR_BGRA2BGR);
        EXPECT_EQ(maxDifference(color, expected), 0);
    }
    // Matrices that are no image are refused.
    LogCapture log;
    EXPECT_EQ(QZVImage::allocImageWithCvMat(cv::Mat(10, 10, CV_32FC1, 0.5f), plat::ImageOrientation::Up)
                  ->allocFrameWithFactory(factory),
              nullptr);
    EXPECT_TRUE(log.contains("Refusing"));
}

TEST(CameraFrameFactory, GrayImageLeavesBlueOut) {
    cv::Mat bgr(8, 8, CV_8UC3, cv::Scalar(200, 100, 50));
    QZVCameraFrameFactory factory;
    auto frame = factory.allocFrame(bgr, {0, 0, 1, 1}, false, 0, nullptr);
    ASSERT_NE(frame, nullptr);
    const int expected = (151 * 100 + 77 * 50) >> 8;
    EXPECT_EQ(frame->grayImage().at<uint8_t>(3, 3), expected);
}

TEST(CameraFrameFactory, VideoQualityGate) {
    struct Case {
        bool shaking;
        bool focused;
        double score;
        bool good;
    };
    const Case cases[] = {
        {true, true, 100, false}, {false, true, 20, true},  {false, false, 20, false}, {false, false, 31, true},
        {false, false, 30, false}, {false, true, 15, false}, {false, true, -1, true},  {false, false, -1, false},
    };
    QZVCameraFrameFactory factory;
    cv::Mat bgr(16, 16, CV_8UC3, cv::Scalar(90, 90, 90));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shaking << c.focused << " " << c.score);
        auto frame = factory.allocFrame(bgr, {0, 0, 1, 1}, false, 0, nullptr);
        frame->setShaking(c.shaking);
        frame->setFocused(c.focused);
        frame->setQuality(c.score);
        EXPECT_EQ(frame->isGoodQuality(), c.good);
    }
}

TEST(CameraFrameFactory, QualityGateEstimatesAMissingScore) {
    QZVCameraFrameFactory factory;
    const cv::Mat sharp = apitest::renderScene({640, 480});
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, {0, 0}, 8);
    auto sharpFrame = factory.allocFrame(sharp, {0, 0, 1, 1}, true, 0, nullptr);
    auto blurredFrame = factory.allocFrame(blurred, {0, 0, 1, 1}, true, 0, nullptr);
    sharpFrame->setFocused(false);
    blurredFrame->setFocused(false);
    EXPECT_TRUE(sharpFrame->isGoodQuality());
    EXPECT_FALSE(blurredFrame->isGoodQuality());
    EXPECT_GT(sharpFrame->quality(), 30);
    EXPECT_GE(blurredFrame->quality(), 0);
    EXPECT_LE(blurredFrame->quality(), 30);
}

TEST(CameraFrameFactory, StillFramesFromPlatformImages) {
    const cv::Mat scene = apitest::renderScene({120, 80});
    QZVCameraFrameFactory factory;
    struct Case {
        plat::ImageOrientation platformOrientation;
        int processingOrientation;
        int frameOrientation;
    };
    for (const Case c : {Case{plat::ImageOrientation::Up, 0, 1}, Case{plat::ImageOrientation::Right, 3, 0},
                         Case{plat::ImageOrientation::Down, 1, 2}, Case{plat::ImageOrientation::Left, 7, 1}}) {
        auto image = QZVImage::imageWithUIImage(plat::Image::create(scene, 1.0, c.platformOrientation));
        image->setOrientation(c.processingOrientation);
        image->setFocused(false);
        image->setShaking(true);
        auto frame = image->allocFrameWithFactory(factory);
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(dynamic_cast<PhotoCameraFrame*>(frame.get()), nullptr);
        EXPECT_TRUE(frame->isStillImage());
        EXPECT_TRUE(frame->isFocused());
        EXPECT_FALSE(frame->isShaking());
        EXPECT_TRUE(frame->isGoodQuality());
        EXPECT_EQ(frame->orientation(), c.frameOrientation);
        EXPECT_EQ(frame->whiteBalanceAnalyzer(), nullptr);
        // The stored pixels, never turned.
        EXPECT_EQ(maxDifference(frame->bgrImage(), scene), 0);
    }
}

TEST(CameraFrameFactory, MirroredPlatformOrientationGivesAFrameWithoutPixels) {
    QZVCameraFrameFactory factory;
    auto image = plat::Image::create(apitest::renderScene({64, 48}), 1.0, plat::ImageOrientation::UpMirrored);
    LogCapture log;
    auto frame = factory.allocFrame(image, {0, 0, 1, 1}, 0, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(log.contains("Error: Unsupported mirrored orientations!", qzx::kLogError));
    EXPECT_EQ(frame->size(), cv::Size(0, 0));
    EXPECT_EQ(frame->orientation(), 0);
    EXPECT_TRUE(frame->bgraImage().empty());
}

TEST(CameraFrameFactory, BothMirrorFlagsTurnTheImageHalfWay) {
    const cv::Mat scene = apitest::renderScene({96, 64});
    auto image = QZVImage::imageWithUIImage(plat::Image::create(scene));
    image->setMirroredHorizontally(true);
    image->setMirroredVertically(true);
    QZVCameraFrameFactory factory;
    auto frame = image->allocFrameWithFactory(factory);
    cv::Mat turned;
    cv::rotate(scene, turned, cv::ROTATE_180);
    EXPECT_EQ(maxDifference(frame->bgrImage(), turned), 0);
}

TEST(CameraFrameFactory, FramesAreNumberedPerKind) {
    QZVCameraFrameFactory factory;
    cv::Mat bgr(8, 8, CV_8UC3, cv::Scalar::all(1));
    auto image = plat::Image::create(bgr);
    auto video1 = factory.allocFrame(bgr, {0, 0, 1, 1}, false, 0, nullptr);
    auto still1 = factory.allocFrame(image, {0, 0, 1, 1}, 0, nullptr);
    auto video2 = factory.allocFrame(bgr, {0, 0, 1, 1}, false, 0, nullptr);
    auto still2 = factory.allocFrame(image, {0, 0, 1, 1}, 0, nullptr);
    EXPECT_EQ(video2->frameId(), video1->frameId() + 1);
    EXPECT_EQ(still2->frameId(), still1->frameId() + 1);
    EXPECT_GT(still1->frameId(), QZVCameraFrameFactory::kStillFrameIdBase);
    EXPECT_LT(video2->frameId(), QZVCameraFrameFactory::kStillFrameIdBase);
}

// The counters are process-wide: the first ids are checked in a fresh process.
void firstFrameIdsOfAProcess() {
    QZVCameraFrameFactory factory;
    cv::Mat bgr(8, 8, CV_8UC3, cv::Scalar::all(1));
    const int64_t still = factory.allocFrame(plat::Image::create(bgr), {0, 0, 1, 1}, 0, nullptr)->frameId();
    const int64_t video = factory.allocFrame(bgr, {0, 0, 1, 1}, false, 0, nullptr)->frameId();
    std::exit(still == 1073741825 && video == 1 ? 0 : 1);
}

TEST(CameraFrameFactoryDeathTest, FirstFramesOfAProcessHaveTheFirstIds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstFrameIdsOfAProcess(), testing::ExitedWithCode(0), "");
}

}  // namespace
