/*
 * Works out a PDF417 symbol's dimensions from a row-indicator column by majority vote, then reads
 * data columns and fits each to the voted row count. The indicators must be read first, as they
 * size the column storage and readers, pass on the bar and space corrections and settle the
 * reading direction. A column's rows are collapsed, flipped if the symbol is upside down, and
 * repaired by the cluster rule: successive rows cycle through 0, 3, 6. Rows that were missed
 * become erasures, so later rows keep their place in the matrix.
 */
#include "barcode/pdf417/Pdf417LayoutReader.h"

#include <algorithm>
#include <limits>
#include <map>

#include "barcode/scanline/EdgeExtractor.h"

namespace qzx::barcode {

namespace {

using Rows = std::vector<Pdf417Codeword>;

constexpr int kFailed = scanline::ScanStatus::kNothingFound;
constexpr int kOk = scanline::ScanStatus::kSuccess;

bool validCluster(int32_t c) { return c == 0 || c == 3 || c == 6; }
// The cluster a number of rows further down, wrapping after 6: one step from 6 is 0. Two steps
// forward equal one step back, which is how the opposite direction and a single missing row are
// recognised.
int32_t next(int32_t cluster, int32_t steps) { return (cluster + 3 * steps) % 9; }

// Inserting may move the whole vector, so references to rows taken before the call must not be
// used after it.
void insertErasures(Rows& rows, size_t at, size_t count) {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), count, Pdf417ColumnRows::erasureRow());
}
void removeAt(Rows& rows, size_t at) { rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at)); }

// The winner of a histogram (most votes, the smaller value on a tie) and its
// votes; -1 votes for an empty one.
std::pair<int32_t, int32_t> winnerOf(const std::map<int32_t, int32_t>& histogram) {
    int32_t value = 0;
    int32_t votes = -1;
    for (const auto& [v, count] : histogram) {
        if (count > votes) {
            value = v;
            votes = count;
        }
    }
    return {value, votes};
}

}  // namespace

Pdf417LayoutReader::Pdf417LayoutReader() = default;

// The value -1 marks the layout as unknown: ecCodewords then gives 0 and, with no columns stored,
// countReadRows gives -1.
void Pdf417LayoutReader::reset() {
    rows = columns = ecLevel = -1;
    reversed = false;
    indicatorRows.rows.clear();
    columnRows.clear();
}

// Each usable row votes for the field its cluster carries, and the winners form the layout. A
// range failure comes after the numbers are stored, so callers must go by the status and not by
// the fields.
int Pdf417LayoutReader::readRowIndicators(Indicator rules, const Pdf417Profiles& profiles, int filterKind) {
    indicatorReader.selectFilterKind(filterKind);
    codewords_.clear();
    indicatorReader.readCodewords(profiles, codewords_);
    indicatorRows.collapse(codewords_);
    const Rows& read = indicatorRows.rows;
    if (read.empty()) return kFailed;

    // A: (rows - 1) / 3, B: (rows - 1) mod 3, C: columns - 1, E: level.
    std::map<int32_t, int32_t> a, b, c, e;
    const bool left = rules == Indicator::Left;
    for (const Pdf417Codeword& row : read) {
        if (row.value < 0 || !validCluster(row.cluster)) continue;
        const int32_t v = row.value % 30;
        const int32_t cluster = left ? row.cluster : next(row.cluster, 2);  // right: 0 -> 6, 3 -> 0, 6 -> 3
        if (cluster == 0) {
            ++a[v];
        } else if (cluster == 3) {
            // One value carries two fields: 17 votes for level 5 and for a row remainder of 2.
            ++e[v / 3];
            ++b[v % 3];
        } else {
            ++c[v];
        }
    }
    // A field's cluster occurs in about a third of the rows, so a sixth of all rows asks for about
    // half of its readings. 20 rows need 3 votes; below 6 rows a single vote is enough.
    const int32_t needed = static_cast<int32_t>(read.size() / 6);
    std::pair<int32_t, int32_t> wins[4];
    const std::map<int32_t, int32_t>* histograms[4] = {&a, &b, &c, &e};
    for (size_t i = 0; i < 4; ++i) {
        wins[i] = winnerOf(*histograms[i]);
        if (wins[i].second < 0 || wins[i].second < needed) return kFailed;
    }
    // For example, winners 7 and 2 give 3 * 7 + 2 + 1 = 24 rows.
    rows = 3 * wins[0].first + wins[1].first + 1;
    columns = wins[2].first + 1;
    ecLevel = wins[3].first;
    int increasing = 0;
    int decreasing = 0;
    const Pdf417Codeword* previous = nullptr;
    for (const Pdf417Codeword& row : read) {
        if (!validCluster(row.cluster)) continue;
        if (previous) {
            // One step forward speaks for top to bottom, two steps for bottom to top. Rows with an
            // invalid cluster are passed over and do not become the previous row.
            if (row.cluster == next(previous->cluster, 1)) ++increasing;
            if (row.cluster == next(previous->cluster, 2)) ++decreasing;
        }
        previous = &row;
    }
    // A tie counts as reversed, also when no step was seen at all.
    reversed = increasing <= decreasing;

    if (ecLevel > kMaxEcLevel || rows < kMinRows || rows > kMaxRows || columns < 1 || columns > kMaxColumns) {
        return kFailed;
    }
    // The codewords must fit the symbol and leave room for data.
    const int32_t capacity = rows * columns;
    if (capacity > kMaxCodewords || capacity <= ecCodewords()) return kFailed;

    columnRows.assign(static_cast<size_t>(columns), Pdf417ColumnRows());
    // Readers from an earlier layout are reused. There is one per column, so columns can be read
    // in parallel without sharing a reader.
    while (columnReaders.size() < static_cast<size_t>(columns)) {
        columnReaders.push_back(std::make_unique<Pdf417ColumnReader>());
    }
    columnReaders.resize(static_cast<size_t>(columns));
    for (auto& reader : columnReaders) {
        reader->barCorrection = indicatorReader.barCorrection;
        reader->spaceCorrection = indicatorReader.spaceCorrection;
    }
    return kOk;
}

// Even when the repair fails, the rows it reached stay in columnRows, where the caller can compare
// them with another attempt.
int Pdf417LayoutReader::readColumn(const Pdf417Profiles& profiles, size_t column, int filterKind) {
    if (column >= columnReaders.size() || column >= columnRows.size()) return kFailed;
    if (profiles.empty()) return kFailed;
    Pdf417ColumnReader& reader = *columnReaders[column];
    reader.selectFilterKind(filterKind);
    std::vector<Pdf417Codeword> codewords;
    codewords.reserve(profiles.size());
    reader.readCodewords(profiles, codewords);
    Pdf417ColumnRows& target = columnRows[column];
    target.collapse(codewords);
    if (target.rows.size() < 2) return kFailed;
    // The repair expects clusters to rise down the column, so a symbol read from its bottom is
    // turned round first.
    if (reversed) std::reverse(target.rows.begin(), target.rows.end());
    return repairColumn(target, rows);
}

// Works from local evidence to the total: leading noise goes first, then neighbours are compared
// with the cluster rule, and finally both ends are matched to the row count. Support is how firmly
// a row was read; the smallest support at the start serves throughout as the mark of a doubtful
// row.
int Pdf417LayoutReader::repairColumn(Pdf417ColumnRows& column, int32_t targetRows) {
    Rows& r = column.rows;
    if (r.size() < 2) return kFailed;
    int32_t minSupport = std::numeric_limits<int32_t>::max();
    for (const Pdf417Codeword& row : r) minSupport = std::min(minSupport, row.support);
    // Runs of erasures shrink to one, since their length says nothing reliable; the walk below
    // adds back what the clusters call for.
    for (size_t i = 1; i < r.size();) {
        if (r[i].erasure && r[i - 1].erasure) {
            removeAt(r, i);
        } else {
            ++i;
        }
    }
    // The top row of a symbol has cluster 0, so a weakest row of another cluster at the start is
    // taken as noise.
    while (!r.empty() && (r.front().erasure || (r.front().cluster != 0 && r.front().support == minSupport))) {
        removeAt(r, 0);
    }
    if (r.size() < 2) return kFailed;

    // After a removal the index stays, so the row is compared with its new neighbour.
    for (size_t i = 0; i + 1 < r.size();) {
        Pdf417Codeword& a = r[i];
        if (a.erasure) {
            ++i;
            continue;
        }
        const Pdf417Codeword& b = r[i + 1];
        // Equal clusters side by side are one row read twice, a misreading, or rows three apart.
        // The same value merges; otherwise a row with at least 2 less support goes, so 3 against 5
        // is dropped but 4 against 5 is not. If neither is clearly weaker, two rows are taken as
        // missing between them.
        if (!b.erasure && b.cluster == a.cluster) {
            if (b.value == a.value) {
                a.support += b.support;
                removeAt(r, i + 1);
            } else if (a.support < b.support - 1) {
                removeAt(r, i);
            } else if (b.support < a.support - 1) {
                removeAt(r, i + 1);
            } else {
                insertErasures(r, i + 1, 2);
                ++i;
            }
            continue;
        }
        if (i + 2 >= r.size()) {
            ++i;
            continue;
        }
        const Pdf417Codeword& c = r[i + 2];
        if (!b.erasure && c.erasure) {
            // From cluster 0 to 6 the row of cluster 3 is missing, so one erasure takes its place.
            if (b.cluster == next(a.cluster, 2)) insertErasures(r, i + 1, 1);
            ++i;
            continue;
        }
        if (b.erasure && c.erasure) {
            ++i;
            continue;
        }
        bool removeB = false;
        // The same row seems to go on after b, so b is a stray reading. Once it is gone, equal
        // values of a and c merge in the next round.
        if (c.cluster == a.cluster &&
            (c.value == a.value || (b.support == minSupport && a.support + c.support >= 3 * minSupport))) {
            removeB = true;
        } else if (c.cluster == next(a.cluster, 1) && c.cluster != b.cluster) {
            if (b.support == minSupport && a.support + c.support > 2 * minSupport) {
                removeB = true;
            } else if (i + 3 < r.size()) {
                removeB = r[i + 3].cluster == next(a.cluster, 2) && b.support < (a.support + c.support) / 2;
            } else {
                removeB = b.support == minSupport;
            }
        }
        if (removeB) {
            removeAt(r, i + 1);
            continue;
        }
        if (!b.erasure) {
            if (b.cluster == next(a.cluster, 2)) insertErasures(r, i + 1, 1);
        } else if (c.cluster == a.cluster) {
            insertErasures(r, i + 1, 1);
        } else if (c.cluster == next(a.cluster, 1)) {
            removeAt(r, i + 1);
        }
        ++i;
    }

    if (r.size() < 2) return kFailed;
    if (r.back().erasure) {
        r.pop_back();
    } else {
        const Pdf417Codeword& before = r[r.size() - 2];
        // The walk leaves the last pair open. A skipped cluster is either a weak final row to drop
        // or a sign of one missing row before it.
        if (!before.erasure && r.back().cluster == next(before.cluster, 2)) {
            if (r.back().support < before.support - 1) {
                r.pop_back();
            } else {
                insertErasures(r, r.size() - 1, 1);
            }
        }
    }
    if (r.empty()) return kFailed;

    const auto n = [&r] { return static_cast<int32_t>(r.size()); };
    if (n() >= 2 && n() - 1 == targetRows && r[1].cluster == 0 && r[0].support == minSupport) {
        removeAt(r, 0);
    } else if (r[0].cluster == 6) {
        insertErasures(r, 0, 2);
    } else if (r[0].cluster == 3) {
        insertErasures(r, 0, 1);
    }
    // The bottom row's cluster follows from the row count: for 24 rows the last index is 23, and
    // 23 mod 3 = 2 gives cluster 6. A surplus weak row is removed, or up to two erasures added,
    // only where the clusters agree with this.
    const int32_t lastCluster = ((targetRows - 1) % 3) * 3;
    const Pdf417Codeword& last = r.back();
    if (n() - 1 == targetRows && last.cluster == next(lastCluster, 1) && last.support == minSupport) {
        r.pop_back();
    } else if (n() + 1 == targetRows && !last.erasure && lastCluster == next(last.cluster, 1)) {
        r.push_back(Pdf417ColumnRows::erasureRow());
    } else if (n() + 2 == targetRows && !last.erasure && lastCluster == next(last.cluster, 2)) {
        r.push_back(Pdf417ColumnRows::erasureRow());
        r.push_back(Pdf417ColumnRows::erasureRow());
    }
    if (targetRows > 0) column.trimToRows(static_cast<size_t>(targetRows));
    return n() == targetRows ? kOk : kFailed;
}

int32_t Pdf417LayoutReader::countReadRows() const {
    if (columnRows.empty() || columnRows.size() != static_cast<size_t>(std::max(columns, 0))) return -1;
    const size_t n = columnRows[0].rows.size();
    if (n == 0 || n > static_cast<size_t>(std::max(rows, 0))) return -1;
    // A bottom row counts as read if at least one column read it. With 24 rows and 3, 1 and 5
    // trailing erasures, the result is 23.
    int32_t fewestTrailing = std::numeric_limits<int32_t>::max();
    for (const Pdf417ColumnRows& column : columnRows) {
        if (column.rows.size() != n) return -1;
        fewestTrailing = std::min(fewestTrailing, column.trailingErasures());
    }
    return static_cast<int32_t>(n) - fewestTrailing;
}

}  // namespace qzx::barcode
