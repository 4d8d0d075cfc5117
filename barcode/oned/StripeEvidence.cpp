#include "barcode/oned/StripeEvidence.h"

#include "barcode/common/LuminanceView.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cmath>

namespace qzx::barcode {

namespace {

// Mean squared central difference a block needs (gray levels squared): an
// edge of 35 gray levels every few pixels, as across the bars of a faint
// symbol, gives well over this; a plain or softly shaded surface does not.
constexpr double kMinEnergy = 60.0;
// How much more the gradients agree on one direction than not, from 0
// (every direction alike, as in noise) to 1 (all parallel).
constexpr double kMinCoherence = 0.5;
// A symbol's bars run on through the neighbouring blocks; a letter's
// strokes mostly do not. A block counts when this many of its eight
// neighbours hold stripes within kNeighbourDegrees of its own direction.
constexpr int kMinNeighbours = 2;
constexpr double kNeighbourDegrees = 15.0;

static_assert(StripeEvidence::kBlock == 16, "a block row is one 16-lane vector");

// Sums of gx^2, gy^2 and gx*gy over the 16 pixels from `row` (central
// differences along the row and between `above` and `below`); the pixels
// before and after the 16 are read as well.
void blockSums(const uint8_t* row, const uint8_t* above, const uint8_t* below, int32_t& sxx, int32_t& syy,
               int32_t& sxy) {
#if CV_SIMD128
    cv::v_int16x8 gxLow, gxHigh, gyLow, gyHigh;
    {
        cv::v_uint16x8 nextLow, nextHigh, prevLow, prevHigh, downLow, downHigh, upLow, upHigh;
        cv::v_expand(cv::v_load(row + 1), nextLow, nextHigh);
        cv::v_expand(cv::v_load(row - 1), prevLow, prevHigh);
        cv::v_expand(cv::v_load(below), downLow, downHigh);
        cv::v_expand(cv::v_load(above), upLow, upHigh);
        gxLow = cv::v_reinterpret_as_s16(nextLow) - cv::v_reinterpret_as_s16(prevLow);
        gxHigh = cv::v_reinterpret_as_s16(nextHigh) - cv::v_reinterpret_as_s16(prevHigh);
        gyLow = cv::v_reinterpret_as_s16(downLow) - cv::v_reinterpret_as_s16(upLow);
        gyHigh = cv::v_reinterpret_as_s16(downHigh) - cv::v_reinterpret_as_s16(upHigh);
    }
    sxx = cv::v_reduce_sum(cv::v_dotprod(gxLow, gxLow) + cv::v_dotprod(gxHigh, gxHigh));
    syy = cv::v_reduce_sum(cv::v_dotprod(gyLow, gyLow) + cv::v_dotprod(gyHigh, gyHigh));
    sxy = cv::v_reduce_sum(cv::v_dotprod(gxLow, gyLow) + cv::v_dotprod(gxHigh, gyHigh));
#else
    sxx = syy = sxy = 0;
    for (int32_t x = 0; x < 16; ++x) {
        const int32_t gx = row[x + 1] - row[x - 1];
        const int32_t gy = below[x] - above[x];
        sxx += gx * gx;
        syy += gy * gy;
        sxy += gx * gy;
    }
#endif
}

// Angle between two directions of [0, 180), in degrees.
double directionGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

}  // namespace

std::vector<StripeEvidence::Patch> StripeEvidence::findPatches(const uint8_t* pixels, int32_t width, int32_t height,
                                                              size_t stride) {
    std::vector<Patch> patches;
    if (pixels == nullptr || width < 3 || height < 3) return patches;
    const int32_t columns = (width + kBlock - 1) / kBlock;
    const int32_t blockRows = (height + kBlock - 1) / kBlock;
    // Direction of each block's stripes, or -1 for none.
    std::vector<float> direction(static_cast<size_t>(columns) * static_cast<size_t>(blockRows), -1.0f);
    // Per block column of the current block row: sums of gx^2, gy^2, gx*gy
    // and the number of samples.
    std::vector<int64_t> xx(static_cast<size_t>(columns)), yy(xx.size()), xy(xx.size()), n(xx.size());
    for (int32_t top = 0; top < height; top += kBlock) {
        std::fill(xx.begin(), xx.end(), 0);
        std::fill(yy.begin(), yy.end(), 0);
        std::fill(xy.begin(), xy.end(), 0);
        std::fill(n.begin(), n.end(), 0);
        const int32_t bottom = std::min(height - 1, top + kBlock);
        // Every other row of the block, every pixel of it but the image's
        // first and last column.
        for (int32_t y = std::max(1, top); y < bottom; y += 2) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            const uint8_t* above = row - stride;
            const uint8_t* below = row + stride;
            for (int32_t c = 0; c < columns; ++c) {
                const int32_t x0 = std::max(1, c * kBlock);
                const int32_t x1 = std::min(width - 1, (c + 1) * kBlock);
                int32_t sxx = 0, syy = 0, sxy = 0;
                if (x1 - x0 == kBlock) {
                    blockSums(row + x0, above + x0, below + x0, sxx, syy, sxy);
                } else {
                    for (int32_t x = x0; x < x1; ++x) {
                        const int32_t gx = row[x + 1] - row[x - 1];
                        const int32_t gy = below[x] - above[x];
                        sxx += gx * gx;
                        syy += gy * gy;
                        sxy += gx * gy;
                    }
                }
                xx[static_cast<size_t>(c)] += sxx;
                yy[static_cast<size_t>(c)] += syy;
                xy[static_cast<size_t>(c)] += sxy;
                n[static_cast<size_t>(c)] += std::max(0, x1 - x0);
            }
        }
        for (int32_t c = 0; c < columns; ++c) {
            const size_t i = static_cast<size_t>(c);
            if (n[i] == 0) continue;
            const double a = static_cast<double>(xx[i]) / static_cast<double>(n[i]);
            const double b = static_cast<double>(yy[i]) / static_cast<double>(n[i]);
            const double d = static_cast<double>(xy[i]) / static_cast<double>(n[i]);
            const double energy = a + b;
            if (energy < kMinEnergy) continue;
            const double coherence = std::sqrt((a - b) * (a - b) + 4 * d * d) / energy;
            if (coherence < kMinCoherence) continue;
            double degrees = 0.5 * std::atan2(2 * d, a - b) * 180.0 / CV_PI;
            if (degrees < 0) degrees += 180.0;
            direction[static_cast<size_t>(top / kBlock) * static_cast<size_t>(columns) + i] =
                static_cast<float>(degrees);
        }
    }
    for (int32_t r = 0; r < blockRows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const float own = direction[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
            if (own < 0) continue;
            int neighbours = 0;
            for (int32_t dr = -1; dr <= 1; ++dr) {
                for (int32_t dc = -1; dc <= 1; ++dc) {
                    const int32_t nr = r + dr;
                    const int32_t nc = c + dc;
                    if ((dr == 0 && dc == 0) || nr < 0 || nc < 0 || nr >= blockRows || nc >= columns) continue;
                    const float other =
                        direction[static_cast<size_t>(nr) * static_cast<size_t>(columns) + static_cast<size_t>(nc)];
                    if (other >= 0 && directionGap(own, other) <= kNeighbourDegrees) ++neighbours;
                }
            }
            if (neighbours < kMinNeighbours) continue;
            const float cx = (static_cast<float>(c * kBlock) + static_cast<float>(std::min(width, (c + 1) * kBlock))) / 2.0f;
            const float cy = (static_cast<float>(r * kBlock) + static_cast<float>(std::min(height, (r + 1) * kBlock))) / 2.0f;
            patches.push_back({{cx, cy}, own});
        }
    }
    return patches;
}

StripeEvidence::StripeEvidence(const MatLuminanceView& view) {
    if (view.data() == nullptr) return;
    const uint8_t* first = view.data() + static_cast<size_t>(view.top()) * static_cast<size_t>(view.dataWidth()) +
                           static_cast<size_t>(view.left());
    patches_ = findPatches(first, view.width(), view.height(), static_cast<size_t>(view.dataWidth()));
}

StripeEvidence::StripeEvidence(const cv::Mat& gray) {
    if (gray.empty() || gray.type() != CV_8UC1 || gray.dims != 2) return;
    patches_ = findPatches(gray.data, gray.cols, gray.rows, gray.step[0]);
}

bool StripeEvidence::nearLine(bool row, int32_t index, double tolerance) const {
    const double line = row ? 0.0 : 90.0;
    for (const Patch& p : patches_) {
        const float across = row ? p.centre.y : p.centre.x;
        if (std::abs(across - static_cast<float>(index)) <= static_cast<float>(kBlock) &&
            directionGap(p.degrees, line) <= tolerance) {
            return true;
        }
    }
    return false;
}

std::vector<StripeEvidence::Patch> StripeEvidence::across(double lineDegrees, double tolerance) const {
    std::vector<Patch> out;
    const double line = std::fmod(std::fmod(lineDegrees, 180.0) + 180.0, 180.0);
    for (const Patch& p : patches_) {
        if (directionGap(p.degrees, line) <= tolerance) out.push_back(p);
    }
    return out;
}

}  // namespace qzx::barcode
