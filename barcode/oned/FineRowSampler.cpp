#include "barcode/oned/FineRowSampler.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

namespace qzx::barcode {

namespace {

static_assert(FineRowSampler::kFactor == 4, "samples are packed as one nibble per pixel");

// Half-way between the dark and the light peak of the row's 32-bucket
// histogram (of every other pixel); -1 when the two peaks are 2 buckets apart or closer.
int32_t midLevel(const std::vector<uint8_t>& pixels) {
    // Every other pixel is enough to find the two peaks. Four interleaved
    // histograms, summed: consecutive pixels of one level would otherwise
    // wait on each other's increments.
    std::array<std::array<uint32_t, 32>, 4> partial{};
    const size_t n = pixels.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        ++partial[0][pixels[i] >> 3];
        ++partial[1][pixels[i + 2] >> 3];
        ++partial[2][pixels[i + 4] >> 3];
        ++partial[3][pixels[i + 6] >> 3];
    }
    for (; i < n; i += 2) ++partial[0][pixels[i] >> 3];
    std::array<uint32_t, 32> buckets{};
    for (size_t b = 0; b < 32; ++b) buckets[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];

    int32_t first = 0;
    for (int32_t x = 1; x < 32; ++x) {
        if (buckets[x] > buckets[first]) first = x;
    }
    int32_t second = first;
    int64_t best = 0;
    for (int32_t x = 0; x < 32; ++x) {
        const int64_t d = x - first;
        const int64_t score = d * d * buckets[x];
        if (score > best) {
            best = score;
            second = x;
        }
    }
    const int32_t distance = second > first ? second - first : first - second;
    if (distance <= 2) return -1;
    return (first + second) * 4 + 4;  // mean of the two bucket centres
}

// Pixels on either side of a pixel whose darkest and lightest set its
// local level.
constexpr int32_t kLocalRadius = 16;
// A window whose darkest and lightest pixels differ by less than this keeps
// the row's level: a plain stretch of paper has no level of its own.
constexpr int32_t kMinLocalContrast = 24;
// Length of the stretches a row is cut into to see whether it is evenly lit.
constexpr int32_t kStretch = 32;

// Running extreme of `in` over windows of 2 * kLocalRadius + 1 pixels
// centred on each pixel (the row's ends repeated outwards): the extreme of
// each pair, then of each pair of pairs, and so on up to spans of 32, each
// step one pass over the row in 16-byte vectors; a window of 33 is a span
// of 32 and the pixel after it.
template <bool kMax>
void windowExtreme(const std::vector<uint8_t>& in, std::vector<uint8_t>& padded, std::vector<uint8_t>& span,
                   std::vector<uint8_t>& out) {
    static_assert(kLocalRadius == 16, "a window is a span of 32 and one pixel");
    const int32_t n = static_cast<int32_t>(in.size());
    const int32_t m = n + 2 * kLocalRadius;
    padded.resize(static_cast<size_t>(m));
    std::fill(padded.begin(), padded.begin() + kLocalRadius, in.front());
    std::copy(in.begin(), in.end(), padded.begin() + kLocalRadius);
    std::fill(padded.begin() + kLocalRadius + n, padded.end(), in.back());
    auto pick = [](uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); };
    span.assign(padded.begin(), padded.end());
    uint8_t* s = span.data();
    // After the step with `reach`, s[i] is the extreme of 2 * reach pixels
    // from i (for i + 2 * reach <= m); each step reads ahead of what it writes.
    int32_t valid = m;
    for (int32_t reach = 1; reach <= kLocalRadius; reach *= 2) {
        valid -= reach;
        int32_t i = 0;
#if CV_SIMD128
        for (; i + 16 <= valid; i += 16) {
            const cv::v_uint8x16 a = cv::v_load(s + i);
            const cv::v_uint8x16 b = cv::v_load(s + i + reach);
            cv::v_store(s + i, kMax ? cv::v_max(a, b) : cv::v_min(a, b));
        }
#endif
        for (; i < valid; ++i) s[i] = pick(s[i], s[i + reach]);
    }
    out.resize(in.size());
    uint8_t* o = out.data();
    const uint8_t* pad = padded.data();
    for (int32_t x = 0; x < n; ++x) o[x] = pick(s[x], pad[x + 2 * kLocalRadius]);
}

// Typical difference between neighbouring pixels (the median), a measure of
// the row's noise: a stretch of paper is flat but for it.
int32_t neighbourDifference(const std::vector<uint8_t>& pixels) {
    std::array<uint32_t, 256> counts{};
    for (size_t x = 1; x < pixels.size(); ++x) ++counts[static_cast<size_t>(std::abs(pixels[x] - pixels[x - 1]))];
    const uint32_t half = static_cast<uint32_t>(pixels.size() / 2);
    uint32_t seen = 0;
    for (int32_t d = 0; d < 256; ++d) {
        seen += counts[static_cast<size_t>(d)];
        if (seen > half) return d;
    }
    return 255;
}

// The same where it decides the contrast a level needs (6 times it is more
// than kMinLocalContrast); a smaller value otherwise. Most rows differ by
// little between neighbours: counting those, 16 pixels a step, settles it
// without the histogram.
int32_t quietNeighbourDifference(const std::vector<uint8_t>& pixels) {
    constexpr int32_t kQuiet = kMinLocalContrast / 6;
    const size_t n = pixels.size();
    const uint8_t* p = pixels.data();
    size_t quiet = 0;
    size_t x = 1;
#if CV_SIMD128
    const cv::v_uint8x16 limit = cv::v_setall_u8(static_cast<uint8_t>(kQuiet));
    const cv::v_uint8x16 one = cv::v_setall_u8(1);
    while (x + 16 <= n) {
        // At most 255 steps a count, so that the byte lanes do not overflow.
        cv::v_uint8x16 counts = cv::v_setzero_u8();
        for (int step = 0; step < 255 && x + 16 <= n; ++step, x += 16) {
            const cv::v_uint8x16 d = cv::v_absdiff(cv::v_load(p + x), cv::v_load(p + x - 1));
            counts += (d <= limit) & one;
        }
        quiet += cv::v_reduce_sum(counts);
    }
#endif
    for (; x < n; ++x) quiet += std::abs(p[x] - p[x - 1]) <= kQuiet ? 1u : 0u;
    // More than half of the differences at most kQuiet: so is the median.
    if (quiet > n / 2) return kQuiet;
    return neighbourDifference(pixels);
}

// True when some stretch of the row has contrast but `threshold` lies
// outside the middle half of its range: its light pixels in shadow close to
// or below the level, or its dark ones in glare. One level for the row
// loses or thins that stretch's bars.
bool stretchOffLevel(const std::vector<uint8_t>& pixels, int32_t threshold) {
    const size_t n = pixels.size();
    for (size_t start = 0; start < n; start += kStretch) {
        const size_t end = std::min(n, start + kStretch);
        const auto [lo, hi] = std::minmax_element(pixels.begin() + static_cast<ptrdiff_t>(start),
                                                  pixels.begin() + static_cast<ptrdiff_t>(end));
        const int32_t range = *hi - *lo;
        if (range < kMinLocalContrast) continue;
        if (4 * (threshold - *lo) < range || 4 * (*hi - threshold) < range) return true;
    }
    return false;
}

// A row of `bits` bits in `row` (a new one when the size differs); the
// thresholding writes every word of it.
void prepare(CountedHandle<BitRow>& row, uint64_t bits) {
    if (!row || row->size() != bits) row = makeCounted<BitRow>(bits);
}

// Bit i of a byte moved to bit 4 i: the first sample of eight pixels.
constexpr std::array<uint32_t, 256> kSpread = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t m = 0; m < 256; ++m) {
        for (uint32_t i = 0; i < 8; ++i) table[m] |= ((m >> i) & 1u) << (4 * i);
    }
    return table;
}();

// Set bits of a word, without the library call that std::popcount becomes
// for a processor not known to count bits itself.
inline uint32_t bitCount(uint32_t v) noexcept {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

inline uint32_t reverseBits(uint32_t v) noexcept {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

}  // namespace

bool FineRowSampler::sample(const LuminanceView& view, int32_t y, CountedHandle<BitRow>& forward,
                            CountedHandle<BitRow>& mirrored) {
    edges_ = 0;
    unevenlyLit_ = false;
    if (!view.row(y, pixels_)) return false;
    const int32_t width = static_cast<int32_t>(pixels_.size());
    if (width < 3) return false;
    rowThreshold_ = midLevel(pixels_);
    if (rowThreshold_ < 0) return false;
    unevenlyLit_ = stretchOffLevel(pixels_, rowThreshold_);
    levels_.assign(static_cast<size_t>(width), static_cast<int16_t>(2 * rowThreshold_));
    threshold(forward, mirrored);
    return true;
}

bool FineRowSampler::resampleLocally(CountedHandle<BitRow>& forward, CountedHandle<BitRow>& mirrored) {
    if (!unevenlyLit_) return false;
    // Twice the level of each pixel: the middle of the darkest and lightest
    // pixel nearby where they differ clearly more than the row's noise.
    const int32_t width = static_cast<int32_t>(pixels_.size());
    const int32_t minContrast = std::max(kMinLocalContrast, 6 * quietNeighbourDifference(pixels_));
    distance_.resize(static_cast<size_t>(width));
    windowExtreme<false>(pixels_, padded_, span_, darkest_);
    windowExtreme<true>(pixels_, padded_, span_, lightest_);
    // Plain stretches (a quiet zone, in shadow or not) take the level of the
    // nearest pixel that has one, so that they stay on the side of their
    // neighbouring bars' spaces.
    constexpr int32_t kNone = -1;
    int32_t carried = kNone;
    int32_t carriedAt = 0;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t lo = darkest_[static_cast<size_t>(x)];
        const int32_t hi = lightest_[static_cast<size_t>(x)];
        if (hi - lo >= minContrast) {
            carried = lo + hi;
            carriedAt = x;
            levels_[static_cast<size_t>(x)] = static_cast<int16_t>(carried);
        } else {
            levels_[static_cast<size_t>(x)] = static_cast<int16_t>(kNone);
            distance_[static_cast<size_t>(x)] = carried == kNone ? width : x - carriedAt;
            if (carried != kNone) levels_[static_cast<size_t>(x)] = static_cast<int16_t>(carried);
        }
    }
    if (carried == kNone) return false;  // no contrast anywhere: nothing to gain
    carried = kNone;
    for (int32_t x = width - 1; x >= 0; --x) {
        const int32_t lo = darkest_[static_cast<size_t>(x)];
        const int32_t hi = lightest_[static_cast<size_t>(x)];
        if (hi - lo >= minContrast) {
            carried = lo + hi;
            carriedAt = x;
        } else if (carried != kNone && carriedAt - x < distance_[static_cast<size_t>(x)]) {
            levels_[static_cast<size_t>(x)] = static_cast<int16_t>(carried);
        }
    }
    edges_ = 0;
    threshold(forward, mirrored);
    return true;
}

void FineRowSampler::threshold(CountedHandle<BitRow>& forward, CountedHandle<BitRow>& mirrored) {
    const int32_t width = static_cast<int32_t>(pixels_.size());
    // Sharpened profile, on the levels' doubled scale so that it stays in
    // integers; the end pixels count as light so that the row's ends stay
    // clear. Every value and every weighted sum below stays within
    // [-4080, 8160], so 16 bits hold them.
    sharpened_.resize(static_cast<size_t>(width));
    sharpened_.front() = sharpened_.back() = 4 * 255;
    const uint8_t* p = pixels_.data();
    int16_t* sharp = sharpened_.data();
    int32_t x = 1;
#if CV_SIMD128
    for (; x + 8 + 1 <= width; x += 8) {
        const cv::v_int16x8 cur = cv::v_reinterpret_as_s16(cv::v_load_expand(p + x));
        const cv::v_int16x8 left = cv::v_reinterpret_as_s16(cv::v_load_expand(p + x - 1));
        const cv::v_int16x8 right = cv::v_reinterpret_as_s16(cv::v_load_expand(p + x + 1));
        cv::v_store(sharp + x, (cur << 2) - left - right);
    }
#endif
    for (; x + 1 < width; ++x) sharp[x] = static_cast<int16_t>(4 * p[x] - p[x - 1] - p[x + 1]);

    const uint64_t bits = static_cast<uint64_t>(width) * kFactor;
    prepare(forward, bits);
    prepare(mirrored, bits);
    const std::span<uint32_t> out = forward->mutableWords();
    const std::span<uint32_t> back = mirrored->mutableWords();

    // Sample j of pixel x sits at x + (j + 0.5) / 4 - 0.5: samples 0 and 1
    // lie between x - 1 and x, samples 2 and 3 between x and x + 1; the
    // interpolated value decides (scaled by 8: the samples are 3/8 and 1/8
    // of a pixel from x). Between two pixels on the same side of the level
    // every sample takes that side. Eight pixels fill one word; the row's
    // first and last pixel stay light.
    const int16_t* sh = sharpened_.data();
    const int16_t* lv = levels_.data();
    auto nibble = [sh, lv](int32_t x) -> uint32_t {
        const int32_t limit = lv[x] * 8;
        const int32_t cur = sh[x];
        const int32_t prev = sh[x - 1];
        const int32_t next = sh[x + 1];
        return (cur * 5 + prev * 3 < limit ? 0x1u : 0u) | (cur * 7 + prev < limit ? 0x2u : 0u) |
               (cur * 7 + next < limit ? 0x4u : 0u) | (cur * 5 + next * 3 < limit ? 0x8u : 0u);
    };
    uint32_t* words = out.data();
    const int32_t wordCount = static_cast<int32_t>(out.size());
    for (int32_t k = 0; k < wordCount; ++k) {
        const int32_t first = 8 * k;
        uint32_t word = 0;
#if CV_SIMD128
        if (first >= 1 && first + 8 <= width - 1) {
            // Pixels first .. first + 7, all inside the row's ends.
            const cv::v_int16x8 cur = cv::v_load(sh + first);
            const cv::v_int16x8 prev = cv::v_load(sh + first - 1);
            const cv::v_int16x8 next = cv::v_load(sh + first + 1);
            const cv::v_int16x8 limit = cv::v_load(lv + first) << 3;
            const cv::v_int16x8 cur5 = cv::v_mul_wrap(cur, cv::v_setall_s16(5));
            const cv::v_int16x8 cur7 = cv::v_mul_wrap(cur, cv::v_setall_s16(7));
            const cv::v_int16x8 three = cv::v_setall_s16(3);
            const int m0 = cv::v_signmask(cur5 + cv::v_mul_wrap(prev, three) < limit);
            const int m1 = cv::v_signmask(cur7 + prev < limit);
            const int m2 = cv::v_signmask(cur7 + next < limit);
            const int m3 = cv::v_signmask(cur5 + cv::v_mul_wrap(next, three) < limit);
            word = kSpread[m0] | (kSpread[m1] << 1) | (kSpread[m2] << 2) | (kSpread[m3] << 3);
            words[k] = word;
            continue;
        }
#endif
        const int32_t from = std::max(1, first);
        const int32_t to = std::min(width - 1, first + 8);
        for (int32_t x = from; x < to; ++x) word |= nibble(x) << ((x & 7) * 4);
        words[k] = word;
    }

    // Changes of colour, counted on the words (a light sample precedes the
    // row).
    uint32_t carry = 0;
    for (const uint32_t w : out) {
        edges_ += bitCount(w ^ ((w << 1) | carry));
        carry = w >> 31;
    }

    // The mirrored row: every word's bits reversed, in reverse word order,
    // then shifted down by the padding after the last sample.
    const size_t count = out.size();
    const uint32_t padding = static_cast<uint32_t>(count * 32 - bits);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t low = reverseBits(out[count - 1 - k]);
        const uint32_t high = k + 1 < count ? reverseBits(out[count - 2 - k]) : 0u;
        back[k] = padding == 0 ? low : (low >> padding) | (high << (32 - padding));
    }
}

}  // namespace qzx::barcode
