/*
 * Checks that a camera frame built from a BGR, BGRA, gray or bi-planar YUV matrix hands out
 * matching gray, colour, white-balanced and converted images for its region. Pointer comparisons
 * separate views of the source and cached results from fresh copies, while pixel comparisons
 * against OpenCV check the content. The white-balance tests share one analyzer between frames and
 * derive their expected pixels from its correction. The last tests cover the quality gate, first
 * as a bare threshold function and then through a frame that scores itself on demand.
 */
#include "core/imaging/MatCameraFrame.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "TestImages.h"
#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"

namespace {

using mv::MatCameraFrame;
using mv::MatFrameOptions;

// A text page with coloured patches, so that the chroma planes carry signal.
cv::Mat colourfulPage(cv::Size size) {
    cv::Mat page = testimages::renderTextPage(size);
    cv::rectangle(page, cv::Rect(size.width / 8, size.height / 2, size.width / 4, size.height / 4),
                  cv::Scalar(30, 60, 220), cv::FILLED);
    cv::rectangle(page, cv::Rect(size.width / 2, size.height / 2, size.width / 4, size.height / 4),
                  cv::Scalar(200, 120, 20), cv::FILLED);
    return page;
}

// Bi-planar 4:2:0 buffer of a BGR image: the luma rows, then interleaved
// chroma, V first for NV21 and U first for NV12.
cv::Mat toBiPlanar(const cv::Mat& bgr, bool vFirst) {
    cv::Mat planar;
    cv::cvtColor(bgr, planar, cv::COLOR_BGR2YUV_I420);
    // I420 stores the full U plane and then the full V plane after the luma rows, a quarter of the
    // luma size each. For 640 x 320 that is 51200 samples per plane, so V starts 51200 bytes after
    // U. Width and height must be even for these offsets to hold.
    const int w = bgr.cols, h = bgr.rows, quarter = w * h / 4;
    cv::Mat out(h * 3 / 2, w, CV_8UC1);
    planar.rowRange(0, h).copyTo(out.rowRange(0, h));
    const uint8_t* u = planar.ptr<uint8_t>(h);
    const uint8_t* v = u + quarter;
    uint8_t* chroma = out.ptr<uint8_t>(h);
    for (int i = 0; i < quarter; ++i) {
        chroma[2 * i] = vFirst ? v[i] : u[i];
        chroma[2 * i + 1] = vFirst ? u[i] : v[i];
    }
    return out;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are compared first because cv::norm throws on matrices that do not match, and
    // a test should fail here instead of aborting with an exception.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Records log messages with their level for as long as it lives. The sink captures this object's
// address, so the destructor has to remove it; a later log call would otherwise write into a
// destroyed vector.
class LogCollector {
public:
    LogCollector() {
        qzx::setLogSink([this](int level, const std::string&, const std::string& message) {
            messages.push_back({level, message});
        });
    }
    ~LogCollector() { qzx::setLogSink(nullptr); }
    std::vector<std::pair<int, std::string>> messages;
};

TEST(CameraFrameTest, YuvFrameConvertsWithOpenCv) {
    const cv::Mat bgr = colourfulPage({640, 320});
    const cv::Rect roi(64, 32, 320, 200);
    struct Case {
        mv::YuvChromaOrder order;
        int bgrCode, bgraCode;
    };
    const Case cases[] = {{mv::YuvChromaOrder::VU, cv::COLOR_YUV2BGR_NV21, cv::COLOR_YUV2BGRA_NV21},
                          {mv::YuvChromaOrder::UV, cv::COLOR_YUV2BGR_NV12, cv::COLOR_YUV2BGRA_NV12}};
    for (const auto& c : cases) {
        // The buffer has 480 rows for a 320-row picture, since the chroma adds half the luma
        // height. The frame must report 640 x 320 as its full size, not the size of the matrix it
        // was given.
        const cv::Mat yuv = toBiPlanar(bgr, c.order == mv::YuvChromaOrder::VU);
        MatFrameOptions options;
        options.roi = roi;
        options.isYuv = true;
        options.chromaOrder = c.order;
        MatCameraFrame frame(yuv, options, nullptr, nullptr);
        EXPECT_TRUE(frame.isYuvFrame());
        EXPECT_EQ(frame.fullSize(), cv::Size(640, 320));
        EXPECT_EQ(frame.size(), roi.size());

        EXPECT_TRUE(same(frame.grayImage(), yuv.rowRange(0, 320)(roi)));
        EXPECT_EQ(frame.grayImage().data, yuv.ptr(roi.y, roi.x));  // a view of the luma plane

        // The whole buffer is converted first and the region cut afterwards, so the expected
        // pixels keep the chroma alignment of the full image.
        cv::Mat expectedBgr, expectedBgra;
        cv::cvtColor(yuv, expectedBgr, c.bgrCode);
        cv::cvtColor(yuv, expectedBgra, c.bgraCode);
        // colorImage of a YUV frame has four channels, and bgrImage has three; same() would reject
        // the wrong channel count through its type check.
        EXPECT_TRUE(same(frame.colorImage(), expectedBgra(roi)));
        EXPECT_TRUE(same(frame.bgrImage(), expectedBgr(roi)));
        EXPECT_TRUE(same(frame.bgraImage(), expectedBgra(roi)));
        // The chroma order is honoured: the colours come back close to the page's.
        EXPECT_LT(cv::norm(frame.bgrImage(), bgr(roi), cv::NORM_L1) / (roi.area() * 3.0), 6.0);

        fq::FrameQualityEstimator estimator;
        // The estimator scores the cropped luma, not the full plane, and for this YUV frame the
        // score matches computeQuality with its flag set. The estimator is new in each pass, so no
        // earlier frame can influence the result.
        EXPECT_DOUBLE_EQ(estimator.estimate(frame), fq::FrameQualityEstimator::computeQuality(frame.grayImage(), true));
    }
}

TEST(CameraFrameTest, GrayFrameLayouts) {
    cv::Mat gray;
    mv::convertToGray(colourfulPage({300, 200}), gray, 28);
    MatCameraFrame frame(gray, {}, nullptr, nullptr);
    EXPECT_FALSE(frame.isYuvFrame());
    EXPECT_EQ(frame.grayImage().data, gray.data);
    cv::Mat expected;
    cv::cvtColor(gray, expected, cv::COLOR_GRAY2BGR);
    EXPECT_TRUE(same(frame.bgrImage(), expected));
    // A second frame is used so that colorImage is requested without bgrImage having been built
    // before it; the three-channel result above must not decide the format here.
    MatCameraFrame fresh(gray, {}, nullptr, nullptr);
    cv::cvtColor(gray, expected, cv::COLOR_GRAY2BGRA);
    EXPECT_TRUE(same(fresh.colorImage(), expected));  // 4 channels
    EXPECT_TRUE(same(frame.invertedGrayImage(), 255 - gray));
    // Both calls return the same object, so the inverted image is made once and kept by the frame.
    EXPECT_EQ(&frame.invertedGrayImage(), &frame.invertedGrayImage());
}

TEST(CameraFrameTest, ColourFramesShareTheirSourceAndCoverEveryColumn) {
    // 1283 is odd and leaves 3 columns over after 80 blocks of 16, so a conversion that handled
    // only whole blocks would leave the right edge wrong.
    const cv::Mat bgr = colourfulPage({1283, 301});
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    for (const cv::Mat& source : {bgr, bgra}) {
        MatCameraFrame whole(source, {}, nullptr, nullptr);
        EXPECT_EQ(whole.colorImage().data, source.data);
        cv::Mat expectedGray;
        // The reference comes from the BGR page for both sources, which means the alpha channel of
        // the BGRA source must not affect the gray values.
        mv::convertToGray(bgr, expectedGray, 28);
        EXPECT_TRUE(same(whole.grayImage(), expectedGray));  // all 1283 columns
        EXPECT_TRUE(same(whole.bgrImage(), bgr));
        EXPECT_EQ(whole.bgraImage().channels(), 4);

        // A region reaching past the right and bottom borders is clamped.
        MatFrameOptions options;
        options.roi = cv::Rect(1200, 250, 200, 100);
        MatCameraFrame clamped(source, options, nullptr, nullptr);
        // 1283 - 1200 leaves 83 columns and 301 - 250 leaves 51 rows. The origin stays where it
        // was asked for; only the extent shrinks.
        EXPECT_EQ(clamped.roi(), cv::Rect(1200, 250, 83, 51));
        EXPECT_EQ(clamped.size(), cv::Size(83, 51));
        EXPECT_EQ(clamped.fullSize(), bgr.size());
        // The cropped frame is still a view: its first pixel is the source's pixel at row 250,
        // column 1200.
        EXPECT_EQ(clamped.colorImage().data, source.ptr(250, 1200));
    }
}

TEST(CameraFrameTest, UnusableSourcesLeaveTheFrameEmpty) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    LogCollector log;
    // Sixteen-bit colour is not accepted as a source, even though it has three channels.
    MatCameraFrame wrongDepth(cv::Mat(20, 20, CV_16UC3, cv::Scalar::all(1000)), {}, &analyzer, nullptr);
    MatFrameOptions yuvOptions;
    yuvOptions.isYuv = true;
    // 31 rows cannot be a 4:2:0 buffer: the row count has to be three halves of the picture
    // height, so it must divide by 3.
    MatCameraFrame badYuv(cv::Mat(31, 20, CV_8UC1, cv::Scalar(9)), yuvOptions, &analyzer, nullptr);
    for (MatCameraFrame* frame : {&wrongDepth, &badYuv}) {
        EXPECT_EQ(frame->size(), cv::Size(0, 0));
        EXPECT_TRUE(frame->bgrImage().empty());
        EXPECT_TRUE(frame->grayImage().empty());
        EXPECT_TRUE(frame->invertedGrayImage().empty());
        // An analyzer is present, yet an empty frame has nothing to analyse, so callers must be
        // ready for a null result.
        EXPECT_EQ(frame->whiteBalanceResult(), nullptr);
        EXPECT_TRUE(frame->whiteBalancedImage({1.1f, 1.0f, 1.0f}).empty());
        EXPECT_TRUE(frame->convertedImage(mv::makeGrayConverter(), {1.0f, 1.0f, 1.0f}).empty());
    }
    // Matches level and full text exactly. The two expected messages differ only by the extra
    // "BGR," and a search for a part of the text could mix them up.
    auto count = [&](int level, const std::string& text) {
        return std::count(log.messages.begin(), log.messages.end(), std::make_pair(level, text));
    };
    // Two unusable frames are queried, hence at least two. The count is a lower bound because
    // several getters are called and may report the same problem again.
    EXPECT_GE(count(5, "Neither BGRA, YUV nor grayscale image is set!"), 2);
    EXPECT_GE(count(5, "Neither BGR, BGRA, YUV nor grayscale image is set!"), 2);
}

TEST(CameraFrameTest, WhiteBalancedImagesAreKeyedByTheirFactors) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    const cv::Mat tinted(40, 60, CV_8UC4, cv::Scalar(50, 100, 150, 255));
    MatCameraFrame frame(tinted, {}, &analyzer, nullptr);

    // Factors of exactly 1 give the colour image itself, 4 channels and all.
    EXPECT_EQ(&frame.whiteBalancedImage({1.0f, 1.0f, 1.0f}), &frame.colorImage());

    struct Case {
        mv::WhiteBalanceFactors factors;
        cv::Vec3b expected;  // (m * source) >> 8 with m = roundf(user * correction * 256)
    };
    // For this tint the analyzer's corrections are 1.4, 1 and about 0.867 for B, G and R. First
    // case: 1.2 * 1.4 * 256 rounds to 430, and 430 * 50 >> 8 = 83. Third case: 444 * 150 >> 8 =
    // 260, which is clamped to 255. The last case rounds to the same multipliers as neutral
    // factors would, but it is not exactly 1, so the correction is applied instead of returning
    // the source.
    const Case cases[] = {
        {{1.2f, 1.0f, 1.0f}, {83, 100, 130}},    // m = 430, 256, 222
        {{0.8f, 1.0f, 1.0f}, {56, 100, 130}},    // m = 287
        {{1.0f, 3.0f, 2.0f}, {69, 255, 255}},    // m = 358, 768, 444: clamped
        {{1.00001f, 1.00001f, 1.00001f}, {69, 100, 130}},
    };
    // Keeps addresses across later calls, so images already handed out must not move when the
    // frame stores another one.
    std::vector<const cv::Mat*> made;
    for (const auto& c : cases) {
        const cv::Mat& image = frame.whiteBalancedImage(c.factors);
        ASSERT_EQ(image.type(), CV_8UC3);
        // countNonZero accepts a single channel only, so both images are reshaped to one channel
        // with three times the columns.
        EXPECT_EQ(cv::countNonZero(image.reshape(1) != cv::Mat(image.size(), CV_8UC3, cv::Scalar(c.expected[0], c.expected[1], c.expected[2])).reshape(1)), 0)
            << c.factors[0] << "," << c.factors[1] << "," << c.factors[2];
        made.push_back(&image);
    }
    // Asking again returns the image made with those factors.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(&frame.whiteBalancedImage(cases[i].factors), made[i]);

    MatCameraFrame noAnalyzer(tinted, {}, nullptr, nullptr);
    // Without an analyzer the factors are ignored and the colour image itself comes back, even for
    // factors other than 1.
    EXPECT_EQ(&noAnalyzer.whiteBalancedImage({1.2f, 1.0f, 1.0f}), &noAnalyzer.colorImage());
}

TEST(CameraFrameTest, ConvertedImagesAreKeyedByConverterAndFactors) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    const cv::Mat page = colourfulPage({200, 120});
    MatCameraFrame frame(page, {}, &analyzer, nullptr);
    const mv::WhiteBalanceFactors neutral{1.0f, 1.0f, 1.0f}, warm{1.2f, 1.0f, 0.9f};

    const Ref<mv::PixelConverter> first = mv::makeGrayConverter();
    const Ref<mv::PixelConverter> twin = mv::makeGrayConverter();
    const cv::Mat& a = frame.convertedImage(first, neutral);
    // Two separate converter objects with equal settings share one cached image, so the cache goes
    // by what a converter does and not by its address.
    EXPECT_EQ(&frame.convertedImage(twin, neutral), &a);
    cv::Mat expected;
    mv::convertToGray(page, expected, 28);
    EXPECT_TRUE(same(a, expected));

    // Same hash, other working factors: a new image, not the cached one.
    const Ref<mv::PixelConverter> adjusted = mv::makeGrayConverter();
    // A weight of 256 is exactly one after the shift by 8, so the result must equal the green
    // channel without any rounding difference.
    adjusted->setFactors(0, 256, 0);
    const cv::Mat& green = frame.convertedImage(adjusted, neutral);
    EXPECT_NE(&green, &a);
    cv::Mat expectedGreen;
    cv::extractChannel(page, expectedGreen, 1);
    EXPECT_TRUE(same(green, expectedGreen));

    // Other factors: converted from the matching white-balanced image.
    const cv::Mat& warmGray = frame.convertedImage(first, warm);
    EXPECT_NE(&warmGray, &a);
    mv::convertToGray(frame.whiteBalancedImage(warm), expected, 28);
    EXPECT_TRUE(same(warmGray, expected));
    // With no converter the white-balanced image itself is returned, not a copy.
    EXPECT_EQ(&frame.convertedImage(nullptr, warm), &frame.whiteBalancedImage(warm));
}

TEST(CameraFrameTest, EachFrameKeepsItsOwnWhiteBalanceResult) {
    mv::WhiteBalanceAnalyzer analyzer(0.01f);
    MatCameraFrame tinted(cv::Mat(40, 40, CV_8UC3, cv::Scalar(50, 100, 150)), {}, &analyzer, nullptr);
    MatCameraFrame neutral(cv::Mat(40, 40, CV_8UC3, cv::Scalar(90, 90, 90)), {}, &analyzer, nullptr);
    // Both frames use the same analyzer, so the pointer taken here must stay valid and unchanged
    // after the second frame has been analysed. That is why the values behind it are read only at
    // the end.
    const WhiteBalanceAnalysisResult* first = tinted.whiteBalanceResult();
    ASSERT_NE(first, nullptr);
    // Every second pixel in both directions gives 10 x 10 = 100 samples.
    EXPECT_EQ(first->pixelCount_, 100u);  // every second pixel of the centred 20 x 20 region
    ASSERT_NE(neutral.whiteBalanceResult(), nullptr);
    EXPECT_DOUBLE_EQ(neutral.whiteBalanceResult()->factorB_, 1.0);
    EXPECT_EQ(tinted.whiteBalanceResult(), first);
    EXPECT_NEAR(first->factorB_, 1.4, 1e-6);
    EXPECT_EQ(first->meanR_, 150);
}

TEST(CameraFrameTest, QualityThresholds) {
    struct Case {
        double quality;
        bool focused;
        bool inMemory, live;
    };
    // The limits are strict: in-memory frames need more than 60, or more than 30 when focused;
    // live frames need more than 30, or more than 15 when focused. A negative score means "not
    // scored" and leaves the decision to the focus flag, while 0 counts as a real, failing score.
    const Case cases[] = {
        {-1, false, false, false}, {-1, true, true, true},     // no score: the focus flag
        {60, false, false, true},  {60, true, true, true},     {60.01, false, true, true},
        {30, false, false, false}, {30, true, false, true},    {30.01, true, true, true},
        {15, true, false, false},  {15.01, true, false, true}, {0, true, false, false},
        {std::nan(""), true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mv::passesQualityThresholds(c.quality, c.focused, mv::kInMemoryFrameQuality), c.inMemory)
            << c.quality << " focused " << c.focused;
        EXPECT_EQ(mv::passesQualityThresholds(c.quality, c.focused, mv::kLiveFrameQuality), c.live)
            << c.quality << " focused " << c.focused;
    }
}

TEST(CameraFrameTest, QualityGateOfTheMatrixFrame) {
    const cv::Mat flat(48, 64, CV_8UC1, cv::Scalar(128));
    struct Case {
        bool still, shaking, focused;
        double quality;
        bool expected;
    };
    // The order of the checks shows in the first two rows: still image first, then shaking, and
    // only then the score. The remaining rows follow the in-memory limits, not the live ones.
    const Case cases[] = {
        {true, true, false, 0, true},     // a still image passes, even shaking
        {false, true, true, 100, false},  // a shaking frame fails
        {false, false, false, 61, true},  {false, false, false, 60, false},
        {false, false, true, 31, true},   {false, false, true, 30, false},
        {false, false, true, -1, true},   {false, false, false, -1, false},
    };
    for (const auto& c : cases) {
        MatFrameOptions options;
        options.isStillImage = c.still;
        options.isShaking = c.shaking;
        options.isFocused = c.focused;
        MatCameraFrame frame(flat, options, nullptr, nullptr);
        frame.setQuality(c.quality);
        EXPECT_EQ(frame.isGoodQuality(), c.expected) << c.still << c.shaking << c.focused << " " << c.quality;
    }

    // With an estimator the gate scores the frame first, once.
    fq::FrameQualityEstimator estimator(1);
    const cv::Mat page = testimages::renderTextPage({640, 480});
    cv::Mat blurred;
    cv::GaussianBlur(page, blurred, cv::Size(), 6.0);
    MatCameraFrame sharp(page, {}, nullptr, &estimator);
    MatCameraFrame soft(blurred, {}, nullptr, &estimator);
    // A frame starts with a negative quality, which marks it as not scored yet. isGoodQuality
    // below fills it in, so this line has to come first.
    EXPECT_LT(sharp.quality(), 0);
    EXPECT_TRUE(sharp.isGoodQuality());
    EXPECT_DOUBLE_EQ(sharp.quality(), fq::FrameQualityEstimator::computeQuality(page, false));
    EXPECT_FALSE(soft.isGoodQuality());
    EXPECT_GE(soft.quality(), 0);
    soft.setQuality(12.5);
    soft.estimateQuality();
    // An existing score is kept: estimateQuality does not replace the 12.5 set by hand.
    EXPECT_EQ(soft.quality(), 12.5);
}

}  // namespace
