/*
 * Convolves by unfolding the input into a matrix with one row per output position and one column
 * per weight of a kernel, then multiplying it by the weight matrix. The forward pass checks the
 * sizes, fills each output plane with its bias and then works through the positions in runs. For
 * each run, unfold writes the columns and the matrix product adds its result onto the bias. The
 * scratch buffer is local to the call, so the layer itself is not modified.
 */
#include "ocr/vexnet/SpatialConvolution.h"

#include <cblas.h>

#include <algorithm>
#include <new>

#include "core/runtime/ParallelLoop.h"

namespace vexnet {

namespace {

// The unfolded columns are built for a run of output positions at a time, so
// that the scratch stays near this many floats however large the input is
// (but always holds at least one position).
constexpr std::size_t kScratchFloats = std::size_t{1} << 20;

// Signed 64-bit, so that a difference such as y - padH can go below zero and sums of 32-bit sizes
// do not wrap.
struct Geometry {
    std::int64_t inW, inH, outW, kW, kH, padW, padH;
};

// Columns of positions [p0, p1): column r = kw + kW * (kh + kH * c) holds, for
// each position p = x + outW * y, input (x - padW + kw, y - padH + kh) of plane
// c or 0 outside; element (p, r) at (p - p0) + (p1 - p0) * r.
void unfold(const float* input, const Geometry& g, std::size_t K, std::size_t p0, std::size_t p1, float* columns) {
    const std::size_t rows = p1 - p0;
    for (std::size_t r = 0; r < K; ++r) {
        // Takes r apart again: with kW = 3 and kH = 2, r = 10 gives kw = 1, kh = 3 % 2 = 1 and c =
        // 1.
        const std::int64_t kw = static_cast<std::int64_t>(r % g.kW);
        const std::int64_t kh = static_cast<std::int64_t>(r / g.kW % g.kH);
        const std::size_t c = r / g.kW / g.kH;
        const float* plane = input + c * static_cast<std::size_t>(g.inW * g.inH);
        float* col = columns + rows * r;
        // Valid x: 0 <= x - padW + kw < inW.
        const std::int64_t xBegin = std::clamp<std::int64_t>(g.padW - kw, 0, g.outW);
        // With inW 5, kW 3, padW 1 and outW 5, kw = 0 gives the range [1, 5), so x = 0 reads
        // padding; kw = 2 gives [0, 4), so x = 4 does.
        const std::int64_t xEnd = std::clamp<std::int64_t>(g.inW + g.padW - kw, 0, g.outW);
        std::size_t p = p0;
        // Each pass covers the piece of one output row that lies in the run, which may start and
        // end inside a row. With outW 5, p0 = 3 and p1 = 12 the pieces are x 3 to 4, 0 to 4 and 0
        // to 1.
        while (p < p1) {
            const auto y = static_cast<std::int64_t>(p / g.outW);
            const auto x0 = static_cast<std::int64_t>(p % g.outW);
            const std::int64_t x1 = std::min<std::int64_t>(g.outW, x0 + static_cast<std::int64_t>(p1 - p));
            float* dst = col + (p - p0);
            const std::int64_t iy = y - g.padH + kh;
            if (iy < 0 || iy >= g.inH) {
                std::fill(dst, dst + (x1 - x0), 0.0f);
            } else {
                // Cuts the valid range down to this piece. Since x0 <= a <= b <= x1, the zeros,
                // the copy and the closing zeros together write exactly x1 - x0 values, even when
                // nothing in the piece is valid.
                const std::int64_t a = std::clamp(xBegin, x0, x1);
                const std::int64_t b = std::clamp(xEnd, a, x1);
                std::fill(dst, dst + (a - x0), 0.0f);
                // The source pointer is formed only when there is something to copy; for an empty
                // range it could lie outside the plane.
                if (b > a) {
                    const float* src = plane + (iy * g.inW + a - g.padW + kw);
                    std::copy(src, src + (b - a), dst + (a - x0));
                }
                std::fill(dst + (b - x0), dst + (x1 - x0), 0.0f);
            }
            p += static_cast<std::size_t>(x1 - x0);
        }
    }
}

}  // namespace

std::unique_ptr<SpatialConvolution> SpatialConvolution::create(std::uint32_t kW, std::uint32_t kH,
                                                               std::uint32_t nInputPlane, std::uint32_t nOutputPlane,
                                                               std::uint32_t padW, std::uint32_t padH) {
    qzx::initializeRuntime();  // keeps the matrix library single-threaded
    // With nOutputPlane last, the weights of one output plane are contiguous and form one column
    // of the K x N matrix that forward multiplies by.
    std::unique_ptr<Tensor> weight = Tensor::create({kW, kH, nInputPlane, nOutputPlane});
    std::unique_ptr<Tensor> bias = Tensor::create({nOutputPlane});
    if (!weight || !bias) return nullptr;
    return std::unique_ptr<SpatialConvolution>(
        new SpatialConvolution(kW, kH, nInputPlane, nOutputPlane, padW, padH, std::move(weight), std::move(bias)));
}

SpatialConvolution::SpatialConvolution(std::uint32_t kW, std::uint32_t kH, std::uint32_t nInputPlane,
                                       std::uint32_t nOutputPlane, std::uint32_t padW, std::uint32_t padH,
                                       std::unique_ptr<Tensor> weight, std::unique_ptr<Tensor> bias)
    : kW_(kW),
      kH_(kH),
      nInputPlane_(nInputPlane),
      nOutputPlane_(nOutputPlane),
      padW_(padW),
      padH_(padH),
      weight_(std::move(weight)),
      bias_(std::move(bias)) {}

Status SpatialConvolution::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    output.reset();
    if (input.ndims() != 3) return Status::failure(kNot3dMessage);
    if (input.size(2) != nInputPlane_) return Status::failure(kPlanesMessage);
    Geometry g{input.size(0), input.size(1), 0, kW_, kH_, padW_, padH_};
    // Widths 5 and 3 with padding 1 give 5 - 3 + 2 + 1 = 5.
    g.outW = g.inW - g.kW + 2 * g.padW + 1;
    const std::int64_t outH = g.inH - g.kH + 2 * g.padH + 1;
    if (g.outW <= 0 || outH <= 0) return Status::failure(kKernelTooLargeMessage);
    // Must come before the casts to 32 bits, which could wrap a huge size to a small one.
    if (static_cast<std::uint64_t>(g.outW) > Tensor::kMaxElements ||
        static_cast<std::uint64_t>(outH) > Tensor::kMaxElements) {
        return Status::failure(Tensor::kTooLargeMessage);
    }
    output = Tensor::create({static_cast<std::uint32_t>(g.outW), static_cast<std::uint32_t>(outH), nOutputPlane_});
    if (!output) return Status::failure(Tensor::kTooLargeMessage);

    const std::size_t M = static_cast<std::size_t>(g.outW) * static_cast<std::size_t>(outH);
    const std::size_t K = std::size_t{kW_} * kH_ * nInputPlane_;
    const std::size_t N = nOutputPlane_;
    float* out = output->data();
    const float* bias = bias_->data();
    // The bias goes in first because the product below adds to what the output already holds.
    for (std::size_t o = 0; o < N; ++o) std::fill(out + M * o, out + M * (o + 1), bias[o]);
    // Without weights the bias is the whole result; K = 0 would also divide by zero in the next
    // step.
    if (K == 0 || N == 0) return {};

    // K = 576 gives runs of 1048576 / 576 = 1820 positions. A K above kScratchFloats gives 0,
    // raised to 1 so that the loop advances.
    const std::size_t chunk = std::min(M, std::max<std::size_t>(1, kScratchFloats / K));
    std::unique_ptr<float[]> columns(new (std::nothrow) float[chunk * K]);
    if (!columns) {
        // The output already holds the bias here, so it is dropped to keep it null on failure.
        output.reset();
        return Status::failure(Tensor::kTooLargeMessage);
    }
    for (std::size_t p0 = 0; p0 < M; p0 += chunk) {
        const std::size_t p1 = std::min(M, p0 + chunk);
        // The product writes rows p0 to p1 of every output plane: out + p0 picks the first row and
        // the stride M leads from plane to plane. The last run may be shorter, so the stride of
        // the columns follows p1 - p0.
        unfold(input.data(), g, K, p0, p1, columns.get());
        // output(p, o) += sum over r of columns(p, r) * weight(r, o); all column-major.
        cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(p1 - p0), static_cast<int>(N),
                    static_cast<int>(K), 1.0f, columns.get(), static_cast<int>(p1 - p0), weight_->data(),
                    static_cast<int>(K), 1.0f, out + p0, static_cast<int>(M));
    }
    return {};
}

}  // namespace vexnet
