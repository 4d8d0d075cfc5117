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

TEST(DocumentEdges, ReachAndBandsFollowTheShortestSide) {
    // About 800 x 500 pixels: the edge is looked for within 0.015 of the
    // shortest side of a side (7.4 to 7.6 pixels here), and the regions are
    // compared over bands of 0.02 x 500 = 10 pixels that start reach + 1
    // pixels from it. The gradient's peak is about a pixel wide, so the
    // cases keep a pixel clear of the reach.
    const cv::Mat soft = card(200, 60);
    struct Case {
        short top;   // row of the side handed over; the edge lies at 149.5
        bool moved;  // brought back onto the edge
    };
    for (const Case& c : {Case{155, true}, Case{158, false}, Case{143, true}, Case{140, false}}) {
        const std::optional<DocumentEdges> edges =
            measureDocumentEdges(soft, Quadrangle({200, c.top}, {1000, c.top}, {200, 650}, {1000, 650}));
        ASSERT_TRUE(edges.has_value()) << c.top;
        const int y = edges->refined.upperLeft().y;
        if (c.moved) EXPECT_TRUE(y == 149 || y == 150) << c.top << " -> " << y;
        else EXPECT_EQ(y, c.top);
    }
    // A corner network's sides are looked for further off: 0.035 of the
    // shortest side, 17.2 pixels for a side at row 160, 16.8 at row 169.
    for (const Case& c : {Case{160, true}, Case{169, false}}) {
        const std::optional<DocumentEdges> edges = measureDocumentEdges(
            soft, Quadrangle({200, c.top}, {1000, c.top}, {200, 650}, {1000, 650}), kNetworkSideReach);
        ASSERT_TRUE(edges.has_value()) << c.top;
        const int y = edges->refined.upperLeft().y;
        if (c.moved) EXPECT_TRUE(y == 149 || y == 150) << c.top << " -> " << y;
        else EXPECT_EQ(y, c.top);
    }

    // A sharp card with a stripe of level 100 along its top, rows 150 to
    // 159: the inner band's samples lie at rows 158.5 to 167.5, so they read
    // 100, 150 (half stripe, half card) and eight times 200: a mean of 185
    // against 60 outside.
    cv::Mat sharp(800, 1280, CV_8UC1, cv::Scalar(60));
    cv::rectangle(sharp, cv::Rect(200, 150, 800, 500), cv::Scalar(200), cv::FILLED);
    cv::rectangle(sharp, cv::Rect(200, 150, 800, 10), cv::Scalar(100), cv::FILLED);
    const std::optional<DocumentEdges> striped =
        measureDocumentEdges(sharp, Quadrangle({200, 150}, {1000, 150}, {200, 650}, {1000, 650}));
    ASSERT_TRUE(striped.has_value());
    EXPECT_NEAR(striped->contrast[0], 125.0, 1e-3);
    for (std::size_t k = 1; k < 4; ++k) EXPECT_NEAR(striped->contrast[k], 140.0, 1e-3) << k;
}

TEST(DocumentEdges, SmallOutlinesReachThreePixels) {
    // A 100 x 60 card: 0.015 x 60 is under a pixel, so the edge is looked
    // for 3 pixels either side (an edge 1.5 pixels off is found, 4.5 not).
    cv::Mat gray(300, 400, CV_8UC1, cv::Scalar(60));
    cv::rectangle(gray, cv::Rect(100, 100, 100, 60), cv::Scalar(200), cv::FILLED);
    cv::GaussianBlur(gray, gray, cv::Size(0, 0), 0.7);
    for (const auto& [top, moved] : {std::pair<short, bool>{101, true}, std::pair<short, bool>{104, false}}) {
        const std::optional<DocumentEdges> edges =
            measureDocumentEdges(gray, Quadrangle({100, top}, {200, top}, {100, 160}, {200, 160}));
        ASSERT_TRUE(edges.has_value()) << top;
        const int y = edges->refined.upperLeft().y;
        if (moved) EXPECT_TRUE(y == 99 || y == 100) << top << " -> " << y;
        else EXPECT_EQ(y, top);
    }
    // The smallest side measured is 16 pixels.
    EXPECT_TRUE(measureDocumentEdges(gray, Quadrangle({100, 100}, {116, 100}, {100, 160}, {116, 160})));
    EXPECT_FALSE(measureDocumentEdges(gray, Quadrangle({100, 100}, {115, 100}, {100, 160}, {115, 160})));
}

TEST(DocumentEdges, AnEdgeMustRiseAQuarterOfTheSidesContrast) {
    // Across a border of 140 levels blurred by sigma s, the step over two
    // pixels is 140 x erf(1 / (s sqrt 2)): 39 at s = 2.8, over a quarter of
    // the contrast (35), and 31 at s = 3.6, under it; there the side stays.
    for (const auto& [sigma, moved] : {std::pair{2.8, true}, std::pair{3.6, false}}) {
        cv::Mat gray(800, 1280, CV_8UC1, cv::Scalar(60));
        cv::rectangle(gray, cv::Rect(200, 150, 800, 500), cv::Scalar(200), cv::FILLED);
        cv::GaussianBlur(gray, gray, cv::Size(0, 0), sigma);
        const std::optional<DocumentEdges> edges =
            measureDocumentEdges(gray, Quadrangle({200, 154}, {1000, 154}, {200, 650}, {1000, 650}));
        ASSERT_TRUE(edges.has_value()) << sigma;
        EXPECT_TRUE(isDocumentBorder(*edges)) << sigma;
        const int y = edges->refined.upperLeft().y;
        if (moved) EXPECT_TRUE(y == 149 || y == 150) << sigma << " -> " << y;
        else EXPECT_EQ(y, 154) << sigma;
    }
}

}  // namespace
}  // namespace qzx
