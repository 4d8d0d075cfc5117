#pragma once
// A read-only view of the words of a network stream: 32-bit little-endian
// integers and IEEE single-precision floats, read one after the other from a
// byte buffer the caller keeps alive. Every read checks what is left; a read
// that does not fit takes nothing and leaves the position where it was.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vexnet {

class WordStream {
public:
    WordStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}
    explicit WordStream(std::span<const std::uint8_t> bytes) : WordStream(bytes.data(), bytes.size()) {}

    /// Read position in bytes from the buffer's start.
    std::size_t position() const { return position_; }
    /// Moves the read position; a position past the end is taken as the end.
    void seek(std::size_t position) { position_ = position < size_ ? position : size_; }
    /// Number of whole words after the read position (a trailing part word is not one).
    std::size_t wordsLeft() const { return (size_ - position_) / 4; }

    bool readWord(std::uint32_t& word);
    bool readFloat(float& value);
    /// Reads `count` floats into `values`, or nothing when fewer are left.
    bool readFloats(float* values, std::size_t count);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

/// Appends words and floats to a byte buffer in the stream's byte order.
void appendWord(std::vector<std::uint8_t>& bytes, std::uint32_t word);
void appendFloat(std::vector<std::uint8_t>& bytes, float value);
void appendFloats(std::vector<std::uint8_t>& bytes, std::span<const float> values);

}  // namespace vexnet
