#pragma once
// One barcode read, as it travels from the readers to the recognizers and on
// to the public layer.

#include "barcode/BarcodeType.h"
#include "parsing/CacheObject.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qzx {

/// Counted (CacheObject) so that a read can be shared through the
/// recognition context's cache slots; copies and moves leave both counts as
/// they were.
class BarcodeData : public CacheObject {
public:
    BarcodeData() = default;
    ~BarcodeData() override = default;

    // Copying and moving carry the five read fields only.
    BarcodeData(const BarcodeData& other) : CacheObject() { *this = other; }
    BarcodeData(BarcodeData&& other) noexcept : CacheObject() { *this = std::move(other); }
    BarcodeData& operator=(const BarcodeData& other);
    /// Takes over the text, bytes and location (the source's are left empty);
    /// the flag and the symbology are copied.
    BarcodeData& operator=(BarcodeData&& other) noexcept;

    /// True when nothing was read.
    bool empty() const noexcept { return barcodeFormat == 0; }
    BarcodeType type() const noexcept { return static_cast<BarcodeType>(barcodeFormat); }
    /// Back to the state of a new record.
    void clear() noexcept;

    bool dataIsUncertain = false;  // an incomplete PDF417 symbol
    uint8_t barcodeFormat = 0;     // a BarcodeType value; 0 = nothing read
    std::string stringData;        // the decoded text as the reader produced it
    std::vector<uint8_t> rawBytes; // the symbol's data bytes, else the text's bytes
    std::vector<cv::Point_<int>> location;  // corners in image coordinates, when reported
};

}  // namespace qzx
