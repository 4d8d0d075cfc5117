#pragma once
// The barcode symbologies as the public layer numbers them (the native
// numbering) and their display names.

#include <cstdint>
#include <string>

enum QZVBarcodeType : int {
    QZVBarcodeTypeNone = 0,
    QZVBarcodeTypeQR = 1,
    QZVBarcodeTypeDataMatrix = 2,
    QZVBarcodeTypeUPCE = 3,
    QZVBarcodeTypeUPCA = 4,
    QZVBarcodeTypeEAN8 = 5,
    QZVBarcodeTypeEAN13 = 6,
    QZVBarcodeTypeCode128 = 7,
    QZVBarcodeTypeCode39 = 8,
    QZVBarcodeTypeITF = 9,
    QZVBarcodeTypeAztec = 10,
    QZVBarcodeTypePdf417 = 11,
};

class QZVBarcode {
public:
    /// The public type of a native symbology number: the same number for
    /// 1..11, None for anything else.
    static QZVBarcodeType getBarcodeTypeFor(uint8_t nativeType);
    /// "None", "QR Code", "Data Matrix", "UPCE", "UPCA", "EAN 8", "EAN 13",
    /// "Code 128", "Code 39", "ITF", "Aztec", "PDF417" for 0..11; any other
    /// value "Invalid QZX(BarcodeType) enum value!".
    static std::string getBarcodeTypeNameFor(int64_t type);
};
