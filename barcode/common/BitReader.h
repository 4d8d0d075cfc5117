#pragma once
// Reads bits from a byte array, most significant bit first.

#include "barcode/common/CountedArrays.h"
#include "barcode/common/Result.h"

#include <cstdint>

namespace qzx::barcode {

class BitReader : public CountedObject {
public:
    explicit BitReader(ByteArrayHandle bytes) : bytes_(std::move(bytes)) {}

    /// Number of bits not yet read.
    int64_t available() const noexcept;

    /// The next n bits (0 <= n <= 32) as an unsigned value; fails when n is
    /// out of range or more than the available bits (nothing is consumed).
    Result<uint32_t> readBits(int n) noexcept;

    int32_t byteOffset() const noexcept { return byteOffset_; }
    int32_t bitOffset() const noexcept { return bitOffset_; }
    const ByteArrayHandle& bytes() const noexcept { return bytes_; }

private:
    ByteArrayHandle bytes_;
    int32_t byteOffset_ = 0;
    int32_t bitOffset_ = 0;
};

}  // namespace qzx::barcode
