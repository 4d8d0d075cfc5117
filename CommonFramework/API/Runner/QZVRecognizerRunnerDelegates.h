#pragma once
// The application's delegates of a QZVRecognizerRunner. Every method gets the
// runner first. The scanning, image, string, OCR and glare methods are called
// unconditionally once their delegate is set. The detection and debug
// delegates are asked once, when they are set, which methods they implement
// (respondsTo(), a bit set): only those are called, and the runner spends no
// work on the others (debug statistics run only for a delegate that takes the
// debug text).

#include <memory>
#include <string>

#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"

class QZVRecognizerRunner;
class QZVImage;
class QZVDisplayableQuadDetection;
class QZVDisplayablePointsDetection;
class QZVOcrLayout;

/// The optional methods of the detection and debug delegates, as
/// respondsTo() lists them. The bits are distinct across both protocols, so
/// that one object serving as several delegates answers with one bit set.
enum QZVRunnerDelegateMethod : unsigned {
    kQZVRespondsToDidFinishDetectionWithDisplayableQuad = 1u << 0,
    kQZVRespondsToDidFinishDetectionWithDisplayablePoints = 1u << 1,
    kQZVRespondsToDidFailDetection = 1u << 2,
    kQZVRespondsToDidOutputDebugImage = 1u << 3,
    kQZVRespondsToDidOutputDebugText = 1u << 4,
};

class QZVScanningRecognizerRunnerDelegate {
public:
    virtual ~QZVScanningRecognizerRunnerDelegate() = default;
    /// Results are ready to be read from the recognizers (frame processing queue).
    virtual void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner& runner,
                                                            QZVRecognizerResultState state) = 0;
};

class QZVImageProcessingRecognizerRunnerDelegate {
public:
    virtual ~QZVImageProcessingRecognizerRunnerDelegate() = default;
    /// An image handed to processImage is done with.
    virtual void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner& runner,
                                                          const std::shared_ptr<QZVImage>& image) = 0;
};

class QZVStringProcessingRecognizerRunnerDelegate {
public:
    virtual ~QZVStringProcessingRecognizerRunnerDelegate() = default;
    /// A string handed to processString is done with.
    virtual void recognizerRunnerDidFinishProcessingString(QZVRecognizerRunner& runner,
                                                           const std::string& string) = 0;
};

class QZVDetectionRecognizerRunnerDelegate {
public:
    virtual ~QZVDetectionRecognizerRunnerDelegate() = default;
    /// The QZVRunnerDelegateMethod bits of the methods implemented.
    virtual unsigned respondsTo() const = 0;
    virtual void recognizerRunnerDidFinishDetectionWithDisplayableQuad(
        QZVRecognizerRunner& /*runner*/, const std::shared_ptr<QZVDisplayableQuadDetection>& /*quad*/) {}
    virtual void recognizerRunnerDidFinishDetectionWithDisplayablePoints(
        QZVRecognizerRunner& /*runner*/, const std::shared_ptr<QZVDisplayablePointsDetection>& /*points*/) {}
    virtual void recognizerRunnerDidFailDetection(QZVRecognizerRunner& /*runner*/) {}
};

class QZVDebugRecognizerRunnerDelegate {
public:
    virtual ~QZVDebugRecognizerRunnerDelegate() = default;
    /// The QZVRunnerDelegateMethod bits of the methods implemented.
    virtual unsigned respondsTo() const = 0;
    virtual void recognizerRunnerDidOutputDebugImage(QZVRecognizerRunner& /*runner*/,
                                                     const std::shared_ptr<QZVImage>& /*image*/) {}
    virtual void recognizerRunnerDidOutputDebugText(QZVRecognizerRunner& /*runner*/, const std::string& /*text*/) {}
};

class QZVOcrRecognizerRunnerDelegate {
public:
    virtual ~QZVOcrRecognizerRunnerDelegate() = default;
    virtual void recognizerRunnerDidObtainOcrResult(QZVRecognizerRunner& runner,
                                                    const std::shared_ptr<QZVOcrLayout>& layout,
                                                    const std::string& resultName) = 0;
};

class QZVGlareRecognizerRunnerDelegate {
public:
    virtual ~QZVGlareRecognizerRunnerDelegate() = default;
    virtual void recognizerRunnerDidFinishGlareDetectionWithResult(QZVRecognizerRunner& runner, bool glare) = 0;
};
