/*
 * Runs 3x3 convolutions as a chain of stages joined by heap blocks: an input stage consumes its
 * tensors and returns V, and winogradGemmStage multiplies V into M, frees V and turns M into the
 * output tensor. Both must be given the same geometry. The transforms are templates on the vector
 * width, inlined into wrappers built per instruction set; the shared atomic gIsa selects the
 * wrapper for each parallel block. An input stage that fails returns the null block, and the GEMM
 * stage then returns an empty tensor.
 */
#include "ocr/deep/kernels/WinogradConvolution.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// On other processors this stays undefined, which #if reads as 0, so only the baseline workers are
// built.
#define QZX_WINOGRAD_X86 1
#endif

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/WeightConversion.h"

namespace ocr {

namespace alloc = qzx::allocator;

namespace {

// The workers are compiled for the baseline instruction set, for AVX2 with
// FMA and for AVX-512; the best the processor has is chosen once at run time.
WinogradIsa bestIsa() {
#if defined(__x86_64__)
    __builtin_cpu_init();  // this may run before the compiler's own detection, during static initialisation
    // Tested from the widest set down, so the first hit is the best one.
    if (__builtin_cpu_supports("avx512f")) return WinogradIsa::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return WinogradIsa::Avx2;
#endif
    return WinogradIsa::Baseline;
}

// Relaxed order is enough, as no other data is published through it. Each parallel block reads it
// anew; a change in the middle of a stage only mixes instruction sets, since the layouts of V, U
// and M are the same for all of them.
std::atomic<WinogradIsa> gIsa{bestIsa()};

#if QZX_WINOGRAD_X86
// Flattening pulls the callable and the templates it calls into this function, so their vector
// code is compiled for AVX2 and FMA. Left as ordinary calls, they would be compiled for the
// baseline.
template <typename F>
[[gnu::target("avx2,fma"), gnu::flatten]] void runAvx2(const F& f) {
    f();
}

template <typename F>
[[gnu::target("avx512f"), gnu::flatten]] void runAvx512(const F& f) {
    f();
}
#endif

template <typename F>
[[gnu::flatten]] void runBaseline(const F& f) {
    f();
}

template <typename F>
void runBest(const F& f) {
    switch (gIsa.load(std::memory_order_relaxed)) {
#if QZX_WINOGRAD_X86
        case WinogradIsa::Avx512: runAvx512(f); break;
        case WinogradIsa::Avx2: runAvx2(f); break;
#endif
        default: runBaseline(f); break;
    }
}

// W floats as one vector value (the compiler splits it into the registers it has).
template <int W>
struct VecOf;
template <>
struct VecOf<4> {
    typedef float type __attribute__((vector_size(16)));
};
template <>
struct VecOf<8> {
    typedef float type __attribute__((vector_size(32)));
};
template <>
struct VecOf<16> {
    typedef float type __attribute__((vector_size(64)));
};
template <int W>
using Vec = typename VecOf<W>::type;
// load and store copy sizeof(Vec<W>) bytes, so a vector must be exactly W floats with no padding.
static_assert(sizeof(Vec<16>) == 64);

// Copying through memcpy puts no alignment demand on p, which may point into the middle of a
// block.
template <int W>
inline void load(Vec<W>& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}

template <int W>
inline void store(float* p, const Vec<W>& v) {
    std::memcpy(p, &v, sizeof v);
}

// x[k] is a vector of W floats at in + k * inStride; out[r] at out + r * outStride.
// out = B^T x.
template <int W>
inline void transformBT(const float* in, size_t inStride, float* out, size_t outStride) {
    using V = Vec<W>;
    V d0, d1, d2, d3, d4, d5, d6, d7;
    load<W>(d0, in), load<W>(d1, in + inStride), load<W>(d2, in + 2 * inStride), load<W>(d3, in + 3 * inStride);
    load<W>(d4, in + 4 * inStride), load<W>(d5, in + 5 * inStride), load<W>(d6, in + 6 * inStride);
    load<W>(d7, in + 7 * inStride);
    // A window of all ones is a quick check of the coefficients: output 1 is -4.5 and the other
    // seven are 0.
    store<W>(out, d0 - d6 + 5.25f * (d4 - d2));
    store<W>(out + 7 * outStride, d7 - d1 + 5.25f * (d3 - d5));
    // The remaining six outputs come in pairs for the points +1 and -1, +2 and -2, +1/2 and -1/2.
    // The terms with even index (a) are equal for both points and those with odd index (b) change
    // sign, so a pair costs one addition and one subtraction more. The order of the pairs must
    // match that in transformAT and in the kernels U.
    const V a1 = d2 + d6 - 4.25f * d4;
    const V b1 = d1 + d5 - 4.25f * d3;
    store<W>(out + outStride, a1 + b1);
    store<W>(out + 2 * outStride, a1 - b1);
    const V a2 = 0.25f * d2 - 1.25f * d4 + d6;
    const V b2 = 0.5f * d1 - 2.5f * d3 + 2.0f * d5;
    store<W>(out + 3 * outStride, a2 + b2);
    store<W>(out + 4 * outStride, a2 - b2);
    const V a3 = 4.0f * d2 - 5.0f * d4 + d6;
    const V b3 = 2.0f * d1 - 2.5f * d3 + 0.5f * d5;
    store<W>(out + 5 * outStride, a3 + b3);
    store<W>(out + 6 * outStride, a3 - b3);
}

// out = A^T m for the 8 input vectors and 6 output vectors of W floats.
template <int W>
inline void transformAT(const float* in, size_t inStride, float* out, size_t outStride) {
    using V = Vec<W>;
    V m0, m1, m2, m3, m4, m5, m6, m7;
    load<W>(m0, in), load<W>(m1, in + inStride), load<W>(m2, in + 2 * inStride), load<W>(m3, in + 3 * inStride);
    load<W>(m4, in + 4 * inStride), load<W>(m5, in + 5 * inStride), load<W>(m6, in + 6 * inStride);
    load<W>(m7, in + 7 * inStride);
    // Pairs of opposite points again: sums feed the even output rows and differences the odd ones.
    // Row i weighs the pair 3, 4 by 2^i and the pair 5, 6 by 2^-i, for example 8 and 0.125 in row
    // 3. m0 enters row 0 only and m7 row 5 only.
    const V s12 = m1 + m2, d12 = m1 - m2, s34 = m3 + m4, d34 = m3 - m4, s56 = m5 + m6, d56 = m5 - m6;
    store<W>(out, m0 + s12 + s34 + s56);
    store<W>(out + outStride, d12 + 2.0f * d34 + 0.5f * d56);
    store<W>(out + 2 * outStride, s12 + 4.0f * s34 + 0.25f * s56);
    store<W>(out + 3 * outStride, d12 + 8.0f * d34 + 0.125f * d56);
    store<W>(out + 4 * outStride, s12 + 16.0f * s34 + 0.0625f * s56);
    store<W>(out + 5 * outStride, d12 + 32.0f * d34 + 0.03125f * d56 + m7);
}

// Transposes a 4 x 4 block: row i of the source (4 floats at src + i * srcStride)
// becomes column i of the destination (rows at dst + k * dstStride).
inline void transpose4(const float* src, size_t srcStride, float* dst, size_t dstStride) {
#if defined(__SSE2__)
    // The unaligned forms are needed because the callers step by single groups of four floats and
    // promise no boundary.
    __m128 r0 = _mm_loadu_ps(src), r1 = _mm_loadu_ps(src + srcStride);
    __m128 r2 = _mm_loadu_ps(src + 2 * srcStride), r3 = _mm_loadu_ps(src + 3 * srcStride);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(dst, r0);
    _mm_storeu_ps(dst + dstStride, r1);
    _mm_storeu_ps(dst + 2 * dstStride, r2);
    _mm_storeu_ps(dst + 3 * dstStride, r3);
#else
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) dst[k * dstStride + i] = src[i * srcStride + k];
#endif
}

// How an output-sized coordinate maps to a source coordinate. Upsampled takes (y + 1) / 2, so rows
// 0, 1, 2, 3, 4 read source rows 0, 1, 1, 2, 2: the first row appears once and the later ones
// twice.
enum class Gather { Plain, Upsampled };

// Shared read-only by all blocks of the parallel loop. The source size is kept apart from the
// geometry because the two differ when upsampling.
struct InputJob {
    const float* x1;
    const float* x2;  // null unless summing
    uint32_t sourceHeight;
    uint32_t sourceWidth;
    uint32_t channels;
    WinogradGeometry geometry;
    float* v;
};

// Transforms the windows of the tiles of tile rows [rowBegin, rowEnd), W channels at a time.
template <Gather G, int W>
inline void inputRows(const InputJob& p, size_t rowBegin, size_t rowEnd) {
    const WinogradGeometry& geo = p.geometry;
    const int64_t height = geo.height, width = geo.width;
    const uint32_t C = p.channels;
    alignas(64) float d[8][8][W];
    alignas(64) float t[8][8][W];
    alignas(64) float u[8][8][W];
    int32_t rowOf[8], colOf[8];  // source row / column of each window row / column, -1 outside
    for (size_t ty = rowBegin; ty < rowEnd; ++ty) {
        for (int r = 0; r < 8; ++r) {
            // The window begins one pixel before the tile's output: tile row 1 reads rows 5 to 12
            // to produce rows 6 to 11.
            const int64_t y = int64_t(6 * ty) - 1 + r;
            int64_t sy = G == Gather::Plain ? y : (y + 1) / 2;
            // y is tested besides sy because upsampling maps y = -1 to source row 0, which would
            // put image data into the zero padding.
            rowOf[r] = (y < 0 || y >= height || sy >= p.sourceHeight) ? -1 : int32_t(sy);
        }
        for (uint32_t tx = 0; tx < geo.tileCols; ++tx) {
            const uint32_t tile = uint32_t(ty) * geo.tileCols + tx;
            // With 5 tiles there are 2 groups, and tile 4 takes lane 0 of group 1. Its lanes 1 to
            // 3 are not written here; the GEMM stage multiplies them along, but outputRows does
            // not read them back.
            const uint32_t group = tile / 4, lane = tile % 4;
            for (int k = 0; k < 8; ++k) {
                const int64_t x = int64_t(6 * tx) - 1 + k;
                int64_t sx = G == Gather::Plain ? x : (x + 1) / 2;
                colOf[k] = (x < 0 || x >= width || sx >= p.sourceWidth) ? -1 : int32_t(sx);
            }
            for (uint32_t c0 = 0; c0 < C; c0 += W) {
                // The last pass may be partial: 20 channels at W = 16 give n = 16, then n = 4.
                const uint32_t n = std::min<uint32_t>(W, C - c0);
                for (int r = 0; r < 8; ++r) {
                    for (int k = 0; k < 8; ++k) {
                        float* dst = d[r][k];
                        if (rowOf[r] < 0 || colOf[k] < 0) {
                            for (int j = 0; j < W; ++j) dst[j] = 0.0f;
                            continue;
                        }
                        const size_t at = (size_t(rowOf[r]) * p.sourceWidth + colOf[k]) * C + c0;
                        if (n == W) {
                            if (p.x2)
                                for (int j = 0; j < W; ++j) dst[j] = p.x1[at + j] + p.x2[at + j];
                            else
                                for (int j = 0; j < W; ++j) dst[j] = p.x1[at + j];
                        } else {
                            // Reads only the n channels left, since the floats after them belong
                            // to the next pixel or lie past the end of the tensor. The other
                            // vector elements are zeroed.
                            for (int j = 0; j < W; ++j)
                                dst[j] = j < int(n) ? (p.x2 ? p.x1[at + j] + p.x2[at + j] : p.x1[at + j]) : 0.0f;
                        }
                    }
                }
                // Columns of the window first (t = B^T d), then its rows (u = t B).
                for (int k = 0; k < 8; ++k) transformBT<W>(&d[0][k][0], 8 * W, &t[0][k][0], 8 * W);
                // The eight positions of a row are W floats apart, whereas the pass over columns
                // steps 8 * W to reach the next row.
                for (int r = 0; r < 8; ++r) transformBT<W>(&t[r][0][0], W, &u[r][0][0], W);
                // Positions 4b .. 4b + 3 are columns 4 (b % 2) .. + 3 of row b / 2 of u; four
                // channels at a time they go transposed to their places in V.
                float* vg = p.v + size_t(group) * 16 * C * 16 + lane * 4;
                // Each tile fills 4 of every 16 floats, at its lane. Tile rows in different
                // parallel blocks can therefore write to the same group without touching the same
                // floats: with 3 tile columns, tile 3 of row 1 shares group 0 with the tiles of
                // row 0.
                for (int b = 0; b < 16; ++b) {
                    const float* src = &u[b / 2][4 * (b % 2)][0];
                    float* dst = vg + (size_t(b) * C + c0) * 16;
                    uint32_t j = 0;
                    // Whole fours go through the transpose and the rest one by one. Writing beyond
                    // n would spill into the next position block, as V has no padding between
                    // channels.
                    for (; j + 4 <= n; j += 4) transpose4(src + j, W, dst + j * 16, 16);
                    for (; j < n; ++j)
                        for (int q = 0; q < 4; ++q) dst[j * 16 + q] = src[q * W + j];
                }
            }
        }
    }
}

// Every path consumes the input tensors, also when the shapes differ or V does not fit the arena,
// so the caller's duties do not depend on success. Failure is reported by returning the null
// block.
template <Gather G>
alloc::Block* inputStage(DeepTensor& x1, DeepTensor* x2, const WinogradGeometry& geometry) {
    const uint32_t C = x1.channels;
    alloc::Block* v = &alloc::nullBlock;
    const bool sameShape =
        !x2 || (x2->height == x1.height && x2->width == x1.width && x2->channels == x1.channels);
    if (!sameShape) qzx::log(qzx::kLogError, "func", "line", __LINE__, "Summed tensors differ in shape");
    // 1024 bytes per group and channel are 64 positions x 4 lanes x 4 bytes. The check multiplies
    // in 64 bits so that a large size cannot wrap and pass.
    if (!sameShape || !fitsArena(uint64_t{geometry.tileGroups} * C * 1024u)) {
        consumeTensor(x1);
        if (x2) consumeTensor(*x2);
        return v;
    }
    allocateUnpinned([&] { v = alloc::allocate(geometry.tileGroups * C * 1024u); });
    // The job below takes its data pointers after the allocation and these refreshes; do not read
    // them earlier.
    x1.refresh();
    if (x2) x2->refresh();
    InputJob job{x1.data, x2 ? x2->data : nullptr, x1.height, x1.width, C, geometry,
                 reinterpret_cast<float*>(v->data)};
    qzx::parallelForBlocks(geometry.tileRows, [&](unsigned, size_t begin, size_t end) {
        runBest([&] {
            // The width follows the channel count, not the instruction set, to limit the zero
            // padding: 10 channels take passes of 8 and 2. On a narrower processor a wide vector
            // is split over several registers.
            if (C >= 16)
                inputRows<G, 16>(job, begin, end);
            else if (C >= 8)
                inputRows<G, 8>(job, begin, end);
            else
                inputRows<G, 4>(job, begin, end);
        });
    });
    // Only now, because the job still points into the tensors while the loop runs.
    consumeTensor(x1);
    if (x2) consumeTensor(*x2);
    return v;
}

// u starts at the transformed kernels; the biases behind them play no part in the multiplication.
// in and out are channel counts.
struct GemmJob {
    const float* v;
    const float* u;
    float* m;
    uint32_t in;
    uint32_t out;
};

// M for the tile groups [begin, end): per output block of four and position
// block, 4 outputs x 16 floats (4 lanes x 4 positions) accumulated over the
// input channels.
inline void gemmGeneric(const GemmJob& p, size_t begin, size_t end) {
    typedef float v16 __attribute__((vector_size(64)));
    // Rounded up: 10 outputs make 3 blocks, of which the last has 2 present. U keeps 16 floats per
    // entry for that block too, so four kernels can be read in each case.
    const uint32_t blocks = (p.out + 3) / 4;
    for (size_t g = begin; g < end; ++g) {
        for (uint32_t j = 0; j < blocks; ++j) {
            const uint32_t present = std::min<uint32_t>(4, p.out - 4 * j);
            for (uint32_t b = 0; b < 16; ++b) {
                v16 acc[4] = {};
                // For a fixed position block the input channels lie one after another in both V
                // and U, so the inner loop walks both arrays in steps of 16 floats.
                const float* vp = p.v + (g * 16 + b) * size_t(p.in) * 16;
                const float* up = p.u + (size_t(j) * 16 + b) * p.in * 16;
                for (uint32_t c = 0; c < p.in; ++c, vp += 16, up += 16) {
                    v16 vv;
                    std::memcpy(&vv, vp, 64);
                    for (int k = 0; k < 4; ++k) {
                        // One kernel's four positions, repeated for the four lanes: the same
                        // kernel applies to all four tiles of the group, and element 4 * lane + q
                        // of V meets position q.
                        const v16 uu = {up[4 * k], up[4 * k + 1], up[4 * k + 2], up[4 * k + 3],
                                        up[4 * k], up[4 * k + 1], up[4 * k + 2], up[4 * k + 3],
                                        up[4 * k], up[4 * k + 1], up[4 * k + 2], up[4 * k + 3],
                                        up[4 * k], up[4 * k + 1], up[4 * k + 2], up[4 * k + 3]};
                        acc[k] += uu * vv;
                    }
                }
                float* mp = p.m + ((g * 16 + b) * p.out + 4 * j) * 16;
                // M has no room for absent outputs. With 10 outputs, vectors 2 and 3 of the last
                // block would land on outputs 0 and 1 of the next position block, or past the end
                // of M.
                for (uint32_t k = 0; k < present; ++k) std::memcpy(mp + 16 * k, &acc[k], 64);
            }
        }
    }
}

#if QZX_WINOGRAD_X86
// The same loops as gemmGeneric, with each 16-float accumulator split into two halves. Eight
// accumulators, two vectors of V and one broadcast fit in the 16 registers. Must run only where
// gIsa allows it, since the instructions fault on older processors.
[[gnu::target("avx2,fma")]] void gemmAvx2(const GemmJob& p, size_t begin, size_t end) {
    const uint32_t blocks = (p.out + 3) / 4;
    for (size_t g = begin; g < end; ++g) {
        for (uint32_t j = 0; j < blocks; ++j) {
            const uint32_t present = std::min<uint32_t>(4, p.out - 4 * j);
            for (uint32_t b = 0; b < 16; ++b) {
                __m256 acc[4][2];
                for (auto& a : acc) a[0] = a[1] = _mm256_setzero_ps();
                const float* vp = p.v + (g * 16 + b) * size_t(p.in) * 16;
                const float* up = p.u + (size_t(j) * 16 + b) * p.in * 16;
                for (uint32_t c = 0; c < p.in; ++c, vp += 16, up += 16) {
                    const __m256 v0 = _mm256_loadu_ps(vp);
                    const __m256 v1 = _mm256_loadu_ps(vp + 8);
                    for (int k = 0; k < 4; ++k) {
                        // Repeats the four positions in both 128-bit halves, so v0 covers lanes 0
                        // and 1 and v1 lanes 2 and 3.
                        const __m256 uu = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(up + 4 * k));
                        acc[k][0] = _mm256_fmadd_ps(uu, v0, acc[k][0]);
                        acc[k][1] = _mm256_fmadd_ps(uu, v1, acc[k][1]);
                    }
                }
                float* mp = p.m + ((g * 16 + b) * p.out + 4 * j) * 16;
                for (uint32_t k = 0; k < present; ++k) {
                    _mm256_storeu_ps(mp + 16 * k, acc[k][0]);
                    _mm256_storeu_ps(mp + 16 * k + 8, acc[k][1]);
                }
            }
        }
    }
}

// NG tile groups at once: per input channel NG vectors of V and four
// broadcasts of U feed 4 x NG accumulators.
template <int NG>
[[gnu::target("avx512f"), gnu::always_inline]] inline void gemmAvx512Block(const GemmJob& p, size_t g, uint32_t b, uint32_t j) {
    // For NG = 4 that is 16 accumulators, 4 vectors of V and one broadcast, 21 of the 32
    // registers.
    __m512 acc[NG][4];
    for (auto& a : acc)
        for (auto& x : a) x = _mm512_setzero_ps();
    const float* vp[NG];
    for (int i = 0; i < NG; ++i) vp[i] = p.v + ((g + i) * 16 + b) * size_t(p.in) * 16;
    const float* up = p.u + (size_t(j) * 16 + b) * p.in * 16;
    for (uint32_t c = 0; c < p.in; ++c, up += 16) {
        __m512 v[NG];
        for (int i = 0; i < NG; ++i) v[i] = _mm512_loadu_ps(vp[i] + size_t(c) * 16);
        for (int k = 0; k < 4; ++k) {
            // The mask has all bits set, so no element is zeroed and the four floats fill the
            // whole vector.
            const __m512 u = _mm512_maskz_broadcast_f32x4(__mmask16(0xFFFF), _mm_loadu_ps(up + 4 * k));
            for (int i = 0; i < NG; ++i) acc[i][k] = _mm512_fmadd_ps(u, v[i], acc[i][k]);
        }
    }
    const uint32_t present = std::min<uint32_t>(4, p.out - 4 * j);
    for (int i = 0; i < NG; ++i) {
        float* mp = p.m + (((g + i) * 16 + b) * p.out + 4 * j) * 16;
        for (uint32_t k = 0; k < present; ++k) _mm512_storeu_ps(mp + 16 * k, acc[i][k]);
    }
}

// Takes groups by fours and the rest singly: 10 groups run as 4 + 4 + 1 + 1. Having b outside j
// lets all output blocks reuse the same stretch of V; the order does not change the result, as
// each (g, b, j) writes its own part of M.
[[gnu::target("avx512f")]] void gemmAvx512(const GemmJob& p, size_t begin, size_t end) {
    const uint32_t blocks = (p.out + 3) / 4;
    size_t g = begin;
    for (; g + 4 <= end; g += 4)
        for (uint32_t b = 0; b < 16; ++b)
            for (uint32_t j = 0; j < blocks; ++j) gemmAvx512Block<4>(p, g, b, j);
    for (; g < end; ++g)
        for (uint32_t b = 0; b < 16; ++b)
            for (uint32_t j = 0; j < blocks; ++j) gemmAvx512Block<1>(p, g, b, j);
}
#endif

struct OutputJob {
    const float* m;
    const float* bias;
    float* out;
    uint32_t channels;
    float floorValue;
    WinogradGeometry geometry;
};

// Undoes the layout of inputRows: gathers one tile's 64 positions from M, transforms them to 6x6
// pixels and writes those inside the image. Tiles cover separate pixels, so blocks of tile rows do
// not collide.
template <int W>
inline void outputRows(const OutputJob& p, size_t rowBegin, size_t rowEnd) {
    const WinogradGeometry& geo = p.geometry;
    const uint32_t C = p.channels;
    alignas(64) float m[8][8][W];
    alignas(64) float s[6][8][W];
    alignas(64) float r[6][6][W];
    for (size_t ty = rowBegin; ty < rowEnd; ++ty) {
        for (uint32_t tx = 0; tx < geo.tileCols; ++tx) {
            const uint32_t tile = uint32_t(ty) * geo.tileCols + tx;
            const uint32_t group = tile / 4, lane = tile % 4;
            // Tiles at the lower and right edge are cut to the image. At height 20 there are 4
            // tile rows and the last keeps 20 - 18 = 2 rows.
            const uint32_t rows = std::min<uint32_t>(6, geo.height - 6 * uint32_t(ty));
            const uint32_t cols = std::min<uint32_t>(6, geo.width - 6 * tx);
            for (uint32_t o0 = 0; o0 < C; o0 += W) {
                const uint32_t n = std::min<uint32_t>(W, C - o0);
                const float* mg = p.m + size_t(group) * 16 * C * 16 + lane * 4;
                for (int b = 0; b < 16; ++b) {
                    const float* src = mg + (size_t(b) * C + o0) * 16;
                    float* dst = &m[b / 2][4 * (b % 2)][0];
                    uint32_t j = 0;
                    for (; j + 4 <= n; j += 4) transpose4(src + j * 16, 16, dst + j, W);
                    // Runs to W, not n, so that the transforms work on zeros rather than on
                    // leftovers of the previous pass.
                    for (; j < uint32_t(W); ++j)
                        for (int q = 0; q < 4; ++q) dst[q * W + j] = j < n ? src[j * 16 + q] : 0.0f;
                }
                // Shrinks the columns first, 8x8 to 6x8, then the rows to 6x6.
                for (int k = 0; k < 8; ++k) transformAT<W>(&m[0][k][0], 8 * W, &s[0][k][0], 8 * W);
                for (int i = 0; i < 6; ++i) transformAT<W>(&s[i][0][0], W, &r[i][0][0], W);
                for (uint32_t i = 0; i < rows; ++i) {
                    float* row = p.out + ((size_t(6 * ty + i) * geo.width) + 6 * tx) * C + o0;
                    for (uint32_t k = 0; k < cols; ++k) {
                        float* px = row + size_t(k) * C;
                        for (uint32_t j = 0; j < n; ++j) {
                            const float value = r[i][k][j] + p.bias[o0 + j];
                            // A comparison with NaN is false, so a NaN passes through, whereas
                            // std::max(p.floorValue, value) would return the floor. A floor of
                            // minus infinity leaves all values unchanged.
                            px[j] = value < p.floorValue ? p.floorValue : value;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

WinogradIsa winogradIsa() { return gIsa.load(std::memory_order_relaxed); }

WinogradIsa setWinogradIsa(WinogradIsa isa) {
    const WinogradIsa best = bestIsa();
    // Compares the enumerators as numbers, so they must stay ordered from the weakest set to the
    // strongest. Capping at the best set keeps unsupported instructions from being run.
    const WinogradIsa chosen = static_cast<uint8_t>(isa) < static_cast<uint8_t>(best) ? isa : best;
    gIsa.store(chosen, std::memory_order_relaxed);
    return chosen;
}

// All divisions round up. A 13 x 16 output gives 3 x 3 tiles, so 9 tiles in 3 groups, the last
// holding one tile.
WinogradGeometry winogradGeometry(uint16_t height, uint16_t width) {
    WinogradGeometry g;
    g.tileRows = static_cast<uint16_t>((height + 5) / 6);
    g.tileCols = static_cast<uint16_t>((width + 5) / 6);
    g.tiles = uint32_t{g.tileRows} * g.tileCols;
    g.tileGroups = (g.tiles + 3) / 4;
    g.height = height;
    g.width = width;
    return g;
}

alloc::Block* winogradInputStage(DeepTensor& x, const WinogradGeometry& geometry) {
    return inputStage<Gather::Plain>(x, nullptr, geometry);
}

alloc::Block* winogradInputStageUpsampled(DeepTensor& x, const WinogradGeometry& geometry) {
    return inputStage<Gather::Upsampled>(x, nullptr, geometry);
}

// The sum is formed while the windows are gathered, so no tensor for it is allocated.
alloc::Block* winogradInputStageSum(DeepTensor& x1, DeepTensor& x2, const WinogradGeometry& geometry) {
    return inputStage<Gather::Plain>(x1, &x2, geometry);
}

alloc::Block* winogradInputStageUpsampledSum(DeepTensor& x1, DeepTensor& x2, const WinogradGeometry& geometry) {
    return inputStage<Gather::Upsampled>(x1, &x2, geometry);
}

DeepTensor winogradGemmStage(alloc::Block*& v, const WinogradGeometry& geometry, const float* weights,
                             uint32_t inChannels, uint32_t outChannels, float floorValue) {
    // A V block the input stage could not make gives no output.
    const uint64_t vBytes = uint64_t{geometry.tileGroups} * inChannels * 1024u;
    if (v->size < vBytes || !fitsArena(uint64_t{geometry.tileGroups} * outChannels * 1024u)) {
        // The null block is a shared marker, not an allocation, and must not be released.
        if (v != &alloc::nullBlock) alloc::deallocate(v);
        return DeepTensor{};
    }
    alloc::Block* m = &alloc::nullBlock;
    allocateUnpinned([&] { m = alloc::allocate(geometry.tileGroups * outChannels * 1024u); });
    GemmJob gemm{reinterpret_cast<const float*>(v->data), weights, reinterpret_cast<float*>(m->data), inChannels,
                 outChannels};
    qzx::parallelForBlocks(geometry.tileGroups, [&](unsigned, size_t begin, size_t end) {
        // Work is split by tile group, and a group's part of M depends on that group's part of V
        // alone. Only gemmGeneric needs a wrapper, as the other two carry their own target
        // attribute.
        switch (gIsa.load(std::memory_order_relaxed)) {
#if QZX_WINOGRAD_X86
            case WinogradIsa::Avx512: gemmAvx512(gemm, begin, end); break;
            case WinogradIsa::Avx2: gemmAvx2(gemm, begin, end); break;
#endif
            default: runBaseline([&] { gemmGeneric(gemm, begin, end); }); break;
        }
    });
    // Freed before the output is allocated, so V and the output do not occupy memory together.
    alloc::deallocate(v);

    DeepTensor out;
    allocateUnpinned([&] { out = allocateTensor(geometry.height, geometry.width, outChannels); });
    out.refresh();  // M is larger than the output, so the output fits the arena too
    // The biases begin right behind the kernels, at winogradKernelFloats.
    OutputJob job{reinterpret_cast<const float*>(m->data), weights + winogradKernelFloats(outChannels, inChannels),
                  out.data, outChannels, floorValue, geometry};
    qzx::parallelForBlocks(geometry.tileRows, [&](unsigned, size_t begin, size_t end) {
        runBest([&] {
            if (outChannels >= 16)
                outputRows<16>(job, begin, end);
            else if (outChannels >= 8)
                outputRows<8>(job, begin, end);
            else
                outputRows<4>(job, begin, end);
        });
    });
    alloc::deallocate(m);
    return out;
}

}  // namespace ocr
