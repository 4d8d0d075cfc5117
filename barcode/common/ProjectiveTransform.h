#pragma once
// A plane projective transform in 32-bit floats. A point (x, y) maps to
// ((a11 x + a21 y + a31) / d, (a12 x + a22 y + a32) / d) with
// d = a13 x + a23 y + a33.

#include "barcode/common/CountedObject.h"

#include <array>
#include <vector>

namespace qzx::barcode {

/// Four corners x0, y0, x1, y1, x2, y2, x3, y3.
using Quad = std::array<float, 8>;

class ProjectiveTransform : public CountedObject {
public:
    ProjectiveTransform() = default;  // identity
    ProjectiveTransform(float a11, float a21, float a31, float a12, float a22, float a32, float a13, float a23,
                        float a33) noexcept
        : a11(a11), a12(a12), a13(a13), a21(a21), a22(a22), a23(a23), a31(a31), a32(a32), a33(a33) {}

    /// Maps the unit square's corners (0,0), (1,0), (1,1), (0,1) onto the
    /// four points in this order.
    static ProjectiveTransform mapUnitSquareToQuad(float x0, float y0, float x1, float y1, float x2, float y2,
                                                   float x3, float y3) noexcept;
    static ProjectiveTransform mapUnitSquareToQuad(const Quad& q) noexcept {
        return mapUnitSquareToQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    }
    /// Maps the source quadrilateral's corners onto the destination's.
    static ProjectiveTransform mapQuadToQuad(const Quad& source, const Quad& destination) noexcept;

    /// The inverse up to a scale factor (which the projective mapping ignores).
    ProjectiveTransform adjugate() const noexcept;
    /// The transform that applies `first`, then this one.
    ProjectiveTransform compose(const ProjectiveTransform& first) const noexcept;

    void mapPoint(float& x, float& y) const noexcept {
        const float d = a13 * x + a23 * y + a33;
        const float nx = (a11 * x + a21 * y + a31) / d;
        const float ny = (a12 * x + a22 * y + a32) / d;
        x = nx;
        y = ny;
    }
    /// Maps every (x, y) pair of the list in place (an odd last value is left).
    void mapPoints(std::vector<float>& points) const noexcept;

    float a11 = 1, a12 = 0, a13 = 0;
    float a21 = 0, a22 = 1, a23 = 0;
    float a31 = 0, a32 = 0, a33 = 1;
};

}  // namespace qzx::barcode
