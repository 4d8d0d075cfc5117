#pragma once
// Union-find over 32-bit provisional labels, as the component labelling and
// the straight-line finder use it: a union points every label on both paths
// to the smaller of the two roots.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ocr {

class LabelForest {
public:
    /// Label 0 exists from the start (callers use it as "none" or as the
    /// first label, as they please).
    LabelForest() : parent_(1, 0) {}

    /// A new label, its own root.
    int32_t add() {
        parent_.push_back(static_cast<int32_t>(parent_.size()));
        return static_cast<int32_t>(parent_.size() - 1);
    }
    int32_t parent(int32_t label) const { return parent_[label]; }
    int32_t find(int32_t label) const {
        while (parent_[label] != label) label = parent_[label];
        return label;
    }
    /// Joins the two sets; returns the common root (the smaller one).
    int32_t unite(int32_t a, int32_t b) {
        const int32_t root = std::min(find(a), find(b));
        for (int32_t label : {a, b}) {
            while (parent_[label] != label) {
                const int32_t next = parent_[label];
                parent_[label] = root;
                label = next;
            }
            parent_[label] = root;
        }
        return root;
    }
    size_t size() const { return parent_.size(); }

private:
    std::vector<int32_t> parent_;
};

}  // namespace ocr
