/*
 * Reduces every plane block by block to its largest values. The loops visit planes, then rows,
 * then columns, which is the order a tensor stores its values in. The output pointer can therefore
 * simply advance by one per block.
 */
#include "ocr/vexnet/SpatialMaxPooling.h"

#include <limits>
#include <vector>

namespace vexnet {

Status SpatialMaxPooling::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    output.reset();
    if (input.ndims() != 2 && input.ndims() != 3) return Status::failure(kDimensionMessage);
    const std::uint32_t inW = input.size(0);
    const std::uint32_t inH = input.size(1);
    // The zero tests come first because a remainder by 0 is undefined.
    if (kW_ == 0 || kH_ == 0 || inW % kW_ != 0 || inH % kH_ != 0) return Status::failure(kNotMultipleMessage);
    const std::uint32_t outW = inW / kW_;
    const std::uint32_t outH = inH / kH_;
    // This is 1 for a two-dimensional input, so the same loops serve both forms.
    const std::uint32_t planes = input.size(2);
    std::vector<std::uint32_t> sizes{outW, outH};
    if (input.ndims() == 3) sizes.push_back(planes);
    output = Tensor::create(std::move(sizes));
    if (!output) return Status::failure(Tensor::kTooLargeMessage);

    const float* in = input.data();
    float* out = output->data();
    for (std::uint32_t c = 0; c < planes; ++c) {
        const float* plane = in + std::size_t{c} * inW * inH;
        for (std::uint32_t y = 0; y < outH; ++y) {
            for (std::uint32_t x = 0; x < outW; ++x) {
                float m = -std::numeric_limits<float>::infinity();
                for (std::uint32_t ky = 0; ky < kH_; ++ky) {
                    // With inW 6 and a 2 x 2 kernel, block x = 2, y = 1 starts at 2 * 6 + 4 = 16.
                    const float* row = plane + (std::size_t{y} * kH_ + ky) * inW + std::size_t{x} * kW_;
                    // A NaN loses against every number, as with fmax, which
                    // the library calls out of line here (a fifth of a read's time).
                    for (std::uint32_t kx = 0; kx < kW_; ++kx) m = row[kx] > m ? row[kx] : m;
                }
                *out++ = m;
            }
        }
    }
    return {};
}

}  // namespace vexnet
