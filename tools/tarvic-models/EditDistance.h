#pragma once
// Characters to insert, delete or replace to turn one text into another: the
// error count of a reading against its truth.

#include <algorithm>
#include <string>
#include <vector>

namespace ocr::rendering {

template <class Text>
size_t editDistanceOf(const Text& a, const Text& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

/// Of bytes: for ASCII text.
inline size_t editDistance(const std::string& a, const std::string& b) { return editDistanceOf(a, b); }
/// Of UTF-16 code units: a letter outside ASCII counts once.
inline size_t editDistance(const std::u16string& a, const std::u16string& b) { return editDistanceOf(a, b); }

}  // namespace ocr::rendering
