/*
 * Checks the path from a grey image to sampled modules: thresholding, the perspective mapping from
 * module to pixel coordinates, and the sampler that reads one bit per module. The mapping is
 * compared with OpenCV's homography, and the sampler is run on symbols that were encoded, rendered
 * and warped here, so the right answer is known module by module. The white border finder is tried
 * on rendered Data Matrix symbols whose pixel bounds are recorded when they are placed. A table of
 * character set values is checked as well; it has no part in the image path.
 */
#include "barcode/common/Binarizer.h"
#include "barcode/common/CharacterSet.h"
#include "barcode/common/ModuleGridSampler.h"
#include "barcode/common/WhiteBorderFinder.h"

#include "ZintSymbols.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using namespace qzx::barcode;

namespace {

// The list must hold at least four points. Their order is kept, so two quads that are mapped onto
// each other have to name their corners in the same order.
Quad quadOf(const std::vector<cv::Point2f>& p) {
    return {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y};
}

TEST(ProjectiveTransformTest, AgreesWithAnIndependentHomography) {
    const std::vector<cv::Point2f> source = {{3.5f, 3.5f}, {17.5f, 3.5f}, {14.5f, 14.5f}, {3.5f, 17.5f}};
    const std::vector<std::vector<cv::Point2f>> destinations = {
        {{70, 60}, {330, 95}, {300, 340}, {55, 300}},    // perspective
        {{50, 40}, {250, 80}, {230, 280}, {30, 240}},    // parallelogram (affine)
        {{300, 50}, {320, 300}, {60, 310}, {40, 70}},    // turned by about a quarter
    };
    for (const auto& dst : destinations) {
        const ProjectiveTransform t = ProjectiveTransform::mapQuadToQuad(quadOf(source), quadOf(dst));
        const cv::Mat h = cv::getPerspectiveTransform(source, dst);
        // The 15 by 15 positions reach beyond the source quad, which covers 3.5 to 17.5, so
        // extrapolated points are compared too.
        for (float y = 0; y <= 21; y += 1.5f) {
            for (float x = 0; x <= 21; x += 1.5f) {
                float mx = x, my = y;
                t.mapPoint(mx, my);
                std::vector<cv::Point2f> in = {{x, y}}, out;
                cv::perspectiveTransform(in, out, h);
                // The tolerance grows with the coordinate because float error does: about 0.002
                // near zero and 0.6 at 300.
                ASSERT_NEAR(mx, out[0].x, 2e-3f * (1 + std::abs(out[0].x)));
                ASSERT_NEAR(my, out[0].y, 2e-3f * (1 + std::abs(out[0].y)));
            }
        }
    }

    // The unit square onto itself is the identity; a quad onto itself maps
    // every point onto itself.
    const ProjectiveTransform unit = ProjectiveTransform::mapUnitSquareToQuad(0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_EQ(unit.a11, 1.0f);
    EXPECT_EQ(unit.a22, 1.0f);
    EXPECT_EQ(unit.a33, 1.0f);
    EXPECT_EQ(unit.a12, 0.0f);
    EXPECT_EQ(unit.a31, 0.0f);
    const Quad q = quadOf(destinations[0]);
    const ProjectiveTransform self = ProjectiveTransform::mapQuadToQuad(q, q);
    std::vector<float> points = {0, 0, 100, 200, 331.5f, 17.25f};
    const std::vector<float> before = points;
    // The list holds x and y in turn and is overwritten in place, hence the copy taken before.
    self.mapPoints(points);
    for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i], before[i], 1e-2f * (1 + before[i]));
}

TEST(ModuleGridSamplerTest, ClampsPointsWithinOnePixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        bool ok;
        float cx, cy;
    };
    // The cases turn on the coordinate cut towards zero. At width 100, -1.2 becomes -1, one pixel
    // out, and is pulled to 0; -2.0 is two out and refused. 99.7 is already inside and keeps its
    // fraction, while 100.9 is moved to 99. NaN, the infinities and -3e9 have no 32-bit integer
    // value, so they must be refused rather than converted.
    const Case cases[] = {
        {-1.0f, 5.3f, true, 0.0f, 5.3f},  {-1.2f, 5.0f, true, 0.0f, 5.0f}, {-2.0f, 5.0f, false, 0, 0},
        {-0.5f, 5.0f, true, -0.5f, 5.0f}, {99.7f, 5.0f, true, 99.7f, 5.0f}, {100.0f, 5.0f, true, 99.0f, 5.0f},
        {100.9f, 5.0f, true, 99.0f, 5.0f}, {101.0f, 5.0f, false, 0, 0},     {5.0f, 50.5f, true, 5.0f, 49.0f},
        {5.0f, 51.0f, false, 0, 0},       {nan, 5.0f, false, 0, 0},        {5.0f, -inf, false, 0, 0},
        {inf, 5.0f, false, 0, 0},         {-3e9f, 5.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> p = {c.x, c.y};
        const Result<void> r = ModuleGridSampler::clampSamplePoints(100, 50, p);
        EXPECT_EQ(r.ok(), c.ok) << c.x << "," << c.y;
        // The coordinates are compared after success alone; a refused list has no promised
        // content.
        if (c.ok && r.ok()) {
            EXPECT_FLOAT_EQ(p[0], c.cx);
            EXPECT_FLOAT_EQ(p[1], c.cy);
        }
    }
    // Every point is examined, not only the ends of the list.
    std::vector<float> list = {1, 1, 2, 2, -5, 3, 4, 4};
    EXPECT_FALSE(ModuleGridSampler::clampSamplePoints(100, 50, list).ok());
}

TEST(ModuleGridSamplerTest, EdgePositionsAndDimensionsAreBounded) {
    BitGrid image(10);
    // With the whole image dark, a light module can only come from a position outside it.
    ASSERT_TRUE(image.fillRegion(0, 0, 10, 10).ok());
    struct Case {
        float centreX;  // where module (0, 0) lands
        bool ok, dark;
    };
    // 9.4 has column 9 as its nearest pixel and reads dark. 9.7 is accepted, but its nearest
    // column is 10, outside the image, so the module reads light. -1.5 is within the tolerance and
    // reads dark from the edge, while 12.0 is too far out and fails the whole call.
    for (const Case& c : {Case{9.4f, true, true}, Case{9.7f, true, false}, Case{-0.6f, true, true},
                          Case{-1.5f, true, true}, Case{12.0f, false, false}}) {
        // Module centre (0.5, 0.5) moved to (centreX, 5).
        const ProjectiveTransform shift(1, 0, c.centreX - 0.5f, 0, 1, 4.5f, 0, 0, 1);
        const Result<CountedHandle<BitGrid>> g = ModuleGridSampler::sampleModules(image, 1, shift);
        // Asserted rather than expected, since the values read further down exist only if both
        // calls agree with the table.
        ASSERT_EQ(g.ok(), c.ok) << c.centreX;
        // One module alone, as the grid samples it.
        const Result<bool> one = ModuleGridSampler::sampleModule(image, 0, 0, shift);
        ASSERT_EQ(one.ok(), c.ok) << c.centreX;
        if (c.ok) {
            EXPECT_EQ(g.value()->get(0, 0), c.dark) << c.centreX;
            EXPECT_EQ(one.value(), c.dark) << c.centreX;
        }
    }
    const ProjectiveTransform identity;
    // The dimension has to lie between 1 and kMaxDimension; these two calls stand just outside
    // either end.
    EXPECT_FALSE(ModuleGridSampler::sampleModules(image, 0, identity).ok());
    EXPECT_FALSE(ModuleGridSampler::sampleModules(image, ModuleGridSampler::kMaxDimension + 1, identity).ok());
    const ProjectiveTransform degenerate(0, 0, 0, 0, 0, 0, 0, 0, 0);  // every point maps to NaN
    EXPECT_FALSE(ModuleGridSampler::sampleModules(image, 3, degenerate).ok());
}

TEST(ModuleGridSamplerTest, WarpedSymbolIsSampledBackExactly) {
    const symbols::Modules qr = symbols::encode(BARCODE_QRCODE, "HELLO", 2, 1);
    // The corner lists and loops below are written for 21 modules, so another symbol size must
    // stop the test here.
    ASSERT_EQ(qr.width, 21);
    ASSERT_EQ(qr.height, 21);
    const int px = 10, quiet = 4;
    const cv::Mat flat = symbols::render(qr, px, quiet);
    // Pixel centres sit on integers, so the symbol spans [39.5, 249.5].
    const float lo = quiet * px - 0.5f, hi = (quiet + qr.width) * px - 0.5f;
    // Corners run top-left, top-right, bottom-right, bottom-left, in step with moduleCorners. The
    // image warp and the module mapping therefore describe the same placement, one starting from
    // pixels and the other from modules.
    const std::vector<cv::Point2f> corners = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    const std::vector<cv::Point2f> moduleCorners = {{0, 0}, {21, 0}, {21, 21}, {0, 21}};

    const std::vector<std::vector<cv::Point2f>> quads = {
        {{70, 60}, {330, 95}, {300, 340}, {55, 300}},
        {{50, 40}, {250, 80}, {230, 280}, {30, 240}},
        {{330, 60}, {340, 330}, {80, 350}, {60, 75}},
        {{120, 90}, {280, 110}, {340, 330}, {60, 300}},
    };
    for (const auto& quad : quads) {
        cv::Mat warped;
        // Pixels outside the flat image are filled with white, which extends the quiet zone
        // instead of adding a dark frame.
        cv::warpPerspective(flat, warped, cv::getPerspectiveTransform(corners, quad), cv::Size(400, 400),
                            cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        // A light gradient on top, so that thresholding has to be local.
        for (int y = 0; y < warped.rows; ++y) {
            for (int x = 0; x < warped.cols; ++x) {
                // The factor runs from 0.3 at the left to 1.0 at column 399, so white falls to
                // about 76 on the left. A fixed threshold of 128 would turn that background dark.
                warped.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(warped.at<uint8_t>(y, x) * (0.3 + 0.7 * x / 399.0));
            }
        }
        LocalBlockBinarizer binarizer(makeCounted<MatLuminanceView>(warped));
        const Result<CountedHandle<BitGrid>> image = binarizer.blackGrid();
        ASSERT_TRUE(image.ok());

        const ProjectiveTransform t = ProjectiveTransform::mapQuadToQuad(quadOf(moduleCorners), quadOf(quad));
        const Result<CountedHandle<BitGrid>> modules = ModuleGridSampler::sampleModules(*image.value(), 21, t);
        ASSERT_TRUE(modules.ok());
        // Misread modules are counted and reported once per quad, not in up to 441 separate
        // failures.
        int wrong = 0;
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 21; ++x) {
                wrong += modules.value()->get(x, y) != qr.at(x, y);
                // Sampling a single module must agree with the same cell of the full grid,
                // whichever of the two a caller uses.
                const Result<bool> one = ModuleGridSampler::sampleModule(*image.value(), x, y, t);
                ASSERT_TRUE(one.ok());
                EXPECT_EQ(one.value(), modules.value()->get(x, y)) << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0) << quad[0];
    }
}

// Symbol pixel bounds of a rendered matrix placed at (left, top).
struct Placed {
    cv::Mat image;
    int x0, y0, x1, y1;  // inclusive pixel bounds of the symbol
    int modulePx;
};

// Puts the symbol on a white canvas and records its bounds. The symbol must fit, because the
// region passed to OpenCV has to lie inside the canvas.
Placed placeDataMatrix(const std::string& text, int width, int height, int left, int top) {
    const symbols::Modules dm = symbols::encode(BARCODE_DATAMATRIX, text, -1, 0, DM_SQUARE);
    const int px = 6;
    // Rendered with no quiet zone, so the matrix is exactly the symbol and its size gives the
    // bounds directly. They are inclusive, hence the - 1 on the right and bottom.
    const cv::Mat symbol = symbols::render(dm, px, 0);
    Placed p{cv::Mat(height, width, CV_8UC1, cv::Scalar(255)), left, top, left + symbol.cols - 1,
             top + symbol.rows - 1, px};
    // The region is a view that shares the canvas pixels, so copying into it draws on the canvas.
    symbol.copyTo(p.image(cv::Rect(left, top, symbol.cols, symbol.rows)));
    return p;
}

// A failed threshold comes back as a null handle. WhiteBorderFinder::create refuses that, so the
// failure surfaces at the caller's check of the finder.
CountedHandle<BitGrid> thresholded(const cv::Mat& img) {
    LocalBlockBinarizer binarizer(makeCounted<MatLuminanceView>(img));
    Result<CountedHandle<BitGrid>> g = binarizer.blackGrid();
    return g.ok() ? g.value() : CountedHandle<BitGrid>{};
}

TEST(WhiteBorderFinderTest, FindsTheCornersOfARealSymbol) {
    for (cv::Point at : {cv::Point(70, 60), cv::Point(110, 90), cv::Point(40, 70)}) {
        const Placed p = placeDataMatrix("white border", 260, 220, at.x, at.y);
        const Result<CountedHandle<WhiteBorderFinder>> finder = WhiteBorderFinder::create(thresholded(p.image));
        ASSERT_TRUE(finder.ok());
        const Result<SymbolPointList> points = finder.value()->detect();
        ASSERT_TRUE(points.ok()) << at;
        ASSERT_EQ(points.value().size(), 4u);
        // The tolerance applies to x and y separately, so the accepted area is a square around the
        // expected point.
        const auto near = [&](const SymbolPointHandle& pt, float x, float y, float tolerance) {
            return std::abs(pt->x() - x) <= tolerance && std::abs(pt->y() - y) <= tolerance;
        };
        const std::string where = std::to_string(at.x) + "," + std::to_string(at.y);
        // t: top-left, z: bottom-left, x: top-right (the open corner), y: bottom-right.
        EXPECT_TRUE(near(points.value()[0], p.x0 + 1, p.y0 + 1, 1.5f)) << where;
        EXPECT_TRUE(near(points.value()[1], p.x0 + 1, p.y1 - 1, 1.5f)) << where;
        // This corner gets one and a half modules, 9 pixels, instead of 1.5 pixels: the corner
        // module of a square Data Matrix is light here, so the nearest dark pixels lie further in.
        EXPECT_TRUE(near(points.value()[2], p.x1 - 1, p.y0 + 1, 1.5f * p.modulePx)) << where;
        EXPECT_TRUE(near(points.value()[3], p.x1 - 1, p.y1 - 1, 1.5f)) << where;
    }
}

TEST(WhiteBorderFinderTest, RefusesWhatItCannotEnclose) {
    // Width and height are each tried at 30 with the other side ample; 31 is the smallest size
    // accepted, and its starting rectangle spans the whole grid, 0 to 30.
    EXPECT_FALSE(WhiteBorderFinder::create(makeCounted<BitGrid>(30, 100)).ok());
    EXPECT_FALSE(WhiteBorderFinder::create(makeCounted<BitGrid>(100, 30)).ok());
    const Result<CountedHandle<WhiteBorderFinder>> smallest = WhiteBorderFinder::create(makeCounted<BitGrid>(31));
    ASSERT_TRUE(smallest.ok());
    EXPECT_EQ(smallest.value()->leftInit(), 0);
    EXPECT_EQ(smallest.value()->rightInit(), 30);
    EXPECT_EQ(smallest.value()->downInit(), 30);
    EXPECT_FALSE(smallest.value()->detect().ok());  // all light: no border moves

    // A symbol that runs off the image makes the rectangle reach the border.
    const Placed p = placeDataMatrix("white border", 260, 220, 70, 60);
    const cv::Mat cut = p.image(cv::Rect(0, 0, 120, 220)).clone();
    const Result<CountedHandle<WhiteBorderFinder>> finder = WhiteBorderFinder::create(thresholded(cut));
    ASSERT_TRUE(finder.ok());
    EXPECT_FALSE(finder.value()->detect().ok());

    auto grid = makeCounted<BitGrid>(50);
    // In a grid of 50 the last valid position is 49. Each refused rectangle breaks one limit, a
    // start of -1 or an end of 50, while the other values are in range.
    EXPECT_FALSE(WhiteBorderFinder::create(grid, -1, 10, 0, 10).ok());
    EXPECT_FALSE(WhiteBorderFinder::create(grid, 0, 50, 0, 10).ok());
    EXPECT_FALSE(WhiteBorderFinder::create(grid, 0, 10, 5, 50).ok());
    EXPECT_TRUE(WhiteBorderFinder::create(grid, 18, 32, 18, 32).ok());
    EXPECT_FALSE(WhiteBorderFinder::create(CountedHandle<BitGrid>{}).ok());
}

TEST(CharacterSetRegistryTest, LooksUpRegisteredValuesOnly) {
    struct Case {
        uint32_t value;
        const char* name;  // null: nothing registered
    };
    // Several values may share one set, as 0 and 2 do, and there are gaps such as 14 and 19
    // between registered values.
    const Case cases[] = {
        {0, "Cp437"},     {2, "Cp437"},   {1, "ISO8859_1"},  {3, "ISO8859_1"},   {13, "ISO8859_11"},
        {15, "ISO8859_13"}, {20, "SJIS"}, {25, "UnicodeBigUnmarked"}, {26, "UTF8"}, {27, "ASCII"},
        {170, "ASCII"},   {29, "GB18030"}, {30, "EUC_KR"},   {14, nullptr},       {19, nullptr},
        {31, nullptr},    {899, nullptr}, {UINT32_MAX, nullptr},
    };
    const size_t entries = CharacterSetRegistry::entries().size();
    // The second round and the size check afterwards show that looking up a missing value does not
    // add an entry for it.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const CharacterSetEntry* e = CharacterSetRegistry::byValue(c.value);
            if (c.name) {
                ASSERT_NE(e, nullptr) << c.value;
                EXPECT_EQ(e->name(), c.name);
            } else {
                EXPECT_EQ(e, nullptr) << c.value;
            }
        }
    }
    EXPECT_EQ(CharacterSetRegistry::entries().size(), entries);
    EXPECT_EQ(entries, 27u);
    // These compare addresses: two values of one set, or a name and its value, must lead to the
    // same entry and not to equal copies.
    EXPECT_EQ(CharacterSetRegistry::byValue(0), CharacterSetRegistry::byValue(2));
    EXPECT_EQ(CharacterSetRegistry::byName("windows-1252"), CharacterSetRegistry::byValue(23));
    EXPECT_EQ(CharacterSetRegistry::byName("EBCDIC"), nullptr);
}

}  // namespace
