/*
 * Runs the whole document detector, from frame to quadrangles, on a built edge model instead of
 * the resource file. The suite saves that model once into a temporary directory, and each test
 * binds it anew and unbinds it afterwards. Drawn cards go through run() and come back as corners,
 * while blank, cancelled and unusable frames have to leave the result empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "core/runtime/Allocator.h"
#include "core/runtime/Log.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/networks/DocumentDetectorEdgeModel.h"
#include "ocr/deep/networks/DocumentDetectorNetwork.h"

namespace ocr {
namespace document_detector_network_test {

namespace fs = std::filesystem;

class DocumentDetectorNetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("document_detector_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const std::string path = (dir_ / (std::string(deepModelInfo(DeepModelId::DocumentDetector).fileName) + ".strop")).string();
        ASSERT_TRUE(documentDetectorEdgeModel().save(path));
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    void SetUp() override { ASSERT_TRUE(bindDocumentDetectorModel(dir_.c_str(), std::strlen(dir_.c_str()))); }
    void TearDown() override {
        while (isDeepModelBound(DeepModelId::DocumentDetector)) unbindDeepModel(DeepModelId::DocumentDetector);
        qzx::setLogSink(nullptr);
    }

    // A bright card (220) on a dark frame (40), its corners TL, TR, BR, BL.
    static cv::Mat card(int rows, int cols, const std::vector<cv::Point2f>& corners) {
        cv::Mat frame(rows, cols, CV_8UC1, cv::Scalar(40));
        std::vector<cv::Point> poly;
        // The corners are passed in sixteenths of a pixel, matching the shift of 4 below: 150
        // becomes 2400.
        for (const cv::Point2f& p : corners) poly.emplace_back(int(std::lround(p.x * 16)), int(std::lround(p.y * 16)));
        cv::fillConvexPoly(frame, poly, cv::Scalar(220), cv::LINE_AA, 4);
        return frame;
    }

    static std::vector<DocumentQuad> run(const cv::Mat& frame, const std::atomic<bool>* cancel = nullptr) {
        // Starting with one entry shows that the pass clears the vector even when it finds nothing
        // or stops early.
        std::vector<DocumentQuad> result(1);  // emptied by the pass
        runDocumentDetectorNetwork(result, frame.data,
                                   packImage(uint16_t(frame.rows), uint16_t(frame.cols), uint16_t(frame.step)), cancel);
        return result;
    }

    static inline fs::path dir_;
};

TEST_F(DocumentDetectorNetworkTest, FindsACardInPerspective) {
    struct Case {
        int rows, cols;
        std::vector<cv::Point2f> corners;
    };
    const Case cases[] = {
        {480, 640, {{150, 100}, {500, 130}, {480, 380}, {130, 350}}},
        {480, 640, {{60, 40}, {590, 60}, {600, 440}, {40, 420}}},
        {1080, 1920, {{500, 200}, {1500, 260}, {1450, 900}, {450, 860}}},
    };
    for (const Case& c : cases) {
        const std::vector<DocumentQuad> quads = run(card(c.rows, c.cols, c.corners));
        ASSERT_FALSE(quads.empty()) << c.cols << "x" << c.rows;
        for (int i = 0; i < 4; ++i) {
            // Corners are stored as x, y pairs. At 1920 columns one map column spans about 5 frame
            // pixels, so the limit of 8 is less than two map columns there.
            EXPECT_NEAR(quads[0].corners[2 * i], c.corners[i].x, 8.0f) << c.cols << " corner " << i;
            EXPECT_NEAR(quads[0].corners[2 * i + 1], c.corners[i].y, 8.0f) << c.cols << " corner " << i;
        }
    }
}

TEST_F(DocumentDetectorNetworkTest, MapOfAnEmptyFrameIsTheBias) {
    const cv::Mat blank(480, 640, CV_8UC1, cv::Scalar(0));
    const std::vector<float> map = documentDetectorMap(blank.data, packImage(480, 640), nullptr);
    ASSERT_EQ(map.size(), 289u * 385u);
    // On a black frame only the bias of -1.5 reaches the logistic function, giving about 0.182.
    // The last value checked lies in row 288, just below the 288 scaled rows, so the padding must
    // give the same.
    const float want = 1.0f / (1.0f + std::exp(1.5f));
    EXPECT_NEAR(map[0], want, 1e-6f);
    EXPECT_NEAR(map[289 * 385 - 1], want, 1e-6f);
    EXPECT_TRUE(run(blank).empty());
}

TEST_F(DocumentDetectorNetworkTest, CancelOnEntryLeavesNothing) {
    const cv::Mat frame = card(480, 640, {{150, 100}, {500, 130}, {480, 380}, {130, 350}});
    // Without this first pass, growth of the arena could change the counters compared below.
    run(frame);  // grows the arena to its peak first
    std::vector<std::string> lines;
    qzx::setLogSink([&](int level, const std::string& header, const std::string& message) {
        lines.push_back(std::to_string(level) + " " + header + " " + message);
    });
    const qzx::allocator::Stats before = qzx::allocator::stats();
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(run(frame, &cancel).empty());
    const qzx::allocator::Stats after = qzx::allocator::stats();
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(after.blockCount, before.blockCount);
    EXPECT_EQ(after.userCount, before.userCount);
    // The same line as every network pass writes when it is cancelled.
    EXPECT_EQ(lines, std::vector<std::string>{"3 [W] func [line::64] Aborting because the user has cancelled the process"});
}

TEST_F(DocumentDetectorNetworkTest, UnusableFramesGiveNothing) {
    std::vector<uint8_t> pixels(65535 * 2, 200);
    std::vector<DocumentQuad> result(2);
    // The detector's packing of 16-bit sizes, not the reading network's of the same name.
    const auto pack = [](uint16_t rows, uint16_t cols, uint16_t step = 0) { return packImage(rows, cols, step); };
    // In turn: a scaled height of 0, an empty frame, an input taller than 65535 rows, and a step
    // of 200 bytes that is shorter than the 300 columns.
    for (uint64_t image : {pack(1, 640), pack(0, 0), pack(65535, 2), pack(100, 300, 200)}) {
        runDocumentDetectorNetwork(result, pixels.data(), image, nullptr);
        EXPECT_TRUE(result.empty()) << std::hex << image;
        // Refilled so that each case has something to clear.
        result.resize(2);
    }
    unbindDeepModel(DeepModelId::DocumentDetector);
    const cv::Mat frame = card(480, 640, {{150, 100}, {500, 130}, {480, 380}, {130, 350}});
    EXPECT_TRUE(run(frame).empty());
}

TEST(Logistic, GroupsAndTail) {
    // Four values in the group of four, two in the tail.
    float v[6] = {0.0f, 100.0f, -100.0f, 2.0f, -100.0f, 0.0f};
    logisticInPlace(v, 6);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 1.0f);
    // The group of four gives a tiny positive value for -100, while the tail gives exactly 0, so a
    // value's last bits may depend on its position. In float, exp(100) overflows to infinity, and
    // 1 / (1 + infinity) is 0.
    EXPECT_GT(v[2], 0.0f);
    EXPECT_LT(v[2], 1e-37f);
    EXPECT_FLOAT_EQ(v[3], 1.0f / (1.0f + std::exp(-2.0f)));
    EXPECT_EQ(v[4], 0.0f);
    EXPECT_EQ(v[5], 0.5f);
}

}  // namespace document_detector_network_test
}  // namespace ocr
