#pragma once
// The rows of one PDF417 codeword column: codewords read from many profiles
// collapsed by majority into one codeword per symbol row, with erasure rows
// where a row could not be read.

#include "barcode/pdf417/Pdf417Codeword.h"

#include <cstddef>
#include <vector>

namespace qzx::barcode {

class Pdf417ColumnRows {
public:
    virtual ~Pdf417ColumnRows() = default;

    /// Replaces the rows by the profile codewords (in profile order)
    /// collapsed into rows: each run of one cluster gives the value most
    /// profiles agree on (the lower mean cost on a tie) when at least two
    /// agree; a run whose winner is not a codeword gives an erasure row. A
    /// run that repeats the row before it (split by a short run of another
    /// cluster) adds nothing.
    void collapse(const std::vector<Pdf417Codeword>& codewords);

    /// Removes surplus erasure rows in groups of three (keeping the cluster
    /// sequence) while there are more rows than `target`; only when the row
    /// count is at least 4 and congruent to the target modulo 3.
    void trimToRows(size_t target);

    /// Erasure rows at the end; -1 for an empty list.
    int32_t trailingErasures() const;

    /// An erasure row with the given support.
    static Pdf417Codeword erasureRow(int32_t support = 0);

    std::vector<Pdf417Codeword> rows;
};

}  // namespace qzx::barcode
