#pragma once
// An owning byte range: the bytes are allocated as one array and released
// with it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace QZX {

class Buffer {
public:
    Buffer() = default;

    /// `length` bytes plus `slack` more (not part of the range), contents
    /// unset; the empty buffer when the memory cannot be had.
    static Buffer allocate(size_t length, size_t slack = 0) {
        Buffer b;
        b.bytes_.reset(new (std::nothrow) std::uint8_t[length + slack]);
        if (b.bytes_) b.length_ = length;
        return b;
    }

    /// A copy of [begin, end); the empty buffer when the memory cannot be had.
    static Buffer copyOf(const std::uint8_t* begin, const std::uint8_t* end) {
        Buffer b = allocate(size_t(end - begin));
        if (b.bytes_ && end != begin) std::copy(begin, end, b.bytes_.get());
        return b;
    }

    explicit operator bool() const { return bytes_ != nullptr; }
    std::uint8_t* begin() { return bytes_.get(); }
    std::uint8_t* end() { return bytes_.get() + length_; }
    const std::uint8_t* begin() const { return bytes_.get(); }
    const std::uint8_t* end() const { return bytes_.get() + length_; }
    size_t size() const { return length_; }
    std::span<const std::uint8_t> bytes() const { return {begin(), length_}; }

    /// Drops the tail: the range ends `length` bytes after begin (never grows).
    void truncate(size_t length) {
        if (length < length_) length_ = length;
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    size_t length_ = 0;
};

}  // namespace QZX
