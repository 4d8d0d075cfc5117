#pragma once
// The record a recognizer hands to every processor operation that takes one.

#include <cstdint>
#include <limits>

namespace qzx {

class RecognitionContext;

struct ProcessorInput {
    /// Frame, delegate (with the cancel flag) and glare status of the run.
    RecognitionContext* recognitionContext = nullptr;
    /// Image-return processors work only while this is set. A parser-group
    /// processor sets it as soon as one of its parsers holds a value; a
    /// caller may set it beforehand to let image-return processors work
    /// without a preceding parser group.
    bool imageReturnEnabled = false;
    /// Quality score of the document image being processed; 0 when the caller
    /// did not measure it.
    double documentQuality = 0.0;
    /// Glare threshold and its confidence weight measured on a preview of the
    /// same document; -1 each when not measured.
    float glareThreshold = -1.0f;
    float glareWeight = -1.0f;
    /// The caller's running number of the input; all bits set when the caller
    /// does not number its inputs.
    std::uint32_t frameIndex = kNoFrameIndex;

    static constexpr std::uint32_t kNoFrameIndex = std::numeric_limits<std::uint32_t>::max();
};

}  // namespace qzx
