#pragma once
// The video data output: hands each captured frame, as a sample buffer, to
// its delegate on the delegate's queue. With late frames discarded (the
// default) at most one frame is on its way to the delegate at a time; a frame
// that comes while the delegate is still busy is dropped and counted, so that
// frames delivered plus frames dropped is the number of frames offered.
// Otherwise frames wait for the delegate, a few at most, and the capture
// thread waits for room.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/buffers/SampleBuffer.h"
#include "platform/capture/CaptureOutput.h"
#include "platform/dispatch/Queue.h"

namespace plat {

class CaptureVideoDataOutput;

class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(CaptureOutput& output, const SampleBufferRef& sampleBuffer,
                                                    CaptureConnection& connection) = 0;
};

class CaptureVideoDataOutput final : public CaptureOutput {
public:
    /// Frames that may wait for the delegate when late frames are kept.
    static constexpr int kMaxWaitingFrames = 4;

    static std::shared_ptr<CaptureVideoDataOutput> create();

    /// The pixel format frames are delivered in (BGRA unless set).
    uint32_t pixelFormat() const { return pixelFormat_.load(); }
    /// Only BGRA is offered; false (and no change) for another format.
    bool setPixelFormat(uint32_t format);

    bool alwaysDiscardsLateVideoFrames() const { return discardLate_.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardLate_.store(discard); }

    /// Both null stops delivery. The delegate is held weakly; the queue must
    /// outlive the output's deliveries.
    void setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate, Queue* queue);
    std::shared_ptr<CaptureVideoDataOutputSampleBufferDelegate> sampleBufferDelegate() const;
    Queue* sampleBufferCallbackQueue() const;

    uint64_t deliveredFrameCount() const { return delivered_.load(); }
    uint64_t droppedFrameCount() const { return dropped_.load(); }
    /// Waits until no frame is on its way to the delegate; false on time-out.
    bool waitUntilIdle(Clock::Duration timeout) const;

private:
    friend class CaptureSession;
    CaptureVideoDataOutput() = default;
    /// Offers one frame (called by the session's capture thread).
    void offer(const SampleBufferRef& sampleBuffer, const std::shared_ptr<CaptureConnection>& connection,
               const std::atomic<bool>& cancelled);

    std::atomic<uint32_t> pixelFormat_{uint32_t(PixelFormat::BGRA32)};
    std::atomic<bool> discardLate_{true};
    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate_;
    Queue* queue_ = nullptr;
    int inFlight_ = 0;
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace plat
