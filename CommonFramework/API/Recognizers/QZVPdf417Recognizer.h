#pragma once
// The public PDF417 recognizer: reads PDF417 symbols only.

#include <memory>

#include "CommonFramework/API/Recognizers/QZVBarcodeDataResult.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "barcode/recognizers/Pdf417Recognizer.h"

class QZVPdf417RecognizerResult : public QZVBarcodeDataResult<qzx::Recognizers::Pdf417Recognizer_v2::Result> {
public:
    using QZVBarcodeDataResult::QZVBarcodeDataResult;

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVPdf417RecognizerResult"; }
};

using QZVPdf417RecognizerResultOwner = QZVRecognizerResultOwner<QZVPdf417RecognizerResult>;

class QZVPdf417Recognizer
    : public QZVNativeRecognizerWrapper<qzx::Pdf417RecognizerEntity, QZVPdf417RecognizerResult> {
public:
    static std::shared_ptr<QZVPdf417Recognizer> create();

    // Every setter raises "QZX(IllegalModificationException)" while a runner
    // uses the recognizer.
    /// Also read the inverted image. Default off.
    bool scanInverse() const { return settings().shouldScanInverse; }
    void setScanInverse(bool value);
    /// A second attempt that needs no quiet zone. Default off.
    bool nullQuietZoneAllowed() const { return settings().nullQuietZoneAllowed; }
    void setNullQuietZoneAllowed(bool value);
    /// Incomplete symbols may be returned, marked uncertain. Default on.
    bool scanUncertain() const { return settings().uncertainDecoding; }
    void setScanUncertain(bool value);

    std::shared_ptr<QZVRecognizer> copy() const override;

private:
    QZVPdf417Recognizer() = default;
};
