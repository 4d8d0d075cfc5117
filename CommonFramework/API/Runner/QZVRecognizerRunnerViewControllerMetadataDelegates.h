/*
 * Declares four callback interfaces and one holder that stores a delegate of each kind. The holder
 * adds no state of its own: its typed getters and setters pass straight through to the shared base
 * template, which is given the four interfaces as arguments. Setters take weak pointers and
 * getters hand back shared ones, so an application keeps ownership of its delegates. Two
 * interfaces describe their handlers through a bit mask and give them empty bodies, while the
 * other two have a single handler that must be written.
 */
#pragma once
// The optional detection, debug, OCR and glare delegates of a recognizer
// runner view controller (all weak), and their protocols. Setting one
// switches on exactly the native reports it will receive; the view controller
// does the forwarding. The detection and debug delegates list the methods
// they implement in respondsTo() (QZVRunnerDelegateMethod bits); the OCR
// and glare delegates are enabled by their presence alone.

#include <memory>
#include <string>

#include "CommonFramework/API/Runner/MetadataDelegatesBase.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerDelegates.h"

// A forward declaration is enough because the handlers take the controller by reference only.
class QZVRecognizerRunnerViewController;

class QZVDetectionRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVDetectionRecognizerRunnerViewControllerDelegate() = default;
    // Pure, so an implementer has to state its bits. The handlers below have empty bodies, so
    // nothing at compile time shows a missing bit; change this mask together with the set of
    // overridden handlers.
    virtual unsigned respondsTo() const = 0;
    virtual void recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(
        QZVRecognizerRunnerViewController& /*controller*/, const std::shared_ptr<QZVDisplayableQuadDetection>& /*quad*/) {}
    virtual void recognizerRunnerViewControllerDidFinishDetectionWithDisplayablePoints(
        QZVRecognizerRunnerViewController& /*controller*/,
        const std::shared_ptr<QZVDisplayablePointsDetection>& /*points*/) {}
    virtual void recognizerRunnerViewControllerDidFailDetection(QZVRecognizerRunnerViewController& /*controller*/) {}
};

class QZVDebugRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVDebugRecognizerRunnerViewControllerDelegate() = default;
    virtual unsigned respondsTo() const = 0;
    virtual void recognizerRunnerViewControllerDidOutputDebugText(QZVRecognizerRunnerViewController& /*controller*/,
                                                                  const std::string& /*text*/) {}
    virtual void recognizerRunnerViewControllerDidOutputDebugImage(QZVRecognizerRunnerViewController& /*controller*/,
                                                                   const std::shared_ptr<QZVImage>& /*image*/) {}
};

class QZVOcrRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVOcrRecognizerRunnerViewControllerDelegate() = default;
    // Pure, unlike the detection and debug handlers: there is no mask here to say that the handler
    // is left out, so a delegate that is present must implement it.
    virtual void recognizerRunnerViewControllerDidObtainOcrResult(QZVRecognizerRunnerViewController& controller,
                                                                  const std::shared_ptr<QZVOcrLayout>& layout,
                                                                  const std::string& resultName) = 0;
};

class QZVGlareRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVGlareRecognizerRunnerViewControllerDelegate() = default;
    virtual void recognizerRunnerViewControllerDidFinishGlareDetectionWithResult(
        QZVRecognizerRunnerViewController& controller, bool glare) = 0;
};

// The accessors below compile only while the base's detection, debug, OCR and glare slots carry
// the matching interface, so the order of these template arguments matters.
class QZVRecognizerRunnerViewControllerMetadataDelegates
    : public qzv_detail::MetadataDelegatesBase<
          QZVDetectionRecognizerRunnerViewControllerDelegate, QZVDebugRecognizerRunnerViewControllerDelegate,
          QZVOcrRecognizerRunnerViewControllerDelegate, QZVGlareRecognizerRunnerViewControllerDelegate> {
public:
    // The shared pointer keeps the delegate alive for as long as the caller holds it. Test it
    // before use, since a weakly held delegate may already be gone.
    std::shared_ptr<QZVDetectionRecognizerRunnerViewControllerDelegate>
    detectionRecognizerRunnerViewControllerDelegate() const {
        return detection();
    }
    // The caller must keep its own shared pointer to the delegate; one made only for this call
    // would expire as soon as the call ends.
    void setDetectionRecognizerRunnerViewControllerDelegate(
        std::weak_ptr<QZVDetectionRecognizerRunnerViewControllerDelegate> delegate) {
        setDetection(std::move(delegate));
    }
    std::shared_ptr<QZVDebugRecognizerRunnerViewControllerDelegate> debugRecognizerRunnerViewControllerDelegate()
        const {
        return debug();
    }
    void setDebugRecognizerRunnerViewControllerDelegate(
        std::weak_ptr<QZVDebugRecognizerRunnerViewControllerDelegate> delegate) {
        setDebug(std::move(delegate));
    }
    std::shared_ptr<QZVOcrRecognizerRunnerViewControllerDelegate> ocrRecognizerRunnerViewControllerDelegate() const {
        return ocr();
    }
    void setOcrRecognizerRunnerViewControllerDelegate(
        std::weak_ptr<QZVOcrRecognizerRunnerViewControllerDelegate> delegate) {
        setOcr(std::move(delegate));
    }
    std::shared_ptr<QZVGlareRecognizerRunnerViewControllerDelegate> glareRecognizerRunnerViewControllerDelegate()
        const {
        return glare();
    }
    void setGlareRecognizerRunnerViewControllerDelegate(
        std::weak_ptr<QZVGlareRecognizerRunnerViewControllerDelegate> delegate) {
        setGlare(std::move(delegate));
    }
};
