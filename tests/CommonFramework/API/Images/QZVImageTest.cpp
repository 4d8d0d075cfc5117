// The public image: attributes, orientation numbers, mirroring and the
// conversions between platform images, buffers and matrices.

#include "CommonFramework/API/Images/QZVImage.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/CommonFramework/API/ApiTestImages.h"
#include "CommonFramework/API/Images/ConversionFlags.h"
#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Utils/QZVVarnellUtils.h"

namespace {

using apitest::LogCapture;

// Size and type are compared first because cv::norm raises an error on two matrices that differ in
// either. An infinity norm of 0 means that no channel of any pixel differs, so this is an exact
// comparison with no tolerance.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(QZVImage, PlainImageHasDefaultsAndCannotMakeAFrame) {
    auto image = std::make_shared<QZVImage>();
    EXPECT_TRUE(image->cameraFrame());
    EXPECT_TRUE(image->focused());
    EXPECT_FALSE(image->shaking());
    EXPECT_FALSE(image->estimateFrameQuality());
    EXPECT_FALSE(image->mirroredHorizontally());
    EXPECT_FALSE(image->mirroredVertically());
    EXPECT_EQ(image->orientation(), 0);
    EXPECT_EQ(image->roi(), cv::Rect2d(0, 0, 1, 1));
    EXPECT_EQ(image->image(), nullptr);

    QZVCameraFrameFactory factory;
    try {
        // The call has to throw. If it returned, FAIL() would end the test before the image is
        // used further, and an exception of another type would escape the handler and fail the
        // test as well.
        image->allocFrameWithFactory(factory);
        FAIL() << "no exception";
    } catch (const QZVException& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason(),
                  "Frame can't be allocated from object of type QZX(Image). Create this object with one of factory "
                  "methods.");
    }
}

TEST(QZVImage, OrientationNumbers) {
    struct Interface {
        int interfaceOrientation, processing, frame;
    };
    // Each row follows one device position through both mappings: interface 1 gives processing 3,
    // which gives frame 0. The second check takes the processing number from the table, not from
    // the first call, so a mistake in one mapping does not hide in the other.
    for (const Interface c : {Interface{1, 3, 0}, Interface{2, 1, 2}, Interface{3, 0, 1}, Interface{4, 2, 3}}) {
        EXPECT_EQ(QZVImage::processingOrientationFromInterfaceOrientation(c.interfaceOrientation), c.processing);
        EXPECT_EQ(QZVImage::screenOrientationFromProcessingOrientation(c.processing), c.frame);
    }
    // Numbers outside 0 to 3 get frame orientation 1, the same value that processing orientation 0
    // gives.
    for (int processing : {4, -1, 100}) EXPECT_EQ(QZVImage::screenOrientationFromProcessingOrientation(processing), 1);

    // Unknown interface orientations are processed as portrait, with a log.
    for (int unknown : {0, 5, -3}) {
        // A new capture for each value, so a message logged for an earlier number cannot satisfy
        // the check for this one.
        LogCapture log;
        EXPECT_EQ(QZVImage::processingOrientationFromInterfaceOrientation(unknown), 3);
        EXPECT_TRUE(log.contains("interface orientation", qzx::kLogError));
    }

    struct Rotation {
        int orientation, factor, result;
    };
    // The results agree with (orientation + factor) % 4 under C++'s truncating remainder. 3 + 1
    // wraps to 0 and 2 + 7 = 9 gives 1, while a negative sum keeps its sign: -3 + 1 stays -2 and
    // is not moved up into 0 to 3.
    for (const Rotation r : {Rotation{3, 1, 0}, Rotation{1, 2, 3}, Rotation{-1, 0, -1}, Rotation{-3, 1, -2},
                             Rotation{2, 7, 1}}) {
        EXPECT_EQ(QZVImage::rotateProcessingOrientation90(r.orientation, r.factor), r.result)
            << r.orientation << " + " << r.factor;
    }

    // The first argument contributes 1 and the second 2, so the two combine as bits and both
    // together give 3. The mirroring test below uses the same numbers.
    EXPECT_EQ(QZVImage::flagsForAttributes(false, false), 0);
    EXPECT_EQ(QZVImage::flagsForAttributes(true, false), 1);
    EXPECT_EQ(QZVImage::flagsForAttributes(false, true), 2);
    EXPECT_EQ(QZVImage::flagsForAttributes(true, true), 3);
}

TEST(QZVImage, MirroringByConversionFlags) {
    const cv::Mat scene = apitest::renderScene({40, 30});
    // Without flags the result shares the pixels of the input instead of copying them, so writing
    // into it would also change the input.
    EXPECT_EQ(mirrorByConversionFlags(scene, 0).data, scene.data);
    struct Case {
        int flags;
        int flipCode;
    };
    // Flag 1 mirrors left to right, which is OpenCV's flip code 1. Flag 2 mirrors top to bottom,
    // flip code 0, and both flags together are flip code -1. The two numberings differ, so a flag
    // can't be handed to cv::flip as it is.
    for (const Case c : {Case{1, 1}, Case{2, 0}, Case{3, -1}}) {
        cv::Mat expected;
        cv::flip(scene, expected, c.flipCode);
        EXPECT_TRUE(same(mirrorByConversionFlags(scene, c.flags), expected)) << c.flags;
    }
    // Mirroring about both axes equals half a turn, which checks flag 3 a second time without
    // relying on cv::flip.
    cv::Mat turned;
    cv::rotate(scene, turned, cv::ROTATE_180);
    EXPECT_TRUE(same(mirrorByConversionFlags(scene, 3), turned));
}

TEST(QZVVarnellUtils, MatrixToImageCopiesOnlyTheRegion) {
    // A region in the lower right corner: a copy of step x rows bytes from its
    // first pixel would read past the end of the parent's pixels.
    const cv::Mat parent = apitest::renderScene({64, 48});
    // The region is a view into the parent: it keeps the parent's row step, and its last row and
    // column are the parent's own, since 40 + 24 = 64 and 30 + 18 = 48.
    const cv::Mat region = parent(cv::Rect(40, 30, 24, 18));
    auto image = QZVVarnellUtils::allocImageWithCVMat(region, plat::ImageOrientation::Right);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(same(image->pixels(), region));
    EXPECT_EQ(image->imageOrientation(), plat::ImageOrientation::Right);
    // The image has pixels of its own, so it doesn't depend on the parent matrix staying alive or
    // unchanged.
    EXPECT_NE(image->pixels().data, region.data);
}

TEST(QZVVarnellUtils, ChannelOrderSurvivesTheRoundTrip) {
    // Blue and red are far apart here, 10 against 230, so a conversion that swapped the two
    // channels would fail the comparison.
    cv::Mat bgr(4, 4, CV_8UC3, cv::Scalar(10, 20, 230));  // red
    cv::Mat gray(4, 4, CV_8UC1, cv::Scalar(77));
    cv::Mat bgra(4, 4, CV_8UC4, cv::Scalar(200, 30, 40, 255));
    for (const cv::Mat& m : {bgr, gray, bgra}) {
        auto image = QZVImage::UIImageFromCVMat(m);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->imageOrientation(), plat::ImageOrientation::Up);
        EXPECT_TRUE(same(image->pixels(), m));
        cv::Mat owned = QZVVarnellUtils::cvMatWithImage(image);
        EXPECT_TRUE(same(owned, m));
        // Nothing to change, yet the matrix is the caller's: writing into it
        // leaves the image as it was.
        owned.setTo(cv::Scalar::all(1));
        EXPECT_TRUE(same(image->pixels(), m));
        // A frame reads the stored pixels themselves.
        EXPECT_EQ(QZVVarnellUtils::pixelsOfImage(image).data, image->pixels().data);
    }
    // A 16-bit matrix and an orientation number outside the enum are each refused with a null
    // image and one log line, which makes the two lines counted below.
    LogCapture log;
    EXPECT_EQ(QZVVarnellUtils::allocImageWithCVMat(cv::Mat(3, 3, CV_16UC1), plat::ImageOrientation::Up), nullptr);
    EXPECT_EQ(QZVVarnellUtils::allocImageWithCVMat(bgr, plat::ImageOrientation(9)), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(QZVVarnellUtils, ImageToMatrixKeepsStoredPixelsAndPointSize) {
    // Stored 60 x 40 with a marker in its upper-left corner, shown turned right.
    cv::Mat stored(40, 60, CV_8UC4, cv::Scalar(50, 60, 70, 128));
    // The marker covers columns 0 to 5 and rows 0 to 3. Its colour at (0, 0) tells whether the
    // pixels were turned or left as stored.
    stored(cv::Rect(0, 0, 6, 4)).setTo(cv::Scalar(0, 0, 255, 128));
    auto right = plat::Image::create(stored, 1.0, plat::ImageOrientation::Right);
    // The turned image reports its sides swapped, 40 wide for 60 stored columns. The 60 x 40
    // matrix below therefore shows that the conversion ignores the orientation.
    ASSERT_DOUBLE_EQ(right->size().width, 40);

    const cv::Mat mat = QZVVarnellUtils::cvMatWithImage(right);
    // Size and type must be right before at() is used, since release builds of OpenCV don't check
    // its index or element type.
    ASSERT_EQ(mat.size(), cv::Size(60, 40));
    ASSERT_EQ(mat.type(), CV_8UC4);
    // Alpha 128 becomes 255 while the colours stay as they were: 50, 60, 70 are neither divided
    // nor multiplied by the old alpha.
    EXPECT_EQ(mat.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(mat.at<cv::Vec4b>(39, 59), cv::Vec4b(50, 60, 70, 255));
    EXPECT_EQ(stored.at<cv::Vec4b>(39, 59), cv::Vec4b(50, 60, 70, 128));  // the image keeps its alpha

    // A still frame of it is the same unturned matrix with frame orientation 0.
    QZVCameraFrameFactory factory;
    auto frame = factory.allocFrame(right, {0, 0, 1, 1}, 0, nullptr);
    EXPECT_EQ(frame->orientation(), 0);
    EXPECT_EQ(frame->bgraImage().at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));

    // Scale 2: the matrix has the size in points.
    const cv::Mat half = QZVVarnellUtils::cvMatWithImage(plat::Image::create(stored, 2.0));
    EXPECT_EQ(half.size(), cv::Size(30, 20));
    // Halving 60 x 40 gives 30 x 20 and shrinks the 6 x 4 marker to 3 x 2, so the first pixel
    // still lies inside it.
    EXPECT_EQ(half.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 255));
}

TEST(QZVImage, PlatformImagesOfBuffers) {
    const cv::Mat scene = apitest::renderScene({80, 60});
    cv::Mat sceneBgra;
    cv::cvtColor(scene, sceneBgra, cv::COLOR_BGR2BGRA);

    auto bgraBuffer = apitest::makeBgraBuffer(scene, 400);
    auto fromBgra = QZVImage::CGImageFromSampleBuffer(plat::SampleBuffer::create(bgraBuffer));
    ASSERT_NE(fromBgra, nullptr);
    EXPECT_TRUE(same(fromBgra->pixels(), sceneBgra));
    // Reading the pixels must release each lock it takes on the buffer. A count left above zero
    // would mean that the conversion still holds it.
    EXPECT_EQ(bgraBuffer->lockCount(), 0);

    const apitest::Yuv420Planes planes = apitest::toYuv420(scene);
    auto fromYuv = QZVImage::CGImageFromPixelBuffer(apitest::makeYuvBuffer(planes, 96, true));
    // The expected picture is made from the same planes and not from the scene. 4:2:0 storage
    // keeps one colour sample for four pixels, so an exact match with the scene can't be expected.
    cv::Mat expected;
    cv::cvtColor(planes.combined(), expected, cv::COLOR_YUV2BGRA_NV12);
    ASSERT_NE(fromYuv, nullptr);
    EXPECT_TRUE(same(fromYuv->pixels(), expected));

    // Sample-buffer images make their platform image once and keep it.
    auto image = QZVImage::imageWithCmSampleBuffer(QZVImage::sampleBufferFromCGImage(plat::Image::create(scene)));
    ASSERT_NE(image, nullptr);
    auto made = image->image();
    ASSERT_NE(made, nullptr);
    // The scene goes in with three channels and comes back from the sample buffer with an opaque
    // fourth one, hence the comparison with sceneBgra.
    EXPECT_TRUE(same(made->pixels(), sceneBgra));
    EXPECT_EQ(image->image(), made);

    LogCapture log;
    // A buffer that can't be converted is reported by a null result and a log line, not by an
    // exception.
    EXPECT_EQ(QZVImage::CGImageFromPixelBuffer(plat::PixelBuffer::createUnbacked(8, 8, plat::PixelFormat::BGRA32)),
              nullptr);
    EXPECT_FALSE(log.lines.empty());
}

TEST(QZVImage, MatrixImageSharesItsCopy) {
    const cv::Mat scene = apitest::renderScene({30, 20});
    auto image = QZVImage::allocImageWithCvMat(scene, plat::ImageOrientation::Left);
    // Creating the image copies the matrix once. After that mat() hands out the same pixels at
    // each call, so callers share them with the image.
    EXPECT_NE(image->mat().data, scene.data);
    EXPECT_EQ(image->mat().data, image->mat().data);
    EXPECT_TRUE(same(image->mat(), scene));
    auto platformImage = image->image();
    ASSERT_NE(platformImage, nullptr);
    EXPECT_EQ(platformImage->imageOrientation(), plat::ImageOrientation::Left);
    EXPECT_TRUE(same(platformImage->pixels(), scene));

    const cv::Mat other(5, 5, CV_8UC1, cv::Scalar(9));
    // Unlike the factory method, setMat() keeps the caller's pixels without copying. The platform
    // image made above must not be returned again afterwards, so image() is compared with the new
    // matrix.
    image->setMat(other);
    EXPECT_EQ(image->mat().data, other.data);
    EXPECT_TRUE(same(image->image()->pixels(), other));
}

}  // namespace
