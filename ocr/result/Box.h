#pragma once
// Axis-aligned box of a recognised character, line, block or page.

#include <cstdint>

namespace ocr {

/// Four signed 16-bit values; (x, y) is the upper-left corner. The empty box
/// is exactly (-1, -1, 0, 0) and is what a default box holds. Arithmetic on
/// boxes is done in 16 bits, so sums wrap.
struct Box {
    int16_t x = -1;
    int16_t y = -1;
    int16_t width = 0;
    int16_t height = 0;

    static constexpr Box empty() { return Box{}; }

    /// All four values together: (-1, -1) with a size is not empty.
    constexpr bool isEmpty() const { return x == -1 && y == -1 && width == 0 && height == 0; }

    constexpr bool operator==(const Box& other) const = default;

    /// This box becomes the union of itself and `other`; an empty operand
    /// does not widen the union.
    Box& unite(const Box& other);

    /// Common part of two boxes; empty when either is empty or when they do
    /// not share an area.
    static Box intersect(const Box& a, const Box& b);

    /// True when `inner` lies within `outer`, and whenever either is empty.
    static bool isInside(const Box& inner, const Box& outer);

    /// The box grown by a quarter of its size to the left and upwards; its
    /// right and lower edges stay where they were (clamped at 0 on the left).
    static Box grownUpLeft(const Box& box);

    /// Intersection area over union area; 1.0 when the union has no area.
    static float overlapRatio(const Box& a, const Box& b);

    /// Debug print at level D when `level` <= 0.
    static void log(const Box& box, int level, const char* prefix);
};

/// `value` wrapped to 16 bits, as box arithmetic does.
constexpr int16_t wrap16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace ocr
