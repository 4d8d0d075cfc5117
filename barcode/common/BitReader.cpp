/*
 * Tracks a byte and bit position, and readBits checks the request against available() before it
 * touches the data.
 */
#include "barcode/common/BitReader.h"

namespace qzx::barcode {

int64_t BitReader::available() const noexcept {
    // A null array counts as empty, so a read of one or more bits fails before bytes_ is
    // dereferenced.
    const int64_t count = bytes_ ? static_cast<int64_t>(bytes_->size()) : 0;
    return 8 * (count - byteOffset_) - bitOffset_;
}

Result<uint32_t> BitReader::readBits(int n) noexcept {
    if (n < 0 || n > 32 || n > available()) return kFailure;
    if (n == 0) return 0u;
    const std::vector<uint8_t>& data = bytes_->values;
    uint32_t result = 0;
    // Uses up a partly read byte first. At bit offset 3 with n = 2, left is 5, drop is 3 and the
    // mask is 0x18.
    if (bitOffset_ > 0) {
        const int left = 8 - bitOffset_;
        const int take = n < left ? n : left;
        const int drop = left - take;
        const uint32_t mask = (0xFFu >> (8 - take)) << drop;
        result = (data[static_cast<size_t>(byteOffset_)] & mask) >> drop;
        n -= take;
        bitOffset_ += take;
        if (bitOffset_ == 8) {
            bitOffset_ = 0;
            ++byteOffset_;
        }
    }
    while (n >= 8) {
        result = (result << 8) | data[static_cast<size_t>(byteOffset_)];
        ++byteOffset_;
        n -= 8;
    }
    if (n > 0) {
        const int drop = 8 - n;
        const uint32_t mask = (0xFFu >> drop) << drop;
        result = (result << n) | ((data[static_cast<size_t>(byteOffset_)] & mask) >> drop);
        bitOffset_ += n;
    }
    return result;
}

}  // namespace qzx::barcode
