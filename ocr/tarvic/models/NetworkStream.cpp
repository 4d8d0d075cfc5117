#include "ocr/tarvic/models/NetworkStream.h"

#include "core/runtime/Log.h"

namespace ocr {

namespace {

class WordReader {
public:
    explicit WordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t remaining() const { return (bytes_.size() - position_) / 4; }

    bool next(int32_t& out) {
        if (remaining() == 0) return false;
        const uint8_t* p = bytes_.data() + position_;
        out = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        position_ += 4;
        return true;
    }

    /// Skips `count` words; false when fewer remain.
    bool skip(int64_t count) {
        if (count < 0 || uint64_t(count) > remaining()) return false;
        position_ += size_t(count) * 4;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

/// Skips the product of sizes of at least 1 each; false when the stream
/// holds fewer words (checked factor by factor, so nothing overflows).
bool skipProduct(WordReader& in, std::initializer_list<int64_t> factors) {
    uint64_t total = 1;
    for (int64_t f : factors) {
        total *= uint64_t(f);
        if (total > in.remaining()) return false;
    }
    return in.skip(int64_t(total));
}

/// A count word: present, not negative and at most what the stream still
/// holds (each counted item takes at least one word).
bool readCount(WordReader& in, int32_t& out) { return in.next(out) && out >= 0 && size_t(out) <= in.remaining(); }

/// A size word of a layer: at least 1.
bool readSize(WordReader& in, int64_t& out) {
    int32_t v = 0;
    if (!in.next(v) || v < 1) return false;
    out = v;
    return true;
}

enum class Walk { kOk, kTruncated, kUnknownNode, kTooDeep };

/// Walks one network record; `outputSize` follows the layers that set it.
Walk walkRecord(WordReader& in, int depth, NetworkStream* top, int64_t& outputSize) {
    if (depth > kMaxNetworkNesting) return Walk::kTooDeep;
    int32_t unused = 0, kind = 0, labelCount = 0, nodeCount = 0;
    if (!in.next(unused) || !in.next(kind) || !readCount(in, labelCount)) return Walk::kTruncated;
    if (top) {
        top->kind = kind == 1 ? 1 : kind == 0 ? 0 : -1;
        top->labels.resize(size_t(labelCount));
        for (int32_t& label : top->labels) in.next(label);
    } else if (!in.skip(labelCount)) {
        return Walk::kTruncated;
    }
    if (!readCount(in, nodeCount)) return Walk::kTruncated;
    if (top) top->layerCount = size_t(nodeCount);
    for (int32_t n = 0; n < nodeCount; ++n) {
        int32_t code = 0;
        if (!in.next(code)) return Walk::kTruncated;
        int64_t a = 0, b = 0, c = 0, d = 0;
        switch (code) {
            case 1: {
                const Walk nested = walkRecord(in, depth + 1, nullptr, outputSize);
                if (nested != Walk::kOk) return nested;
                break;
            }
            case 3:  // Tanh
                break;
            case 4:  // Threshold: two words, not used
                if (!in.skip(2)) return Walk::kTruncated;
                break;
            case 5:  // Linear: outputs, inputs, weights, bias
                if (!readSize(in, a) || !readSize(in, b) || !skipProduct(in, {a, b}) || !in.skip(a)) return Walk::kTruncated;
                outputSize = a;
                break;
            case 6: {  // Reshape: the element count stays
                int32_t dims = 0;
                if (!readCount(in, dims) || !in.skip(dims)) return Walk::kTruncated;
                break;
            }
            case 7:
            case 20: {  // convolution: kW, kH, planes in and out, padding, weights, bias
                int32_t padW = 0, padH = 0;
                if (!readSize(in, a) || !readSize(in, b) || !readSize(in, c) || !readSize(in, d) || !in.next(padW) ||
                    !in.next(padH) || padW < 0 || padH < 0 || !skipProduct(in, {a, b, c, d}) || !in.skip(d)) {
                    return Walk::kTruncated;
                }
                outputSize = -1;
                break;
            }
            case 10:  // max pooling: kW, kH and four words kept
                if (!readSize(in, a) || !readSize(in, b) || !in.skip(4)) return Walk::kTruncated;
                outputSize = -1;
                break;
            case 21:  // dropout: p
                if (!in.skip(1)) return Walk::kTruncated;
                break;
            default:
                return Walk::kUnknownNode;
        }
    }
    return Walk::kOk;
}

}  // namespace

std::optional<NetworkStream> NetworkStream::read(std::span<const uint8_t> bytes) {
    NetworkStream stream;
    WordReader in(bytes);
    int64_t outputSize = -1;
    switch (walkRecord(in, 0, &stream, outputSize)) {
        case Walk::kOk:
            break;
        case Walk::kUnknownNode:
            qzx::log(qzx::kLogWtf, "func", "line", 87, "TorchStage::loadFromStream() - ERROR: Node type not recognized!");
            return std::nullopt;
        case Walk::kTruncated:
            qzx::log(qzx::kLogError, "func", "line", __LINE__,
                     "Network stream of %zu bytes ends inside a node or holds a negative size", bytes.size());
            return std::nullopt;
        case Walk::kTooDeep:
            qzx::log(qzx::kLogError, "func", "line", __LINE__, "Network stream nests more than %d records",
                     kMaxNetworkNesting);
            return std::nullopt;
    }
    stream.outputSize = outputSize;
    stream.bytes.assign(bytes.begin(), bytes.end());
    return stream;
}

}  // namespace ocr
