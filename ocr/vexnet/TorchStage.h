#pragma once
// The network stream: a flat sequence of 32-bit little-endian words
// (integers for codes and sizes, single-precision floats for parameters)
// holding one network record:
//   word 0 unused; kind (1, 0, anything else -1); L; L labels; N; N nodes,
// where a node is its code followed by the layer's own words:
//   1 Sequential          a nested network record
//   3 Tanh                none
//   4 Threshold           2 words, ignored (the layer is the rectifier 1e-6 / 0)
//   5 Linear              outputSize, inputSize, weight floats, outputSize bias floats
//   6 Reshape             D, then D sizes
//   7, 20 SpatialConvolution  kW, kH, nInputPlane, nOutputPlane, padW, padH,
//                         weight floats (kernel column fastest, output plane slowest), bias floats
//   10 SpatialMaxPooling  kW, kH, 4 further words kept with the layer
//   21 SpatialDropout     the float p

#include <cstdint>
#include <memory>
#include <vector>

#include "ocr/vexnet/Sequential.h"
#include "ocr/vexnet/WordStream.h"

namespace vexnet {

class TorchStage {
public:
    static constexpr std::uint32_t kSequentialCode = 1;
    static constexpr std::uint32_t kTanhCode = 3;
    static constexpr std::uint32_t kThresholdCode = 4;
    static constexpr std::uint32_t kLinearCode = 5;
    static constexpr std::uint32_t kReshapeCode = 6;
    static constexpr std::uint32_t kSpatialConvolutionCode = 7;
    static constexpr std::uint32_t kSpatialConvolutionAltCode = 20;
    static constexpr std::uint32_t kSpatialMaxPoolingCode = 10;
    static constexpr std::uint32_t kSpatialDropoutCode = 21;
    /// Nested networks deeper than this are refused (each level costs stack
    /// while reading, running and releasing).
    static constexpr std::uint32_t kMaxNesting = 64;

    /// Reads one network record at the stream's position and leaves the
    /// position after it. A record that the stream cannot hold (it ends
    /// early, a count exceeds the words left, a node code is unknown,
    /// networks nest too deeply) is logged and gives null, with the position
    /// back where it was; no word beyond the stream is read.
    static std::unique_ptr<Sequential> loadFromStream(WordStream& stream);

    /// Appends the network's record to `bytes`, the inverse of loadFromStream:
    /// word 0 and a nested record's first word are written as 0, a
    /// Threshold's two words as its threshold and value. False, with `bytes`
    /// as it was, when a layer is of a type the stream cannot hold.
    static bool writeToStream(const Sequential& network, std::vector<std::uint8_t>& bytes);
};

}  // namespace vexnet
