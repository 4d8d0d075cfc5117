/*
 * Exercises the two dewarpers, which map a quadrangle of a camera frame onto an upright output
 * image: the plain one resamples the colour or converted image, the contrast one also evens out
 * local brightness and contrast. Pages with known corners are warped into a frame and must come
 * back close to the flat original. Other tests cover output sizes, refused input and the
 * arithmetic of the contrast step. A fake renderer then shows when the work falls back to the CPU,
 * with the log lines captured as evidence of the path taken.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/imaging/Dewarper.h"
#include "core/imaging/MatCameraFrame.h"
#include "core/runtime/Log.h"
#include "tests/core/imaging/GeometryTestImages.h"

namespace {

using geometry_test::Page;
using P = cv::Point_<short>;

// Corner order is upper left, upper right, lower left, lower right: row by row, not around the
// outline.
Quadrangle quad(P ul, P ur, P ll, P lr) { return Quadrangle(ul, ur, ll, lr); }

mv::MatCameraFrame frameOf(const cv::Mat& image) { return mv::MatCameraFrame(image, mv::MatFrameOptions{}, nullptr, nullptr); }

Ref<mv::PixelConverter> dewarpConverter() {
    return Ref<mv::PixelConverter>(new mv::MultiplicativePixelConverter(31, 142, 74, 0, nullptr));
}

// The defaults differ from those of the parameter class, whose arctangent offset is 0.15 and slope
// 11; tests that depend on the tone curve pass their own values.
Ref<mv::AdapContrastDewarpParams> contrastParams(float atanOffset = 0.4f, float atanSlope = 0.05f) {
    Ref<mv::AdapContrastDewarpParams> p(new mv::AdapContrastDewarpParams());
    p->setColorConverter(dewarpConverter());
    p->setAtanOffset(atanOffset);
    p->setAtanSlope(atanSlope);
    return p;
}

// Log lines written while `body` runs.
template <class Body>
std::vector<std::string> logged(const Body& body) {
    // The sink refers to this local vector, so it is removed again before the lines are returned.
    std::vector<std::string> lines;
    qzx::setLogSink([&lines](qzx::LogLevel, const std::string& header, const std::string& message) {
        lines.push_back(header + " " + message);
    });
    body();
    qzx::setLogSink(nullptr);
    return lines;
}

// A rendered page placed into a textured frame with a known perspective.
struct WarpedPage {
    Page page;
    cv::Mat frame;
    Quadrangle corners;
};

// The picture to paste is passed apart from the page, so a relit version can be placed in the
// frame while the page's ink mask stays the reference.
WarpedPage warpedPage(const cv::Mat& pageGray, const Page& page) {
    WarpedPage w{page, geometry_test::texturedBackground({1280, 800}, 3),
                 quad({120, 60}, {1160, 95}, {90, 740}, {1190, 700})};
    cv::Mat bgr;
    cv::cvtColor(pageGray, bgr, cv::COLOR_GRAY2BGR);
    geometry_test::pasteWarped(bgr, w.frame, w.corners);
    return w;
}

TEST(ImageDewarper, StraightensAPerspectivePageBackToTheFlatPage) {
    const cv::Size size(1000, 640);
    const Page page = geometry_test::renderTextPage(size, 1.2, 2, 21);
    const WarpedPage w = warpedPage(page.gray, page);
    mv::MatCameraFrame frame = frameOf(w.frame);

    mv::ImageDewarper dewarper;
    cv::Mat out;
    int error = 0;
    dewarper.dewarp(frame, w.corners, Quadrangle::fromSize(size.width, size.height), out, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(out.size(), size);
    ASSERT_EQ(out.type(), CV_8UC3);  // no converter: the colour image
    cv::Mat flat;
    cv::cvtColor(page.gray, flat, cv::COLOR_GRAY2BGR);
    // The L1 norm sums over all pixels and channels; dividing by both gives the mean error per
    // sample in gray levels.
    const double mad = cv::norm(out, flat, cv::NORM_L1) / (size.area() * 3.0);
    EXPECT_LT(mad, 3.0);

    // A wrong corner shows: the check above can fail.
    const Quadrangle off = quad({128, 60}, {1160, 95}, {90, 740}, {1190, 700});
    // Only the upper left corner moves, by 8 pixels, and that alone must at least double the error
    // allowed above.
    dewarper.dewarp(frame, off, Quadrangle::fromSize(size.width, size.height), out, error);
    EXPECT_GT(cv::norm(out, flat, cv::NORM_L1) / (size.area() * 3.0), 6.0);

    // With a converter the output is its single gray channel.
    mv::ImageDewarper grayDewarper(dewarpConverter());
    grayDewarper.dewarp(frame, w.corners, Quadrangle::fromSize(size.width, size.height), out, error);
    ASSERT_EQ(out.type(), CV_8UC1);
    cv::Mat flatConverted;
    // On a gray page the three weights simply add up: 247 / 256, so white 255 becomes about 246
    // and not 255.
    page.gray.convertTo(flatConverted, CV_8U, (31 + 142 + 74) / 256.0);
    EXPECT_LT(cv::norm(out, flatConverted, cv::NORM_L1) / size.area(), 3.0);
}

TEST(ImageDewarper, OutputSizeComesFromTheDestination) {
    const cv::Mat image(200, 300, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    mv::MatCameraFrame frame = frameOf(image);
    mv::ImageDewarper dewarper;
    struct Case {
        Quadrangle source, destination;
        cv::Size size;
    };
    // Width and height are the largest x and y among the destination corners. In the last case
    // these are 64 and 50, although no single corner has both.
    const Case cases[] = {
        {quad({10, 10}, {50, 12}, {11, 40}, {52, 41}), quad({0, 0}, {300, 0}, {0, 80}, {300, 80}), {300, 80}},
        {quad({0, 0}, {299, 0}, {0, 199}, {299, 199}), quad({0, 0}, {30, 0}, {0, 20}, {30, 20}), {30, 20}},
        // Corners partly outside the frame: the border is mirrored.
        {quad({-40, -20}, {320, -10}, {-30, 220}, {330, 230}), quad({5, 5}, {64, 0}, {0, 48}, {60, 50}), {64, 50}},
    };
    for (const Case& c : cases) {
        cv::Mat out;
        int error = 5;
        dewarper.dewarp(frame, c.source, c.destination, out, error);
        // A successful dewarp does not reset the code, so a caller must set it to 0 first to tell
        // success from an earlier failure.
        EXPECT_EQ(error, 5);  // untouched on success
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(out.type(), CV_8UC4);
        // The source has one colour, so any interpolation or mirroring gives that colour back,
        // while a border filled with a constant would show up.
        EXPECT_EQ(cv::norm(out, cv::Mat(out.size(), CV_8UC4, cv::Scalar(10, 20, 30, 255)), cv::NORM_INF), 0.0);
    }
}

TEST(Dewarpers, RefuseQuadranglesThatCannotBeDewarped) {
    const cv::Mat image(200, 300, CV_8UC3, cv::Scalar::all(90));
    const Quadrangle good = quad({10, 10}, {200, 10}, {10, 150}, {200, 150});
    const Quadrangle target = Quadrangle::fromSize(100, 60);
    struct Case {
        const char* what;
        Quadrangle source, destination;
        const char* message;
    };
    // The size cases follow from the largest coordinates: with a largest y of -5 the height
    // becomes 0, though the corners span 45 rows. In the coincident case two equal corners leave
    // only three distinct points, which is reported as collinear. The last case starts at x = 400
    // in a frame 300 pixels wide.
    const Case cases[] = {
        {"empty source", Quadrangle(), target, "input points is empty quadrangle"},
        {"empty destination", good, quad({0, 0}, {1, 0}, {0, 0}, {1, 0}), "dewarped points is empty quadrangle"},
        {"collinear source", quad({0, 0}, {100, 0}, {200, 0}, {100, 100}), target, "collinear"},
        {"coincident source corners", quad({10, 10}, {200, 10}, {10, 10}, {200, 150}), target, "collinear"},
        {"collinear destination", good, quad({0, 0}, {50, 0}, {100, 0}, {50, 40}), "collinear"},
        {"no pixels", good, quad({-100, -100}, {-10, -100}, {-100, -10}, {-10, -10}), "0 x 0"},
        {"no rows", good, quad({0, -50}, {100, -50}, {0, -5}, {100, -8}), "100 x 0"},
        {"oversized", good, quad({0, 0}, {30000, 0}, {0, 30000}, {30000, 30000}), "30000 x 30000"},
        {"outside the frame", quad({400, 10}, {600, 10}, {400, 150}, {600, 150}), target, "outside the frame"},
    };
    mv::MatCameraFrame frame = frameOf(image);
    mv::ImageDewarper plain;
    mv::AdapContrastDewarper contrast(contrastParams());
    for (const Case& c : cases) {
        for (int which = 0; which < 2; ++which) {
            const cv::Mat before(7, 7, CV_8UC1, cv::Scalar(42));
            // Both headers share one buffer, so the checks below notice a write into the old
            // pixels as well as a newly allocated output.
            cv::Mat out = before;
            int error = 0;
            const auto lines = logged([&] {
                if (which == 0)
                    plain.dewarp(frame, c.source, c.destination, out, error);
                else
                    contrast.dewarp(frame, c.source, c.destination, out, error);
            });
            EXPECT_EQ(error, mv::kDewarpFailed) << c.what;
            EXPECT_EQ(out.data, before.data) << c.what;
            EXPECT_EQ(cv::countNonZero(out != 42), 0) << c.what;
            // A refusal logs one warning and stops; later checks must not add their own.
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
            // rfind with position 0 matches only at the start of the string, which makes it a
            // prefix test.
            EXPECT_EQ(lines[0].rfind("[W] func [line::", 0), 0u) << lines[0];
        }
    }

    // The source is tested first, with the line numbers of each dewarper.
    int error = 0;
    cv::Mat out;
    // Both quadrangles are empty here, yet only the source is reported.
    auto lines = logged([&] { plain.dewarp(frame, Quadrangle(), Quadrangle(), out, error); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[W] func [line::73] Cannot perform dewarp because input points is empty quadrangle");
    lines = logged([&] { contrast.dewarp(frame, good, Quadrangle(), out, error); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[W] func [line::76] Cannot perform dewarp because dewarped points is empty quadrangle");

    // A frame without an image, and unusable parameters.
    mv::MatCameraFrame noImage = frameOf(cv::Mat());
    error = 0;
    plain.dewarp(noImage, good, target, out, error);
    EXPECT_EQ(error, mv::kDewarpFailed);
    error = 0;
    contrast.dewarp(noImage, good, target, out, error);
    EXPECT_EQ(error, mv::kDewarpFailed);
    Ref<mv::AdapContrastDewarpParams> zeroSubsample = contrastParams();
    // The factor is a divisor when the patch half-sizes are computed, so 0 has to be refused
    // before that step.
    zeroSubsample->setSubsampleFactor(0);
    error = 0;
    mv::AdapContrastDewarper(zeroSubsample).dewarp(frame, good, target, out, error);
    EXPECT_EQ(error, mv::kDewarpFailed);
}

TEST(AdapContrastDewarper, TextUnderAStrongIlluminationGradient) {
    const cv::Size size(1000, 640);
    const Page page = geometry_test::renderTextPage(size, 0.9, 2, 21, 235, 30);
    // Light falls from the right: the left edge gets a fifth of it.
    cv::Mat light(size, CV_32F);
    // The light grows from 0.2 at the left edge to about 0.68 at the top right and 1.0 at the
    // bottom right, so brightness changes along both axes.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            light.at<float>(y, x) = 0.2f + 0.8f * (float(x) / size.width) * (0.6f + 0.4f * float(y) / size.height);
    cv::Mat lit;
    // The product is formed in float and rounded to bytes once at the end.
    page.gray.convertTo(lit, CV_32F);
    lit = lit.mul(light);
    lit.convertTo(lit, CV_8U);
    const WarpedPage w = warpedPage(lit, page);
    mv::MatCameraFrame frame = frameOf(w.frame);

    cv::Mat nearInk;
    // Growing the ink by two pixels takes the soft edges of the letters out of the background
    // count; resampling makes them gray, and they would be counted as failures.
    cv::dilate(page.ink, nearInk, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    // Returns two fractions: ink pixels that came out darker than 64, and pixels away from ink
    // that came out brighter than 192. Values in between count for neither.
    const auto scores = [&](const cv::Mat& out) {
        const double ink = cv::countNonZero(page.ink);
        const double background = size.area() - cv::countNonZero(nearInk);
        return std::pair{cv::countNonZero((out < 64) & page.ink) / ink,
                         cv::countNonZero((out > 192) & ~nearInk) / background};
    };

    // Both contrast types have to meet the same limits and give a single gray channel.
    for (const auto type : {mv::DewarpParams::kAdaptiveContrast, mv::DewarpParams::kAdaptiveContrastColor}) {
        Ref<mv::AdapContrastDewarpParams> p(new mv::AdapContrastDewarpParams(type));
        p->setColorConverter(dewarpConverter());
        p->setAtanOffset(0.4f);
        p->setAtanSlope(0.05f);
        mv::AdapContrastDewarper dewarper(p);
        cv::Mat out;
        int error = 0;
        dewarper.dewarp(frame, w.corners, Quadrangle::fromSize(size.width, size.height), out, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(out.size(), size);
        ASSERT_EQ(out.type(), CV_8UC1);
        const auto [ink, background] = scores(out);
        EXPECT_GE(ink, 0.95) << "type " << type;
        EXPECT_GE(background, 0.95) << "type " << type;
        EXPECT_EQ(p->avgPatchSize(), cv::Size(7, 4));  // round(1000 * 0.04 / 6), round(640 * 0.04 / 6)

        // The plain gray image fails the same criterion on its dark side.
        cv::Mat plain;
        mv::ImageDewarper(dewarpConverter()).dewarp(frame, w.corners, Quadrangle::fromSize(size.width, size.height),
                                                    plain, error);
        // Only the background share is tested. With a fifth of the light, even white paper reaches
        // just 51 at the left edge, far below 192.
        EXPECT_LT(scores(plain).second, 0.9);
    }
}

TEST(AdapContrastDewarper, ToneOfOneCellPixel) {
    // sMax 0.4, mean 100, deviation 26 (s = 0.102), Sauvola k 0.3, cut-off
    // centred at half the maximum with slope 10, arctangent at 0.5 / 0.1:
    // w = 0.877, t = 0.0894, D = 0.311, k' = -0.767, v = 0.3946 -> 61.6.
    Ref<mv::AdapContrastDewarpParams> p = contrastParams(0.5f, 0.1f);
    p->setSauvolaK(0.3f);
    p->setCutoffPercOffset(0.5f);
    p->setCutoffSlope(10.0f);
    const mv::AdaptiveContrastCell cell(100, 26, 0.4f, *p);
    // The deviation is 26 / 255 = 0.102, below the cut-off centre of 0.5 * 0.4 = 0.2, so its
    // weight is high. D is the maximum less the weighted deviation: 0.4 - 0.0894 = 0.3106.
    EXPECT_NEAR(cell.D, 0.4 - 0.8766919 * 26.0 / 255.0, 1e-5);
    // The arctangent maps v to a tone around its offset: (0.3946 - 0.5) / 0.1 = -1.054, whose
    // arctangent divided by pi is -0.258. 255 * (0.5 - 0.258) is about 61.6, rounded to 62.
    EXPECT_EQ(cell.tone(60, 0, *p), 62);
    // v rises to 0.5122, just above the offset, so the tone lands just above the middle: 255 *
    // 0.539 = 137.4, rounded to 137.
    EXPECT_EQ(cell.tone(60, 30, *p), 137);  // chroma 30 adds 30 / 255 to v
}

TEST(AdapContrastDewarper, LocalStatisticsCases) {
    // Left half 100, right half 200: deep inside either half a pixel equals
    // its local mean and comes out as 128; the edge sets a deviation.
    cv::Mat image(120, 600, CV_8UC3, cv::Scalar::all(100));
    image.colRange(300, 600).setTo(cv::Scalar::all(200));
    mv::MatCameraFrame frame = frameOf(image);
    Ref<mv::AdapContrastDewarpParams> p = contrastParams(0.5f, 0.05f);
    // Full weight on green alone keeps 100 and 200 unchanged; the usual weights sum to 247 and
    // would darken both.
    p->setColorConverter(Ref<mv::PixelConverter>(new mv::MultiplicativePixelConverter(0, 256, 0, 0, nullptr)));
    mv::AdapContrastDewarper dewarper(p);
    const Quadrangle whole = Quadrangle::fromSize(600, 120);
    cv::Mat out;
    int error = 0;
    dewarper.dewarp(frame, whole, whole, out, error);
    ASSERT_EQ(error, 0);
    // A pixel equal to its local mean sits at the arctangent offset of 0.5, so the tone is 255 /
    // 2, rounded up to 128. Both halves give the same value although one is twice as bright.
    EXPECT_EQ(out.at<uint8_t>(60, 30), 128);
    EXPECT_EQ(out.at<uint8_t>(60, 570), 128);
    EXPECT_LT(out.at<uint8_t>(60, 295), 64);   // dark side of the edge
    EXPECT_GT(out.at<uint8_t>(60, 305), 192);  // bright side
    // 600 * 0.04 / 6 = 4 and 120 * 0.04 / 6 = 0.8, rounded to 1. The dewarp stores these
    // half-sizes in the parameters, where the next run overwrites them.
    EXPECT_EQ(p->avgPatchSize(), cv::Size(4, 1));
    EXPECT_EQ(p->stdPatchSize(), cv::Size(4, 1));

    // Half-sizes follow the output unless they are fixed.
    dewarper.dewarp(frame, whole, Quadrangle::fromSize(150, 600), out, error);
    EXPECT_EQ(p->avgPatchSize(), cv::Size(1, 4));
    // Must be set before the next dewarp, which would otherwise replace the sizes given on the
    // following line by computed ones.
    p->setFixedPatchSizes(true);
    p->setPatchSizes({9, 9}, {3, 2});
    dewarper.dewarp(frame, whole, Quadrangle::fromSize(600, 120), out, error);
    EXPECT_EQ(p->avgPatchSize(), cv::Size(9, 9));
    EXPECT_EQ(p->stdPatchSize(), cv::Size(3, 2));
    ASSERT_EQ(error, 0);

    // A uniform region has no deviation at all: white.
    const cv::Mat grey(100, 100, CV_8UC4, cv::Scalar(77, 77, 77, 255));
    mv::MatCameraFrame greyFrame = frameOf(grey);
    mv::AdapContrastDewarper defaults(contrastParams());
    defaults.dewarp(greyFrame, quad({5, 5}, {90, 8}, {4, 95}, {92, 90}), Quadrangle::fromSize(64, 48), out, error);
    ASSERT_EQ(out.size(), cv::Size(64, 48));
    EXPECT_EQ(cv::countNonZero(out != 255), 0);

    // Outputs smaller than one statistics cell, and a gray frame.
    const cv::Mat gray(50, 50, CV_8UC1, cv::Scalar(60));
    mv::MatCameraFrame grayFrame = frameOf(gray);
    // With a subsampling factor of 6, these outputs have at least one side shorter than a cell,
    // and the statistics still need one cell to work with.
    for (const cv::Size tiny : {cv::Size(4, 4), cv::Size(3, 40), cv::Size(40, 1)}) {
        error = 0;
        defaults.dewarp(grayFrame, quad({0, 0}, {49, 0}, {0, 49}, {49, 49}),
                        Quadrangle::fromSize(tiny.width, tiny.height), out, error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(out.size(), tiny);
    }
}

// A back end that fails at a chosen step, or renders a constant image.
class FakeRenderer : public mv::DewarpRenderer {
public:
    // The steps in the order in which a dewarper runs them: size the surface, prepare a scene,
    // render.
    enum Failure { kNone, kResize, kScene, kRender };
    explicit FakeRenderer(Failure failure) : failure_(failure) {}
    bool resizeSurface(mv::ICameraFrame&, const Quadrangle&, const Quadrangle&, const cv::Size& size) override {
        // The size is remembered because render receives no size of its own; resizeSurface
        // therefore has to come first.
        size_ = size;
        return failure_ != kResize;
    }
    bool prepareAdaptiveContrastScene(const cv::Mat&, const cv::Mat& mean, const cv::Mat& deviation,
                                      const mv::AdapContrastDewarpParams&) override {
        // Besides the chosen failure, this checks the caller: both statistics images must be there
        // and have the same size, or the scene is refused and the test sees a fallback.
        return failure_ != kScene && !mean.empty() && mean.size() == deviation.size();
    }
    bool prepareImageScene(const cv::Mat&, const mv::ChannelMultipliers&, const mv::PixelConverter*) override {
        return failure_ != kScene;
    }
    bool render(cv::Mat& output) override {
        if (failure_ == kRender) return false;
        // 7 is a value that the CPU path does not give for the test image, so the output shows who
        // made it.
        output = cv::Mat(size_, CV_8UC1, cv::Scalar(7));
        return true;
    }

private:
    Failure failure_;
    cv::Size size_;
};

TEST(Dewarpers, RendererFallsBackToTheCpu) {
    const cv::Mat image(120, 160, CV_8UC3, cv::Scalar::all(200));
    mv::MatCameraFrame frame = frameOf(image);
    const Quadrangle source = quad({10, 10}, {150, 10}, {10, 110}, {150, 110});
    const Quadrangle target = Quadrangle::fromSize(70, 50);
    // 200 * 247 = 49400, and the shift by 8 drops the remainder, which gives 192.
    const int kConvertedWhite = (200 * (31 + 142 + 74)) >> 8;
    struct Case {
        FakeRenderer::Failure failure;
        // The contrast dewarper logs the reason for a failed resize or scene and then the fallback
        // itself. The plain one logs only the fallback, so its list has the same single line for
        // the three failures.
        std::vector<std::string> contrastMessages;
        std::vector<std::string> imageMessages;
    };
    const Case cases[] = {
        {FakeRenderer::kNone, {}, {}},
        {FakeRenderer::kResize,
         {"Resize of rendering surface failed. Will fallback to CPU...", "Falling back to CPU dewarp"},
         {"Falling back to CPU..."}},
        {FakeRenderer::kScene,
         {"Scene is not able to render. Will fallback to CPU", "Falling back to CPU dewarp"},
         {"Falling back to CPU..."}},
        {FakeRenderer::kRender, {"Falling back to CPU dewarp"}, {"Falling back to CPU..."}},
    };
    for (const Case& c : cases) {
        const uint8_t expectedValue = c.failure == FakeRenderer::kNone ? 7 : 255;  // rendered, or the CPU result
        mv::AdapContrastDewarper contrast(contrastParams(), std::make_unique<FakeRenderer>(c.failure));
        cv::Mat out;
        int error = 3;
        auto lines = logged([&] { contrast.dewarp(frame, source, target, out, error); });
        // The code starts at 3 to tell the paths apart: a successful render leaves it alone, while
        // the CPU fallback sets it to 0.
        EXPECT_EQ(error, c.failure == FakeRenderer::kNone ? 3 : 0);
        EXPECT_EQ(cv::countNonZero(out != expectedValue), 0);
        ASSERT_EQ(lines.size(), c.contrastMessages.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.contrastMessages[i]), std::string::npos);

        mv::ImageDewarper plain(dewarpConverter(), std::make_unique<FakeRenderer>(c.failure));
        error = 3;
        lines = logged([&] { plain.dewarp(frame, source, target, out, error); });
        EXPECT_EQ(error, c.failure == FakeRenderer::kNone ? 3 : 0);
        EXPECT_EQ(out.size(), cv::Size(70, 50));
        // The plain dewarper's CPU result is the converted gray value, not the 255 that the
        // contrast step gives for a uniform image.
        EXPECT_EQ(cv::countNonZero(out != (c.failure == FakeRenderer::kNone ? 7 : kConvertedWhite)), 0);
        ASSERT_EQ(lines.size(), c.imageMessages.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.imageMessages[i]), std::string::npos);

        // cpuOnly skips the back end.
        plain.setCpuOnly(true);
        lines = logged([&] { plain.dewarp(frame, source, target, out, error); });
        // No fallback message may appear, since skipping the back end by choice is not a failure.
        // In the first case the renderer would work, so the converted value in place of 7 shows
        // that it was not used.
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(cv::countNonZero(out != kConvertedWhite), 0);
    }
}

}  // namespace
