#pragma once
// The photo output: takes a still of the session's current picture. A
// high-resolution still (both the output and the settings asking for it) is
// the source's frame at its own full size; any other still has the size of
// the session preset. Either is turned to the output connection's
// orientation. The delegate hears the result on the photo queue: a
// photo, or an error when the session has no picture yet or a test injected
// one.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/buffers/SampleBuffer.h"
#include "platform/capture/CaptureOutput.h"
#include "platform/foundation/Error.h"

namespace plat {

class CapturePhotoOutput;

struct CapturePhotoSettings {
    uint32_t pixelFormat = uint32_t(PixelFormat::BGRA32);
    bool highResolutionPhotoEnabled = false;
};

/// A still as the photo output hands it over.
class CapturePhoto {
public:
    CapturePhoto(PixelBufferRef pixelBuffer, SampleTime timestamp)
        : pixelBuffer_(std::move(pixelBuffer)), timestamp_(timestamp) {}
    const PixelBufferRef& pixelBuffer() const { return pixelBuffer_; }
    SampleTime timestamp() const { return timestamp_; }

private:
    PixelBufferRef pixelBuffer_;
    SampleTime timestamp_;
};

class CapturePhotoCaptureDelegate {
public:
    virtual ~CapturePhotoCaptureDelegate() = default;
    /// `photo` is null when `error` is set.
    virtual void captureOutputDidFinishProcessingPhoto(CapturePhotoOutput& output,
                                                       const std::shared_ptr<CapturePhoto>& photo,
                                                       const Error* error) = 0;
};

class CapturePhotoOutput final : public CaptureOutput {
public:
    static std::shared_ptr<CapturePhotoOutput> create();
    ~CapturePhotoOutput() override;

    bool isHighResolutionCaptureEnabled() const { return highResolution_.load(); }
    void setHighResolutionCaptureEnabled(bool enabled) { highResolution_.store(enabled); }
    bool isLivePhotoCaptureEnabled() const { return false; }

    /// Takes a still; the delegate is held until it has heard the result.
    /// Settings other than BGRA fail with an error.
    void capturePhotoWithSettings(const CapturePhotoSettings& settings,
                                  std::shared_ptr<CapturePhotoCaptureDelegate> delegate);

    /// The next capture reports `error` instead of a photo.
    void injectError(Error error);

    /// Waits until every capture asked for so far has been reported.
    void waitUntilReported();

private:
    CapturePhotoOutput();

    std::atomic<bool> highResolution_{false};
    std::mutex mutex_;
    std::optional<Error> injected_;
};

}  // namespace plat
