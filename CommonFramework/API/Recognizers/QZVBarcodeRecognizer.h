#pragma once
// The public barcode recognizer: reads any of the eleven symbologies that the
// application switches on (none by default) from camera frames and images.

#include <memory>
#include <string>

#include "CommonFramework/API/Recognizers/QZVBarcodeDataResult.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "barcode/recognizers/BarcodeRecognizer.h"

class QZVBarcodeRecognizerResult : public QZVBarcodeDataResult<qzx::Recognizers::BarcodeRecognizer_v2::Result> {
public:
    using QZVBarcodeDataResult::QZVBarcodeDataResult;

    /// The display name of a symbology (QZVBarcode::getBarcodeTypeNameFor).
    static std::string toTypeName(int64_t type);

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVBarcodeRecognizerResult"; }
};

/// A snapshot of a barcode result: holds its own copy of the read.
using QZVBarcodeRecognizerResultOwner = QZVRecognizerResultOwner<QZVBarcodeRecognizerResult>;

class QZVBarcodeRecognizer
    : public QZVNativeRecognizerWrapper<qzx::BarcodeRecognizerEntity, QZVBarcodeRecognizerResult> {
public:
    static std::shared_ptr<QZVBarcodeRecognizer> create();

    // Symbologies (all off by default). Every setter raises
    // "QZX(IllegalModificationException)" while a runner uses the recognizer.
    bool scanAztecCode() const { return settings().availableReaders.aztec; }
    void setScanAztecCode(bool value);
    bool scanCode128() const { return settings().availableReaders.code128; }
    void setScanCode128(bool value);
    bool scanCode39() const { return settings().availableReaders.code39; }
    void setScanCode39(bool value);
    bool scanDataMatrix() const { return settings().availableReaders.dataMatrix; }
    void setScanDataMatrix(bool value);
    bool scanEan13() const { return settings().availableReaders.ean13; }
    void setScanEan13(bool value);
    bool scanEan8() const { return settings().availableReaders.ean8; }
    void setScanEan8(bool value);
    bool scanItf() const { return settings().availableReaders.itf; }
    void setScanItf(bool value);
    bool scanPdf417() const { return settings().availableReaders.pdf417; }
    void setScanPdf417(bool value);
    bool scanQrCode() const { return settings().availableReaders.qrcode; }
    void setScanQrCode(bool value);
    bool scanUpca() const { return settings().availableReaders.upca; }
    void setScanUpca(bool value);
    bool scanUpce() const { return settings().availableReaders.upce; }
    void setScanUpce(bool value);

    // Reading.
    /// Also read the inverted (light-on-dark) image. Default off.
    bool scanInverse() const { return settings().multiReaderSettings.shouldScanInverse; }
    void setScanInverse(bool value);
    /// Thorough mode of the one-dimensional readers. Default on.
    bool slowerThoroughScan() const { return settings().multiReaderSettings.slowerThoroughScan; }
    void setSlowerThoroughScan(bool value);
    /// A second PDF417 attempt that needs no quiet zone. Default off.
    bool nullQuietZoneAllowed() const { return settings().multiReaderSettings.nullQuietZoneAllowed; }
    void setNullQuietZoneAllowed(bool value);
    /// PDF417 reads may be incomplete and marked uncertain. Default on.
    bool scanUncertain() const { return settings().multiReaderSettings.uncertainDecoding; }
    void setScanUncertain(bool value);
    /// Kept and copied; no reader consults it. Default on.
    bool autoScaleDetection() const { return settings().multiReaderSettings.autoScaleDetection; }
    void setAutoScaleDetection(bool value);
    /// Expand Code 39 full-ASCII pairs. Default off.
    bool readCode39AsExtendedData() const { return settings().multiReaderSettings.readAsExtendedData; }
    void setReadCode39AsExtendedData(bool value);

    /// A new recognizer with these settings, not in use, its result Empty.
    std::shared_ptr<QZVRecognizer> copy() const override;

private:
    QZVBarcodeRecognizer() = default;
};
