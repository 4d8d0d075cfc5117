/*
 * Takes a sampled module grid to corrected data codewords and hands them to
 * DataMatrixBitStreamDecoder. decode looks up the version by size, then runs steps that each need
 * the previous result: border removal, codeword reading by DataMatrixPlacementReader, splitting
 * into blocks, correction, and merging of the data parts. The version supplies the sizes and
 * counts on which these steps must agree. A mismatch or a block that cannot be corrected fails the
 * whole symbol.
 */
#include "barcode/datamatrix/DataMatrixDecoder.h"

#include "barcode/datamatrix/DataMatrixBitStreamDecoder.h"

namespace qzx::barcode {

// readMapping_ takes its size from grid_, so grid_ must stay declared ahead of it; the parameter
// has been moved from by then. version is kept by reference and must outlive the reader.
DataMatrixPlacementReader::DataMatrixPlacementReader(CountedHandle<BitGrid> dataRegions,
                                                     const DataMatrixVersion& version)
    : grid_(std::move(dataRegions)),
      version_(version),
      readMapping_(grid_->width(), grid_->height()),
      rows_(static_cast<int32_t>(grid_->height())),
      columns_(static_cast<int32_t>(grid_->width())) {}

bool DataMatrixPlacementReader::readModule(int32_t row, int32_t column) {
    // Positions beyond the top or left edge wrap round to the other side.
    if (row < 0) {
        // The row is wrapped first because its column shift can take the column below zero, which
        // the next check then handles: with 10 rows, (-1, 0) becomes (9, -2) and the column is
        // wrapped in turn.
        row += rows_;
        column += 4 - ((rows_ + 4) & 0x07);
    }
    if (column < 0) {
        column += columns_;
        row += 4 - ((columns_ + 4) & 0x07);
    }
    // Marks the module as used; collectCodewords relies on this to skip places that a character
    // already covers.
    readMapping_.set(column, row);
    return grid_->get(column, row);
}

// The L-shaped eight modules whose last module is (row, column).
int DataMatrixPlacementReader::readStandardCharacter(int32_t row, int32_t column) {
    int value = 0;
    // Most significant bit first: two modules two rows up, then three from the row above and three
    // from the character's own row.
    const int32_t offsets[8][2] = {{-2, -2}, {-2, -1}, {-1, -2}, {-1, -1}, {-1, 0}, {0, -2}, {0, -1}, {0, 0}};
    for (const auto& offset : offsets) {
        value = (value << 1) | (readModule(row + offset[0], column + offset[1]) ? 1 : 0);
    }
    return value;
}

int DataMatrixPlacementReader::readCorner(const int (&positions)[8][2]) {
    int value = 0;
    for (const auto& position : positions) value = (value << 1) | (readModule(position[0], position[1]) ? 1 : 0);
    return value;
}

// Walks the grid in diagonal zigzag sweeps and reads a character wherever its last module is still
// unread. In an 8 by 8 grid the first sweep up reads at (4,0), (2,2) and (0,4), the sweep down at
// (1,7), (3,5), (5,3) and (7,1), and the next sweep up at (6,6): eight codewords for 64 modules.
Result<std::vector<uint8_t>> DataMatrixPlacementReader::collectCodewords() {
    const int32_t total = version_.totalCodewords();
    const int32_t rows = rows_;
    const int32_t columns = columns_;
    std::vector<uint8_t> codewords;
    codewords.reserve(static_cast<size_t>(total));
    bool overflow = false;
    auto push = [&](int value) {
        // A codeword beyond the total is not stored but sets overflow, which ends the outer loop
        // and makes the result a failure.
        if (static_cast<int32_t>(codewords.size()) >= total) {
            overflow = true;
        } else {
            codewords.push_back(static_cast<uint8_t>(value));
        }
    };

    // The four special corner patterns (row, column of each module, most
    // significant bit first).
    const int corner1[8][2] = {{rows - 1, 0}, {rows - 1, 1}, {rows - 1, 2}, {0, columns - 2},
                               {0, columns - 1}, {1, columns - 1}, {2, columns - 1}, {3, columns - 1}};
    const int corner2[8][2] = {{rows - 3, 0}, {rows - 2, 0}, {rows - 1, 0}, {0, columns - 4},
                               {0, columns - 3}, {0, columns - 2}, {0, columns - 1}, {1, columns - 1}};
    const int corner3[8][2] = {{rows - 1, 0}, {rows - 1, columns - 1}, {0, columns - 3}, {0, columns - 2},
                               {0, columns - 1}, {1, columns - 3}, {1, columns - 2}, {1, columns - 1}};
    const int corner4[8][2] = {{rows - 3, 0}, {rows - 2, 0}, {rows - 1, 0}, {0, columns - 2},
                               {0, columns - 1}, {1, columns - 1}, {2, columns - 1}, {3, columns - 1}};

    int32_t row = 4;
    int32_t column = 0;
    bool corner1Read = false, corner2Read = false, corner3Read = false, corner4Read = false;
    do {
        // Depending on the grid size, a corner pattern is read where an upward sweep would start.
        // Its flag limits it to one read, and the step of -2, +2 lets the sweep go on from the
        // next place on the same diagonal.
        if (row == rows && column == 0 && !corner1Read) {
            push(readCorner(corner1));
            row -= 2;
            column += 2;
            corner1Read = true;
        } else if (row == rows - 2 && column == 0 && (columns & 0x03) != 0 && !corner2Read) {
            push(readCorner(corner2));
            row -= 2;
            column += 2;
            corner2Read = true;
        } else if (row == rows + 4 && column == 2 && (columns & 0x07) == 0 && !corner3Read) {
            push(readCorner(corner3));
            row -= 2;
            column += 2;
            corner3Read = true;
        } else if (row == rows - 2 && column == 0 && (columns & 0x07) == 4 && !corner4Read) {
            // Cannot compete with the second pattern, which tests the same place: columns & 7
            // equal to 4 means columns & 3 is 0.
            push(readCorner(corner4));
            row -= 2;
            column += 2;
            corner4Read = true;
        } else {
            // Sweep up and to the right.
            do {
                // A sweep can start outside the grid, upward ones below it and downward ones above
                // it or to its right; such places are passed over, not read.
                if (row < rows && column >= 0 && !readMapping_.get(column, row)) {
                    push(readStandardCharacter(row, column));
                }
                row -= 2;
                column += 2;
            } while (row >= 0 && column < columns);
            row += 1;
            column += 3;
            // Then down and to the left.
            do {
                if (row >= 0 && column < columns && !readMapping_.get(column, row)) {
                    push(readStandardCharacter(row, column));
                }
                row += 2;
                column -= 2;
            } while (row < rows && column >= 0);
            row += 3;
            column += 1;
        }
    } while ((row < rows || column < columns) && !overflow);

    if (overflow || static_cast<int32_t>(codewords.size()) != total) return kFailure;
    return codewords;
}

DataMatrixDecoder::DataMatrixDecoder() : corrector_(GaloisField::dataMatrix()) {}

Result<CountedHandle<BitGrid>> DataMatrixDecoder::stripFinderPatterns(const BitGrid& grid,
                                                                      const DataMatrixVersion& version) {
    const int32_t symbolRows = version.symbolSizeRows();
    const int32_t symbolColumns = version.symbolSizeColumns();
    if (grid.height() != static_cast<uint64_t>(symbolRows) || grid.width() != static_cast<uint64_t>(symbolColumns)) {
        return kFailure;
    }
    const int32_t regionRows = version.dataRegionSizeRows();
    const int32_t regionColumns = version.dataRegionSizeColumns();
    // The division drops the borders' share: 32 rows with regions of 14 give 2, the remaining 4
    // being the borders of two regions.
    const int32_t regionsDown = symbolRows / regionRows;
    const int32_t regionsAcross = symbolColumns / regionColumns;
    auto result = makeCounted<BitGrid>(static_cast<uint64_t>(regionsAcross * regionColumns),
                                       static_cast<uint64_t>(regionsDown * regionRows));
    for (int32_t r = 0; r < regionsDown; ++r) {
        for (int32_t i = 0; i < regionRows; ++i) {
            // The border on both sides of a region makes the pitch its size + 2 and the offset 1:
            // with regions of 14, the first row of region 1 is source row 17 and target row 14.
            const int32_t sourceRow = r * (regionRows + 2) + 1 + i;
            const int32_t targetRow = r * regionRows + i;
            for (int32_t c = 0; c < regionsAcross; ++c) {
                for (int32_t j = 0; j < regionColumns; ++j) {
                    if (grid.get(c * (regionColumns + 2) + 1 + j, sourceRow)) {
                        result->set(c * regionColumns + j, targetRow);
                    }
                }
            }
        }
    }
    return result;
}

Result<std::vector<DataMatrixBlockHandle>> DataMatrixDecoder::splitBlocks(const std::vector<uint8_t>& codewords,
                                                                          const DataMatrixVersion& version) {
    const DataMatrixEcBlocks& ecBlocks = version.ecBlocks();
    std::vector<DataMatrixBlockHandle> blocks;
    for (const DataMatrixEcBlockGroup& group : ecBlocks.groups) {
        for (int32_t i = 0; i < group.count; ++i) {
            blocks.push_back(makeCounted<DataMatrixBlock>(group.dataCodewords, group.dataCodewords + ecBlocks.ecCodewords));
        }
    }
    if (blocks.empty()) return kFailure;
    // Codeword k of the placement order is the next codeword of block k mod n.
    const size_t n = blocks.size();
    std::vector<size_t> filled(n, 0);
    for (size_t k = 0; k < codewords.size(); ++k) {
        const size_t j = k % n;
        std::vector<uint8_t>& target = blocks[j]->codewords->values;
        // A codeword too many for a block fails here and one too few in the loop below, so the
        // returned blocks are full.
        if (filled[j] >= target.size()) return kFailure;
        target[filled[j]++] = codewords[k];
    }
    for (size_t j = 0; j < n; ++j) {
        if (filled[j] != blocks[j]->codewords->size()) return kFailure;
    }
    return blocks;
}

// Works on an int32_t copy, so a failed correction leaves the block as it was. Just the data
// codewords are written back; the error-correction part keeps the values read from the symbol.
Result<void> DataMatrixDecoder::correctBlocks(DataMatrixBlock& block, int32_t ecCodewords) const {
    std::vector<uint8_t>& bytes = block.codewords->values;
    std::vector<int32_t> received(bytes.begin(), bytes.end());
    const Result<void> corrected = corrector_.decode(received, ecCodewords);
    if (!corrected) return corrected;
    for (int32_t i = 0; i < block.numDataCodewords && i < static_cast<int32_t>(received.size()); ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(received[static_cast<size_t>(i)]);
    }
    return kSuccess;
}

Result<CountedHandle<SymbolDecodeOutcome>> DataMatrixDecoder::decode(const BitGrid& grid) const {
    const uint64_t width = grid.width();
    // The bounds are tested before the casts to int32_t, so the lookup gets sizes that fit.
    if ((width & 1) != 0 || width < 8 || width > 144 || grid.height() > 144) return kFailure;
    const DataMatrixVersion* version =
        DataMatrixVersion::forDimensions(static_cast<int32_t>(width), static_cast<int32_t>(grid.height()));
    if (!version) return kFailure;

    Result<CountedHandle<BitGrid>> regions = stripFinderPatterns(grid, *version);
    if (!regions) return regions.failure();
    DataMatrixPlacementReader reader(regions.value(), *version);
    Result<std::vector<uint8_t>> codewords = reader.collectCodewords();
    if (!codewords) return codewords.failure();

    Result<std::vector<DataMatrixBlockHandle>> blocks = splitBlocks(codewords.value(), *version);
    if (!blocks) return blocks.failure();
    const std::vector<DataMatrixBlockHandle>& blockList = blocks.value();
    const size_t n = blockList.size();
    auto dataBytes = makeByteArray(static_cast<size_t>(version->dataCodewords()));
    for (size_t j = 0; j < n; ++j) {
        DataMatrixBlock& block = *blockList[j];
        const Result<void> corrected = correctBlocks(block, version->ecBlocks().ecCodewords);
        if (!corrected) return corrected.failure();
        for (int32_t i = 0; i < block.numDataCodewords; ++i) {
            // Restores the order in which splitBlocks dealt out the data: with two blocks, data
            // codeword 3 of block 1 goes to 3 * 2 + 1 = 7.
            const size_t position = static_cast<size_t>(i) * n + j;
            if (position >= dataBytes->size()) return kFailure;
            dataBytes->values[position] = block.codewords->values[static_cast<size_t>(i)];
        }
    }
    return DataMatrixBitStreamDecoder::decode(dataBytes);
}

}  // namespace qzx::barcode
