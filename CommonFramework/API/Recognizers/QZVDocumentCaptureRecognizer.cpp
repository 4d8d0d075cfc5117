/*
 * Connects the public document-capture recognizer to its native one. Setters change the native
 * settings through modifySettings, result getters build new objects from the native result, and
 * consumeResultFrom moves a result between two recognizers, in step with frame processing when
 * either is in use.
 */
#include "CommonFramework/API/Recognizers/QZVDocumentCaptureRecognizer.h"

#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Utils/QZVException.h"

std::shared_ptr<QZVCvMatImage> QZVDocumentCaptureRecognizerResult::fullDocumentImage() const {
    return QZVImage::allocImageWithCvMat(recognizerResult()->fullDocumentImage_.rawImage_,
                                         plat::ImageOrientation::Up);
}

std::shared_ptr<QZVRecognizerResult> QZVDocumentCaptureRecognizerResult::copy() const {
    return std::make_shared<QZVDocumentCaptureRecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVDocumentCaptureRecognizer> QZVDocumentCaptureRecognizer::create() {
    return std::shared_ptr<QZVDocumentCaptureRecognizer>(new QZVDocumentCaptureRecognizer);
}

void QZVDocumentCaptureRecognizer::setFullDocumentImageDpi(int64_t dpi) {
    modifySettings([&](auto& settings) {
        // Checked on the full 64-bit value, since 65786 would narrow to an acceptable 250.
        // Throwing before the assignment leaves the old DPI in place.
        if (dpi < 100 || dpi > 400) {
            throw QZVException(kQZVMissingSettingsException, "Invalid DPI value. Valid DPI ranges are [100,400].");
        }
        settings.desiredDPI = static_cast<uint16_t>(dpi);
    });
}

QZVImageExtensionFactors QZVDocumentCaptureRecognizer::fullDocumentImageExtensionFactors() const {
    if (!settings().extensions) return {};
    // The array order is up, right, down, left, and the setter below must fill it the same way.
    const std::array<float, 4>& e = *settings().extensions;
    return {e[0], e[1], e[2], e[3]};
}

void QZVDocumentCaptureRecognizer::setFullDocumentImageExtensionFactors(const QZVImageExtensionFactors& factors) {
    modifySettings([&](auto& settings) {
        settings.extensions =
            std::array<float, 4>{static_cast<float>(factors.upFactor), static_cast<float>(factors.rightFactor),
                                 static_cast<float>(factors.downFactor), static_cast<float>(factors.leftFactor)};
    });
}

void QZVDocumentCaptureRecognizer::consumeResultFrom(QZVDocumentCaptureRecognizer& other) {
    // Without this return one result would be both source and target of a move that empties its
    // source.
    if (&other == this) return;
    // The other result is looked up when the lambda runs, so on the queue it is the one the last
    // finished frame left.
    auto move = [this, &other] { recognizer().consumeResult(other.recognizer().result_); };
    // Recognition writes the result of a recognizer in use on the processing
    // queue; the move waits for the frame in progress there.
    if (recognizer().isInUse() || other.recognizer().isInUse()) {
        QZVCoordinator::frameProcessingQueue().sync(move);
    } else {
        move();
    }
}

std::shared_ptr<QZVRecognizer> QZVDocumentCaptureRecognizer::copy() const {
    std::shared_ptr<QZVDocumentCaptureRecognizer> copy = create();
    copySettingsTo(*copy);
    return copy;
}
