/*
 * Copies, moves and resets the fields of one barcode read. The assignments leave the CacheObject
 * base alone, so the target keeps its own counts.
 */
#include "barcode/BarcodeData.h"

namespace qzx {

BarcodeData& BarcodeData::operator=(const BarcodeData& other) {
    if (this == &other) return *this;
    dataIsUncertain = other.dataIsUncertain;
    barcodeFormat = other.barcodeFormat;
    stringData = other.stringData;
    rawBytes = other.rawBytes;
    location = other.location;
    return *this;
}

BarcodeData& BarcodeData::operator=(BarcodeData&& other) noexcept {
    // Without this check a self-move would lose its data to the clears below.
    if (this == &other) return *this;
    dataIsUncertain = other.dataIsUncertain;
    barcodeFormat = other.barcodeFormat;
    stringData = std::move(other.stringData);
    rawBytes = std::move(other.rawBytes);
    location = std::move(other.location);
    // The standard leaves a moved-from string valid but unspecified, so emptiness is made explicit
    // here.
    other.stringData.clear();
    other.rawBytes.clear();
    other.location.clear();
    return *this;
}

void BarcodeData::clear() noexcept {
    dataIsUncertain = false;
    barcodeFormat = 0;
    stringData.clear();
    rawBytes.clear();
    location.clear();
}

}  // namespace qzx
