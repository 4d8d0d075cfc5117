/*
 * Turns 8-bit luminance into bits that mark dark pixels, by one global black point or by
 * thresholds that follow the local brightness. Both grid methods reduce their decision to a row of
 * per-column limits and hand it to one comparison routine, which writes the bits a word at a time.
 * The local method runs in passes that depend on each other: block statistics, then nearby ink,
 * then one point per block in raster order, then the averaged thresholds. Finished grids are kept
 * and handed out as shared handles, so a repeated request costs nothing and its callers hold the
 * same object.
 */
#include "barcode/common/Binarizer.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>

namespace qzx::barcode {

namespace {

// Sets, in row y of `grid`, the pixels x with pixels[x] <= limits[x]: 32
// pixels compared at once into one word of bits.
void markAtMost(BitGrid& grid, int32_t y, const uint8_t* pixels, const uint8_t* limits, int32_t width) {
    // Shared by both loops: the vector loop takes whole groups of 32 and the plain loop carries on
    // from where it stopped. At width 70 the first covers 0 to 63 and the second writes one word
    // of 6 bits; without SIMD the second does the entire row.
    int32_t x = 0;
#if CV_SIMD128
    for (; x + 32 <= width; x += 32) {
        const cv::v_uint8x16 low = cv::v_load(pixels + x) <= cv::v_load(limits + x);
        const cv::v_uint8x16 high = cv::v_load(pixels + x + 16) <= cv::v_load(limits + x + 16);
        // A matching lane is all ones, so its sign bit is set and lane k becomes bit k. The second
        // 16 pixels go to bits 16 to 31, the same order the plain loop builds.
        const uint32_t mask = static_cast<uint32_t>(cv::v_signmask(low)) |
                              (static_cast<uint32_t>(cv::v_signmask(high)) << 16);
        // Skipping an empty word also leaves alone what an earlier pass marked there, which
        // matters where two block rows overlap.
        if (mask != 0) grid.setRowBits(x, y, mask, 32);
    }
#endif
    for (; x < width; x += 32) {
        const int32_t n = std::min(32, width - x);
        uint32_t mask = 0;
        for (int32_t k = 0; k < n; ++k) mask |= static_cast<uint32_t>(pixels[x + k] <= limits[x + k]) << k;
        if (mask != 0) grid.setRowBits(x, y, mask, n);
    }
}

// Sum, minimum and maximum of each column over `rows` rows from `top`.
void columnStats(const LuminanceRows& lum, int32_t top, int32_t rows, int32_t width, uint16_t* sum, uint8_t* lowest,
                 uint8_t* highest) {
    // The vector loop loads the first row before looping, so `rows` must be at least 1. The 16-bit
    // sums hold up to 257 rows of value 255; the 8 rows used here reach at most 2040.
    int32_t x = 0;
#if CV_SIMD128
    for (; x + 16 <= width; x += 16) {
        cv::v_uint8x16 v = cv::v_load(lum.row(top) + x);
        cv::v_uint16x8 sumLow, sumHigh;
        // Widened to 16 bits before adding, because 8-bit lanes could not hold the sum of even two
        // bright pixels.
        cv::v_expand(v, sumLow, sumHigh);
        cv::v_uint8x16 low = v, high = v;
        for (int32_t r = 1; r < rows; ++r) {
            v = cv::v_load(lum.row(top + r) + x);
            cv::v_uint16x8 a, b;
            cv::v_expand(v, a, b);
            sumLow += a;
            sumHigh += b;
            low = cv::v_min(low, v);
            high = cv::v_max(high, v);
        }
        cv::v_store(sum + x, sumLow);
        cv::v_store(sum + x + 8, sumHigh);
        cv::v_store(lowest + x, low);
        cv::v_store(highest + x, high);
    }
#endif
    // Takes the columns left over after the groups of 16, or all of them without SIMD. At width 50
    // these are columns 48 and 49.
    for (; x < width; ++x) {
        uint16_t s = 0;
        uint8_t low = 255, high = 0;
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t v = lum.row(top + r)[x];
            s = static_cast<uint16_t>(s + v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        sum[x] = s;
        lowest[x] = low;
        highest[x] = high;
    }
}

// For every block, the darkest pixel of the blocks of range over the
// contrast limit within two blocks of it (the 5 x 5 neighbourhood its
// threshold is taken over); 0 where there is none.
std::vector<uint8_t> darkestInkNearby(const std::vector<uint8_t>& lows, const std::vector<uint8_t>& highs,
                                      int32_t subWidth, int32_t subHeight) {
    // A minimum over a square can be split into a row pass and a column pass, so a block costs up
    // to 5 + 5 reads instead of 25. The windows are cut off at the image edges.
    constexpr int32_t kReach = 2;
    const auto at = [subWidth](int32_t bx, int32_t by) {
        return static_cast<size_t>(by) * static_cast<size_t>(subWidth) + static_cast<size_t>(bx);
    };
    // 256 marks "no contrasted block": minima along rows, then down columns.
    std::vector<int32_t> rows(lows.size(), 256);
    for (int32_t by = 0; by < subHeight; ++by) {
        for (int32_t bx = 0; bx < subWidth; ++bx) {
            int32_t darkest = 256;
            for (int32_t x = std::max(0, bx - kReach); x <= std::min(subWidth - 1, bx + kReach); ++x) {
                // The range must exceed the limit: a block from 60 to 84 (range 24) is flat and
                // adds no ink, one from 60 to 85 does.
                if (highs[at(x, by)] - lows[at(x, by)] > LocalBlockBinarizer::kMinimumContrast) {
                    darkest = std::min<int32_t>(darkest, lows[at(x, by)]);
                }
            }
            rows[at(bx, by)] = darkest;
        }
    }
    std::vector<uint8_t> out(lows.size(), 0);
    for (int32_t by = 0; by < subHeight; ++by) {
        for (int32_t bx = 0; bx < subWidth; ++bx) {
            int32_t darkest = 256;
            for (int32_t y = std::max(0, by - kReach); y <= std::min(subHeight - 1, by + kReach); ++y) {
                darkest = std::min(darkest, rows[at(bx, y)]);
            }
            // A true darkest value of 0 and "none" both become 0. That is harmless, since
            // flatBlockPoint answers half the minimum for either.
            out[at(bx, by)] = darkest > 255 ? 0 : static_cast<uint8_t>(darkest);
        }
    }
    return out;
}

}  // namespace

int32_t LocalBlockBinarizer::flatBlockPoint(int32_t minimum, int32_t ink) {
    // With minimum 200, ink 80 gives 100, ink 150 gives the midpoint 175, and ink 190 gives 188
    // because the midpoint 195 is too close to the minimum. The outer maximum below matters for
    // dark blocks: with minimum 10 and ink 8, the margin would give -2, and half the minimum, 5,
    // is used.
    if (2 * ink <= minimum) return minimum / 2;
    return std::max(minimum / 2, std::min((minimum + ink) / 2, minimum - kFlatMargin));
}

Result<int32_t> histogramBlackPoint(const LuminanceHistogram& buckets) {
    const int32_t n = static_cast<int32_t>(buckets.size());
    int32_t firstPeak = 0;
    uint32_t maxCount = 0;
    for (int32_t x = 0; x < n; ++x) {
        if (buckets[x] > maxCount) {
            maxCount = buckets[x];
            firstPeak = x;
        }
    }
    // Products are taken in 64 bits so that very large images cannot overflow.
    // A histogram with a single occupied bucket has no second peak (it stays
    // on the first one, and the estimate fails below).
    int32_t secondPeak = firstPeak;
    // Weighting by squared distance keeps the shoulder of the first peak from winning. With the
    // first peak at bucket 25, a neighbour holding 400 pixels scores 400, while bucket 5 holding
    // 50 scores 20 * 20 * 50 = 20000.
    int64_t secondScore = 0;
    for (int32_t x = 0; x < n; ++x) {
        const int64_t d = x - firstPeak;
        const int64_t score = d * d * static_cast<int64_t>(buckets[x]);
        if (score > secondScore) {
            secondScore = score;
            secondPeak = x;
        }
    }
    // From here on firstPeak is the darker peak, which the downward walk and the distances below
    // rely on.
    if (firstPeak > secondPeak) std::swap(firstPeak, secondPeak);
    // For 32 buckets the limit is 2. An empty histogram also ends here, since both peaks are still
    // bucket 0.
    if (secondPeak - firstPeak <= (n >> 4)) return kFailure;

    // The score favours sparsely filled buckets, and the squared distance from the dark peak pulls
    // the choice towards the light one. With peaks at 5 and 20 and nothing between, bucket 15 wins
    // (100 * 5 against 81 * 6 for bucket 14), so the black point is 120. Starting from -1 lets a
    // score of 0 count, and on a tie the lighter bucket stays.
    int32_t valley = secondPeak - 1;
    int64_t bestScore = -1;
    for (int32_t x = secondPeak - 1; x > firstPeak; --x) {
        const int64_t d = x - firstPeak;
        const int64_t score = d * d * (secondPeak - x) * (static_cast<int64_t>(maxCount) - buckets[x]);
        if (score > bestScore) {
            bestScore = score;
            valley = x;
        }
    }
    return valley << 3;
}

Result<CountedHandle<BitRow>> HistogramBinarizer::blackRow(int32_t y, CountedHandle<BitRow> row) {
    if (y == cachedRowNumber_ && cachedRow_) return cachedRow_;
    if (!view_ || y < 0 || y >= view_->height()) return kFailure;
    const int32_t w = view_->width();
    // A wide enough row from the caller is filled in place. It has to be cleared first because the
    // loop below sets bits but does not reset any.
    if (!row || row->size() < static_cast<uint64_t>(w)) {
        row = makeCounted<BitRow>(static_cast<uint64_t>(w));
    } else {
        row->clear();
    }

    std::vector<uint8_t> pixels;
    if (!view_->row(y, pixels)) return kFailure;
    LuminanceHistogram histogram{};
    for (uint8_t v : pixels) ++histogram[v >> 3];
    const Result<int32_t> blackPoint = histogramBlackPoint(histogram);
    if (!blackPoint) return blackPoint.failure();

    // On even ground the filter returns the pixel itself; a pixel darker than its neighbours is
    // pushed further down. With 120 between two 200s it gives (480 - 400) / 2 = 40, dark against a
    // black point of 110 that 120 alone would miss. Rows under 3 pixels have no pixel with two
    // neighbours and stay clear.
    if (w >= 3) {
        const int32_t black = blackPoint.value();
        for (int32_t x = 1; x < w - 1; ++x) {
            const int32_t l = pixels[x - 1], c = pixels[x], r = pixels[x + 1];
            if (((4 * c - l - r) >> 1) < black) row->set(static_cast<uint64_t>(x));
        }
    }
    cachedRow_ = row;
    cachedRowNumber_ = y;
    return row;
}

Result<CountedHandle<BitGrid>> HistogramBinarizer::blackGrid() {
    if (cachedGrid_) return cachedGrid_;
    if (!view_) return kFailure;
    const int32_t w = view_->width();
    const int32_t h = view_->height();

    LuminanceHistogram histogram{};
    std::vector<uint8_t> pixels;
    // Samples rows at one to four fifths of the height and the middle three fifths of each, so the
    // image borders do not sway the peaks. For 100 x 100 that is rows 20, 40, 60 and 80, columns
    // 20 to 79. An unreadable row is skipped; if all four are, the histogram is empty and the
    // black point fails.
    for (int32_t k = 1; k <= 4; ++k) {
        const int32_t y = static_cast<int32_t>(static_cast<int64_t>(h) * k / 5);
        if (!view_->row(y, pixels)) continue;
        const int32_t right = static_cast<int32_t>(static_cast<int64_t>(w) * 4 / 5);
        for (int32_t x = w / 5; x < right; ++x) ++histogram[pixels[x] >> 3];
    }
    const Result<int32_t> blackPoint = histogramBlackPoint(histogram);
    if (!blackPoint) return blackPoint.failure();

    const LuminanceRows lum(*view_);
    if (!lum.valid()) return kFailure;
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    // Darker than the black point: at most one level below it.
    const std::vector<uint8_t> limits(static_cast<size_t>(w),
                                      static_cast<uint8_t>(std::clamp(blackPoint.value() - 1, 0, 255)));
    // markAtMost includes the limit, hence the limit one below: black point 120 marks up to 119.
    // For 0 the clamped limit would still mark pixels of value 0, although nothing is darker than
    // 0.
    if (blackPoint.value() > 0) {
        for (int32_t y = 0; y < h; ++y) markAtMost(*grid, y, lum.row(y), limits.data(), w);
    }
    cachedGrid_ = grid;
    return grid;
}

CountedHandle<ImageBinarizer> HistogramBinarizer::createFor(CountedHandle<LuminanceView> view) const {
    return CountedHandle<ImageBinarizer>(new HistogramBinarizer(std::move(view)));
}

Result<CountedHandle<BitGrid>> LocalBlockBinarizer::blackGrid() {
    if (grid_) return grid_;
    if (!view_) return kFailure;
    const int32_t w = view_->width();
    const int32_t h = view_->height();
    // 40 pixels make 5 blocks, the least that holds a full 5 x 5 neighbourhood; with fewer, the
    // clamps of the block centre below would have a lower bound above the upper one. The base
    // method is called by its qualified name, as a virtual call would come back here.
    if (w < kMinimumSize || h < kMinimumSize) {
        Result<CountedHandle<BitGrid>> fallback = HistogramBinarizer::blackGrid();
        if (fallback) grid_ = fallback.value();
        return fallback;
    }

    const LuminanceRows lum(*view_);
    if (!lum.valid()) return kFailure;
    // Rounded up, so a partial block at the edge counts as one and is moved back inside the image.
    // At width 50 there are 7 blocks, and the last starts at 42 instead of 48, sharing columns 42
    // to 47 with the one before.
    const int32_t subWidth = (w + kBlockSize - 1) / kBlockSize;
    const int32_t subHeight = (h + kBlockSize - 1) / kBlockSize;
    std::vector<int32_t> points(static_cast<size_t>(subWidth) * static_cast<size_t>(subHeight));
    auto point = [&](int32_t bx, int32_t by) -> int32_t& {
        return points[static_cast<size_t>(by) * static_cast<size_t>(subWidth) + static_cast<size_t>(bx)];
    };

    // The blocks of one block row at a time, from the sums, minima and
    // maxima of their columns.
    const size_t blocks = points.size();
    std::vector<int32_t> sums(blocks);
    std::vector<uint8_t> lows(blocks), highs(blocks);
    std::vector<uint16_t> columnSum(static_cast<size_t>(w));
    std::vector<uint8_t> columnLow(static_cast<size_t>(w)), columnHigh(static_cast<size_t>(w));
    for (int32_t by = 0; by < subHeight; ++by) {
        const int32_t top = std::min(by * kBlockSize, h - kBlockSize);
        columnStats(lum, top, kBlockSize, w, columnSum.data(), columnLow.data(), columnHigh.data());
        for (int32_t bx = 0; bx < subWidth; ++bx) {
            const int32_t left = std::min(bx * kBlockSize, w - kBlockSize);
            int32_t sum = 0;
            int32_t minimum = 255;
            int32_t maximum = 0;
            for (int32_t xx = left; xx < left + kBlockSize; ++xx) {
                sum += columnSum[static_cast<size_t>(xx)];
                minimum = std::min<int32_t>(minimum, columnLow[static_cast<size_t>(xx)]);
                maximum = std::max<int32_t>(maximum, columnHigh[static_cast<size_t>(xx)]);
            }
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(subWidth) + static_cast<size_t>(bx);
            sums[i] = sum;
            lows[i] = static_cast<uint8_t>(minimum);
            highs[i] = static_cast<uint8_t>(maximum);
        }
    }
    // Needs the range of blocks to the right and below as well, so it can run only after the
    // statistics of the whole image are complete.
    const std::vector<uint8_t> ink = darkestInkNearby(lows, highs, subWidth, subHeight);

    // Raster order matters: a flat block reads the final points of the blocks above, to the left
    // and above left.
    for (int32_t by = 0; by < subHeight; ++by) {
        for (int32_t bx = 0; bx < subWidth; ++bx) {
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(subWidth) + static_cast<size_t>(bx);
            const int32_t minimum = lows[i];
            int32_t average;
            if (highs[i] - minimum > kMinimumContrast) {
                // The mean of the block's 64 pixels.
                average = sums[i] >> 6;
            } else {
                average = flatBlockPoint(minimum, ink[i]);
                if (bx > 0 && by > 0) {
                    const int32_t neighbours =
                        (point(bx, by - 1) + 2 * point(bx - 1, by) + point(bx - 1, by - 1)) >> 2;
                    // A flat block darker than the points around it likely lies inside a large
                    // dark area, so it takes over their level and comes out dark. With points 120
                    // above, 110 left and 100 above left, the level is (120 + 220 + 100) / 4 =
                    // 110; a block of minimum 60 then gets 110 rather than a point below its own
                    // pixels. Blocks in the first row or column keep the flat point.
                    if (minimum < neighbours) average = neighbours;
                }
            }
            point(bx, by) = average;
        }
    }

    // Each block's threshold is the mean of its 5 x 5 block neighbourhood.
    // Blocks at the right and bottom edges overlap their neighbours: a pixel
    // is dark when either block says so, that is at most the larger of
    // their thresholds along a row, and in either of two overlapping rows
    // of blocks (the bits of both are set).
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
    std::vector<uint8_t> limits(static_cast<size_t>(w));
    std::vector<int32_t> columnOfFive(static_cast<size_t>(subWidth));  // sums of five blocks down
    for (int32_t by = 0; by < subHeight; ++by) {
        const int32_t top = std::min(by * kBlockSize, h - kBlockSize);
        // Near the edges the neighbourhood is shifted inwards, not cut: block rows 0 and 1 both
        // use centre 2. This keeps every sum at 25 points, as the division below expects.
        const int32_t cy = std::clamp(by, 2, subHeight - 3);
        // The limits are raised by maximum, so values left from the previous block row would carry
        // over into this one.
        std::fill(limits.begin(), limits.end(), uint8_t{0});
        for (int32_t bx = 0; bx < subWidth; ++bx) {
            int32_t sum = 0;
            for (int32_t dy = -2; dy <= 2; ++dy) sum += point(bx, cy + dy);
            columnOfFive[static_cast<size_t>(bx)] = sum;
        }
        for (int32_t bx = 0; bx < subWidth; ++bx) {
            const int32_t left = std::min(bx * kBlockSize, w - kBlockSize);
            const int32_t cx = std::clamp(bx, 2, subWidth - 3);
            int32_t sum = 0;
            for (int32_t dx = -2; dx <= 2; ++dx) sum += columnOfFive[static_cast<size_t>(cx + dx)];
            // Points lie between 0 and 255, so their mean fits a byte.
            const auto threshold = static_cast<uint8_t>(sum / 25);
            for (int32_t xx = left; xx < left + kBlockSize; ++xx) {
                uint8_t& limit = limits[static_cast<size_t>(xx)];
                limit = std::max(limit, threshold);
            }
        }
        for (int32_t yy = 0; yy < kBlockSize; ++yy) markAtMost(*grid, top + yy, lum.row(top + yy), limits.data(), w);
    }
    grid_ = grid;
    return grid;
}

// Overridden again because the inherited version would create a HistogramBinarizer and lose the
// local thresholds.
CountedHandle<ImageBinarizer> LocalBlockBinarizer::createFor(CountedHandle<LuminanceView> view) const {
    return CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(std::move(view)));
}

const CountedHandle<BitGrid>& BinaryImage::globalGrid() {
    // The flag is separate from the handle because null is a valid answer: a failed threshold is
    // remembered and not tried again.
    if (!globalGridMade_) {
        globalGrid_ = globalThresholdGrid(*this);
        globalGridMade_ = true;
    }
    return globalGrid_;
}

// The image must have a binarizer, since its view is read through it without a check; a missing
// view is handled.
CountedHandle<BitGrid> globalThresholdGrid(const BinaryImage& image) {
    CountedHandle<BitGrid> grid;
    if (const CountedHandle<LuminanceView>& view = image.binarizer()->view()) {
        // Built directly over the view, whatever kind of binarizer the image carries. This object
        // is temporary, but the grid lives on through its counted handle.
        HistogramBinarizer global(view);
        Result<CountedHandle<BitGrid>> thresholded = global.blackGrid();
        if (thresholded) grid = thresholded.value();
    }
    return grid;
}

}  // namespace qzx::barcode
