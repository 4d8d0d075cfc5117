/*
 * Clamps floats from below and takes pairwise maxima in plain loops; an n of 0 writes nothing.
 */
#include "platform/blas/VectorFunctions.h"

namespace plat {

void vthres(const float* a, float* c, size_t n, float threshold) {
    for (size_t i = 0; i < n; ++i) c[i] = a[i] < threshold ? threshold : a[i];
}

void vmax(const float* a, const float* b, float* c, size_t n) {
    for (size_t i = 0; i < n; ++i) c[i] = a[i] > b[i] ? a[i] : b[i];
}

}  // namespace plat
