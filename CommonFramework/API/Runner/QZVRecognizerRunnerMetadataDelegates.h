/*
 * Gives the slots of a shared base template the delegate types and public names of the recognizer
 * runner. The setters pass a weak pointer down to the base and the getters return what it holds as
 * a shared pointer, which QZVRecognizerRunner fetches anew for each report.
 * QZVRecognizerRunner::create connects the object to the native delegate before the application
 * can reach it.
 */
#pragma once
// The optional detection, debug, OCR and glare delegates of a
// QZVRecognizerRunner (all weak). Setting one switches on exactly the native
// reports it will receive.

#include <memory>

#include "CommonFramework/API/Runner/MetadataDelegatesBase.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerDelegates.h"

class QZVRecognizerRunnerMetadataDelegates
    : public qzv_detail::MetadataDelegatesBase<QZVDetectionRecognizerRunnerDelegate, QZVDebugRecognizerRunnerDelegate,
                                               QZVOcrRecognizerRunnerDelegate, QZVGlareRecognizerRunnerDelegate> {
public:
    // The caller has to test the result for null and keep it for the length of its call.
    std::shared_ptr<QZVDetectionRecognizerRunnerDelegate> detectionRecognizerRunnerDelegate() const {
        return detection();
    }
    // Takes no ownership: the application has to keep its delegate alive elsewhere.
    void setDetectionRecognizerRunnerDelegate(std::weak_ptr<QZVDetectionRecognizerRunnerDelegate> delegate) {
        setDetection(std::move(delegate));
    }
    std::shared_ptr<QZVDebugRecognizerRunnerDelegate> debugRecognizerRunnerDelegate() const { return debug(); }
    void setDebugRecognizerRunnerDelegate(std::weak_ptr<QZVDebugRecognizerRunnerDelegate> delegate) {
        setDebug(std::move(delegate));
    }
    std::shared_ptr<QZVOcrRecognizerRunnerDelegate> ocrRecognizerRunnerDelegate() const { return ocr(); }
    void setOcrRecognizerRunnerDelegate(std::weak_ptr<QZVOcrRecognizerRunnerDelegate> delegate) {
        setOcr(std::move(delegate));
    }
    std::shared_ptr<QZVGlareRecognizerRunnerDelegate> glareRecognizerRunnerDelegate() const { return glare(); }
    void setGlareRecognizerRunnerDelegate(std::weak_ptr<QZVGlareRecognizerRunnerDelegate> delegate) {
        setGlare(std::move(delegate));
    }
};
