/*
 * Decodes and encodes words byte by byte, so the result depends neither on the host's byte order
 * nor on the buffer's alignment. Floats travel as their bit patterns through the same word
 * functions.
 */
#include "ocr/vexnet/WordStream.h"

#include <bit>

namespace vexnet {

namespace {

std::uint32_t loadWord(const std::uint8_t* p) {
    // Widening before the shift keeps the top byte out of a signed int's sign bit. Bytes 01 02 00
    // 00 give 513.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

bool WordStream::readWord(std::uint32_t& word) {
    if (wordsLeft() < 1) return false;
    word = loadWord(data_ + position_);
    position_ += 4;
    return true;
}

bool WordStream::readFloat(float& value) {
    std::uint32_t word = 0;
    if (!readWord(word)) return false;
    value = std::bit_cast<float>(word);
    return true;
}

bool WordStream::readFloats(float* values, std::size_t count) {
    // Comparing in words keeps a huge count from overflowing count * 4.
    if (wordsLeft() < count) return false;
    const std::uint8_t* p = data_ + position_;
    for (std::size_t i = 0; i < count; ++i, p += 4) values[i] = std::bit_cast<float>(loadWord(p));
    position_ += count * 4;
    return true;
}

void appendWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word >> 16));
    bytes.push_back(static_cast<std::uint8_t>(word >> 24));
}

void appendFloat(std::vector<std::uint8_t>& bytes, float value) { appendWord(bytes, std::bit_cast<std::uint32_t>(value)); }

void appendFloats(std::vector<std::uint8_t>& bytes, std::span<const float> values) {
    // Makes room once for the whole block.
    bytes.reserve(bytes.size() + values.size() * 4);
    for (float v : values) appendFloat(bytes, v);
}

}  // namespace vexnet
