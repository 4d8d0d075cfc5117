#pragma once
// Turns the sampled module grid of one Data Matrix (ECC 200) symbol into its
// data codewords and text: finds the symbol size, drops the finder and
// alignment patterns, reads the codewords in placement order, splits them into
// error-correction blocks, corrects each block and decodes the data.

#include "barcode/common/BitGrid.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/ReedSolomonCorrector.h"
#include "barcode/datamatrix/DataMatrixVersion.h"

#include <vector>

namespace qzx::barcode {

/// One error-correction block: its data codewords, then its error-correction
/// codewords.
class DataMatrixBlock : public CountedObject {
public:
    DataMatrixBlock(int32_t numDataCodewords, int32_t numCodewords)
        : numDataCodewords(numDataCodewords), codewords(makeByteArray(static_cast<size_t>(numCodewords))) {}

    int32_t numDataCodewords;
    ByteArrayHandle codewords;
};

using DataMatrixBlockHandle = CountedHandle<DataMatrixBlock>;

/// Reads the codewords of a data-region grid in the ECC 200 placement order.
class DataMatrixPlacementReader : public CountedObject {
public:
    DataMatrixPlacementReader(CountedHandle<BitGrid> dataRegions, const DataMatrixVersion& version);

    /// Exactly `totalCodewords` codewords, or a failure.
    Result<std::vector<uint8_t>> collectCodewords();

private:
    bool readModule(int32_t row, int32_t column);
    int readStandardCharacter(int32_t row, int32_t column);
    int readCorner(const int (&positions)[8][2]);

    CountedHandle<BitGrid> grid_;
    const DataMatrixVersion& version_;
    BitGrid readMapping_;
    int32_t rows_;
    int32_t columns_;
};

class DataMatrixDecoder {
public:
    DataMatrixDecoder();

    /// Text and corrected data codewords (`rawBytes`) of a module grid whose
    /// width and height are those of one of the 30 symbol sizes.
    Result<CountedHandle<SymbolDecodeOutcome>> decode(const BitGrid& grid) const;

    /// The data regions alone, without their one-module borders.
    static Result<CountedHandle<BitGrid>> stripFinderPatterns(const BitGrid& grid, const DataMatrixVersion& version);

    /// The blocks of the version, filled from the codewords in placement
    /// order; fails when the count does not match the version.
    static Result<std::vector<DataMatrixBlockHandle>> splitBlocks(const std::vector<uint8_t>& codewords,
                                                                  const DataMatrixVersion& version);

    /// Corrects one block (with `ecCodewords` error-correction codewords) in
    /// place.
    Result<void> correctBlocks(DataMatrixBlock& block, int32_t ecCodewords) const;

private:
    ReedSolomonCorrector corrector_;
};

}  // namespace qzx::barcode
