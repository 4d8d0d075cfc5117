#pragma once
// What the runner's and the runner view controller's metadata delegates have
// in common: four weak delegates (detection, debug, OCR, glare) and the
// native delegate whose allow-flags they keep in line with what those
// delegates implement, so that native code builds no callback objects nobody
// receives. The detection and debug delegates answer respondsTo() once, when
// they are set. Setters may be called from any thread.

#include <memory>
#include <mutex>

#include "CommonFramework/API/Runner/NativeRecognizerDelegate.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerDelegates.h"

namespace qzv_detail {

template <class Detection, class Debug, class Ocr, class Glare>
class MetadataDelegatesBase {
public:
    virtual ~MetadataDelegatesBase() = default;

    /// Clears every flag of the previous native delegate (when there is one
    /// and it is still alive), then applies all four delegates to the new one.
    void setNativeDelegate(std::weak_ptr<qzx::NativeRecognizerDelegate> nativeDelegate) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto previous = nativeDelegate_.lock()) previous->clearCallbackPermissions();
        nativeDelegate_ = std::move(nativeDelegate);
        applyDetection();
        applyDebug();
        applyOcr();
        applyGlare();
    }
    std::shared_ptr<qzx::NativeRecognizerDelegate> nativeDelegate() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return nativeDelegate_.lock();
    }

protected:
    std::shared_ptr<Detection> detection() const { return locked(detection_); }
    std::shared_ptr<Debug> debug() const { return locked(debug_); }
    std::shared_ptr<Ocr> ocr() const { return locked(ocr_); }
    std::shared_ptr<Glare> glare() const { return locked(glare_); }

    void setDetection(std::weak_ptr<Detection> delegate) {
        std::lock_guard<std::mutex> lock(mutex_);
        detection_ = std::move(delegate);
        applyDetection();
    }
    void setDebug(std::weak_ptr<Debug> delegate) {
        std::lock_guard<std::mutex> lock(mutex_);
        debug_ = std::move(delegate);
        applyDebug();
    }
    void setOcr(std::weak_ptr<Ocr> delegate) {
        std::lock_guard<std::mutex> lock(mutex_);
        ocr_ = std::move(delegate);
        applyOcr();
    }
    void setGlare(std::weak_ptr<Glare> delegate) {
        std::lock_guard<std::mutex> lock(mutex_);
        glare_ = std::move(delegate);
        applyGlare();
    }

private:
    template <class T>
    std::shared_ptr<T> locked(const std::weak_ptr<T>& delegate) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return delegate.lock();
    }

    // The apply steps run with mutex_ held and do nothing without a native
    // delegate.
    void applyDetection() {
        const auto native = nativeDelegate_.lock();
        if (!native) return;
        const auto delegate = detection_.lock();
        const unsigned methods = delegate ? delegate->respondsTo() : 0u;
        native->allowQuadDetectionCallback = (methods & kQZVRespondsToDidFinishDetectionWithDisplayableQuad) != 0;
        native->allowPointsDetectionCallback =
            (methods & kQZVRespondsToDidFinishDetectionWithDisplayablePoints) != 0;
        native->allowFailedDetectionCallback = (methods & kQZVRespondsToDidFailDetection) != 0;
    }
    void applyDebug() {
        const auto native = nativeDelegate_.lock();
        if (!native) return;
        const auto delegate = debug_.lock();
        const unsigned methods = delegate ? delegate->respondsTo() : 0u;
        // Switching the text on (again) restarts the statistics from zero.
        native->setAllowDebugTextCallback((methods & kQZVRespondsToDidOutputDebugText) != 0);
        native->allowDebugImageCallback = (methods & kQZVRespondsToDidOutputDebugImage) != 0;
    }
    void applyOcr() {
        if (const auto native = nativeDelegate_.lock()) native->allowOcrResultCallback = !ocr_.expired();
    }
    void applyGlare() {
        if (const auto native = nativeDelegate_.lock()) native->allowGlareCallback = !glare_.expired();
    }

    mutable std::mutex mutex_;
    std::weak_ptr<qzx::NativeRecognizerDelegate> nativeDelegate_;
    std::weak_ptr<Detection> detection_;
    std::weak_ptr<Debug> debug_;
    std::weak_ptr<Ocr> ocr_;
    std::weak_ptr<Glare> glare_;
};

}  // namespace qzv_detail
