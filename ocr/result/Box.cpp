/*
 * Implements the arithmetic on 16-bit boxes: union, common part, containment, growth, overlap
 * ratio and a debug print. unite() and intersect() form edges as sums that wrap at 16 bits,
 * whereas isInside() compares them in 32 bits. Those three test for the empty box before using
 * coordinates, because its -1 corner would otherwise count as a real position. overlapRatio()
 * builds on intersect().
 */
#include "ocr/result/Box.h"

#include <algorithm>

#include "core/runtime/Log.h"

namespace ocr {
namespace {

// Extent from `start` of the box that starts first so that it also covers
// the other box (offset `otherStart`, extent `otherExtent`), in 16 bits.
int16_t coveringExtent(int16_t start, int16_t extent, int16_t otherStart, int16_t otherExtent) {
    const int16_t reach = wrap16(wrap16(otherStart - start) + otherExtent);
    return std::max(extent, reach);
}

}  // namespace

Box& Box::unite(const Box& other) {
    if (other.isEmpty()) return *this;
    if (isEmpty()) {
        *this = other;
        return *this;
    }
    const bool thisLeft = x <= other.x;
    const bool thisTop = y <= other.y;
    // Both extents are worked out before x and y change, since they need the old corners. With x
    // 10, width 20 and other x 25, width 30, the reach from 10 is 15 + 30 = 45, so the union runs
    // from 10 to 55.
    const int16_t newWidth = thisLeft ? coveringExtent(x, width, other.x, other.width)
                                      : coveringExtent(other.x, other.width, x, width);
    const int16_t newHeight = thisTop ? coveringExtent(y, height, other.y, other.height)
                                      : coveringExtent(other.y, other.height, y, height);
    x = std::min(x, other.x);
    y = std::min(y, other.y);
    width = newWidth;
    height = newHeight;
    return *this;
}

Box Box::intersect(const Box& a, const Box& b) {
    if (a.isEmpty() || b.isEmpty()) return Box{};
    Box out;
    out.x = std::max(a.x, b.x);
    out.y = std::max(a.y, b.y);
    const int16_t right = std::min(wrap16(a.x + a.width), wrap16(b.x + b.width));
    const int16_t bottom = std::min(wrap16(a.y + a.height), wrap16(b.y + b.height));
    const int16_t laterWidth = a.x >= b.x ? a.width : b.width;
    const int16_t laterHeight = a.y >= b.y ? a.height : b.height;
    // The upper bound is raised to 0 because std::clamp requires it not to lie below the lower
    // one. Boxes that merely touch give 0 here and so end up empty.
    const int w = std::clamp<int>(right - out.x, 0, std::max<int>(laterWidth, 0));
    const int h = std::clamp<int>(bottom - out.y, 0, std::max<int>(laterHeight, 0));
    if (w == 0 || h == 0) return Box{};
    out.width = static_cast<int16_t>(w);
    out.height = static_cast<int16_t>(h);
    return out;
}

bool Box::isInside(const Box& inner, const Box& outer) {
    if (inner.isEmpty() || outer.isEmpty()) return true;
    // Shared edges count as inside, so a box lies within itself.
    return int32_t{inner.x} >= int32_t{outer.x} && int32_t{inner.y} >= int32_t{outer.y} &&
           int32_t{inner.x} + inner.width <= int32_t{outer.x} + outer.width &&
           int32_t{inner.y} + inner.height <= int32_t{outer.y} + outer.height;
}

Box Box::grownUpLeft(const Box& box) {
    const float w = box.width;
    const float h = box.height;
    Box out;
    out.x = static_cast<int16_t>(std::max(0, static_cast<int>(box.x - 0.25f * w)));
    out.y = static_cast<int16_t>(std::max(0, static_cast<int>(box.y - 0.25f * h)));
    out.width = static_cast<int16_t>(static_cast<int>(1.25f * w));
    out.height = static_cast<int16_t>(static_cast<int>(1.25f * h));
    return out;
}

float Box::overlapRatio(const Box& a, const Box& b) {
    auto area = [](const Box& box) {
        return static_cast<uint32_t>(box.width) * static_cast<uint32_t>(box.height);
    };
    // Two 10 by 10 boxes shifted by 5 columns share 50 of 200 - 50 = 150 pixels, which gives about
    // 0.33.
    const uint32_t common = area(intersect(a, b));
    const uint32_t denominator = area(a) + area(b) - common;
    if (denominator == 0) return 1.0f;
    return static_cast<float>(common) / static_cast<float>(denominator);
}

void Box::log(const Box& box, int level, const char* prefix) {
    if (level > 0) return;
    if (prefix == nullptr) prefix = "";
    if (box.isEmpty()) {
        qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "%sBox is empty!", prefix);
        return;
    }
    // Values are shown as unsigned 16-bit numbers, so a coordinate of -1 prints as 65535.
    const auto u16 = [](int v) { return static_cast<unsigned short>(v); };
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "%sX: %.4hu", prefix, u16(box.x));
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "%sY: %.4hu", prefix, u16(box.y));
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "Width: %.4hu (Right: %.4hu)", u16(box.width),
             u16(box.x + box.width));
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "Height: %.4hu (Bottom: %.4hu)", u16(box.height),
             u16(box.y + box.height));
}

}  // namespace ocr
