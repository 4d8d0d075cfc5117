#pragma once
// The 30 ECC 200 symbol sizes of Data Matrix with their data regions and
// error-correction block structure.

#include "barcode/common/CountedObject.h"

#include <cstdint>
#include <vector>

namespace qzx::barcode {

/// `count` blocks of `dataCodewords` data codewords each.
struct DataMatrixEcBlockGroup {
    int32_t count;
    int32_t dataCodewords;
};

struct DataMatrixEcBlocks {
    int32_t ecCodewords;  // error-correction codewords per block
    std::vector<DataMatrixEcBlockGroup> groups;
};

class DataMatrixVersion : public CountedObject {
public:
    DataMatrixVersion(int32_t versionNumber, int32_t symbolSizeRows, int32_t symbolSizeColumns,
                      int32_t dataRegionSizeRows, int32_t dataRegionSizeColumns, DataMatrixEcBlocks ecBlocks);

    int32_t versionNumber() const noexcept { return versionNumber_; }
    int32_t symbolSizeRows() const noexcept { return symbolSizeRows_; }
    int32_t symbolSizeColumns() const noexcept { return symbolSizeColumns_; }
    int32_t dataRegionSizeRows() const noexcept { return dataRegionSizeRows_; }
    int32_t dataRegionSizeColumns() const noexcept { return dataRegionSizeColumns_; }
    const DataMatrixEcBlocks& ecBlocks() const noexcept { return ecBlocks_; }
    /// Data plus error-correction codewords of the whole symbol.
    int32_t totalCodewords() const noexcept { return totalCodewords_; }
    /// Data codewords of the whole symbol.
    int32_t dataCodewords() const noexcept;
    int32_t blockCount() const noexcept;
    bool isSquare() const noexcept { return symbolSizeRows_ == symbolSizeColumns_; }

    /// Numbers 1-24 are the square sizes 10 x 10 to 144 x 144, 25-30 the
    /// rectangular ones 8 x 18 to 16 x 48 (rows x columns).
    static const std::vector<const DataMatrixVersion*>& all();
    /// The size with these module columns and rows; null when there is none.
    static const DataMatrixVersion* forDimensions(int32_t columns, int32_t rows) noexcept;

private:
    int32_t versionNumber_;
    int32_t symbolSizeRows_;
    int32_t symbolSizeColumns_;
    int32_t dataRegionSizeRows_;
    int32_t dataRegionSizeColumns_;
    DataMatrixEcBlocks ecBlocks_;
    int32_t totalCodewords_;
};

}  // namespace qzx::barcode
