#pragma once
// Counted arrays and strings shared between the stages of a decode.

#include "barcode/common/CountedObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qzx::barcode {

/// Signed 32-bit integers: polynomial coefficients, codewords, positions.
class IntArray : public CountedObject {
public:
    IntArray() = default;
    explicit IntArray(size_t n) : values(n, 0) {}
    explicit IntArray(std::vector<int32_t> v) : values(std::move(v)) {}
    size_t size() const noexcept { return values.size(); }

    std::vector<int32_t> values;
};

/// Unsigned bytes: raw bytes of a symbol, codeword blocks.
class ByteArray : public CountedObject {
public:
    ByteArray() = default;
    explicit ByteArray(size_t n) : values(n, 0) {}
    explicit ByteArray(std::vector<uint8_t> v) : values(std::move(v)) {}
    size_t size() const noexcept { return values.size(); }

    std::vector<uint8_t> values;
};

using IntArrayHandle = CountedHandle<IntArray>;
using ByteArrayHandle = CountedHandle<ByteArray>;

/// Byte segments of a decoded symbol, in order.
class ByteSegments : public CountedObject {
public:
    ByteSegments() = default;
    explicit ByteSegments(std::vector<ByteArrayHandle> s) : segments(std::move(s)) {}
    size_t size() const noexcept { return segments.size(); }

    std::vector<ByteArrayHandle> segments;
};

using ByteSegmentsHandle = CountedHandle<ByteSegments>;

/// A byte string (the text of a decoded symbol, not re-encoded).
class CountedString : public CountedObject {
public:
    CountedString() = default;
    explicit CountedString(std::string s) : text(std::move(s)) {}

    std::string text;
};

/// A new byte array of n zero bytes.
inline ByteArrayHandle makeByteArray(size_t n = 0) { return makeCounted<ByteArray>(n); }

}  // namespace qzx::barcode
