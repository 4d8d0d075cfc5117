/*
 * Joins a pixel buffer with its timing into one shared frame object.
 */
#include "platform/buffers/SampleBuffer.h"

namespace plat {

SampleBufferRef SampleBuffer::create(PixelBufferRef imageBuffer, SampleTime presentationTime, SampleTime duration,
                                     bool dataReady) {
    if (!imageBuffer) return nullptr;
    SampleBufferRef sample(new SampleBuffer());
    // Must come before the move below, which leaves `imageBuffer` null; the description is a
    // snapshot taken once.
    sample->format_ = {imageBuffer->pixelFormat(), imageBuffer->width(), imageBuffer->height()};
    sample->imageBuffer_ = std::move(imageBuffer);
    sample->presentationTime_ = presentationTime;
    sample->duration_ = duration;
    sample->dataReady_ = dataReady;
    return sample;
}

}  // namespace plat
