/*
 * Implements the barcode recognizer's setters, its creation and the copying of recognizers and
 * results. The setters are generated from one macro, so each goes through modifySettings and
 * changes one flag in either the reader switches or the reading options. Copies are independent
 * objects: a result copy holds its own native result, a recognizer copy gets the settings.
 */
#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"

std::string QZVBarcodeRecognizerResult::toTypeName(int64_t type) { return QZVBarcode::getBarcodeTypeNameFor(type); }

std::shared_ptr<QZVRecognizerResult> QZVBarcodeRecognizerResult::copy() const {
    // Dereferencing hands the owner the native result by value, which makes the copy a snapshot.
    return std::make_shared<QZVBarcodeRecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVBarcodeRecognizer> QZVBarcodeRecognizer::create() {
    return std::shared_ptr<QZVBarcodeRecognizer>(new QZVBarcodeRecognizer);
}

// Defines one setter from its name, settings group and field: setScanQrCode(true) sets
// settings.availableReaders.qrcode to true. A new flag needs a line below and a declaration in the
// class.
#define QZV_BARCODE_SETTER(Setter, group, field)                                           \
    void QZVBarcodeRecognizer::Setter(bool value) {                                        \
        modifySettings([&](auto& settings) { settings.group.field = value; });             \
    }

QZV_BARCODE_SETTER(setScanAztecCode, availableReaders, aztec)
QZV_BARCODE_SETTER(setScanCode128, availableReaders, code128)
QZV_BARCODE_SETTER(setScanCode39, availableReaders, code39)
QZV_BARCODE_SETTER(setScanDataMatrix, availableReaders, dataMatrix)
QZV_BARCODE_SETTER(setScanEan13, availableReaders, ean13)
QZV_BARCODE_SETTER(setScanEan8, availableReaders, ean8)
QZV_BARCODE_SETTER(setScanItf, availableReaders, itf)
QZV_BARCODE_SETTER(setScanPdf417, availableReaders, pdf417)
QZV_BARCODE_SETTER(setScanQrCode, availableReaders, qrcode)
QZV_BARCODE_SETTER(setScanUpca, availableReaders, upca)
QZV_BARCODE_SETTER(setScanUpce, availableReaders, upce)
QZV_BARCODE_SETTER(setScanInverse, multiReaderSettings, shouldScanInverse)
QZV_BARCODE_SETTER(setSlowerThoroughScan, multiReaderSettings, slowerThoroughScan)
QZV_BARCODE_SETTER(setNullQuietZoneAllowed, multiReaderSettings, nullQuietZoneAllowed)
QZV_BARCODE_SETTER(setScanUncertain, multiReaderSettings, uncertainDecoding)
QZV_BARCODE_SETTER(setAutoScaleDetection, multiReaderSettings, autoScaleDetection)
QZV_BARCODE_SETTER(setReadCode39AsExtendedData, multiReaderSettings, readAsExtendedData)

#undef QZV_BARCODE_SETTER

std::shared_ptr<QZVRecognizer> QZVBarcodeRecognizer::copy() const {
    auto copy = create();
    // Transfers settings, not the result.
    copySettingsTo(*copy);
    return copy;
}
