/*
 * Allocates, fills and prints the arrays that layers exchange. Creation counts the values first
 * and refuses too many before it asks for memory. Copying from a pointer and reading from a stream
 * both fill that same buffer with count_ floats. Printing derives one power of ten from the
 * largest value and divides all values by it.
 */
#include "ocr/vexnet/Tensor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include "ocr/vexnet/WordStream.h"

namespace vexnet {

namespace {

constexpr float kUnitTolerance = 2.3841858e-7f;
constexpr double kLogOffset = 2.384185791015625e-7;

// Row after row of the sizes[0] x sizes[1] matrix starting at `first`.
void printMatrix(std::ostream& out, const float* first, std::uint32_t width, std::uint32_t height, float scale) {
    for (std::uint32_t r = 0; r < height; ++r) {
        out << (r == 0 ? " (0,0) " : "       ");
        for (std::uint32_t c = 0; c < width; ++c) {
            if (c > 0) out << ", ";
            out << std::fixed << first[std::size_t{r} * width + c] / scale;
            // Fixed notation is for the values only; clearing it lets the next scale line read
            // "+100" rather than "+100.0000".
            out.unsetf(std::ios::floatfield);
        }
        out << '\n';
    }
}

}  // namespace

std::optional<std::size_t> Tensor::elementCount(std::span<const std::uint32_t> sizes) {
    // Zeros are looked for before multiplying, so that {65536, 65536, 0} counts as 0 and not as
    // too large.
    if (std::find(sizes.begin(), sizes.end(), 0u) != sizes.end()) return 0;
    std::uint64_t count = 1;
    for (std::uint32_t s : sizes) {
        count *= s;  // count stays below 2^31 before this step, so the product fits 64 bits
        if (count > kMaxElements) return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

std::unique_ptr<Tensor> Tensor::create(std::vector<std::uint32_t> sizes) {
    const std::optional<std::size_t> count = elementCount(sizes);
    if (!count) return nullptr;
    // calloc hands out zeroed pages without touching them; one float even when empty.
    auto* data = static_cast<float*>(std::calloc(std::max<std::size_t>(*count, 1), sizeof(float)));
    if (data == nullptr) return nullptr;
    return std::unique_ptr<Tensor>(new Tensor(std::move(sizes), *count, data));
}

Tensor::Tensor(std::vector<std::uint32_t> sizes, std::size_t count, float* data)
    : sizes_(std::move(sizes)), count_(count), data_(data) {}

void Tensor::setData(const float* values) {
    // An empty source may be a null pointer, which memcpy does not accept even for zero bytes.
    if (count_ > 0) std::memcpy(data_.get(), values, count_ * sizeof(float));
}

bool Tensor::readData(WordStream& stream) { return stream.readFloats(data_.get(), count_); }

void Tensor::print() const { print(std::cout); }

void Tensor::print(std::ostream& out) const {
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision(4);
    out.setf(std::ios::showpos);

    float largest = std::numeric_limits<float>::min();
    for (float v : values()) largest = std::max(largest, v);
    // A largest value of 250 has a logarithm of about 2.4, so the scale is 100 and 250 prints as
    // +2.5000. For an all-zero tensor the offset dominates, and the scale is 1e-7.
    const auto scale = static_cast<float>(std::pow(10.0, std::floor(std::log10(double{largest} + kLogOffset))));
    const bool scaled = std::fabs(scale - 1.0f) > kUnitTolerance;
    auto scaleLine = [&] {
        if (scaled) out << ' ' << scale << " * \n";
    };

    const float* v = data_.get();
    const std::uint32_t n = ndims();
    // A tensor without dimensions takes this branch too and prints its one value.
    if (n <= 1) {
        out << "  tensor[*] =\n";
        scaleLine();
        for (std::size_t i = 0; i < count_; ++i) {
            out << (i == 0 ? " (0) " : "     ") << std::fixed << v[i] / scale << '\n';
            out.unsetf(std::ios::floatfield);
        }
    } else if (n == 2) {
        out << "  tensor[*,*] =\n";
        scaleLine();
        printMatrix(out, v, sizes_[0], sizes_[1], scale);
    } else {
        const std::size_t matrixSize = std::size_t{sizes_[0]} * sizes_[1];
        // A zero width or height would divide by zero; then only the footer is printed.
        const std::size_t matrices = matrixSize == 0 ? 0 : count_ / matrixSize;
        for (std::size_t k = 0; k < matrices; ++k) {
            out << "  tensor[";
            // Coordinates of matrix k along the outer dimensions, outermost first.
            for (std::uint32_t d = n - 1; d >= 2; --d) {
                // The stride is the number of matrices per step of dimension d. For sizes {4, 3,
                // 2, 5} and k = 7, d = 3 has stride 2 and gives 3, d = 2 has stride 1 and gives 1,
                // so the header reads "tensor[3,1,*,*]".
                std::size_t stride = 1;
                for (std::uint32_t e = 2; e < d; ++e) stride *= sizes_[e];
                out << std::noshowpos << (k / stride) % sizes_[d] << std::showpos << ',';
            }
            out << "*,*] =\n";
            scaleLine();
            printMatrix(out, v + k * matrixSize, sizes_[0], sizes_[1], scale);
        }
    }

    // Restored before the footer, so that the plus signs set above do not reach its sizes.
    out.precision(precision);
    out.flags(flags);
    out << "[vexnet. of dimension ";
    for (std::uint32_t d = n; d-- > 0;) out << sizes_[d] << (d > 0 ? "x" : "");
    out << "]\n";
}

}  // namespace vexnet
