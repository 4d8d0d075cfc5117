#pragma once
// The single-precision n-dimensional array of the network runtime. Sizes are
// stored innermost first: the element at (i0, i1, ..., i(n-1)) is
// data()[i0 + sizes[0] * (i1 + sizes[1] * (i2 + ...))], so sizes[0] is the
// width, sizes[1] the height and sizes[2] the number of planes. A tensor
// without dimensions holds one value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vexnet {

class WordStream;

class Tensor {
public:
    /// The most values a tensor may hold: the matrix library indexes with
    /// 32-bit signed integers.
    static constexpr std::uint64_t kMaxElements = 0x7FFFFFFF;
    /// The failure of a layer whose output would exceed kMaxElements or for
    /// which memory is refused.
    static constexpr const char* kTooLargeMessage = "Tensor::create() - ERROR: tensor too large!";

    /// The number of values of a tensor of these sizes (1 for no sizes), or
    /// nothing when it exceeds kMaxElements.
    static std::optional<std::size_t> elementCount(std::span<const std::uint32_t> sizes);

    /// A tensor of the given sizes with all values 0; null when its value
    /// count exceeds kMaxElements or the memory is refused.
    static std::unique_ptr<Tensor> create(std::vector<std::uint32_t> sizes);
    static std::unique_ptr<Tensor> create(std::initializer_list<std::uint32_t> sizes) {
        return create(std::vector<std::uint32_t>(sizes));
    }

    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;
    virtual ~Tensor() = default;

    virtual std::int32_t typeCode() const { return 2; }
    /// Writes the tensor to standard output: a header line, a scale line
    /// when the values are scaled, the values divided by the scale (four
    /// decimals, signed), one line per row, and the footer
    /// "[vexnet. of dimension AxBxC]" with the sizes from the last to the first.
    virtual void print() const;
    /// The same text on `out`; the stream's format state is left as it was.
    void print(std::ostream& out) const;

    std::uint32_t ndims() const { return static_cast<std::uint32_t>(sizes_.size()); }
    std::span<const std::uint32_t> sizes() const { return sizes_; }
    /// Size of dimension d; 1 beyond the last dimension.
    std::uint32_t size(std::uint32_t d) const { return d < sizes_.size() ? sizes_[d] : 1; }
    /// Number of values.
    std::size_t count() const { return count_; }

    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    std::span<float> values() { return {data_.get(), count_}; }
    std::span<const float> values() const { return {data_.get(), count_}; }

    /// Replaces the values by a copy of count() floats from `values`.
    void setData(const float* values);
    /// Replaces the values by the next count() floats of the stream; false,
    /// with tensor and stream unchanged, when fewer are left.
    bool readData(WordStream& stream);

private:
    struct FreeDeleter {
        void operator()(float* p) const { std::free(p); }
    };
    Tensor(std::vector<std::uint32_t> sizes, std::size_t count, float* data);

    std::vector<std::uint32_t> sizes_;
    std::size_t count_;
    std::unique_ptr<float[], FreeDeleter> data_;
};

}  // namespace vexnet
