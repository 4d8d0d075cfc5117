/*
 * Runs small pixel kernels over 8-bit images, mostly split into blocks of rows that each write
 * only their own output rows and so need no lock. The usual path holds the source through a second
 * matrix header, prepares an output that shares no memory with it, then hands a row function to
 * the block loop. The masked kernels validate both inputs first, visit only rows and columns that
 * have neighbours on both sides, and settle the border separately. Clearing of low-contrast blocks
 * differs in that it edits an output that may already hold pixels, and the light-on-dark test just
 * evaluates a histogram on the calling thread.
 */
#include "core/imaging/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>

#include "core/imaging/ParallelRows.h"
#include "core/runtime/Log.h"

namespace mv {

namespace {

// The data bounds of a matrix header span its whole parent buffer, so two regions of one image
// count as overlapping even when their pixels are disjoint. That errs towards a new allocation.
bool overlaps(const cv::Mat& a, const cv::Mat& b) {
    return a.datastart && b.datastart && a.datastart < b.dataend && b.datastart < a.dataend;
}

// Makes `dst` a `type` image of `size`, reusing its buffer when it already
// fits and does not share memory with the input.
void prepareOutput(const cv::Mat& src, cv::Mat& dst, cv::Size size, int type) {
    if (dst.size() == size && dst.type() == type && !overlaps(dst, src)) return;
    // A fresh matrix is assigned instead of calling create(), which would keep a buffer of
    // matching size and type even when it is the source's own. The 3x3 kernels would then read
    // neighbours already overwritten.
    dst = cv::Mat(size, type);
}

inline uint8_t clampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// CN is the number of bytes per pixel; a fourth channel is loaded but takes no part in the sum.
template <int CN>
void grayRow(const uint8_t* s, uint8_t* d, int cols, int blueWeight) {
    int x = 0;
#if CV_SIMD128
    // With a blue weight of at most 28 the weights sum to at most 256, so the
    // weighted sum of a pixel fits a 16-bit lane.
    if (blueWeight >= 0 && blueWeight <= 28) {
        // With blue weight 28 a white pixel sums to 255 * 256 = 65280, below 65536, and the shift
        // by 8 gives 255 again.
        const cv::v_uint16x8 kb = cv::v_setall_u16(static_cast<uint16_t>(blueWeight));
        const cv::v_uint16x8 kg = cv::v_setall_u16(151);
        const cv::v_uint16x8 kr = cv::v_setall_u16(77);
        for (; x + 16 <= cols; x += 16) {
            cv::v_uint8x16 b, g, r, a;
            if constexpr (CN == 3)
                cv::v_load_deinterleave(s + 3 * x, b, g, r);
            else
                cv::v_load_deinterleave(s + 4 * x, b, g, r, a);
            cv::v_uint16x8 b0, b1, g0, g1, r0, r1;
            cv::v_expand(b, b0, b1);
            cv::v_expand(g, g0, g1);
            cv::v_expand(r, r0, r1);
            // The wrapping products keep just the low 16 bits, which loses nothing under the
            // weight limit tested above.
            const cv::v_uint16x8 y0 = cv::v_mul_wrap(b0, kb) + cv::v_mul_wrap(g0, kg) + cv::v_mul_wrap(r0, kr);
            const cv::v_uint16x8 y1 = cv::v_mul_wrap(b1, kb) + cv::v_mul_wrap(g1, kg) + cv::v_mul_wrap(r1, kr);
            cv::v_store(d + x, cv::v_pack(y0 >> 8, y1 >> 8));
        }
    }
#endif
    // Finishes the last cols % 16 pixels, or the whole row when the vector path does not apply.
    // The clamp matters for larger blue weights: with 60, white gives 73440 >> 8 = 286, stored as
    // 255.
    for (; x < cols; ++x) {
        const uint8_t* p = s + CN * x;
        d[x] = clampByte((blueWeight * p[0] + 151 * p[1] + 77 * p[2]) >> 8);
    }
}

// gx and gy of the 3x3 Sobel operator at column x of the rows t, m, d.
inline void sobelAt(const uint8_t* t, const uint8_t* m, const uint8_t* d, int x, int& gx, int& gy) {
    // gx is right minus left and gy is upper minus lower, so a positive gy means the image gets
    // brighter upwards. Both stay within -1020..1020. The column needs a neighbour on each side.
    gx = (t[x + 1] - t[x - 1]) + (d[x + 1] - d[x - 1]) + 2 * (m[x + 1] - m[x - 1]);
    gy = (t[x + 1] + t[x - 1] - d[x + 1] - d[x - 1]) + 2 * (t[x] - d[x]);
}

// Writes `pixel(p)` for every pixel p (its B, G, R bytes) of an 8-bit BGR or
// BGRA image into a gray image of its size; other inputs release `dst`.
template <class PixelFn>
void mapColorPixels(const cv::Mat& src, cv::Mat& dst, PixelFn pixel) {
    const cv::Mat in = src;  // keeps the pixels alive if dst is the same matrix
    const int cn = in.channels();
    if (in.depth() != CV_8U || (cn != 3 && cn != 4) || in.empty()) {
        dst.release();
        return;
    }
    prepareOutput(in, dst, in.size(), CV_8UC1);
    cv::Mat out = dst;
    forRowBlocks(in.rows, in.cols, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* p = in.ptr<uint8_t>(y);
            uint8_t* d = out.ptr<uint8_t>(y);
            // Stepping by the channel count lets one loop serve BGR and BGRA.
            for (int x = 0; x < in.cols; ++x, p += cn) d[x] = pixel(p);
        }
    });
}

// Calls `row(t, m, d, k, o)` for every row y from 1 to rows - 2, in parallel
// blocks: t, m and d are the source rows y - 1, y and y + 1, k the mask row y
// and o the output row y as OutT.
template <class OutT, class RowFn>
void forInteriorRows(const cv::Mat& in, const cv::Mat& mask, cv::Mat& out, RowFn row) {
    // The loop counts from 0 over rows - 2 rows and the body shifts by one: 5 rows give indices
    // 0..2 and y = 1..3. Callers return early for fewer than 3 rows, which would make the count
    // zero or negative.
    forRowBlocks(in.rows - 2, in.cols, [&](int begin, int end) {
        for (int y = begin + 1; y < end + 1; ++y)
            row(in.ptr<uint8_t>(y - 1), in.ptr<uint8_t>(y), in.ptr<uint8_t>(y + 1), mask.ptr<uint8_t>(y),
                out.ptr<OutT>(y));
    });
}

// Callers test this before touching their output, so after a refusal `dst` still holds what it
// held before.
bool checkMaskedInputs(const cv::Mat& src, const cv::Mat& mask, const char* function) {
    if (src.type() != CV_8UC1 || mask.type() != CV_8UC1 || src.size() != mask.size()) {
        qzx::log(qzx::kLogError, function, "line", __LINE__,
                 "Source and mask must be 8-bit single-channel images of one size");
        return false;
    }
    return true;
}

}  // namespace

void convertToGray(const cv::Mat& src, cv::Mat& dst, int blueWeight) {
    const cv::Mat in = src;  // keeps the pixels alive if dst is the same matrix
    const int cn = in.channels();
    if (in.depth() != CV_8U || in.empty()) {
        dst.release();
        return;
    }
    if (cn == 1) {
        in.copyTo(dst);
        return;
    }
    if (cn != 3 && cn != 4) {
        dst.release();
        return;
    }
    prepareOutput(in, dst, in.size(), CV_8UC1);
    cv::Mat out = dst;
    forRowBlocks(in.rows, in.cols, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // The channel count is decided once per row, outside the pixel loop.
            if (cn == 3)
                grayRow<3>(in.ptr<uint8_t>(y), out.ptr<uint8_t>(y), in.cols, blueWeight);
            else
                grayRow<4>(in.ptr<uint8_t>(y), out.ptr<uint8_t>(y), in.cols, blueWeight);
        }
    });
}

void convertToGrayWithSaturation(const cv::Mat& src, cv::Mat& dst) {
    mapColorPixels(src, dst, [](const uint8_t* p) {
        const int b = p[0], g = p[1], r = p[2];
        // Adding the chroma lifts coloured pixels: pure red of 200 gives 200 + (10600 >> 8) = 241,
        // though its weighted sum alone is 41. Full red reaches 255 + 52 = 307 and needs the
        // clamp.
        const int chroma = std::max({b, g, r}) - std::min({b, g, r});
        return clampByte(chroma + ((17 * b + 183 * g + 53 * r) >> 8));
    });
}

void extractGreenChannel(const cv::Mat& src, cv::Mat& dst) {
    mapColorPixels(src, dst, [](const uint8_t* p) { return p[1]; });
}

void clearLowContrastBlockRows(const cv::Mat& src, cv::Mat& dst, int blockSize, int threshold, int firstBlockRow,
                               int endBlockRow) {
    const int rows = src.rows, cols = src.cols;
    for (int i = firstBlockRow; i < endBlockRow; ++i) {
        const int r0 = blockSize * i;
        // For 32 rows and blocks of 8, the last block covers rows 24..30; row 31 is neither
        // measured nor cleared.
        const int r1 = blockSize * (i + 1) < rows ? blockSize * (i + 1) : rows - 1;
        for (int x0 = 0; x0 < cols; x0 += blockSize) {
            // The measured range is one column wider than the block on either side, so an edge
            // lying exactly between two blocks counts for both. With blocks of 8, the block at 8
            // reads columns 7..16 but clears 8..15.
            const int c0 = std::max(x0, 1) - 1;
            const int c1 = std::min(x0 + blockSize, cols - 1);
            int lo = 255, hi = 0;
            for (int y = r0; y < r1; ++y) {
                const uint8_t* p = src.ptr<uint8_t>(y);
                for (int x = c0; x <= c1; ++x) {
                    lo = std::min<int>(lo, p[x]);
                    hi = std::max<int>(hi, p[x]);
                }
            }
            // A block with enough contrast keeps whatever `dst` holds there.
            if (hi - lo >= threshold) continue;
            // The image's last column stays out of the cleared range, as the last row does.
            const int clearEnd = std::min(x0 + blockSize, cols - 1);
            for (int y = r0; y < r1; ++y) {
                uint8_t* d = dst.ptr<uint8_t>(y);
                std::fill(d + x0, d + std::max(clearEnd, x0), uint8_t{0});
            }
        }
    }
}

void clearLowContrastBlocks(const cv::Mat& src, cv::Mat& dst, int blockSize, int threshold) {
    if (src.type() != CV_8UC1 || blockSize <= 0) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Low-contrast blocks need an 8-bit gray image and a block size");
        return;
    }
    // A `dst` that already fits is kept, so a caller can have blocks cleared in an image that
    // differs from the measured one.
    if (dst.size() != src.size() || dst.type() != src.type()) src.copyTo(dst);
    // Rows below the last whole block are left alone: with 37 rows and blocks of 8, rows 32..36
    // keep their pixels.
    const int blockRows = src.rows / blockSize;
    if (blockRows <= 0) return;
    qzx::parallelForBlocks(static_cast<size_t>(blockRows), [&](unsigned, size_t begin, size_t end) {
        clearLowContrastBlockRows(src, dst, blockSize, threshold, static_cast<int>(begin), static_cast<int>(end));
    });
}

void maskedBoxBlur3x3(const cv::Mat& src, const cv::Mat& mask, cv::Mat& dst) {
    if (!checkMaskedInputs(src, mask, "maskedBoxBlur3x3")) return;
    const cv::Mat in = src;
    prepareOutput(in, dst, in.size(), CV_8UC1);
    cv::Mat out = dst;
    const int rows = in.rows, cols = in.cols;
    // Without an interior pixel there is nothing to average, so the result is the source.
    if (rows < 3 || cols < 3) {
        in.copyTo(out);
        return;
    }
    // The row loop skips the first and last row, so they are copied here; the side columns are set
    // inside the loop.
    in.row(0).copyTo(out.row(0));
    in.row(rows - 1).copyTo(out.row(rows - 1));
    forInteriorRows<uint8_t>(in, mask, out, [&](const uint8_t* t, const uint8_t* m, const uint8_t* d, const uint8_t* k,
                                                 uint8_t* o) {
        o[0] = m[0];
        o[cols - 1] = m[cols - 1];
        for (int x = 1; x < cols - 1; ++x) {
            if (!k[x]) {
                o[x] = m[x];
                continue;
            }
            const int sum = t[x - 1] + t[x] + t[x + 1] + m[x - 1] + m[x] + m[x + 1] + d[x - 1] + d[x] + d[x + 1];
            // Nine bytes sum to at most 2295, and 2295 / 9 = 255, so the cast cannot overflow.
            o[x] = static_cast<uint8_t>(sum / 9);
        }
    });
}

void maskedSobelMagnitude(const cv::Mat& src, const cv::Mat& mask, cv::Mat& dst) {
    if (!checkMaskedInputs(src, mask, "maskedSobelMagnitude")) return;
    const cv::Mat in = src;
    prepareOutput(in, dst, in.size(), CV_32FC1);
    cv::Mat out = dst;
    // The loop writes only where the mask is set; the border, masked-out pixels and images that
    // are too small get their 0 from this fill.
    out.setTo(0);
    const int rows = in.rows, cols = in.cols;
    if (rows < 3 || cols < 3) return;
    forInteriorRows<float>(in, mask, out, [&](const uint8_t* t, const uint8_t* m, const uint8_t* d, const uint8_t* k,
                                               float* o) {
        for (int x = 1; x < cols - 1; ++x) {
            if (!k[x]) continue;
            int gx, gy;
            sobelAt(t, m, d, x, gx, gy);
            // The squares sum to at most 2 * 1020 * 1020 = 2080800, well inside an int, but the
            // root can exceed a byte, hence the float output.
            o[x] = std::sqrt(static_cast<float>(gx * gx + gy * gy));
        }
    });
}

void maskedGradientDirection(const cv::Mat& src, const cv::Mat& mask, int bins, cv::Mat& dst) {
    if (!checkMaskedInputs(src, mask, "maskedGradientDirection")) return;
    const cv::Mat in = src;
    prepareOutput(in, dst, in.size(), CV_8UC1);
    cv::Mat out = dst;
    out.setTo(0);
    const int rows = in.rows, cols = in.cols;
    if (rows < 3 || cols < 3 || bins <= 0) return;
    const float n = static_cast<float>(bins);
    // Bins are stored in bytes, so numbers above 255 are capped.
    const int maxBin = std::min(bins, 255);
    forInteriorRows<uint8_t>(in, mask, out, [&](const uint8_t* t, const uint8_t* m, const uint8_t* d, const uint8_t* k,
                                                 uint8_t* o) {
        for (int x = 1; x < cols - 1; ++x) {
            if (!k[x]) continue;
            int gx, gy;
            sobelAt(t, m, d, x, gx, gy);
            float a = std::atan2(static_cast<float>(gy), static_cast<float>(gx));
            // atan2 returns angles from -pi to pi; moving the negative half up by 2 pi gives one
            // continuous range.
            if (a < 0.0f) a += 6.2831855f;
            // The constant is 1 / (2 pi), so the angle becomes a share of a full turn. With 8
            // bins, pi / 2 gives round(2) + 1 = 3. An angle just below 2 pi gives 9 and is capped
            // to 8, not wrapped to 1. A flat spot under the mask has angle 0 and gets bin 1, so 0
            // keeps meaning "no direction".
            const int bin = static_cast<int>(std::round(n * a * 0.15915494f)) + 1;
            o[x] = static_cast<uint8_t>(std::min(bin, maxBin));
        }
    });
}

bool isLightOnDark(const cv::Mat& gray) {
    if (gray.type() != CV_8UC1 || gray.empty()) return false;
    int64_t histogram[256] = {};
    for (int y = 0; y < gray.rows; ++y) {
        const uint8_t* row = gray.ptr<uint8_t>(y);
        for (int x = 0; x < gray.cols; ++x) ++histogram[row[x]];
    }
    const int64_t total = int64_t(gray.rows) * gray.cols;
    // The smallest level whose cumulative count exceeds share * total.
    auto level = [&](int64_t numerator, int64_t denominator) {
        int64_t seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[v];
            // Cross-multiplying avoids a division and its rounding; 64-bit counts leave room for
            // the factor of 100.
            if (seen * denominator > total * numerator) return v;
        }
        return 255;
    };
    // Sparse print (a date in a wide field: 4 % of the pixels) leaves the
    // 5th and 95th percentiles both on the ground.
    const int low = level(1, 100);
    const int high = level(99, 100);
    const int median = level(1, 2);
    // Levels of 20, 40 and 220 for low, median and high give 3 * 20 = 60 < 200, light print. With
    // the median at 200 the left side is 540 and the answer is no.
    return high - low >= 24 && 3 * (median - low) < high - low;
}

}  // namespace mv
