#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "recognition/detectors/DocumentEdges.h"

namespace qzx {
namespace {

// A card of gray level `inside` covering pixels 200..999 x 150..649 of a
// 1280 x 800 image of level `outside`, its border softened as a lens does.
cv::Mat card(int inside, int outside) {
    cv::Mat gray(800, 1280, CV_8UC1, cv::Scalar(outside));
    cv::rectangle(gray, cv::Rect(200, 150, 800, 500), cv::Scalar(inside), cv::FILLED);
    cv::GaussianBlur(gray, gray, cv::Size(0, 0), 1.0);
    return gray;
}

TEST(DocumentEdges, SidesMovedOffTheCardComeBackToItsBorder) {
    struct Case {
        const char* name;
        int inside, outside;
        double contrast;
    };
    // The border lies between pixels 199 and 200 (x), 999 and 1000, 149 and
    // 150 (y), 649 and 650; the sides are handed over up to 4 pixels off it.
    const Quadrangle off({203, 147}, {996, 153}, {197, 653}, {1003, 646});
    for (const Case& c : {Case{"light card", 200, 60, 140.0}, Case{"dark card", 40, 180, -140.0}}) {
        const std::optional<DocumentEdges> edges = measureDocumentEdges(card(c.inside, c.outside), off);
        ASSERT_TRUE(edges.has_value()) << c.name;
        for (double contrast : edges->contrast) EXPECT_NEAR(contrast, c.contrast, 0.5) << c.name;
        EXPECT_TRUE(isDocumentBorder(*edges)) << c.name;
        const cv::Point2f truth[4] = {{199.5f, 149.5f}, {999.5f, 149.5f}, {199.5f, 649.5f}, {999.5f, 649.5f}};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(edges->refined.points_[k].x, truth[k].x, 0.6) << c.name << " corner " << k;
            EXPECT_NEAR(edges->refined.points_[k].y, truth[k].y, 0.6) << c.name << " corner " << k;
        }
    }
}

TEST(DocumentEdges, LinesDrawnOnASurfaceAreNoBorder) {
    // The same rectangle drawn with 3-pixel lines, as traces on a board: the
    // surface is the same on both sides of every side.
    cv::Mat gray(800, 1280, CV_8UC1, cv::Scalar(70));
    cv::rectangle(gray, cv::Rect(200, 150, 800, 500), cv::Scalar(190), 3);
    const std::optional<DocumentEdges> edges =
        measureDocumentEdges(gray, Quadrangle({200, 150}, {1000, 150}, {200, 650}, {1000, 650}));
    ASSERT_TRUE(edges.has_value());
    for (double contrast : edges->contrast) EXPECT_NEAR(contrast, 0.0, 0.5);
    EXPECT_FALSE(isDocumentBorder(*edges));
    // Sides without a border are not moved.
    EXPECT_EQ(edges->refined, Quadrangle({200, 150}, {1000, 150}, {200, 650}, {1000, 650}));
}

TEST(DocumentEdges, BorderNeedsTwelveGrayLevels) {
    const Quadrangle on({200, 150}, {1000, 150}, {200, 650}, {1000, 650});
    for (const auto& [inside, border] : {std::pair{111, false}, std::pair{112, true}, std::pair{88, true}}) {
        const std::optional<DocumentEdges> edges = measureDocumentEdges(card(inside, 100), on);
        ASSERT_TRUE(edges.has_value()) << inside;
        EXPECT_EQ(isDocumentBorder(*edges), border) << inside;
    }
    // A side shorter than 16 pixels is not measured.
    EXPECT_FALSE(measureDocumentEdges(card(200, 60), Quadrangle({200, 150}, {215, 150}, {200, 650}, {215, 650})));
    EXPECT_FALSE(measureDocumentEdges(cv::Mat(), on));
}

}  // namespace
}  // namespace qzx
