/*
 * Checks the geometry behind dewarping with hand-worked integer cases: whether a quadrangle lies
 * in an image, the size it is dewarped to, how a relative part of a document is cut out, and how
 * OCR character boxes become displayable points. Results are compared exactly, so a change in
 * where a division or square root is cut to an integer shows up as a failure.
 */
#include "recognition/detectors/DocumentGeometry.h"

#include <gtest/gtest.h>

namespace qzx {
namespace {

Quadrangle box(int x, int y, int w, int h) { return Quadrangle::fromPoints({x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}); }

// One corner moves while the other three stay well inside, so the answer hangs on that corner. The
// range is half open: -10 passes on the low side, but 640 + 10 = 650 and 480 + 10 = 490 already
// fail.
TEST(DocumentGeometryTest, InsideImageAllowsTenPixels) {
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{-10, 50, true}, {-11, 50, false}, {649, 50, true}, {650, 50, false},
                 {50, -10, true}, {50, -11, false}, {50, 489, true}, {50, 490, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const Quadrangle q = Quadrangle::fromPoints({c.x, c.y}, {100, 10}, {10, 100}, {100, 100});
        EXPECT_EQ(isQuadInsideImage(640, 480, q), c.inside);
    }
}

// h2000 is the height at which the width is 2000, here 2000 x 100 / 400 = 500; the smaller of it
// and the wanted height is used. Fractions are cut at both steps: 856 x 540 gives 1261.7, so 1261,
// and then 1261 x 856 / 540 = 1998.9, so 1998.
TEST(DocumentGeometryTest, DewarpSizes) {
    const struct {
        Quadrangle quad;
        int wanted;
        int width, height;
    } cases[] = {
        {box(10, 20, 400, 100), 100, 400, 100},
        {box(10, 20, 400, 100), 1000, 2000, 500},  // h2000 = 500 below the wanted height
        // A 400 x 100 quadrangle at the preset heights: every one exceeds h2000.
        {box(0, 0, 400, 100), 530, 2000, 500},
        {box(0, 0, 400, 100), 2920, 2000, 500},
        // A card of 856 x 540: h2000 = 1261.
        {box(0, 0, 856, 540), 530, 840, 530},
        {box(0, 0, 856, 540), 1030, 1632, 1030},
        {box(0, 0, 856, 540), 2920, 1998, 1261},
        // Wider than 2000 at the wanted height: h2000 = 66 and 66 x 3000 / 100.
        {box(0, 0, 3000, 100), 100, 1980, 66},
        // Sides measured along each edge and halved after the sum: (401 + 399) / 2.
        {Quadrangle::fromPoints({0, 0}, {401, 0}, {0, 100}, {399, 101}), 100, 400, 100},
        {Quadrangle(), 100, 0, 0},
        {box(5, 5, 0, 0), 530, 0, 0},
        {box(0, 0, 400, 100), -1, 0, 0},  // a height that is not set
        {box(0, 0, 400, 100), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << " " << c.width << "x" << c.height);
        const DewarpGeometry g = dewarpSizeFromQuad(c.wanted, c.quad);
        // The source comes back unchanged even where the target is 0 x 0.
        EXPECT_EQ(g.source, c.quad);
        EXPECT_EQ(g.target, Quadrangle::fromSize(c.width, c.height));
    }
}

// The fractions are left, top, width and height of the document: 100 + 0.25 x 800 = 300 and 200 +
// 0.5 x 400 = 400. The 400 x 100 cut at height 50 becomes 200 wide.
TEST(DocumentGeometryTest, LocationQuadCutsTheDocument) {
    const Quadrangle doc = box(100, 200, 800, 400);
    const DewarpGeometry g = locationQuad({0.25f, 0.5f, 0.5f, 0.25f}, 50, doc);
    EXPECT_EQ(g.source, box(300, 400, 400, 100));
    EXPECT_EQ(g.target, Quadrangle::fromSize(200, 50));
}

TEST(DocumentGeometryTest, PointsFromAnOcrResult) {
    ocr::OcrResult result;
    result.transform_ = cv::Matx33d(2, 0, 5, 0, 2, 7, 0, 0, 1);
    EXPECT_TRUE(makePointsDetectionFromOcrResult(result).points.empty());

    ocr::OcrLine line;
    for (const ocr::Box& b : {ocr::Box{10, 20, 7, 9}, ocr::Box{30, 40, 4, 3}, ocr::Box{32760, 0, 20, 0}}) {
        ocr::CharWithVariants c;
        c.char_.box = b;
        line.chars_.push_back(c);
    }
    ocr::OcrBlock block;
    block.lines_.push_back(line);
    result.blocks_.push_back(block);
    const DisplayablePoints p = makePointsDetectionFromOcrResult(result);
    // A point is the box's centre with halves cut off: 10 + 7 / 2 = 13. 32760 + 10 = 32770 wraps
    // to -32766.
    EXPECT_EQ(p.points, (std::vector<cv::Point>{{13, 24}, {32, 41}, {-32766, 0}}));  // 16-bit sums wrap
    EXPECT_EQ(p.transform, result.transform_);
    EXPECT_EQ(p.detectionCode, 1);
    EXPECT_EQ(p.detectionStatus, 1);
    EXPECT_EQ(p.pointsFlag, 1);
}

}  // namespace
}  // namespace qzx
