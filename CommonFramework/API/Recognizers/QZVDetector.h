#pragma once
// Base of every public detector and of its result. A detector locates a
// document in a frame for a templating recognizer; it is an entity like a
// recognizer (in use while that recognizer is, guarded setters). The bases
// form one branch each for detectors and results: a detector that finds a
// quadrangle, then one that also knows the document's physical size; every
// result object answers the properties of its class and of its bases from
// the same native result.

#include <cstdint>
#include <memory>

#include "CommonFramework/API/Images/QZVQuadrangle.h"
#include "CommonFramework/API/Recognizers/QZVEntity.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"
#include "recognition/detectors/QuadWithSizeDetector.h"

/// A view of a native detector result; copy() of the classes below makes a
/// snapshot that owns its values.
class QZVDetectorResult {
public:
    explicit QZVDetectorResult(const qzx::QuadDetectorResult* result) : detectorResult_v2_(result) {}
    virtual ~QZVDetectorResult() = default;
    QZVDetectorResult(const QZVDetectorResult&) = delete;
    QZVDetectorResult& operator=(const QZVDetectorResult&) = delete;

    const qzx::QuadDetectorResult* detectorResult_v2() const { return detectorResult_v2_; }

    /// The native detection code, 0 to 2; larger codes read as 2.
    int64_t detectionCode() const { return getDetectorResultDetectionCodeFor(detectorResult_v2_->detectionCode_); }
    static int64_t getDetectorResultDetectionCodeFor(uint8_t code) { return code > 2 ? 2 : code; }
    /// The public detection status of the native one: 1 found, 2 nothing
    /// found (native 0 and any unknown value), 4 too small, 512 partly
    /// outside the image; native 3, 5, 6 and 7 give 256, 8, 1024 and 2048.
    int64_t detectionStatus() const {
        return getDetectorResultDetectionStatusFor(detectorResult_v2_->detectionStatus_);
    }
    static int64_t getDetectorResultDetectionStatusFor(uint8_t status);

private:
    const qzx::QuadDetectorResult* detectorResult_v2_;
};

class QZVQuadDetectorResult : public QZVDetectorResult {
public:
    using NativeResult = qzx::QuadDetectorResult;
    explicit QZVQuadDetectorResult(const qzx::QuadDetectorResult* result) : QZVDetectorResult(result) {}

    /// A new quadrangle of the detected location.
    std::shared_ptr<QZVQuadrangle> quadrangle() const {
        return std::make_shared<QZVQuadrangle>(detectorResult_v2()->detectionLocation_);
    }
    /// A snapshot of the values this result shows now.
    virtual std::shared_ptr<QZVQuadDetectorResult> copy() const;
};

class QZVQuadWithSizeDetectorResult : public QZVQuadDetectorResult {
public:
    using NativeResult = qzx::QuadWithSizeDetectorResult;
    explicit QZVQuadWithSizeDetectorResult(const qzx::QuadWithSizeDetectorResult* result)
        : QZVQuadDetectorResult(result) {}

    double physicalHeightInInches() const { return quadWithSizeResult()->physicalHeightInInches_; }
    std::shared_ptr<QZVQuadDetectorResult> copy() const override;

protected:
    const qzx::QuadWithSizeDetectorResult* quadWithSizeResult() const {
        return static_cast<const qzx::QuadWithSizeDetectorResult*>(detectorResult_v2());
    }
};

using QZVQuadDetectorResultOwner = QZVNativeResultOwner<QZVQuadDetectorResult>;
using QZVQuadWithSizeDetectorResultOwner = QZVNativeResultOwner<QZVQuadWithSizeDetectorResult>;

class QZVDetector : public QZVEntity, public std::enable_shared_from_this<QZVDetector> {
public:
    /// `detector`: the native detector inside the concrete wrapper;
    /// `baseResult`: the wrapper's result object. Neither is owned here.
    QZVDetector(qzx::Detector* detector, QZVDetectorResult* baseResult)
        : QZVEntity(detector), detectorImpl_(detector), baseResult_(baseResult) {}

    qzx::Detector* detectorImpl() const { return detectorImpl_; }
    void setDetectorImpl(qzx::Detector* detector) { detectorImpl_ = detector; }
    /// The wrapper's result object; it keeps this detector alive.
    std::shared_ptr<QZVDetectorResult> baseResult() { return share(baseResult_); }

    /// A new detector of the same class with a copy of the native settings,
    /// not in use.
    virtual std::shared_ptr<QZVDetector> copy() const = 0;

protected:
    /// A pointer to a part of this detector that keeps the detector alive;
    /// it owns nothing when the detector is not held by a shared_ptr.
    template <class T>
    std::shared_ptr<T> share(T* part) {
        return std::shared_ptr<T>(weak_from_this().lock(), part);
    }

private:
    qzx::Detector* detectorImpl_;
    QZVDetectorResult* baseResult_;
};

class QZVQuadDetector : public QZVDetector {
public:
    QZVQuadDetector(qzx::Detector* detector, QZVQuadDetectorResult* result)
        : QZVDetector(detector, result), quadResult_(result) {}
    std::shared_ptr<QZVQuadDetectorResult> quadResult() { return share(quadResult_); }

private:
    QZVQuadDetectorResult* quadResult_;
};

class QZVQuadWithSizeDetector : public QZVQuadDetector {
public:
    QZVQuadWithSizeDetector(qzx::QuadWithSizeDetector* detector, QZVQuadWithSizeDetectorResult* result)
        : QZVQuadDetector(detector, result), quadWithSizeDetector_(detector), quadWithSizeResult_(result) {}

    /// The native detector a templating recognizer runs.
    qzx::QuadWithSizeDetector* quadWithSizeDetectorImpl() const { return quadWithSizeDetector_; }
    std::shared_ptr<QZVQuadWithSizeDetectorResult> quadWithSizeResult() { return share(quadWithSizeResult_); }

private:
    qzx::QuadWithSizeDetector* quadWithSizeDetector_;
    QZVQuadWithSizeDetectorResult* quadWithSizeResult_;
};

/// A detector over a native detector held by value, with its live result
/// object of class ResultClass.
template <class Native, class ResultClass>
class QZVNativeDetectorWrapper : public QZVNativeEntityWrapper<Native, ResultClass, QZVQuadWithSizeDetector> {
public:
    Native& detector() { return this->native(); }
    const Native& detector() const { return this->native(); }
};
