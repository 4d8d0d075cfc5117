// The codeword matrix: which erasure counts are worth a correction at each
// level, and what a correction of a symbol encoded by libzint gives on either
// side of that limit and beyond its capacity.

#include "barcode/pdf417/Pdf417MatrixAssembler.h"

#include <gtest/gtest.h>

#include <random>

#include "barcode/pdf417/Pdf417ErrorCorrector.h"
#include "tests/barcode/pdf417/Pdf417EncodedSymbols.h"

using namespace qzx::barcode;

namespace {

// The assembler's layout holding `codewords` (row-major) as `columns`
// columns of rows; the positions in `erased` are erasure rows.
void lay(Pdf417MatrixAssembler& assembler, const std::vector<int32_t>& codewords, int32_t columns, int32_t level,
         const std::vector<size_t>& erased) {
    Pdf417LayoutReader& layout = assembler.layout;
    layout.columns = columns;
    layout.rows = static_cast<int32_t>(codewords.size()) / columns;
    layout.ecLevel = level;
    layout.columnRows.assign(static_cast<size_t>(columns), Pdf417ColumnRows());
    for (size_t i = 0; i < codewords.size(); ++i) {
        Pdf417Codeword row;
        row.value = codewords[i];
        row.erasure = false;
        if (std::find(erased.begin(), erased.end(), i) != erased.end()) row = Pdf417ColumnRows::erasureRow();
        layout.columnRows[i % static_cast<size_t>(columns)].rows.push_back(row);
    }
}

const pdf417_test::EncodedSymbol& symbolAtLevel2() {
    const auto& symbol = pdf417_test::encodedSymbols()[0];  // 33 codewords, level 2
    EXPECT_EQ(symbol.level, 2);
    EXPECT_EQ(symbol.codewords.size(), 33u);
    return symbol;
}

}  // namespace

TEST(Pdf417MatrixAssembler, CorrectionIsAttemptedWhileTheReserveRemains) {
    // The most erasures corrected at each level: nEC - 2 less twice the
    // reserve (0, 0, 1, 1, 2, 3, 3, 4, 5 codewords).
    struct Case {
        int32_t level;
        int32_t mostErasures;
    };
    const std::vector<Case> cases = {{0, 0},   {1, 2},   {2, 4},   {3, 12},  {4, 26},
                                     {5, 56},  {6, 120}, {7, 246}, {8, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_TRUE(Pdf417MatrixAssembler::correctionAttempted(c.mostErasures, c.level));
        EXPECT_FALSE(Pdf417MatrixAssembler::correctionAttempted(c.mostErasures + 1, c.level));
    }
    EXPECT_FALSE(Pdf417MatrixAssembler::correctionAttempted(0, -1));
    EXPECT_FALSE(Pdf417MatrixAssembler::correctionAttempted(0, 9));
}

TEST(Pdf417MatrixAssembler, ErasuresUpToTheLimitAreCorrected) {
    const auto& symbol = symbolAtLevel2();
    struct Case {
        const char* name;
        std::vector<size_t> erased;
        int status;
    };
    const std::vector<Case> cases = {
        {"none", {}, 0},
        {"four, the most at level 2", {0, 5, 17, 32}, 0},
        // The corrector alone would repair five (and up to eight); the
        // assembler keeps one check codeword pair in reserve.
        {"five", {0, 5, 17, 30, 32}, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pdf417MatrixAssembler assembler;
        lay(assembler, symbol.codewords, 3, 2, c.erased);
        qzx::BarcodeData data;
        EXPECT_EQ(assembler.correctAndDecode(data), c.status);
        EXPECT_EQ(data.stringData, c.status == 0 ? symbol.text : std::string());
    }
    std::vector<int32_t> word = symbol.codewords;
    for (const size_t p : {0, 5, 17, 30, 32}) word[p] = 0;
    EXPECT_TRUE(Pdf417ErrorCorrector::decode(word, 8, {0, 5, 17, 30, 32}).ok());
    EXPECT_EQ(word, symbol.codewords);
}

TEST(Pdf417MatrixAssembler, AWrongCorrectionIsNeverAccepted) {
    // Five to eight wrong codewords, and wrong codewords with erasures beyond
    // the capacity of level 2: the matrix is refused, never read as another
    // text.
    const auto& symbol = symbolAtLevel2();
    std::mt19937 rng(929);
    std::uniform_int_distribution<size_t> position(0, symbol.codewords.size() - 1);
    std::uniform_int_distribution<int32_t> value(0, 928);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<int32_t> word = symbol.codewords;
        const int wrong = 5 + trial % 4;
        std::vector<size_t> erased;
        for (int i = 0; i < wrong; ++i) {
            const size_t p = position(rng);
            word[p] = (word[p] + 1 + value(rng) % 928) % 929;
        }
        if (trial % 2 == 1) erased = {position(rng)};
        Pdf417MatrixAssembler assembler;
        lay(assembler, word, 3, 2, erased);
        qzx::BarcodeData data;
        const int status = assembler.correctAndDecode(data);
        EXPECT_TRUE(status != 0 || data.stringData == symbol.text) << "trial " << trial;
    }
}
