/*
 * Checks the two list operations on one symbol column: collapsing the codewords read from
 * successive profiles into rows, then cutting a row list with surplus erasures down to a known row
 * count. Each case feeds hand-built codewords to a Pdf417ColumnRows and compares the whole result
 * as one short string, so order, value, cluster and support are checked together.
 */
#include "barcode/pdf417/Pdf417ColumnReader.h"
#include "barcode/pdf417/Pdf417ColumnRows.h"

#include <gtest/gtest.h>

#include <string>

namespace pdf417_column_rows_test {
using namespace qzx::barcode;

Pdf417Codeword read(int32_t value, int32_t cluster, float cost = 0.0f) {
    Pdf417Codeword cw;
    cw.value = value;
    cw.cluster = cluster;
    cw.cost = cost;
    cw.erasure = false;
    return cw;
}

Pdf417Codeword row(int32_t value, int32_t cluster, int32_t support) {
    Pdf417Codeword cw = read(value, cluster);
    cw.support = support;
    return cw;
}

// "value/cluster*support" per row, "E*support" for an erasure.
std::string describe(const Pdf417ColumnRows& c) {
    // Cost is not part of the string, and an erasure shows only its support, so neither its value
    // nor its cluster is checked here.
    std::string s;
    for (const auto& r : c.rows) {
        if (!s.empty()) s += ' ';
        s += r.erasure ? "E" : std::to_string(r.value) + "/" + std::to_string(r.cluster);
        s += "*" + std::to_string(r.support);
    }
    return s;
}

TEST(Pdf417ColumnRows, CollapsesProfilesByMajority) {
    const Pdf417Codeword unread = Pdf417ColumnReader::unreadCodeword();
    struct Case {
        const char* name;
        std::vector<Pdf417Codeword> codewords;
        std::string rows;
    };
    // A row needs at least two equal readings. In the short interruption, 20 and 21 share cluster
    // 3 but have one vote each, so no row comes out and the 10s after it add nothing: support
    // stays 3, not 5. In the tie, 5 and 7 have two votes each, and 7 wins with a mean cost of 0.25
    // against 1.0.
    const Case cases[] = {
        {"nothing readable", {unread, unread}, ""},
        {"rows in order", {read(10, 0), read(10, 0), read(11, 0), read(20, 3), read(20, 3), read(30, 6), read(30, 6)},
         "10/0*2 20/3*2 30/6*2"},
        {"leading unread skipped, unread inside a run ignored",
         {unread, read(10, 0), unread, read(10, 0), read(10, 0)}, "10/0*3"},
        {"short interruption emits nothing, continuation not repeated",
         {read(10, 0), read(10, 0), read(10, 0), read(20, 3), read(21, 3), read(10, 0), read(10, 0)}, "10/0*3"},
        {"interruption by a row of its own",
         {read(10, 0), read(10, 0), read(20, 3), read(20, 3), read(10, 0), read(10, 0)}, "10/0*2 20/3*2 10/0*2"},
        {"tie broken by the lower mean cost",
         {read(5, 0, 1.0f), read(5, 0, 1.0f), read(7, 0, 0.0f), read(7, 0, 0.5f)}, "7/0*2"},
        {"single profile per run is not enough", {read(10, 0), read(20, 3), read(30, 6)}, ""},
        {"a pattern that is no codeword makes an erasure row",
         {read(10, 0), read(10, 0), read(-1, 3), read(-1, 3), read(-1, 3), read(30, 6), read(30, 6)},
         "10/0*2 E*3 30/6*2"},
    };
    for (const Case& c : cases) {
        Pdf417ColumnRows rows;
        rows.rows.push_back(row(1, 0, 1));  // replaced
        rows.collapse(c.codewords);
        EXPECT_EQ(describe(rows), c.rows) << c.name;
    }
    Pdf417ColumnRows costed;
    // The row's cost is the mean of its readings, (0.5 + 1.5) / 2 = 1.0, not their sum.
    costed.collapse({read(7, 3, 0.5f), read(7, 3, 1.5f)});
    ASSERT_EQ(costed.rows.size(), 1u);
    EXPECT_FLOAT_EQ(costed.rows[0].cost, 1.0f);
}

TEST(Pdf417ColumnRows, TrimsSurplusErasuresAndCountsTrailingOnes) {
    const auto e = [](int32_t support) { return Pdf417ColumnRows::erasureRow(support); };
    struct Case {
        const char* name;
        std::vector<Pdf417Codeword> rows;
        size_t target;
        std::string trimmed;
    };
    // Rows go in threes, because clusters repeat every three rows and the remaining ones must keep
    // the 0, 3, 6 order. Six rows with target 3 lose two erasures and one neighbour or third
    // erasure; five rows differ from 3 by two, so nothing is removed.
    const Case cases[] = {
        {"two erasures: the three rows from the pair on", {row(1, 0, 5), e(0), e(0), e(0), row(2, 3, 4), row(3, 6, 4)}, 3,
         "1/0*5 2/3*4 3/6*4"},
        {"two erasures: the weaker row before goes with them",
         {row(1, 0, 2), e(0), e(0), row(4, 0, 6), row(2, 3, 4), row(3, 6, 4)}, 3, "4/0*6 2/3*4 3/6*4"},
        {"erasure, row, erasure", {row(1, 0, 5), e(0), row(9, 6, 1), e(0), row(2, 3, 4), row(3, 6, 4)}, 3,
         "1/0*5 2/3*4 3/6*4"},
        {"trailing pair", {row(1, 0, 5), row(2, 3, 5), row(3, 6, 5), row(4, 0, 1), e(0), e(0)}, 3,
         "1/0*5 2/3*5 3/6*5"},
        {"not congruent to the target", {row(1, 0, 5), e(0), e(0), e(0), row(2, 3, 4)}, 3, "1/0*5 E*0 E*0 E*0 2/3*4"},
        {"already short enough", {row(1, 0, 5), e(0), e(0), e(0)}, 4, "1/0*5 E*0 E*0 E*0"},
    };
    for (const Case& c : cases) {
        Pdf417ColumnRows rows;
        rows.rows = c.rows;
        rows.trimToRows(c.target);
        EXPECT_EQ(describe(rows), c.trimmed) << c.name;
    }

    Pdf417ColumnRows rows;
    // An empty list gives -1, which keeps it apart from 0, the answer when the last row is not an
    // erasure.
    EXPECT_EQ(rows.trailingErasures(), -1);
    rows.rows = {row(1, 0, 2), e(0), e(0)};
    EXPECT_EQ(rows.trailingErasures(), 2);
    rows.rows = {e(0), e(0), e(0)};
    EXPECT_EQ(rows.trailingErasures(), 3);
    // An erasure at the top does not count, since a readable row follows it.
    rows.rows = {e(0), row(1, 0, 2)};
    EXPECT_EQ(rows.trailingErasures(), 0);
}

}  // namespace pdf417_column_rows_test
