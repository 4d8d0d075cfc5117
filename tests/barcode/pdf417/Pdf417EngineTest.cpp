// The PDF417 engine on symbols encoded by libzint: the layout read from the
// row indicators from either side, whole reads under distortion with their
// corners, the retry without quiet zone and symbols that must not read.

#include "barcode/pdf417/Pdf417Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../scanline/QuietAdapter.h"
#include "Pdf417Symbols.h"
#include "barcode/scanline/CandidateLocator.h"

using namespace qzx::barcode;

namespace {

std::string payload(size_t n, unsigned seed) {
    std::string s;
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>(32 + (x >> 16) % 95));
    }
    return s;
}

struct Read {
    int status = -1;
    qzx::BarcodeData data;
};

Read readWith(Pdf417Engine& engine, const cv::Mat& image, bool still = true) {
    scanlinetest::QuietAdapter adapter;
    Read r;
    r.status = engine.detect(image, r.data, adapter, still);
    return r;
}

// The symbol's corners (upper-left, upper-right, lower-left, lower-right) in
// an image drawn by pdf417_test::render, moved by `map`.
std::vector<cv::Point2f> corners(const symbols::Modules& m, int modulePx, int quiet,
                                 const std::function<cv::Point2f(cv::Point2f)>& map) {
    const float x0 = static_cast<float>(quiet * modulePx);
    const float x1 = x0 + static_cast<float>(m.width * modulePx);
    const float y0 = static_cast<float>(quiet * modulePx);
    const float y1 = y0 + static_cast<float>(m.height * 3 * modulePx);
    return {map({x0, y0}), map({x1, y0}), map({x0, y1}), map({x1, y1})};
}

cv::Point2f affine(const cv::Mat& t, cv::Point2f p) {
    return {static_cast<float>(t.at<double>(0, 0) * p.x + t.at<double>(0, 1) * p.y + t.at<double>(0, 2)),
            static_cast<float>(t.at<double>(1, 0) * p.x + t.at<double>(1, 1) * p.y + t.at<double>(1, 2))};
}

cv::Point2f projective(const cv::Mat& h, cv::Point2f p) {
    std::vector<cv::Point2f> out;
    cv::perspectiveTransform(std::vector<cv::Point2f>{p}, out, h);
    return out[0];
}

}  // namespace

TEST(Pdf417Engine, RowIndicatorsGiveTheLayoutFromEitherSide) {
    struct Case {
        int level, columns, rows;
    };
    // From 3 to 90 rows, 1 to 30 columns, every level.
    const std::vector<Case> cases = {{0, 1, 3},  {1, 30, 3}, {2, 5, 7},  {3, 2, 20}, {4, 13, 10},
                                     {5, 3, 31}, {6, 8, 45}, {7, 4, 90}, {8, 30, 18}, {8, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " columns " << c.columns << " rows " << c.rows);
        const auto m = pdf417_test::encode(payload(12, c.level), c.level, c.columns, c.rows);
        ASSERT_GT(m.width, 0);
        const int expectedRows = m.height;
        const cv::Mat image = pdf417_test::render(m, 3, 4);
        Pdf417Engine engine;
        std::vector<qzx::scanline::BarcodeCandidate> candidates;
        ASSERT_EQ(qzx::scanline::locateBarcodeCandidates(engine.rowDecoder(), image, candidates), 0);
        const auto atFullScale = std::find_if(candidates.begin(), candidates.end(),
                                              [](const auto& k) { return k.scale == 1.0f; });
        ASSERT_NE(atFullScale, candidates.end());
        qzx::scanline::BarcodeCandidate candidate = *atFullScale;
        ASSERT_FALSE(candidate.starts.empty() || candidate.stops.empty());
        const cv::Mat& working = image;
        for (const bool fromStart : {true, false}) {
            if (fromStart) {
                candidate.useFirstStart();
            } else {
                candidate.useFirstStop();
            }
            Pdf417BoundaryLines lines;
            ASSERT_EQ(engine.traceColumnBoundaries(working, candidate, lines), 0) << fromStart;
            const Pdf417LayoutReader& layout = engine.assembler().layout;
            EXPECT_EQ(layout.rows, expectedRows);
            EXPECT_EQ(layout.columns, m.width / 17 - 4);
            EXPECT_EQ(layout.ecLevel, c.level);
            EXPECT_FALSE(layout.reversed);
            // Both patterns seen: every boundary from one outer edge to the other.
            EXPECT_EQ(lines.size(), static_cast<size_t>(layout.columns) + 5);
        }
    }
}

TEST(Pdf417Engine, ReadsALargeSymbolUnderDistortionWithItsCorners) {
    // 400 bytes, 13 data columns, level 5, 2 pixels per module.
    const std::string text = payload(400, 7);
    const auto m = pdf417_test::encode(text, 5, 13);
    ASSERT_EQ(m.width, (13 + 4) * 17 + 1);
    const int px = 2;
    const int quiet = 4;
    const cv::Mat clean = pdf417_test::render(m, px, quiet);
    const auto identity = [](cv::Point2f p) { return p; };

    struct Case {
        const char* name;
        cv::Mat image;
        std::vector<cv::Point2f> corners;
    };
    std::vector<Case> cases;
    cases.push_back({"clean", clean, corners(m, px, quiet, identity)});
    for (const double degrees : {-10.0, 6.0, 10.0}) {
        cv::Mat t;
        const cv::Mat turned = pdf417_test::rotated(clean, degrees, &t);
        cases.push_back({"rotated", turned, corners(m, px, quiet, [&t](cv::Point2f p) { return affine(t, p); })});
    }
    {
        const float w = static_cast<float>(clean.cols);
        const float h = static_cast<float>(clean.rows);
        const cv::Mat hm = cv::getPerspectiveTransform(
            std::vector<cv::Point2f>{{0, 0}, {w, 0}, {w, h}, {0, h}},
            std::vector<cv::Point2f>{{0, 0.15f * h}, {w, 0}, {w, h}, {0, 0.85f * h}});
        cv::Mat tilted;
        cv::warpPerspective(clean, tilted, hm, clean.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        cases.push_back({"tilted", tilted, corners(m, px, quiet, [&hm](cv::Point2f p) { return projective(hm, p); })});
    }
    cv::Mat blurred;
    cv::GaussianBlur(clean, blurred, cv::Size(0, 0), 0.8);
    cases.push_back({"blurred", blurred, corners(m, px, quiet, identity)});
    cases.push_back({"jpeg", pdf417_test::jpeg(clean, 50), corners(m, px, quiet, identity)});

    Pdf417Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readWith(engine, c.image);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.data.stringData, text);
        EXPECT_EQ(r.data.rawBytes, std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_FALSE(r.data.dataIsUncertain);
        ASSERT_EQ(r.data.location.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const cv::Point2f found(static_cast<float>(r.data.location[i].x), static_cast<float>(r.data.location[i].y));
            EXPECT_LE(cv::norm(found - c.corners[i]), 3.0) << "corner " << i << " at " << found << " not " << c.corners[i];
        }
    }
}

TEST(Pdf417Engine, ReadsDamageWithinTheErrorCorrection) {
    // 300 bytes in 8 data columns at level 5 (64 check codewords), 3 pixels
    // per module. Glare and a blot stop the boundaries they cover: the rows
    // beyond are placed from the boundaries that reached the edges and what
    // the damage hides is erased. Noise hides the start and stop patterns
    // until the image is smoothed; at 45 degrees the image is read turned.
    const std::string text = payload(300, 59);
    const auto m = pdf417_test::encode(text, 5, 8);
    const int px = 3;
    const int quiet = 4;
    const cv::Mat clean = pdf417_test::render(m, px, quiet);
    const cv::Rect symbol(quiet * px, quiet * px, m.width * px, m.height * 3 * px);
    // An ellipse over `share` of the symbol, centred at (fx, fy) of it, soft
    // at the rim, blended towards `value`.
    const auto spot = [&](double share, double fx, double fy, double value) {
        const double area = share * symbol.area();
        const double a = std::sqrt(area * 1.3 / CV_PI);
        const double b = area / (CV_PI * a);
        cv::Mat mask(clean.size(), CV_32F, cv::Scalar(0));
        const cv::Point2f centre(static_cast<float>(symbol.x + fx * symbol.width),
                                 static_cast<float>(symbol.y + fy * symbol.height));
        cv::ellipse(mask, cv::RotatedRect(centre, cv::Size2f(static_cast<float>(2 * a), static_cast<float>(2 * b)), 30.0f),
                    cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
        cv::GaussianBlur(mask, mask, cv::Size(), px);
        cv::Mat f;
        clean.convertTo(f, CV_32F);
        cv::Mat out = f.mul(1.0 - mask) + mask * value;
        out.convertTo(out, CV_8U);
        return out;
    };
    const auto noisy = [&](double sigma) {
        cv::Mat noise(clean.size(), CV_32F);
        cv::RNG rng(417);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        cv::Mat f;
        clean.convertTo(f, CV_32F);
        cv::Mat out;
        cv::Mat(f + noise).convertTo(out, CV_8U);
        return out;
    };
    struct Case {
        const char* name;
        cv::Mat image;
    };
    const std::vector<Case> cases = {
        {"glare over 8 % in the middle", spot(0.08, 0.5, 0.5, 255)},
        {"glare over the row indicators", spot(0.06, 0.12, 0.4, 255)},
        {"blot over 6 %", spot(0.06, 0.6, 0.55, 30)},
        {"noise sigma 15", noisy(15)},
        {"turned -45 degrees at 2 pixels per module", pdf417_test::rotated(pdf417_test::render(m, 2, quiet), -45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pdf417Engine engine;
        const Read r = readWith(engine, c.image);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.data.stringData, text);
        EXPECT_FALSE(r.data.dataIsUncertain);
    }
    // A wide symbol at level 2 turned by 35 degrees: its corners come back
    // from the upright view.
    const auto wide = pdf417_test::encode(text, 2, 12);
    cv::Mat t;
    const cv::Mat turned = pdf417_test::rotated(pdf417_test::render(wide, 2, quiet), 35, &t);
    Pdf417Engine engine;
    const Read r = readWith(engine, turned);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data.stringData, text);
    const auto expected = corners(wide, 2, quiet, [&t](cv::Point2f p) { return affine(t, p); });
    ASSERT_EQ(r.data.location.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f found(static_cast<float>(r.data.location[i].x), static_cast<float>(r.data.location[i].y));
        EXPECT_LE(cv::norm(found - expected[i]), 4.0) << "corner " << i << " at " << found << " not " << expected[i];
    }
}

TEST(Pdf417Engine, SymbolFlushAtTopAndBottomReadsOnlyWithoutQuietZoneRetry) {
    const std::string text = payload(400, 7);
    const auto m = pdf417_test::encode(text, 5, 13);
    const cv::Mat symbol = pdf417_test::render(m, 2, 4, 3, true);
    // Hatching right above and below the symbol: its column boundaries run on
    // into it.
    const int band = 30;
    cv::Mat image(symbol.rows + 2 * band, symbol.cols, CV_8UC1, cv::Scalar(255));
    cv::Mat top = image(cv::Rect(0, 0, image.cols, band));
    cv::Mat bottom = image(cv::Rect(0, band + symbol.rows, image.cols, band));
    for (int x = 0; x < image.cols; x += 7) {
        cv::line(top, {x, 0}, {x + 3, band}, 0, 2);
        cv::line(bottom, {x, 0}, {x - 3, band}, 0, 2);
    }
    symbol.copyTo(image(cv::Rect(0, band, symbol.cols, symbol.rows)));

    Pdf417Engine engine;
    EXPECT_EQ(readWith(engine, image).status, 1);
    engine.setNullQuietZoneAllowed(true);
    const Read r = readWith(engine, image);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.data.stringData, text);
}

TEST(Pdf417Engine, DamagedAndTruncatedSymbolsFailCleanly) {
    const std::string text = payload(200, 3);
    const auto m = pdf417_test::encode(text, 2, 6);
    const cv::Mat clean = pdf417_test::render(m, 3, 4);
    cv::Mat blotted = clean.clone();
    // A blot over a quarter of the data columns: far beyond level 2.
    cv::rectangle(blotted, cv::Rect(clean.cols / 3, clean.rows / 4, clean.cols / 4, clean.rows / 2), 0, cv::FILLED);
    const cv::Mat truncated = clean(cv::Rect(0, 0, clean.cols, clean.rows / 2)).clone();
    const cv::Mat tiny(29, 29, CV_8UC1, cv::Scalar(255));
    // Glare over a tenth of the symbol: the boundaries are rebuilt round it,
    // but far more codewords are erased than level 2 corrects.
    cv::Mat glared = clean.clone();
    cv::ellipse(glared, cv::Point(clean.cols / 2, clean.rows / 2), cv::Size(clean.cols / 8, clean.rows / 5), 0, 0, 360,
                255, cv::FILLED);

    for (const cv::Mat* image : std::vector<const cv::Mat*>{&blotted, &truncated, &tiny, &glared}) {
        Pdf417Engine strict;
        const Read r = readWith(strict, *image);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.data.stringData.empty() && r.data.rawBytes.empty());
        // With uncertain decoding a read may come back, but never as certain.
        Pdf417Engine lenient;
        lenient.setUncertainDecoding(true);
        const Read u = readWith(lenient, *image);
        if (u.status == 0) {
            EXPECT_TRUE(u.data.dataIsUncertain);
            EXPECT_EQ(text.compare(0, u.data.stringData.size(), u.data.stringData), 0) << u.data.stringData;
        }
    }
}

TEST(Pdf417Engine, UncertainDataIsMarkedAndVotedOverVideoFrames) {
    const std::string textA = "Uncertain data over several frames, 0123456789 and more text to fill rows";
    const std::string textB = "Another symbol of the same layout, read in between";
    // Level 2, three data columns: the top 60 % of the rows is too little
    // for error correction.
    const auto topRows = [](const std::string& text) {
        const cv::Mat clean = pdf417_test::render(pdf417_test::encode(text, 2, 3, 16), 3, 4);
        return cv::Mat(clean(cv::Rect(0, 0, clean.cols, clean.rows * 6 / 10))).clone();
    };
    const cv::Mat a = topRows(textA);
    const cv::Mat b = topRows(textB);

    Pdf417Engine strict;
    EXPECT_EQ(readWith(strict, a).status, 1);

    Pdf417Engine engine;
    engine.setUncertainDecoding(true);
    Read r = readWith(engine, a);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.data.dataIsUncertain);
    ASSERT_GT(r.data.stringData.size(), 20u);
    EXPECT_LT(r.data.stringData.size(), textA.size());
    EXPECT_EQ(textA.compare(0, r.data.stringData.size(), r.data.stringData), 0);

    // Video: one frame never decides, two agreeing frames do.
    EXPECT_EQ(readWith(engine, a, false).status, 1);
    r = readWith(engine, a, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.data.dataIsUncertain);
    EXPECT_EQ(textA.compare(0, r.data.stringData.size(), r.data.stringData), 0);
    // The votes of another symbol are dropped, never merged: A, B, A does
    // not decide (it would by majority), A once more does.
    EXPECT_EQ(readWith(engine, a, false).status, 1);
    EXPECT_EQ(readWith(engine, b, false).status, 1);
    EXPECT_EQ(readWith(engine, a, false).status, 1);
    r = readWith(engine, a, false);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(textA.compare(0, r.data.stringData.size(), r.data.stringData), 0);
}

TEST(Pdf417Engine, ScanRegionIsClampedAndBoundsTheSearch) {
    const std::string text = "scan region";
    const cv::Mat image = pdf417_test::render(pdf417_test::encode(text, 2, 3), 3, 4);
    Pdf417Engine engine;
    engine.setScanRegion(0.5f, 0.0f, 0.5f, 1.0f);  // the right half only
    EXPECT_EQ(readWith(engine, image).status, 1);
    engine.setScanRegion(std::nanf(""), -1.0f, 2.0f, 3.0f);
    EXPECT_EQ(engine.scanRegion(), cv::Rect2f(0.0f, 0.0f, 1.0f, 1.0f));
    const Read r = readWith(engine, image);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data.stringData, text);
}

// A flat image whose second difference at every sample of the noise grid
// (x, y = 1 + 8k) is `centre` x 4 + `corner`: the pixel itself raised by
// `centre`, its lower-right neighbour by `corner`.
cv::Mat gridNoise(int centre, int corner) {
    cv::Mat image(81, 81, CV_8UC1, cv::Scalar(100));
    for (int y = 1; y + 1 < image.rows; y += 8)
        for (int x = 1; x + 1 < image.cols; x += 8) {
            image.at<uint8_t>(y, x) = static_cast<uint8_t>(100 + centre);
            image.at<uint8_t>(y + 1, x + 1) = static_cast<uint8_t>(100 + corner);
        }
    return image;
}

TEST(Pdf417Engine, RetryViewsFollowTheNoiseThresholdTheSigmaAndTheSteepWindow) {
    EXPECT_EQ(Pdf417Engine::kNoisyImage, 5.0);
    EXPECT_EQ(Pdf417Engine::kSmoothingSigma, 0.8);
    EXPECT_EQ(Pdf417Engine::kSteepBars, 20.0f);

    // Noise levels are medians / (0.6745 x 6): 20 gives 4.94, under the
    // threshold; 21 gives 5.19, over it.
    const cv::Mat quiet = gridNoise(5, 0), noisy = gridNoise(5, 1);
    EXPECT_NEAR(Pdf417Engine::noiseLevel(quiet), 20.0 / (0.6745 * 6.0), 1e-9);
    EXPECT_NEAR(Pdf417Engine::noiseLevel(noisy), 21.0 / (0.6745 * 6.0), 1e-9);
    EXPECT_TRUE(Pdf417Engine::otherViews(quiet, 90.0f).empty());
    ASSERT_EQ(Pdf417Engine::otherViews(noisy, 90.0f).size(), 1u);

    // The smoothed view is a Gaussian of sigma 0.8, to the last pixel.
    cv::Mat speckled(120, 160, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(speckled, cv::RNG::NORMAL, 128.0, 25.0);
    const cv::Mat original = speckled.clone();
    const std::vector<Pdf417Engine::View> views = Pdf417Engine::otherViews(speckled, 90.0f);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_TRUE(views[0].back.empty());
    // The caller's image is left as it was, by a whole read too.
    EXPECT_EQ(cv::norm(speckled, original, cv::NORM_INF), 0.0);
    Pdf417Engine engine;
    EXPECT_NE(readWith(engine, speckled).status, 0);
    EXPECT_EQ(cv::norm(speckled, original, cv::NORM_INF), 0.0);
    for (const double sigma : {0.7, 0.8, 0.9}) {
        cv::Mat expected;
        cv::GaussianBlur(speckled, expected, cv::Size(), sigma);
        EXPECT_EQ(cv::norm(views[0].image, expected, cv::NORM_INF) == 0.0, sigma == 0.8) << sigma;
    }

    // Bars strictly between 20 and 70 degrees are read turned, both ways.
    const cv::Mat flat(90, 120, CV_8UC1, cv::Scalar(128));
    const struct {
        float angle;
        size_t views;
    } steep[] = {{20.0f, 0},
                 {std::nextafter(20.0f, 90.0f), 2},
                 {45.0f, 2},
                 {std::nextafter(70.0f, 0.0f), 2},
                 {70.0f, 0},
                 {90.0f, 0}};
    for (const auto& c : steep) {
        const std::vector<Pdf417Engine::View> turned = Pdf417Engine::otherViews(flat, c.angle);
        EXPECT_EQ(turned.size(), c.views) << c.angle;
        for (const auto& view : turned) EXPECT_FALSE(view.back.empty());
    }
}

TEST(Pdf417Engine, ColumnBoundariesAreLookedForAtTheMiddleThenTowardsTheEnds) {
    EXPECT_EQ(Pdf417Engine::kScanFractions, (std::array<double, 7>{0.5, 0.4, 0.6, 0.25, 0.75, 0.1, 0.9}));
}

TEST(Pdf417Engine, NoiseLevelIsTheMedianSecondDifference) {
    // A checkerboard of gray levels 100 and 102 has a second difference of
    // 8 * 2 everywhere: sigma = 16 / (0.6745 * 6).
    cv::Mat checker(60, 80, CV_8UC1);
    for (int y = 0; y < checker.rows; ++y) {
        for (int x = 0; x < checker.cols; ++x) checker.at<uint8_t>(y, x) = (x + y) % 2 ? 102 : 100;
    }
    EXPECT_NEAR(Pdf417Engine::noiseLevel(checker), 16.0 / (0.6745 * 6.0), 1e-9);
    // Flat areas are most of an image: edges over less than half of it
    // leave the estimate at 0.
    cv::Mat mostlyFlat(60, 80, CV_8UC1, cv::Scalar(200));
    checker(cv::Rect(0, 0, 30, 60)).copyTo(mostlyFlat(cv::Rect(0, 0, 30, 60)));
    EXPECT_EQ(Pdf417Engine::noiseLevel(mostlyFlat), 0.0);
    EXPECT_EQ(Pdf417Engine::noiseLevel(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0))), 0.0);
    // Gaussian noise of sigma 10 on gray 128.
    cv::Mat noise(400, 400, CV_32F);
    cv::RNG rng(10);
    rng.fill(noise, cv::RNG::NORMAL, 128.0, 10.0);
    cv::Mat noisy;
    noise.convertTo(noisy, CV_8U);
    EXPECT_NEAR(Pdf417Engine::noiseLevel(noisy), 10.0, 0.8);
}
