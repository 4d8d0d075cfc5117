/*
 * Takes the still on the calling thread, so it shows the frame current at the call, and reports it
 * later on one serial queue shared by the outputs. An injected error, an unsupported format or a
 * lack of picture travels the same path, so the delegate hears failures on that queue too.
 */
#include "platform/capture/CapturePhotoOutput.h"

#include "platform/capture/CaptureSession.h"
#include "platform/dispatch/SerialQueue.h"

namespace plat {

std::shared_ptr<CapturePhotoOutput> CapturePhotoOutput::create() {
    return std::shared_ptr<CapturePhotoOutput>(new CapturePhotoOutput());
}

namespace {

// One queue for the results of every photo output, so that an output never
// dies on a queue of its own.
SerialQueue& photoQueue() {
    static SerialQueue* queue = new SerialQueue("com.kelvatri.capture.photo");
    return *queue;
}

}  // namespace

CapturePhotoOutput::CapturePhotoOutput() = default;

CapturePhotoOutput::~CapturePhotoOutput() = default;

void CapturePhotoOutput::injectError(Error error) {
    std::lock_guard<std::mutex> lock(mutex_);
    injected_ = std::move(error);
}

void CapturePhotoOutput::waitUntilReported() {
    // The queue is serial, so this empty block runs after the results queued before it.
    photoQueue().sync([] {});
}

void CapturePhotoOutput::capturePhotoWithSettings(const CapturePhotoSettings& settings,
                                                  std::shared_ptr<CapturePhotoCaptureDelegate> delegate) {
    std::optional<Error> error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error = std::move(injected_);
        // Moving from an optional leaves it engaged, so without the reset later captures would
        // fail too.
        injected_.reset();
    }
    PixelBufferRef pixels;
    SampleTime timestamp;
    if (!error && settings.pixelFormat != uint32_t(PixelFormat::BGRA32))
        error = Error{"CapturePhotoOutput", -11800, "Unsupported photo pixel format"};
    if (!error) {
        auto owner = session();
        auto connection = connectionWithMediaType(kMediaTypeVideo);
        bool fullSize = settings.highResolutionPhotoEnabled && isHighResolutionCaptureEnabled();
        if (owner && connection && connection->isEnabled())
            pixels = owner->stillOfCurrentFrame(fullSize, *connection, &timestamp);
        if (!pixels) error = Error{"CapturePhotoOutput", -11803, "No picture to capture"};
    }
    // The queued block does not keep the output alive; if the output is gone by then, the result
    // is dropped without a call to the delegate.
    std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    photoQueue().async([weakSelf, delegate = std::move(delegate), pixels, timestamp, error] {
        auto self = std::static_pointer_cast<CapturePhotoOutput>(weakSelf.lock());
        if (!self || !delegate) return;
        std::shared_ptr<CapturePhoto> photo = pixels ? std::make_shared<CapturePhoto>(pixels, timestamp) : nullptr;
        delegate->captureOutputDidFinishProcessingPhoto(*self, photo, error ? &*error : nullptr);
    });
}

}  // namespace plat
