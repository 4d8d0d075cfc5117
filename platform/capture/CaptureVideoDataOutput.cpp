/*
 * Passes frames from the thread that calls offer to the delegate's queue without letting them pile
 * up. offer raises inFlight_ under the mutex and posts a block; the block calls the delegate,
 * lowers inFlight_ and signals idle_, which wakes both waitUntilIdle and an offer waiting for
 * room. The mutex guards the delegate, the queue and that count.
 */
#include "platform/capture/CaptureVideoDataOutput.h"

namespace plat {

std::shared_ptr<CaptureVideoDataOutput> CaptureVideoDataOutput::create() {
    return std::shared_ptr<CaptureVideoDataOutput>(new CaptureVideoDataOutput());
}

bool CaptureVideoDataOutput::setPixelFormat(uint32_t format) {
    if (format != uint32_t(PixelFormat::BGRA32)) return false;
    pixelFormat_.store(format);
    return true;
}

void CaptureVideoDataOutput::setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                                     Queue* queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Frames already posted keep the delegate and queue they were offered with; a change reaches
    // later offers only.
    delegate_ = std::move(delegate);
    queue_ = queue;
}

std::shared_ptr<CaptureVideoDataOutputSampleBufferDelegate> CaptureVideoDataOutput::sampleBufferDelegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_.lock();
}

Queue* CaptureVideoDataOutput::sampleBufferCallbackQueue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_;
}

bool CaptureVideoDataOutput::waitUntilIdle(Clock::Duration timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return inFlight_ == 0; });
}

void CaptureVideoDataOutput::offer(const SampleBufferRef& sampleBuffer,
                                   const std::shared_ptr<CaptureConnection>& connection,
                                   const std::atomic<bool>& cancelled) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!queue_ || delegate_.expired()) return;
    if (discardLate_.load()) {
        if (inFlight_ > 0) {
            dropped_.fetch_add(1);
            return;
        }
    } else {
        // With four frames in flight the fifth waits here. Nothing in this class signals idle_
        // when cancelled turns true, so the 20 ms limit lets the loop notice it.
        while (inFlight_ >= kMaxWaitingFrames && !cancelled.load())
            idle_.wait_for(lock, std::chrono::milliseconds(20));
        if (cancelled.load()) return;
    }
    ++inFlight_;
    Queue* queue = queue_;
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> weakDelegate = delegate_;
    std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    lock.unlock();
    queue->async([this, weakSelf, weakDelegate, sampleBuffer, connection] {
        // Keeps the output alive through the block; guard is destroyed before self, so the mutex
        // is unlocked before the output can go.
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = weakDelegate.lock()) {
            delivered_.fetch_add(1);
            delegate->captureOutputDidOutputSampleBuffer(*self, sampleBuffer, *connection);
        } else {
            dropped_.fetch_add(1);
        }
        std::lock_guard<std::mutex> guard(mutex_);
        --inFlight_;
        idle_.notify_all();
    });
}

}  // namespace plat
