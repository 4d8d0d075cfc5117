#pragma once
// A network of the network classifier as its archive entry holds it: a flat
// stream of 32-bit little-endian words (a record of kind, labels and nodes,
// nodes nesting further records). The stream is walked once when the model is
// read, so that every count and size in it is known to fit the entry.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ocr {

/// Nested network records deeper than this are refused.
inline constexpr int kMaxNetworkNesting = 16;

class NetworkStream {
public:
    /// Walks the stream. Nothing (and the reason logged) when a node code is
    /// unknown, a count is negative, a record nests too deep or the stream
    /// ends before the network does. Bytes after the network are ignored.
    static std::optional<NetworkStream> read(std::span<const uint8_t> bytes);

    /// 0 or 1 as the header gives it; -1 for any other header value.
    int32_t kind = -1;
    /// One character code per output value.
    std::vector<int32_t> labels;
    /// Nodes of the outer record.
    size_t layerCount = 0;
    /// Output values of the last layer that sets them (a fully connected
    /// layer); -1 when a later layer's output depends on the input size.
    int64_t outputSize = -1;
    /// The entry as read.
    std::vector<uint8_t> bytes;
};

}  // namespace ocr
