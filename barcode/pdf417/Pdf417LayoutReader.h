#pragma once
// What a PDF417 symbol's row indicators tell (rows, data columns,
// error-correction level, whether the rows run bottom to top) and the rows
// read from every column of the symbol, each repaired with the cluster rule
// to the symbol's row count with erasure rows where a row was not read.

#include <cstdint>
#include <memory>
#include <vector>

#include "barcode/pdf417/Pdf417ColumnReader.h"
#include "barcode/pdf417/Pdf417ColumnRows.h"
#include "barcode/pdf417/Pdf417ProfileSampling.h"

namespace qzx::barcode {

class Pdf417LayoutReader {
public:
    static constexpr int32_t kMinRows = 3;
    static constexpr int32_t kMaxRows = 90;
    static constexpr int32_t kMaxColumns = 30;
    static constexpr int32_t kMaxEcLevel = 8;
    /// Codewords a symbol holds at most.
    static constexpr int32_t kMaxCodewords = 928;

    /// The row indicators' rules: the left one (the symbol was entered from
    /// its start pattern) or the right one.
    enum class Indicator { Right = 0, Left = 1 };

    Pdf417LayoutReader();
    virtual ~Pdf417LayoutReader() = default;

    /// The layout unknown and the rows emptied; the column readers stay.
    void reset();

    /// Reads the row-indicator column from its profiles with filter kind 0 or
    /// 1 and stores the layout its codewords agree on. Status 1 when they do
    /// not agree or the layout is not a possible symbol.
    int readRowIndicators(Indicator rules, const Pdf417Profiles& profiles, int filterKind);
    /// Reads data column `column` from its profiles into its rows. Status 0
    /// when the repaired column holds exactly `rows` rows.
    int readColumn(const Pdf417Profiles& profiles, size_t column, int filterKind);
    /// Rows read in every data column (less the fewest trailing erasures), or
    /// -1 when the columns disagree, one is empty or holds more than `rows`.
    int32_t countReadRows() const;

    /// Repairs a collapsed column (in symbol order) to `targetRows` rows with
    /// the cluster rule; status 0 when it holds exactly that many.
    static int repairColumn(Pdf417ColumnRows& column, int32_t targetRows);

    /// Error-correction codewords of the level: 2^(level + 1).
    int32_t ecCodewords() const { return ecLevel >= 0 && ecLevel <= kMaxEcLevel ? 2 << ecLevel : 0; }

    int32_t rows = -1;
    int32_t columns = -1;
    int32_t ecLevel = -1;
    bool reversed = false;
    Pdf417ColumnReader indicatorReader;
    std::vector<std::unique_ptr<Pdf417ColumnReader>> columnReaders;
    Pdf417ColumnRows indicatorRows;
    std::vector<Pdf417ColumnRows> columnRows;

private:
    std::vector<Pdf417Codeword> codewords_;
};

}  // namespace qzx::barcode
