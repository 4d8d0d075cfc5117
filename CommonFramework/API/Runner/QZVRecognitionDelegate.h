#pragma once
// How a coordinator reports to its owner (the recognizer runner, or the
// runner view controller of the scanning screens). Calls arrive on the frame
// processing queue, except the finished-processing reports of inputs that
// start no recognition: those of an image dropped at the best-frame slot come
// on the frame analysis queue, those of inputs given while recognition is
// paused on the calling thread (or on the alternate queue for calls made on
// the main thread). User-interface code moves to the main queue itself.

#include <memory>
#include <string>

#include "CommonFramework/API/Images/QZVAffineTransform.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"

class QZVImage;
class QZVCvMatImage;
class QZVDisplayableQuadDetection;
class QZVDisplayablePointsDetection;
class QZVOcrLayout;

class QZVRecognitionDelegate {
public:
    virtual ~QZVRecognitionDelegate() = default;

    /// After every recognised frame.
    virtual void didFinishFrameRecognitionWithState(QZVRecognizerResultState state) = 0;
    /// The results are to be handed to the user.
    virtual void didOutputResultsWithState(QZVRecognizerResultState state) = 0;
    /// An image is done with (sent only when the coordinator is asked to).
    virtual void didFinishProcessingImage(const std::shared_ptr<QZVImage>& /*image*/) {}
    /// A string is done with (sent only when the coordinator is asked to).
    virtual void didFinishProcessingString(const std::string& /*string*/) {}

    virtual void didFinishDetectionWithDisplayableQuad(const std::shared_ptr<QZVDisplayableQuadDetection>& quad) = 0;
    virtual void didFinishDetectionWithDisplayablePoints(
        const std::shared_ptr<QZVDisplayablePointsDetection>& points) = 0;
    /// A good frame on which nothing was detected.
    virtual void didFailDetection() = 0;
    virtual void didObtainOcrResult(const std::shared_ptr<QZVOcrLayout>& layout, const std::string& resultName) = 0;
    virtual void didOutputDebugImage(const std::shared_ptr<QZVCvMatImage>& image) = 0;
    virtual void didOutputDebugText(const std::string& text) = 0;
    virtual void didDetectGlare(bool glare) = 0;
    /// The transform from normalised frame coordinates to the screen.
    virtual QZVAffineTransform affineTransformMatrixToScreen() = 0;
};
