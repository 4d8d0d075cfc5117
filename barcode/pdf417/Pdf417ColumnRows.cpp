/*
 * Turns a long list of noisy per-profile readings into one entry per symbol row by majority vote.
 * collapse() rebuilds `rows` from scratch, trimToRows() then shortens that same list towards a
 * known row count, and trailingErasures() reports how much of its end is unreadable. The order of
 * `rows` is the profile order, which the other two rely on.
 */
#include "barcode/pdf417/Pdf417ColumnRows.h"

#include <map>

namespace qzx::barcode {

Pdf417Codeword Pdf417ColumnRows::erasureRow(int32_t support) {
    Pdf417Codeword row;
    row.support = support;
    return row;
}

void Pdf417ColumnRows::collapse(const std::vector<Pdf417Codeword>& codewords) {
    rows.clear();
    // Starts at a readable codeword, because the cluster of codewords[i] defines the first run.
    // Later runs start where the inner loop met a readable codeword of another cluster.
    size_t i = 0;
    while (i < codewords.size() && (codewords[i].unread || codewords[i].erasure)) ++i;
    struct Tally {
        int32_t count = 0;
        float cost = 0.0f;
    };
    while (i < codewords.size()) {
        const int32_t cluster = codewords[i].cluster;
        std::map<int32_t, Tally> tallies;  // ascending values
        for (; i < codewords.size(); ++i) {
            const Pdf417Codeword& cw = codewords[i];
            if (cw.unread) continue;
            if (cw.cluster != cluster) break;
            Tally& t = tallies[cw.value];
            ++t.count;
            t.cost += cw.cost;
        }
        int32_t winner = 0;
        // Values come in ascending order and a later one must be strictly better, so on equal
        // count and equal mean cost the smallest value wins.
        const Tally* best = nullptr;
        for (const auto& [value, t] : tallies) {
            if (!best || t.count > best->count ||
                (t.count == best->count && t.cost / static_cast<float>(t.count) < best->cost / static_cast<float>(best->count))) {
                best = &t;
                winner = value;
            }
        }
        // A run whose best value was read once is dropped without leaving an erasure row.
        if (!best || best->count < 2) continue;
        if (winner == -1) {
            rows.push_back(erasureRow(best->count));
            continue;
        }
        // Clusters 0 0 3 0 0 with one value in the 0 runs give a single row: the lone 3 is dropped
        // and the second 0 run matches rows.back().
        if (!rows.empty() && !rows.back().erasure && rows.back().cluster == cluster && rows.back().value == winner) continue;
        Pdf417Codeword row;
        row.value = winner;
        row.cluster = cluster;
        row.cost = best->cost / static_cast<float>(best->count);
        row.erasure = false;
        row.support = best->count;
        rows.push_back(row);
    }
}

void Pdf417ColumnRows::trimToRows(size_t target) {
    // Removing three at a time keeps the remainder modulo 3, so the count can land on the target
    // but not pass below it: 11 rows with target 5 go to 8, then 5.
    if (rows.size() <= target || rows.size() < 4 || rows.size() % 3 != target % 3) return;
    const auto erase = [this](size_t first) { rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(first) + 3); };
    for (size_t i = 0; i + 2 < rows.size() && rows.size() > target;) {
        if (rows[i].erasure && rows[i + 1].erasure) {
            // Two erasures need a third row to fill the group, so the neighbour with less support
            // goes too, the one before on a tie.
            erase(i > 0 && rows[i - 1].support <= rows[i + 2].support ? i - 1 : i);
        } else if (rows[i].erasure && rows[i + 2].erasure) {
            erase(i);
        } else {
            ++i;
        }
    }
    // The loop needs a row at i + 2, so it cannot start a group at an erasure pair in the last two
    // places; that pair is handled here.
    if (rows.size() > target && rows.size() >= 3 && rows[rows.size() - 1].erasure && rows[rows.size() - 2].erasure) {
        rows.resize(rows.size() - 3);
    }
}

int32_t Pdf417ColumnRows::trailingErasures() const {
    if (rows.empty()) return -1;
    int32_t n = 0;
    for (auto it = rows.rbegin(); it != rows.rend() && it->erasure; ++it) ++n;
    return n;
}

}  // namespace qzx::barcode
