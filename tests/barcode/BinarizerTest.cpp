#include "barcode/common/Binarizer.h"

#include "ZintSymbols.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace qzx::barcode;

namespace {

CountedHandle<LuminanceView> viewOf(const cv::Mat& m) { return makeCounted<MatLuminanceView>(m); }

template <class B>
CountedHandle<BitGrid> gridOf(const cv::Mat& m) {
    B binarizer(viewOf(m));
    Result<CountedHandle<BitGrid>> grid = binarizer.blackGrid();
    return grid.ok() ? grid.value() : CountedHandle<BitGrid>{};
}

// Checkerboard of `cell`-pixel squares (top-left dark) under a light that
// falls from the right edge to a fifth of it at the left edge, so that dark
// squares on the right are brighter than light squares on the left.
cv::Mat shadedCheckerboard(int width, int height, int cell) {
    cv::Mat img(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double light = 0.2 + 0.8 * x / (width - 1);
            const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>((dark ? 70.0 : 255.0) * light);
        }
    }
    return img;
}

int mismatches(const BitGrid& grid, int cell) {
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(grid.height()); ++y) {
        for (int x = 0; x < static_cast<int>(grid.width()); ++x) {
            const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
            if (grid.get(x, y) != dark) ++wrong;
        }
    }
    return wrong;
}

TEST(HistogramBlackPointTest, ValleyBetweenPeaksOrTooLittleContrast) {
    LuminanceHistogram h{};
    h[4] = 100;   // dark peak
    h[24] = 80;   // light peak
    h[12] = 10;
    h[14] = 5;
    // The valley maximises (x - 4)^2 (24 - x) (100 - count[x]): bucket 17.
    EXPECT_EQ(histogramBlackPoint(h).value(), 17 << 3);

    LuminanceHistogram close{};
    close[10] = 100;
    close[12] = 90;  // two buckets apart
    EXPECT_FALSE(histogramBlackPoint(close).ok());
    close[13] = 90;  // three apart: the valley is one of the buckets between
    close[12] = 0;
    const Result<int32_t> bp = histogramBlackPoint(close);
    ASSERT_TRUE(bp.ok());
    EXPECT_EQ(bp.value(), 12 << 3);
}

TEST(LuminanceViewTest, CropsTranspositionAndBoundedRows) {
    cv::Mat img(480, 640, CV_8UC1);
    cv::randu(img, 0, 256);
    MatLuminanceView view(img);
    auto transposed = view.rotated();
    ASSERT_TRUE(transposed);
    EXPECT_EQ(transposed->width(), 480);
    EXPECT_EQ(transposed->height(), 640);
    std::vector<uint8_t> row;
    ASSERT_TRUE(transposed->row(0, row).ok());
    for (int y = 0; y < 480; ++y) ASSERT_EQ(row[y], img.at<uint8_t>(y, 0));
    ASSERT_TRUE(transposed->row(639, row).ok());
    EXPECT_EQ(row[17], img.at<uint8_t>(17, 639));
    EXPECT_FALSE(transposed->supportsRotation());
    EXPECT_FALSE(transposed->rotated());

    const std::vector<uint8_t> tm = transposed->matrix();
    cv::Mat expected = img.t();
    EXPECT_TRUE(std::equal(tm.begin(), tm.end(), expected.data));

    // A view over a sub-matrix (rows with a gap) reads the right pixels.
    cv::Mat sub = img(cv::Rect(100, 50, 200, 120));
    MatLuminanceView subView(sub);
    const std::vector<uint8_t> m = subView.matrix();
    ASSERT_EQ(m.size(), 200u * 120u);
    EXPECT_EQ(m[119 * 200 + 199], img.at<uint8_t>(169, 299));

    // Rows for reading in place: a crop of a matrix is read where it lies (no
    // copy), a transposed view through one copy; both give the same pixels.
    MatLuminanceView crop(img, 100, 50, 200, 120);
    const LuminanceRows inPlace(crop);
    ASSERT_TRUE(inPlace.valid());
    EXPECT_EQ(inPlace.row(0), img.ptr<uint8_t>(50) + 100);
    EXPECT_EQ(inPlace.row(119), img.ptr<uint8_t>(169) + 100);
    const LuminanceRows copied(*transposed);
    ASSERT_TRUE(copied.valid());
    EXPECT_EQ(copied.row(639)[17], img.at<uint8_t>(17, 639));
    EXPECT_FALSE(LuminanceRows(MatLuminanceView(cv::Mat(10, 10, CV_8UC3))).valid());

    for (int y : {-1, 480, 1 << 30}) EXPECT_FALSE(view.row(y, row).ok()) << y;
    EXPECT_FALSE(transposed->row(640, row).ok());

    cv::Mat color(10, 10, CV_8UC3);
    MatLuminanceView wrongType(color);
    EXPECT_EQ(wrongType.width(), 0);
    EXPECT_FALSE(wrongType.row(0, row).ok());
    MatLuminanceView outside(img, 600, 0, 50, 10);
    EXPECT_EQ(outside.width(), 0);
}

TEST(HistogramBinarizerTest, RowsAreThresholdedCachedAndBounded) {
    // Bars of 5 pixels, dark (30) and light (220), over a row of 100.
    cv::Mat img(3, 100, CV_8UC1);
    for (int x = 0; x < 100; ++x) img.col(x).setTo((x / 5) % 2 == 0 ? 30 : 220);
    img.row(2).setTo(128);  // uniform gray: one peak

    HistogramBinarizer binarizer(viewOf(img));
    Result<CountedHandle<BitRow>> row = binarizer.blackRow(0, {});
    ASSERT_TRUE(row.ok());
    const BitRow& bits = *row.value();
    EXPECT_FALSE(bits.get(0));   // edge bits stay clear
    EXPECT_FALSE(bits.get(99));
    for (int x = 1; x < 99; ++x) EXPECT_EQ(bits.get(x), (x / 5) % 2 == 0) << x;

    // The same row number returns the same object, with the caller's changes.
    row.value()->reverse();
    Result<CountedHandle<BitRow>> again = binarizer.blackRow(0, {});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().get(), row.value().get());
    EXPECT_TRUE(again.value()->get(99 - 1));

    // A larger caller row is reused and cleared.
    auto big = makeCounted<BitRow>(300);
    big->set(250);
    Result<CountedHandle<BitRow>> reused = binarizer.blackRow(1, big);
    ASSERT_TRUE(reused.ok());
    EXPECT_EQ(reused.value().get(), big.get());
    EXPECT_FALSE(big->get(250));

    EXPECT_FALSE(binarizer.blackRow(2, {}).ok());
    EXPECT_FALSE(binarizer.blackRow(3, {}).ok());
    EXPECT_FALSE(binarizer.blackRow(-1, {}).ok());
}

TEST(LocalBlockBinarizerTest, ChoosesTheMethodBySize) {
    // Below 40 pixels in either direction the histogram method is used.
    for (cv::Size size : {cv::Size(39, 200), cv::Size(200, 39)}) {
        const cv::Mat img = shadedCheckerboard(size.width, size.height, 6);
        auto local = gridOf<LocalBlockBinarizer>(img);
        auto global = gridOf<HistogramBinarizer>(img);
        ASSERT_TRUE(local && global);
        EXPECT_EQ(local->words(), global->words()) << size;
    }
    // From 40 x 40 on, blocks: the shaded board comes out differently.
    const cv::Mat img = shadedCheckerboard(40, 40, 6);
    auto local = gridOf<LocalBlockBinarizer>(img);
    auto global = gridOf<HistogramBinarizer>(img);
    ASSERT_TRUE(local && global);
    EXPECT_NE(local->words(), global->words());

    // A uniform image has no histogram contrast, but the block method still
    // yields a grid: half the minimum is below every pixel, so all is light.
    const cv::Mat gray(100, 100, CV_8UC1, cv::Scalar(128));
    EXPECT_FALSE(gridOf<HistogramBinarizer>(gray));
    auto uniform = gridOf<LocalBlockBinarizer>(gray);
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->width(), 100u);
    for (uint32_t w : uniform->words()) ASSERT_EQ(w, 0u);
}

TEST(LocalBlockBinarizerTest, CheckerboardUnderStrongLightGradient) {
    struct Case {
        int width, height, cell;
    };
    // Cells smaller than, unaligned with and aligned with the 8-pixel blocks.
    for (const Case& c : {Case{320, 240, 10}, Case{203, 157, 13}, Case{640, 480, 16}, Case{400, 300, 5}}) {
        const cv::Mat img = shadedCheckerboard(c.width, c.height, c.cell);
        auto local = gridOf<LocalBlockBinarizer>(img);
        ASSERT_TRUE(local);
        EXPECT_EQ(mismatches(*local, c.cell), 0) << c.width << "x" << c.height;
        // One global black point cannot separate the shaded squares.
        auto global = gridOf<HistogramBinarizer>(img);
        ASSERT_TRUE(global);
        EXPECT_GT(mismatches(*global, c.cell), c.width * c.height / 20);
    }
}

TEST(LocalBlockBinarizerTest, FlatBlocksBesideFaintInkLieMidwayToIt) {
    const struct {
        int minimum, ink, point;
    } cases[] = {
        {200, 0, 100},    // no ink nearby: half the minimum
        {250, 10, 125},   // black ink: half the minimum
        {200, 100, 100},  // ink at half the minimum: still half of it
        {200, 101, 150},  // fainter ink: midway
        {185, 125, 155},  // a faint symbol's ink: midway
        {160, 150, 148},  // ink as light as the block: 12 below its minimum
        {20, 18, 10},     // a dark flat block: never below half its minimum
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalBlockBinarizer::flatBlockPoint(c.minimum, c.ink), c.point) << c.minimum << " " << c.ink;
    }
}

// A faint symbol (dark modules at 125 on 185, a third less light) on a wide
// even margin: the flat blocks round it keep the thresholds at its edges
// between its two shades, so every module comes out as printed (half the
// minimum, 92, pulled the solid sides of the symbol light).
TEST(LocalBlockBinarizerTest, AFaintSymbolOnAnEvenMarginKeepsEveryModule) {
    const symbols::Modules modules = symbols::encode(BARCODE_DATAMATRIX, "FAINT 0815");
    ASSERT_EQ(modules.width, 14);
    constexpr int kPx = 4, kQuiet = 12;
    cv::Mat img;
    symbols::render(modules, kPx, kQuiet).convertTo(img, CV_8U, 60.0 / 255.0, 125.0);
    auto grid = gridOf<LocalBlockBinarizer>(img);
    ASSERT_TRUE(grid);
    int wrong = 0;
    for (int y = 0; y < modules.height; ++y) {
        for (int x = 0; x < modules.width; ++x) {
            wrong += grid->get((x + kQuiet) * kPx + kPx / 2, (y + kQuiet) * kPx + kPx / 2) != modules.at(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The block method pixel by pixel, as plainly as it can be written: 8 x 8
// blocks (the last row and column of blocks moved inside the image), a block
// of range over 24 averaged, a flatter one at its flat point (from its
// minimum and the darkest pixel of the blocks of range over 24 within two
// blocks) unless its earlier neighbours (above, left twice, above-left,
// over 4) are darker than that minimum, each pixel dark when at most the
// mean of the 5 x 5 blocks round any block holding it.
std::vector<uint8_t> referenceBlockBits(const cv::Mat& img) {
    const int w = img.cols, h = img.rows, sw = (w + 7) / 8, sh = (h + 7) / 8;
    std::vector<int> points(static_cast<size_t>(sw * sh));
    std::vector<int> sums(points.size()), lows(points.size()), highs(points.size());
    auto point = [&](int bx, int by) -> int& { return points[static_cast<size_t>(by * sw + bx)]; };
    for (int by = 0; by < sh; ++by) {
        for (int bx = 0; bx < sw; ++bx) {
            const int top = std::min(by * 8, h - 8), left = std::min(bx * 8, w - 8);
            int sum = 0, lo = 255, hi = 0;
            for (int y = top; y < top + 8; ++y) {
                for (int x = left; x < left + 8; ++x) {
                    const int v = img.at<uint8_t>(y, x);
                    sum += v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            sums[static_cast<size_t>(by * sw + bx)] = sum;
            lows[static_cast<size_t>(by * sw + bx)] = lo;
            highs[static_cast<size_t>(by * sw + bx)] = hi;
        }
    }
    for (int by = 0; by < sh; ++by) {
        for (int bx = 0; bx < sw; ++bx) {
            const size_t i = static_cast<size_t>(by * sw + bx);
            const int lo = lows[i];
            int ink = 256;
            for (int y = std::max(0, by - 2); y <= std::min(sh - 1, by + 2); ++y) {
                for (int x = std::max(0, bx - 2); x <= std::min(sw - 1, bx + 2); ++x) {
                    const size_t j = static_cast<size_t>(y * sw + x);
                    if (highs[j] - lows[j] > 24) ink = std::min(ink, lows[j]);
                }
            }
            int average = sums[i] / 64;
            if (highs[i] - lo <= 24) {
                average = LocalBlockBinarizer::flatBlockPoint(lo, ink > 255 ? 0 : ink);
                if (bx > 0 && by > 0) {
                    const int n = (point(bx, by - 1) + 2 * point(bx - 1, by) + point(bx - 1, by - 1)) / 4;
                    if (lo < n) average = n;
                }
            }
            point(bx, by) = average;
        }
    }
    std::vector<uint8_t> bits(static_cast<size_t>(w * h), 0);
    for (int by = 0; by < sh; ++by) {
        for (int bx = 0; bx < sw; ++bx) {
            const int top = std::min(by * 8, h - 8), left = std::min(bx * 8, w - 8);
            const int cx = std::clamp(bx, 2, sw - 3), cy = std::clamp(by, 2, sh - 3);
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) sum += point(cx + dx, cy + dy);
            }
            for (int y = top; y < top + 8; ++y) {
                for (int x = left; x < left + 8; ++x) {
                    if (img.at<uint8_t>(y, x) <= sum / 25) bits[static_cast<size_t>(y * w + x)] = 1;
                }
            }
        }
    }
    return bits;
}

// Faint noise over a slow ramp (block ranges round the contrast limit of 24)
// with a few dark bars and specks.
cv::Mat faintScene(int width, int height, uint64_t seed) {
    cv::Mat img(height, width, CV_8UC1);
    cv::RNG rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int ramp = 90 + 100 * x / width + 30 * y / height;
            const bool bar = (x / 7) % 5 == 0 && y > height / 3 && y < height / 2;
            const int noise = rng.uniform(-13, 14);
            const int v = (bar ? ramp - 70 : ramp) + noise + (rng.uniform(0, 200) == 0 ? -90 : 0);
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(v);
        }
    }
    return img;
}

TEST(LocalBlockBinarizerTest, GridEqualsThePixelByPixelBlockMethodAndGlobalThreshold) {
    // Widths round the 16- and 32-pixel steps of the vector code, with and
    // without a partial last block.
    for (cv::Size size : {cv::Size(40, 40), cv::Size(203, 157), cv::Size(64, 48), cv::Size(333, 91),
                          cv::Size(1280, 72)}) {
        const cv::Mat img = faintScene(size.width, size.height, static_cast<uint64_t>(size.area()));
        auto local = gridOf<LocalBlockBinarizer>(img);
        ASSERT_TRUE(local);
        const std::vector<uint8_t> expected = referenceBlockBits(img);
        int dark = 0;
        for (int y = 0; y < img.rows; ++y) {
            for (int x = 0; x < img.cols; ++x) {
                ASSERT_EQ(local->get(x, y), expected[static_cast<size_t>(y * img.cols + x)] != 0)
                    << size << " at " << x << "," << y;
                dark += local->get(x, y);
            }
        }
        EXPECT_GT(dark, 0) << size;
        // The whole-image threshold: darker than the black point of its
        // histogram (taken in the middle three fifths of four rows).
        BinaryImage image(CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(viewOf(img))));
        const CountedHandle<BitGrid>& global = image.globalGrid();
        ASSERT_TRUE(global);
        LuminanceHistogram histogram{};
        for (int k = 1; k <= 4; ++k) {
            const int y = img.rows * k / 5;
            for (int x = img.cols / 5; x < img.cols * 4 / 5; ++x) ++histogram[img.at<uint8_t>(y, x) >> 3];
        }
        const Result<int32_t> black = histogramBlackPoint(histogram);
        ASSERT_TRUE(black.ok());
        for (int y = 0; y < img.rows; ++y) {
            for (int x = 0; x < img.cols; ++x) {
                ASSERT_EQ(global->get(x, y), img.at<uint8_t>(y, x) < black.value()) << size << " at " << x << "," << y;
            }
        }
    }
}

TEST(LocalBlockBinarizerTest, GridIsComputedOnceAndSharedAndCreateForKeepsTheKind) {
    const symbols::Modules qr = symbols::encode(BARCODE_QRCODE, "binarizer", 2, 2);
    ASSERT_EQ(qr.width, 25);
    cv::Mat img = symbols::render(qr, 6, 4);
    CountedHandle<ImageBinarizer> binarizer(new LocalBlockBinarizer(viewOf(img)));
    Result<CountedHandle<BitGrid>> first = binarizer->blackGrid();
    Result<CountedHandle<BitGrid>> second = binarizer->blackGrid();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first.value().get(), second.value().get());
    // Each module's centre pixel carries the module's colour.
    for (int y = 0; y < qr.height; ++y) {
        for (int x = 0; x < qr.width; ++x) {
            ASSERT_EQ(first.value()->get((x + 4) * 6 + 3, (y + 4) * 6 + 3), qr.at(x, y)) << x << "," << y;
        }
    }

    auto transposed = binarizer->view()->rotated();
    CountedHandle<ImageBinarizer> other = binarizer->createFor(transposed);
    EXPECT_NE(dynamic_cast<LocalBlockBinarizer*>(other.get()), nullptr);
    Result<CountedHandle<BitGrid>> t = other->blackGrid();
    ASSERT_TRUE(t.ok());
    for (int y = 0; y < img.rows; y += 7) {
        for (int x = 0; x < img.cols; x += 5) ASSERT_EQ(t.value()->get(y, x), first.value()->get(x, y));
    }
}

}  // namespace
