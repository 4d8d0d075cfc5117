#pragma once
// The public document-capture recognizer: finds a document in the frame and
// returns its straightened, optionally encoded image and its location.

#include <cstdint>
#include <memory>
#include <vector>

#include "CommonFramework/API/Images/QZVQuadrangle.h"
#include "CommonFramework/API/Recognizers/QZVFullDocumentImage.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "recognition/DocumentCaptureRecognizer.h"

class QZVDocumentCaptureRecognizerResult
    : public QZVTypedRecognizerResult<qzx::Recognizers::DocumentCaptureRecognizer::Result>,
      public QZVFullDocumentImageResult,
      public QZVEncodedFullDocumentImageResult {
public:
    using QZVTypedRecognizerResult::QZVTypedRecognizerResult;

    /// A new image over a copy of the straightened document (orientation up)
    /// on every call; over an empty matrix while there is none.
    std::shared_ptr<QZVCvMatImage> fullDocumentImage() const override;
    /// A copy of the encoded image (empty unless encoding was asked for).
    std::vector<uint8_t> encodedFullDocumentImage() const override {
        return recognizerResult()->fullDocumentImage_.encodedImage_;
    }
    /// A new quadrangle of the document's location in the frame.
    std::shared_ptr<QZVQuadrangle> detectionLocation() const {
        return std::make_shared<QZVQuadrangle>(recognizerResult()->detectionLocation_);
    }

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVDocumentCaptureRecognizerResult"; }
};

/// A snapshot shares the image's pixels and copies the encoded bytes and the
/// location.
using QZVDocumentCaptureRecognizerResultOwner = QZVRecognizerResultOwner<QZVDocumentCaptureRecognizerResult>;

class QZVDocumentCaptureRecognizer
    : public QZVNativeRecognizerWrapper<qzx::DocumentCaptureRecognizerEntity, QZVDocumentCaptureRecognizerResult>,
      public QZVFullDocumentImage,
      public QZVEncodeFullDocumentImage,
      public QZVFullDocumentImageExtensionFactors {
public:
    static std::shared_ptr<QZVDocumentCaptureRecognizer> create();

    /// Agreeing camera detections required, stored in 8 bits. Default 2.
    int64_t numStableDetectionsThreshold() const { return settings().numStableDetectionsThreshold; }
    void setNumStableDetectionsThreshold(int64_t value) {
        modifySettings([&](auto& settings) { settings.numStableDetectionsThreshold = static_cast<uint8_t>(value); });
    }
    /// Smallest ratio of the document's height to the frame's. Default 0.5.
    double minDocumentScale() const { return settings().minDocumentScale; }
    void setMinDocumentScale(double value) {
        modifySettings([&](auto& settings) { settings.minDocumentScale = static_cast<float>(value); });
    }
    /// Default off.
    bool returnFullDocumentImage() const override { return settings().rawImage; }
    void setReturnFullDocumentImage(bool value) override {
        modifySettings([&](auto& settings) { settings.rawImage = value; });
    }
    /// Default off.
    bool encodeFullDocumentImage() const override { return settings().encodedImage; }
    void setEncodeFullDocumentImage(bool value) override {
        modifySettings([&](auto& settings) { settings.encodedImage = value; });
    }
    /// Default 250. A value outside 100 to 400 raises
    /// "QZX(MissingSettingsException)" and changes nothing.
    int64_t fullDocumentImageDpi() const { return settings().desiredDPI; }
    void setFullDocumentImageDpi(int64_t dpi);
    /// Four zeros until set.
    QZVImageExtensionFactors fullDocumentImageExtensionFactors() const override;
    void setFullDocumentImageExtensionFactors(const QZVImageExtensionFactors& factors) override;

    /// Moves `other`'s result into this recognizer: the state (the other's
    /// becomes Empty), the image and the encoded bytes (the other's become
    /// empty); the location is copied. While either recognizer is in use the
    /// move runs on the processing queue, between two frames.
    void consumeResultFrom(QZVDocumentCaptureRecognizer& other);

    /// A new recognizer with a copy of the native settings.
    std::shared_ptr<QZVRecognizer> copy() const override;

private:
    QZVDocumentCaptureRecognizer() = default;
};
