#pragma once
// The public travel-document detector: finds the machine-readable zone of a
// passport, identity card or visa and reports the zone or the whole document.

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVDetector.h"
#include "CommonFramework/API/Recognizers/QZVMrtdSpecification.h"
#include "recognition/detectors/MRTDDetector.h"

class QZVMrtdDetectorResult : public QZVQuadWithSizeDetectorResult {
public:
    using NativeResult = qzx::detector::Detectors::MRTDDetector::Result;
    explicit QZVMrtdDetectorResult(const NativeResult* result) : QZVQuadWithSizeDetectorResult(result) {}

    /// A new quadrangle of the zone.
    std::shared_ptr<QZVQuadrangle> mrzLocation() const {
        return std::make_shared<QZVQuadrangle>(mrtdResult()->mrzLocation_);
    }
    double mrzPhysicalHeightInInches() const { return mrtdResult()->mrzPhysicalHeightInInches_; }
    std::shared_ptr<QZVQuadDetectorResult> copy() const override;

    /// The snapshot's native value: the zone's text belongs to the detector
    /// and changes with its next detection, so a snapshot does not point at
    /// it.
    static NativeResult copyNativeResult(const NativeResult& source) {
        NativeResult copy = source;
        copy.ocrResult_ = nullptr;
        return copy;
    }

private:
    const NativeResult* mrtdResult() const { return static_cast<const NativeResult*>(detectorResult_v2()); }
};

using QZVMrtdDetectorResultOwner = QZVNativeResultOwner<QZVMrtdDetectorResult>;

class QZVMrtdDetector
    : public QZVNativeDetectorWrapper<qzx::detector::Detectors::MRTDDetectorEntity, QZVMrtdDetectorResult> {
public:
    /// A detector of the three zone kinds.
    static std::shared_ptr<QZVMrtdDetector> create();

    /// Report the whole document rather than the zone. Default on.
    bool detectFullDocument() const { return settings().detectFullDocument; }
    void setDetectFullDocument(bool value) {
        modifySettings([&](auto& settings) { settings.detectFullDocument = value; });
    }
    /// Refine the document with the card detector. Default off.
    bool useCardDetector() const { return settings().useCardDetector; }
    void setUseCardDetector(bool value) {
        modifySettings([&](auto& settings) { settings.useCardDetector = value; });
    }
    /// Replaces the accepted kinds by copies, in order, of the given
    /// specifications' values. At most three fit: a longer list raises
    /// "QZX(InvalidArgumentException)" and changes nothing.
    void setMrtdSpecifications(const std::vector<std::shared_ptr<QZVMrtdSpecification>>& specifications);

    /// A new detector with a copy of the whole native settings.
    std::shared_ptr<QZVDetector> copy() const override;

private:
    QZVMrtdDetector() = default;
};
