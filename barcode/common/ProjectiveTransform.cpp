/*
 * Builds and combines 3 x 3 projective matrices whose entries follow a row-vector convention. The
 * unit square is the common intermediate: a mapping between two quadrilaterals goes from the
 * source back to the square, then out to the destination.
 */
#include "barcode/common/ProjectiveTransform.h"

namespace qzx::barcode {

ProjectiveTransform ProjectiveTransform::mapUnitSquareToQuad(float x0, float y0, float x1, float y1, float x2,
                                                             float y2, float x3, float y3) noexcept {
    const float dx3 = x0 - x1 + x2 - x3;
    const float dy3 = y0 - y1 + y2 - y3;
    if (dx3 == 0.0f && dy3 == 0.0f) {
        // A parallelogram: the transform is affine.
        return ProjectiveTransform(x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0f, 0.0f, 1.0f);
    }
    const float dx1 = x1 - x2;
    const float dx2 = x3 - x2;
    const float dy1 = y1 - y2;
    const float dy2 = y3 - y2;
    // This is the cross product of the two edges meeting at corner 2, so corners 1, 2 and 3 must
    // not be collinear. Corners (0,0), (4,0), (3,2), (1,2) give den = -4, a13 = 0 and a23 = 1;
    // (1,1) then has d = 2 and maps to (6/2, 4/2) = (3,2).
    const float den = dx1 * dy2 - dx2 * dy1;
    const float a13 = (dx3 * dy2 - dx2 * dy3) / den;
    const float a23 = (dx1 * dy3 - dx3 * dy1) / den;
    return ProjectiveTransform(x1 - x0 + a13 * x1, x3 - x0 + a23 * x3, x0, y1 - y0 + a13 * y1, y3 - y0 + a23 * y3, y0,
                               a13, a23, 1.0f);
}

ProjectiveTransform ProjectiveTransform::mapQuadToQuad(const Quad& source, const Quad& destination) noexcept {
    // The adjugate needs no division by the determinant; the leftover scale cancels when mapPoint
    // divides by d.
    const ProjectiveTransform quadToSquare = mapUnitSquareToQuad(source).adjugate();
    return mapUnitSquareToQuad(destination).compose(quadToSquare);
}

ProjectiveTransform ProjectiveTransform::adjugate() const noexcept {
    ProjectiveTransform r;
    r.a11 = a22 * a33 - a23 * a32;
    r.a12 = a13 * a32 - a12 * a33;
    r.a13 = a12 * a23 - a13 * a22;
    r.a21 = a23 * a31 - a21 * a33;
    r.a22 = a11 * a33 - a13 * a31;
    r.a23 = a13 * a21 - a11 * a23;
    r.a31 = a21 * a32 - a22 * a31;
    r.a32 = a12 * a31 - a11 * a32;
    r.a33 = a11 * a22 - a12 * a21;
    return r;
}

ProjectiveTransform ProjectiveTransform::compose(const ProjectiveTransform& f) const noexcept {
    // Row-vector convention: p * F * this.
    ProjectiveTransform r;
    // Each entry is a row of f times a column of this matrix; exchanging the operands would
    // reverse the order of application.
    r.a11 = f.a11 * a11 + f.a12 * a21 + f.a13 * a31;
    r.a12 = f.a11 * a12 + f.a12 * a22 + f.a13 * a32;
    r.a13 = f.a11 * a13 + f.a12 * a23 + f.a13 * a33;
    r.a21 = f.a21 * a11 + f.a22 * a21 + f.a23 * a31;
    r.a22 = f.a21 * a12 + f.a22 * a22 + f.a23 * a32;
    r.a23 = f.a21 * a13 + f.a22 * a23 + f.a23 * a33;
    r.a31 = f.a31 * a11 + f.a32 * a21 + f.a33 * a31;
    r.a32 = f.a31 * a12 + f.a32 * a22 + f.a33 * a32;
    r.a33 = f.a31 * a13 + f.a32 * a23 + f.a33 * a33;
    return r;
}

void ProjectiveTransform::mapPoints(std::vector<float>& points) const noexcept {
    for (size_t i = 0; i + 1 < points.size(); i += 2) mapPoint(points[i], points[i + 1]);
}

}  // namespace qzx::barcode
