/*
 * Maps symbology numbers to public types and display names, sending out-of-range numbers to a
 * fixed answer.
 */
#include "CommonFramework/API/Recognizers/QZVBarcode.h"

#include "barcode/BarcodeType.h"

QZVBarcodeType QZVBarcode::getBarcodeTypeFor(uint8_t nativeType) {
    return nativeType >= 1 && nativeType <= 11 ? static_cast<QZVBarcodeType>(nativeType) : QZVBarcodeTypeNone;
}

std::string QZVBarcode::getBarcodeTypeNameFor(int64_t type) {
    // Tested before narrowing, since 4294967297 would otherwise become 1.
    if (type < 0 || type > 11) return qzx::barcodeTypeName(~0u);  // the invalid value's text
    return qzx::barcodeTypeName(static_cast<uint32_t>(type));
}
