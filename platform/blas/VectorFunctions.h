#pragma once
// The element-wise vector functions of the platform's vector library that
// the network kernels use, written here (the matrix product is OpenBLAS's
// cblas_sgemm).

#include <cstddef>

namespace plat {

/// c[i] = a[i] when a[i] >= threshold, else threshold; a NaN stays a NaN.
/// With threshold 0 this is the ReLU. `a` and `c` may be the same array.
void vthres(const float* a, float* c, size_t n, float threshold);

/// c[i] = the larger of a[i] and b[i] (b[i] when they compare equal or
/// unordered). Any two of the arrays may be the same.
void vmax(const float* a, const float* b, float* c, size_t n);

}  // namespace plat
