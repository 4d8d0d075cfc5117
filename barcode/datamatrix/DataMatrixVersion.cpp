/*
 * Keeps one fixed table of symbol sizes and finds a size by its module dimensions. The table is
 * built on first use from a compact list of rows, and each entry adds up its codewords from its
 * block groups. A second list holds pointers into that table; callers browse it and forDimensions
 * searches it, so both hand out the same objects.
 */
#include "barcode/datamatrix/DataMatrixVersion.h"

#include <iterator>

namespace qzx::barcode {

DataMatrixVersion::DataMatrixVersion(int32_t versionNumber, int32_t symbolSizeRows, int32_t symbolSizeColumns,
                                     int32_t dataRegionSizeRows, int32_t dataRegionSizeColumns,
                                     DataMatrixEcBlocks ecBlocks)
    : versionNumber_(versionNumber),
      symbolSizeRows_(symbolSizeRows),
      symbolSizeColumns_(symbolSizeColumns),
      dataRegionSizeRows_(dataRegionSizeRows),
      dataRegionSizeColumns_(dataRegionSizeColumns),
      ecBlocks_(std::move(ecBlocks)),
      totalCodewords_(0) {
    // Reads the member, since the parameter has been moved from by now. For 10 x 10 this gives 1 *
    // (3 + 5) = 8; for 144 x 144 it gives 8 * (156 + 62) + 2 * (155 + 62) = 2178.
    for (const DataMatrixEcBlockGroup& group : ecBlocks_.groups) {
        totalCodewords_ += group.count * (group.dataCodewords + ecBlocks_.ecCodewords);
    }
}

// Summed over the groups because blocks may differ in length: 144 x 144 has 8 * 156 + 2 * 155 =
// 1558.
int32_t DataMatrixVersion::dataCodewords() const noexcept {
    int32_t total = 0;
    for (const DataMatrixEcBlockGroup& group : ecBlocks_.groups) total += group.count * group.dataCodewords;
    return total;
}

int32_t DataMatrixVersion::blockCount() const noexcept {
    int32_t total = 0;
    for (const DataMatrixEcBlockGroup& group : ecBlocks_.groups) total += group.count;
    return total;
}

namespace {

// The sizes by value, built once.
const std::vector<DataMatrixVersion>& versionTable() {
    static const std::vector<DataMatrixVersion> versions = [] {
        struct Row {
            int32_t rows, columns, regionRows, regionColumns, ec, blocks, data;
        };
        // Symbol size, data region size, error-correction codewords per
        // block, number of blocks and data codewords per block.
        static const Row table[] = {
            {10, 10, 8, 8, 5, 1, 3},          {12, 12, 10, 10, 7, 1, 5},        {14, 14, 12, 12, 10, 1, 8},
            {16, 16, 14, 14, 12, 1, 12},      {18, 18, 16, 16, 14, 1, 18},      {20, 20, 18, 18, 18, 1, 22},
            {22, 22, 20, 20, 20, 1, 30},      {24, 24, 22, 22, 24, 1, 36},      {26, 26, 24, 24, 28, 1, 44},
            {32, 32, 14, 14, 36, 1, 62},      {36, 36, 16, 16, 42, 1, 86},      {40, 40, 18, 18, 48, 1, 114},
            {44, 44, 20, 20, 56, 1, 144},     {48, 48, 22, 22, 68, 1, 174},     {52, 52, 24, 24, 42, 2, 102},
            {64, 64, 14, 14, 56, 2, 140},     {72, 72, 16, 16, 36, 4, 92},      {80, 80, 18, 18, 48, 4, 114},
            {88, 88, 20, 20, 56, 4, 144},     {96, 96, 22, 22, 68, 4, 174},     {104, 104, 24, 24, 56, 6, 136},
            {120, 120, 18, 18, 68, 6, 175},   {132, 132, 20, 20, 62, 8, 163},   {144, 144, 22, 22, 62, 8, 156},
            {8, 18, 6, 16, 7, 1, 5},          {8, 32, 6, 14, 11, 1, 10},        {12, 26, 10, 24, 14, 1, 16},
            {12, 36, 10, 16, 18, 1, 22},      {16, 36, 14, 16, 24, 1, 32},      {16, 48, 14, 22, 28, 1, 49},
        };
        std::vector<DataMatrixVersion> list;
        list.reserve(std::size(table));
        // Numbers follow row order, so inserting or moving a row renumbers the sizes after it.
        int32_t number = 1;
        for (const Row& row : table) {
            DataMatrixEcBlocks blocks{row.ec, {{row.blocks, row.data}}};
            // The largest size ends with two blocks one data codeword shorter.
            if (row.rows == 144) blocks.groups.push_back({2, 155});
            list.emplace_back(number++, row.rows, row.columns, row.regionRows, row.regionColumns, std::move(blocks));
        }
        return list;
    }();
    return versions;
}

}  // namespace

const std::vector<const DataMatrixVersion*>& DataMatrixVersion::all() {
    // The pointers stay valid because the table they point into is const and never grows after it
    // is built. It is also completed first, so it is destroyed after this list.
    static const std::vector<const DataMatrixVersion*> pointers = [] {
        std::vector<const DataMatrixVersion*> list;
        for (const DataMatrixVersion& version : versionTable()) list.push_back(&version);
        return list;
    }();
    return pointers;
}

const DataMatrixVersion* DataMatrixVersion::forDimensions(int32_t columns, int32_t rows) noexcept {
    // Every size in the table is even both ways, so an odd dimension needs no search. Columns come
    // first here but rows first in the constructor: (18, 8) finds number 25, while (8, 18) finds
    // nothing.
    if ((columns & 1) != 0 || (rows & 1) != 0) return nullptr;
    for (const DataMatrixVersion* version : all()) {
        if (version->symbolSizeRows() == rows && version->symbolSizeColumns() == columns) return version;
    }
    return nullptr;
}

}  // namespace qzx::barcode
