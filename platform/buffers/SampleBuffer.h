#pragma once
// A sample buffer: one captured video frame as a capture session delivers it,
// the pixel buffer with its timing and a description of its format.

#include <cstdint>
#include <memory>

#include "platform/buffers/PixelBuffer.h"

namespace plat {

/// A rational time value/timescale seconds; invalid unless made valid.
struct SampleTime {
    int64_t value = 0;
    int32_t timescale = 0;
    bool valid = false;

    static SampleTime invalid() { return {}; }
    /// An invalid time when `timescale` is not positive.
    static SampleTime make(int64_t value, int32_t timescale) {
        return timescale > 0 ? SampleTime{value, timescale, true} : SampleTime{};
    }
    /// Seconds as a double; 0 for an invalid time.
    double seconds() const { return valid ? double(value) / double(timescale) : 0.0; }
};

/// What a consumer needs to know about the pictures of a video stream.
struct VideoFormatDescription {
    PixelFormat pixelFormat = PixelFormat::BGRA32;
    int width = 0;
    int height = 0;
};

class SampleBuffer;
using SampleBufferRef = std::shared_ptr<SampleBuffer>;

class SampleBuffer {
public:
    /// A sample buffer over `imageBuffer` (shared, not copied); its format
    /// description is made from the pixel buffer. Null without an image buffer.
    static SampleBufferRef create(PixelBufferRef imageBuffer, SampleTime presentationTime = SampleTime::invalid(),
                                  SampleTime duration = SampleTime::invalid(), bool dataReady = true);

    const PixelBufferRef& imageBuffer() const { return imageBuffer_; }
    const VideoFormatDescription& formatDescription() const { return format_; }
    SampleTime presentationTimeStamp() const { return presentationTime_; }
    SampleTime duration() const { return duration_; }
    bool dataIsReady() const { return dataReady_; }

private:
    SampleBuffer() = default;

    PixelBufferRef imageBuffer_;
    VideoFormatDescription format_;
    SampleTime presentationTime_;
    SampleTime duration_;
    bool dataReady_ = true;
};

}  // namespace plat
