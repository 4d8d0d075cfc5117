#include "barcode/oned/FineRowSampler.h"

#include <array>
#include <bit>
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

// A cleared row of `bits` bits in `row` (a new one when the size differs).
void prepare(CountedHandle<BitRow>& row, uint64_t bits) {
    if (!row || row->size() != bits) {
        row = makeCounted<BitRow>(bits);
    } else {
        row->clear();
    }
}

uint32_t reverseBits(uint32_t v) noexcept {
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
    if (!view.row(y, pixels_)) return false;
    const int32_t width = static_cast<int32_t>(pixels_.size());
    if (width < 3) return false;
    const int32_t threshold = midLevel(pixels_);
    if (threshold < 0) return false;

    // Sharpened profile, twice the level so that it stays in integers; the
    // end pixels count as light so that the row's ends stay clear.
    const int32_t level = 2 * threshold;
    sharpened_.resize(static_cast<size_t>(width));
    sharpened_.front() = sharpened_.back() = 4 * 255;
    const uint8_t* p = pixels_.data();
    for (int32_t x = 1; x + 1 < width; ++x) sharpened_[static_cast<size_t>(x)] = 4 * p[x] - p[x - 1] - p[x + 1];

    const uint64_t bits = static_cast<uint64_t>(width) * kFactor;
    prepare(forward, bits);
    prepare(mirrored, bits);
    const std::span<uint32_t> out = forward->mutableWords();
    const std::span<uint32_t> back = mirrored->mutableWords();

    // Sample j of pixel x sits at x + (j + 0.5) / 4 - 0.5: samples 0 and 1
    // lie between x - 1 and x, samples 2 and 3 between x and x + 1. Between
    // two pixels on the same side of the level every sample takes that side;
    // otherwise the interpolated value decides (scaled by 8: the samples are
    // 3/8 and 1/8 of a pixel from x). Eight pixels fill one word.
    const int32_t* sh = sharpened_.data();
    const int32_t limit = level * 8;
    uint32_t* words = out.data();
    uint32_t word = 0;
    for (int32_t x = 1; x + 1 < width; ++x) {
        const int32_t cur = sh[x];
        const int32_t prev = sh[x - 1];
        const int32_t next = sh[x + 1];
        const bool dark = cur < level;
        uint32_t nibble;
        if (dark == (prev < level) && dark == (next < level)) {
            nibble = dark ? 0xF : 0x0;
        } else {
            nibble = 0;
            if (cur * 5 + prev * 3 < limit) nibble |= 0x1;
            if (cur * 7 + prev < limit) nibble |= 0x2;
            if (cur * 7 + next < limit) nibble |= 0x4;
            if (cur * 5 + next * 3 < limit) nibble |= 0x8;
        }
        word |= nibble << ((x & 7) * 4);
        if ((x & 7) == 7) {
            words[x >> 3] = word;
            word = 0;
        }
    }
    if (((width - 2) & 7) != 7) words[(width - 2) >> 3] = word;

    // Changes of colour, counted on the words (a light sample precedes the
    // row).
    uint32_t carry = 0;
    for (const uint32_t w : out) {
        edges_ += static_cast<uint32_t>(std::popcount(w ^ ((w << 1) | carry)));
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
    return true;
}

}  // namespace qzx::barcode
