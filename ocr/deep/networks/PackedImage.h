#pragma once
// The image argument of the network passes: an 8-bit single-channel image's
// rows, columns and row step in bytes, 16 bits each, packed into one word as
// rows | cols << 16 | step << 32. The OCR passes and the document detector
// take the same layout.

#include <cstdint>

namespace ocr {

struct PackedImage {
    uint32_t rows = 0;
    uint32_t cols = 0;
    /// Bytes from one row to the next; a packed step of 0 reads as cols.
    uint32_t step = 0;
};

/// Packs rows, cols and the row step (0: cols), each cut to its low 16 bits.
constexpr uint64_t packImage(uint32_t rows, uint32_t cols, uint32_t step = 0) {
    return uint64_t{rows & 0xFFFF} | uint64_t{cols & 0xFFFF} << 16 | uint64_t{step & 0xFFFF} << 32;
}

/// The sizes of a packed image; bits above 47 are ignored.
constexpr PackedImage unpackImage(uint64_t image) {
    PackedImage p;
    p.rows = uint32_t(image & 0xFFFF);
    p.cols = uint32_t((image >> 16) & 0xFFFF);
    p.step = uint32_t((image >> 32) & 0xFFFF);
    if (p.step == 0) p.step = p.cols;
    return p;
}

}  // namespace ocr
